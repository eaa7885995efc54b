# The engine context is once per process: each of its tests is a CTest entry of its own, headless, with
# SDL's dummy audio driver (a device that cannot open gives the null player anyway).
wexor_add_isolated_test(${target} app_engine_context_marker "EngineHostContextTest.TheLaunchMarker*"
  ENVIRONMENT "SDL_AUDIODRIVER=dummy")
wexor_add_isolated_test(${target} app_engine_context_headless "EngineHostContextTest.AHeadlessStart*"
  ENVIRONMENT "SDL_AUDIODRIVER=dummy")
# The windowed start on lavapipe in an X window (Xvfb), with the Vulkan tests' lavapipe environment and
# validation guard; without the leak check for lavapipe's per-pipeline code, which it unloads before the
# check runs.
target_link_libraries(${target} PRIVATE frelk_vulkan_test_support)
wexor_add_isolated_test(${target} app_engine_context_window "EngineHostContextTest.AWindowedStart*"
  ENVIRONMENT "SDL_AUDIODRIVER=dummy;${WEXOR_LAVAPIPE_ENVIRONMENT};ASAN_OPTIONS=detect_leaks=0")
