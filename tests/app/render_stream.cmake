# The stream's tests once more, many times over, to shake out ordering faults that one run may miss.
add_test(NAME app_render_stream_repeat
  COMMAND app_tests --gtest_filter=NativeRenderCommandStream.* --gtest_repeat=50)
set_tests_properties(app_render_stream_repeat PROPERTIES ENVIRONMENT "${WEXOR_TEST_ENVIRONMENT}")
