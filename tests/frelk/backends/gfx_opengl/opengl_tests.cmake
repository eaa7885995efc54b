# The generation tests read the built template archive and the resource tests' archive environment, and
# register custom shaders through the interpreter's display-list fixture.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/resource/support/ResourceTestEnvironment.cpp")
target_compile_definitions(${target} PRIVATE WEXOR_RLQ_ARCHIVE_PATH="${WEXOR_RLQ_ARCHIVE}")
add_dependencies(${target} rlq_archive)
