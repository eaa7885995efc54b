# The milestone image finds its window on the shared X display by size: it runs alone, so that no other
# test's window of that size is captured in its place.
wexor_add_isolated_test(app_bootstrap_tests app_bootstrap_window_image
  "BuiltInTitleRun.TheWindowShowsTheDrawingTitlesComputedImage")
set_tests_properties(app_bootstrap_window_image PROPERTIES RUN_SERIAL TRUE)
