# The RGBA8 resampler against a Python transcription of its sampling rules, over random extents.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
wexor_add_isolated_test(pica_tests pica_resample_python_oracle "PicaGuestExtentResampleOracleTest.*"
  ENVIRONMENT "WEXOR_TEST_RESAMPLE_ORACLE=${CMAKE_CURRENT_LIST_DIR}/framebuffer/resample_oracle.py"
  "WEXOR_TEST_PYTHON=${Python3_EXECUTABLE}")
