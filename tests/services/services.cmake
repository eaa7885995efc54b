# services_tests reads the fixture process package from the build tree.
add_dependencies(${target} fixture_process_package)
target_compile_definitions(${target} PRIVATE WEXOR_PROCESS_PACKAGE_DIR="${WEXOR_PROCESS_PACKAGE_DIR}")

# The manifest fuzzer has its own entry point; the test binary runs a bounded fixed-seed mutation smoke
# of the same parser.
# The fixture packages' manifests seed it, so mutations start from documents the loader accepts.
wexor_add_fuzz_target(process_manifest
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/image/fuzz/ProcessManifestFuzzer.cpp"
  LINKS wexor_services
  ARGS -seed_inputs=${WEXOR_PROCESS_PACKAGE_DIR}/manifest.json,${WEXOR_BOOT_PACKAGE_DIR}/manifest.json
       -max_total_time=30 -seed=1 -max_len=4096)
if(TARGET process_manifest_fuzzer)
  add_dependencies(process_manifest_fuzzer fixture_process_package fixture_boot_package)
endif()
