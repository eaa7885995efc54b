# libFuzzer target over the room shadow shell decoder. The shell's file code is compiled in on its own
# (with the cache writer it saves through), so the fuzz build does not build the whole Vulkan backend that
# holds it. The test binary runs the same driver over fixed-seed damage of the same seed, an interior
# shell of four positions and two triangles that tests/fixtures/room_shadow_shells/seed.py writes.
wexor_add_fuzz_target(room_shadow_shell
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/support/RoomShadowShellFuzzEntry.cpp"
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/RoomShadowShellFuzzDriver.cpp"
          "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/wexor/shadows/rooms/RoomShadowShell.cpp"
          "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/wexor/shaders/CacheFileWriter.cpp"
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/room_shadow_shells/interior.bin -runs=20000 -seed=1
       -max_len=4096)
if(TARGET room_shadow_shell_fuzzer)
  target_include_directories(room_shadow_shell_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/include")
endif()
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/RoomShadowShellMutationTest.cpp" TARGET_DIRECTORY ${target}
  PROPERTIES COMPILE_DEFINITIONS
  "WEXOR_ROOM_SHADOW_SHELL_SEED=\"${PROJECT_SOURCE_DIR}/tests/fixtures/room_shadow_shells/interior.bin\"")
