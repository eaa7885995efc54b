# The generation tests read the built template archive through the resource tests' archive environment;
# Metal text is checked by clang against the stand-in library in support/.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/resource/support/ResourceTestEnvironment.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/backends/gfx_opengl/support/ShaderArchiveEnvironment.cpp")
target_compile_definitions(${target} PRIVATE WEXOR_RLQ_ARCHIVE_PATH="${WEXOR_RLQ_ARCHIVE}"
  WEXOR_METAL_STAND_IN_DIR="${CMAKE_CURRENT_LIST_DIR}/support")
add_dependencies(${target} rlq_archive)
