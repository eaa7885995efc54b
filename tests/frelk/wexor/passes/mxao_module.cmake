# The MXAO host's tests load the driving stand-in module (tests/fixtures/immerse.cmake) from its build folder.
add_dependencies(${target} fixture_immerse_driving)
target_compile_definitions(${target} PRIVATE "WEXOR_FIXTURE_IMMERSE_DIR=\"${WEXOR_FIXTURE_IMMERSE_BINARY_DIR}\"")
# The module's state record is shared by the module and the tests that read it.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/fixtures/immerse/ImmerseDrivingState.h")
