# The launch profile's expansion bounds run under a resident-memory limit of their own, so that an
# unbounded expansion ends the test instead of swapping the machine.
wexor_add_isolated_test(${target} app_launch_profile_bounds "LaunchProfileBounds.*"
  ENVIRONMENT "ASAN_OPTIONS=hard_rss_limit_mb=768")
target_compile_definitions(${target} PRIVATE WEXOR_LAUNCH_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/launch")
