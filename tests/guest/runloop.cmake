# Compiled-function tiers, run loop and guest function invocation over the fixture title modules. The
# title module loads once per process, so each module gets its own CTest entries; the differential entry
# runs the binary once per module and compares the final states.

foreach(version 1 2)
  wexor_add_isolated_test(${target} tiers.fixture_v${version} "FixtureTiers.*"
    ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_v${version}>")
  wexor_add_isolated_test(${target} runloop.fixture_v${version} "FixtureRunLoop.*:FixtureInvocation.*"
    ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_v${version}>")
endforeach()
wexor_add_isolated_test(${target} runloop.differential "ModuleDifferential.BothModulesEndIdentical"
  ENVIRONMENT "WEXOR_V1_MODULE=$<TARGET_FILE:fixture_module_v1>;WEXOR_V2_MODULE=$<TARGET_FILE:fixture_module_v2>")
# The differential entry starts the binary once per module for this case; it never runs on its own.
wexor_exclude_from_discovery(${target} "ModuleDifferential.DumpFinalState")
