# Under ThreadSanitizer (tsan preset) the stream's tests run twenty times over in one entry, in place of
# their single runs.
wexor_exclude_from_discovery(${target} "NativeRenderCommandStream.*")
add_test(NAME app_render_stream_tsan COMMAND ${target} --gtest_filter=NativeRenderCommandStream.* --gtest_repeat=20)
set_tests_properties(app_render_stream_tsan PROPERTIES ENVIRONMENT "${WEXOR_TEST_ENVIRONMENT}")
