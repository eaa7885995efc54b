# The milestone image finds its window on the shared X display by size: it runs alone, so that no other
# test's window of that size is captured in its place. It runs once for each scanout path: the NRI scanout
# pass (the default) and the backend's own pipelines it falls back to.
wexor_add_isolated_test(app_bootstrap_tests app_bootstrap_window_image
  "BuiltInTitleRun.TheWindowShowsTheDrawingTitlesComputedImage")
wexor_add_isolated_test(app_bootstrap_tests app_bootstrap_window_image_own_pipelines
  "BuiltInTitleRun.TheWindowShowsTheDrawingTitlesComputedImage"
  ENVIRONMENT "WEXOR_GRAPHICS_NRI_SCANOUT=0")
set_tests_properties(app_bootstrap_window_image app_bootstrap_window_image_own_pipelines PROPERTIES RUN_SERIAL TRUE)
# The OpenGL renderer's run on llvmpipe finds its window by size too, so it also runs alone.
wexor_add_isolated_test(app_bootstrap_tests app_bootstrap_opengl_overlay_llvmpipe
  "BuiltInTitleRun.WithTheOpenGLRendererTheWindowRunsTheOverlayWithoutThePicaPath")
set_tests_properties(app_bootstrap_opengl_overlay_llvmpipe PROPERTIES RUN_SERIAL TRUE)
