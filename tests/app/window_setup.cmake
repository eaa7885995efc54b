# The window session's setup over the boot package: the whole-program title module loads once per process,
# so the setup tests are one CTest entry with the version-2 module, headless with SDL's dummy audio driver.
add_dependencies(${target} fixture_boot_package boot_module_v2)
wexor_add_isolated_test(${target} app_window_setup "NativeA32WindowSetupTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v2>;SDL_AUDIODRIVER=dummy")
# The single-screen profile's setup with the module that starts blocks at its sites, over the boot package
# that holds the verified layout's words and over the plain one, which the layout refuses.
add_dependencies(${target} fixture_boot_package_topscreen boot_module_v2_topscreen)
target_compile_definitions(${target} PRIVATE WEXOR_TOPSCREEN_BOOT_PACKAGE_DIR="${WEXOR_TOPSCREEN_BOOT_PACKAGE_DIR}")
wexor_add_isolated_test(${target} app_window_setup_topscreen "NativeA32WindowSetupTopScreenTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v2_topscreen>;SDL_AUDIODRIVER=dummy")
# One windowed setup: Vulkan on lavapipe in an X window (Xvfb) with the validation layer on, without the
# leak check for lavapipe's per-pipeline code.
wexor_add_isolated_test(${target} app_window_setup_windowed "NativeA32WindowSetupWindowedTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v2>;SDL_AUDIODRIVER=dummy;${WEXOR_LAVAPIPE_ENVIRONMENT};ASAN_OPTIONS=detect_leaks=0")
# The session's savestates over the boot package with a recording renderer, headless.
wexor_add_isolated_test(${target} app_window_savestates "NativeA32WindowSavestatesTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v2>;SDL_AUDIODRIVER=dummy")
