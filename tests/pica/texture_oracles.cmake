# The texture decoder against a Python transcription of the layouts, and its ETC1 blocks against Android's
# ETC1 codec (libetc1 installs its library in an "android" subfolder).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_path(WEXOR_ETC1_INCLUDE_DIR android/ETC1/etc1.h REQUIRED)
find_library(WEXOR_ETC1_LIBRARY ETC1 PATH_SUFFIXES android REQUIRED)
target_include_directories(pica_tests SYSTEM PRIVATE "${WEXOR_ETC1_INCLUDE_DIR}")
target_link_libraries(pica_tests PRIVATE "${WEXOR_ETC1_LIBRARY}")
wexor_add_isolated_test(pica_tests pica_texture_python_oracle "PicaTextureOracleTest.EveryFormat*"
  ENVIRONMENT "WEXOR_TEST_TEXTURE_ORACLE=${PROJECT_SOURCE_DIR}/tests/fixtures/pica_textures/pica_texture_oracle.py"
  "WEXOR_TEST_PYTHON=${Python3_EXECUTABLE}")
