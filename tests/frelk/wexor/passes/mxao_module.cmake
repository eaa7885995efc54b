# The MXAO host's tests load the driving stand-in module (tests/fixtures/immerse.cmake) from its build folder.
add_dependencies(${target} fixture_immerse_driving)
target_compile_definitions(${target} PRIVATE "WEXOR_FIXTURE_IMMERSE_DIR=\"${WEXOR_FIXTURE_IMMERSE_BINARY_DIR}\"")
