# The session's savestates in a window: Vulkan on lavapipe in an X window (Xvfb) with the validation layer
# on, without the leak check for lavapipe's per-pipeline code.
wexor_add_isolated_test(${target} app_window_savestates_windowed "NativeA32WindowSavestatesWindowedTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v2>;SDL_AUDIODRIVER=dummy;${WEXOR_LAVAPIPE_ENVIRONMENT};ASAN_OPTIONS=detect_leaks=0")
# The session's savestates under the single-screen profile, over the boot package that holds the verified
# layout's words, with the module that starts blocks at its sites.
wexor_add_isolated_test(${target} app_window_savestates_topscreen "NativeA32WindowSavestatesTopScreenTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v2_topscreen>;SDL_AUDIODRIVER=dummy")
