# The iMMERSE loader's cases run the test binary again from a scratch folder beside stand-in modules
# (tests/fixtures/immerse.cmake); the case that reports from inside such a child is not run on its own.
add_dependencies(${target} ${WEXOR_FIXTURE_IMMERSE_VARIANTS})
target_compile_definitions(${target} PRIVATE "WEXOR_FIXTURE_IMMERSE_DIR=\"${WEXOR_FIXTURE_IMMERSE_BINARY_DIR}\"")
wexor_exclude_from_discovery(${target} "ImmerseModuleChild.*")
