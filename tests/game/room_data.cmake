# The room readers' tests load the room data cases of the fixture builder into guest memory.
add_dependencies(${target} fixture_room_data)
target_compile_definitions(${target} PRIVATE WEXOR_ROOM_DATA_DIR="${WEXOR_ROOM_DATA_DIR}")
