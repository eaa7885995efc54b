# services_tests reads the fixture process package from the build tree.
add_dependencies(${target} fixture_process_package)
target_compile_definitions(${target} PRIVATE WEXOR_PROCESS_PACKAGE_DIR="${WEXOR_PROCESS_PACKAGE_DIR}")

# The manifest fuzzer has its own entry point; the test binary runs a bounded fixed-seed mutation smoke
# of the same parser.
wexor_add_fuzz_target(process_manifest
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/image/fuzz/ProcessManifestFuzzer.cpp"
  LINKS wexor_services
  ARGS -max_total_time=30 -seed=1 -max_len=4096)
