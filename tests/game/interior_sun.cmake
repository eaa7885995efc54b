# The scene inventory reader and the environment group listing read the builder's scene images and trees;
# the listing's written document goes to the Python check beside its tests (standard library only).
add_dependencies(${target} fixture_scene_images)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(${target} PRIVATE
  WEXOR_SCENE_IMAGE_DIR="${WEXOR_SCENE_IMAGE_DIR}"
  WEXOR_ENVIRONMENT_GROUPS_CHECK_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/environment/interior_sun/check_environment_groups.py")
# libFuzzer target over the scene inventory reader: a fuzzed image is indexed, and every indexed file read
# and walked as room data; it is seeded with the builder's images, which it reads and never writes. The test
# binary runs the same driver over corrupted copies of them.
wexor_add_fuzz_target(romfs_scene_index
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/environment/interior_sun/support/RomfsSceneFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_environment
  ARGS -seed_inputs=${WEXOR_SCENE_IMAGE_DIR}/inventory.romfs,${WEXOR_SCENE_IMAGE_DIR}/inventory_bare.romfs,${WEXOR_SCENE_IMAGE_DIR}/listing.romfs
       -runs=3000 -seed=1 -max_len=16384)
if(TARGET romfs_scene_index_fuzzer)
  add_dependencies(romfs_scene_index_fuzzer fixture_scene_images)
endif()
# libFuzzer target over the interior-sun table decoder: an accepted table keeps every entry rule and encodes
# back to its own bytes. Seeded with the KISP writer's tables; the test binary runs the same driver over
# corrupted copies of them.
wexor_add_fuzz_target(interior_sun_table
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/environment/interior_sun/support/MaskTableFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS wexor_game_environment
  ARGS -seed_inputs=${WEXOR_SCENE_IMAGE_DIR}/kisp/three_entries.kisp,${WEXOR_SCENE_IMAGE_DIR}/kisp/empty.kisp
       -runs=3000 -seed=1 -max_len=4096)
if(TARGET interior_sun_table_fuzzer)
  add_dependencies(interior_sun_table_fuzzer fixture_scene_images)
endif()
