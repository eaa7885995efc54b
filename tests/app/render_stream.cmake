# The stream's tests once more, many times over, to shake out ordering faults that one run may miss.
add_test(NAME app_render_stream_repeat
  COMMAND app_tests --gtest_filter=NativeRenderCommandStream.* --gtest_repeat=50)
set_tests_properties(app_render_stream_repeat PROPERTIES ENVIRONMENT "${WEXOR_TEST_ENVIRONMENT}")

# And built with ThreadSanitizer as a program and CTest entry of its own: ThreadSanitizer cannot share a
# binary with the address and undefined-behaviour sanitizers. The stream needs only the standard library.
add_executable(app_render_stream_tsan
  "${PROJECT_SOURCE_DIR}/app/session/NativeRenderCommandStream.cpp"
  "${ARG_DIR}/session/NativeRenderCommandStreamTest.cpp")
target_include_directories(app_render_stream_tsan PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_libraries(app_render_stream_tsan PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
get_target_property(render_stream_tsan_options app_render_stream_tsan COMPILE_OPTIONS)
list(FILTER render_stream_tsan_options EXCLUDE REGEX "sanitize")
list(APPEND render_stream_tsan_options -fsanitize=thread -fno-omit-frame-pointer)
set_target_properties(app_render_stream_tsan PROPERTIES COMPILE_OPTIONS "${render_stream_tsan_options}"
  LINK_OPTIONS "-fsanitize=thread")
add_test(NAME app_render_stream_tsan COMMAND app_render_stream_tsan --gtest_repeat=20)
set_tests_properties(app_render_stream_tsan PROPERTIES
  ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
