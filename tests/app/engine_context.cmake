# The engine context is once per process: each of its tests is a CTest entry of its own, headless, with
# SDL's dummy audio driver (a device that cannot open gives the null player anyway).
wexor_add_isolated_test(${target} app_engine_context_marker "EngineHostContextTest.TheLaunchMarker*"
  ENVIRONMENT "SDL_AUDIODRIVER=dummy")
wexor_add_isolated_test(${target} app_engine_context_headless "EngineHostContextTest.AHeadlessStart*"
  ENVIRONMENT "SDL_AUDIODRIVER=dummy")
