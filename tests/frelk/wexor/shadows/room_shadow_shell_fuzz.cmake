# libFuzzer target over the room shadow shell decoder, over the renderer's CPU shell layer (not the whole
# Vulkan backend that draws the shells). The test binary runs the same driver over fixed-seed damage of the
# same seed, an interior shell of four positions and two triangles that
# tests/fixtures/room_shadow_shells/seed.py writes.
wexor_add_fuzz_target(room_shadow_shell
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/support/RoomShadowShellFuzzEntry.cpp"
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/RoomShadowShellFuzzDriver.cpp"
  LINKS frelk_room_shadows
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/room_shadow_shells/interior.bin -runs=20000 -seed=1
       -max_len=4096)
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/RoomShadowShellMutationTest.cpp" TARGET_DIRECTORY ${target}
  PROPERTIES COMPILE_DEFINITIONS
  "WEXOR_ROOM_SHADOW_SHELL_SEED=\"${PROJECT_SOURCE_DIR}/tests/fixtures/room_shadow_shells/interior.bin\"")
