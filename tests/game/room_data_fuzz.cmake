# libFuzzer target over the room readers: random bytes read as a model and as a room never throw or crash
# and give only bounded meshes and well-formed model copies. The test binary runs the same driver over
# corrupted fixture rooms.
wexor_add_fuzz_target(room_data
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/environment/rooms/support/RoomDataFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_environment
  ARGS -runs=3000 -seed=1 -max_len=20000)
