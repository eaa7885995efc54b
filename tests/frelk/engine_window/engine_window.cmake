# The engine window on the Vulkan backend in an X window (Xvfb) on lavapipe, validation on: each its own
# process, without the leak check for lavapipe's per-pipeline code, which it unloads before the check runs.
# The first opens the window with the GUI and runs frames; the second pushes SDL key and mouse events
# through it.
wexor_add_isolated_test(${target} frelk_engine_window_vulkan "RastelWindowVulkanTest.OpensWithTheGui*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};ASAN_OPTIONS=detect_leaks=0")
wexor_add_isolated_test(${target} frelk_engine_window_vulkan_routing "RastelWindowVulkanTest.PushedKeys*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};ASAN_OPTIONS=detect_leaks=0")
# A click the X server delivers, so that SDL's own button state changes as for a real one.
target_link_libraries(${target} PRIVATE X11)
# The engine mappings over the real SDL2 window backend on SDL's offscreen driver, with the GUI tests'
# headless ImGui harness standing in for the GUI's frames.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/gui/support/ImGuiHarness.cpp")
wexor_add_isolated_test(${target} frelk_engine_window_input_mappings "EngineWindowInputMappingTest.*")
# The game's control deck behind the same window, reading keys from SDL's queue and a virtual joystick.
target_link_libraries(${target} PRIVATE wexor_test_sdl)
wexor_add_isolated_test(${target} frelk_engine_window_game_deck "EngineWindowGameDeckTest.*")
