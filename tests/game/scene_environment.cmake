# The scene environment file tests read the hand-written documents of tests/fixtures/environment and hand
# the files they write to the Python check beside them (standard library only).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(${target} PRIVATE
  WEXOR_ENVIRONMENT_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/environment"
  WEXOR_ENVIRONMENT_CHECK_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/environment/check_scene_environment_files.py"
  WEXOR_ENVIRONMENT_PYTHON="${Python3_EXECUTABLE}")
