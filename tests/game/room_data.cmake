# The room readers' tests load the room data cases of the fixture builder into guest memory.
add_dependencies(${target} fixture_room_data)
target_compile_definitions(${target} PRIVATE WEXOR_ROOM_DATA_DIR="${WEXOR_ROOM_DATA_DIR}")
# The room shadow shell cache named by the process environment, in a folder of the build tree.
foreach(cache_case ASecondServiceLoadsTheShellAndBuildsNothing AFailedCacheWriteStillPublishesTheShell)
  wexor_add_isolated_test(${target} game_environment_room_shadow_cache_${cache_case}
    "NativeRoomShadowShellCache.${cache_case}"
    ENVIRONMENT "KESTROWE_RENDERER_CACHE_DIR=${PROJECT_BINARY_DIR}/tests/room-shadow-cache-${cache_case}")
endforeach()
