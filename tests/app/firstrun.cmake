# The first-run setup's fixtures (profiles, manifests, a stand-in kit and chooser) are read from the source
# tree; the setup window opens a real window on SDL's offscreen driver in a process of its own, without the
# leak check that Mesa's GL driver trips at exit.
target_compile_definitions(${target} PRIVATE WEXOR_SETUP_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/setup")
wexor_add_isolated_test(${target} app_first_run_window "FirstRunWindowPixels.*"
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;SDL_VIDEODRIVER=offscreen")
