# The guest refresh over the boot package: the boot program runs through its version-2 title module (which
# loads once per process, so the cases run in an entry of their own), and the drain's command lists and
# vertex program come from the PICA tests' builders.
add_dependencies(${target} fixture_boot_package boot_module_v2)
target_sources(${target} PRIVATE
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaRegisterStateBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCommandListBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaFloatEncoders.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/VertexProgramAssembler.cpp"
  "${PROJECT_SOURCE_DIR}/tests/services/dsp/support/DspRegionImage.cpp")
wexor_add_isolated_test(${target} app.guest_refresh "NativeGuestRefreshBoot.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v2>" "SDL_AUDIODRIVER=dummy")
# The same refreshes feeding the SDL player on SDL's disk driver, which writes what the device plays to a
# file the test names (SDL_DISKAUDIOFILE) and compares with the PCM dump.
wexor_add_isolated_test(${target} app.guest_refresh_disk_audio "NativeGuestRefreshDiskAudio.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v2>" "SDL_AUDIODRIVER=disk")
