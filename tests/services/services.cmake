# services_tests reads the fixture process package from the build tree.
add_dependencies(${target} fixture_process_package)
target_compile_definitions(${target} PRIVATE WEXOR_PROCESS_PACKAGE_DIR="${WEXOR_PROCESS_PACKAGE_DIR}")

# The manifest fuzzer has its own entry point, so it stays out of the test binary. It is built with
# clang's libFuzzer only; the test binary runs a bounded fixed-seed mutation smoke of the same parser.
set(manifest_fuzzer_source "${CMAKE_CURRENT_LIST_DIR}/image/fuzz/ProcessManifestFuzzer.cpp")
get_target_property(services_test_sources ${target} SOURCES)
list(REMOVE_ITEM services_test_sources "${manifest_fuzzer_source}")
set_property(TARGET ${target} PROPERTY SOURCES ${services_test_sources})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_executable(process_manifest_fuzzer "${manifest_fuzzer_source}")
  target_link_libraries(process_manifest_fuzzer PRIVATE wexor_services)
  target_compile_options(process_manifest_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(process_manifest_fuzzer PRIVATE -fsanitize=fuzzer)
  add_test(NAME process_manifest_fuzz COMMAND process_manifest_fuzzer -max_total_time=30 -seed=1 -max_len=4096)
endif()
