# Host frames of a headless session over the boot package: the whole-program title module loads once per
# process, so these cases are one CTest entry with the version-2 module, headless with SDL's dummy audio.
add_dependencies(${target} fixture_boot_package boot_module_v2)
wexor_add_isolated_test(${target} app_window_frame "NativeA32WindowFrameBootTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v2>;SDL_AUDIODRIVER=dummy")
