# The front-end settings over the scripted title module and a real engine context, both once per
# process, and the front end's tabs over the process-wide settings and an engine context: each in a CTest
# entry of its own. The tabs draw in the settings panels' headless harness, and the settings panels read
# the cloud-save state the application owns.
add_dependencies(${target} fixture_module_scripted)
wexor_add_isolated_test(${target} game_frontend_settings "SolvaneFrontendSettingsTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_scripted>")
wexor_add_isolated_test(${target} game_frontend_panel "SolvaneFrontendPanelTest.*")
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/gui/support/ImGuiHarness.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/settings_panel/support/PanelHarness.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/settings_panel/support/FakeSaveSync.cpp")
# The screen probe reads its mode and control file from the environment, and calls the scripted module.
wexor_add_isolated_test(${target} game_screen_probe "OxbrimScreenProbeTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_scripted>" "SOLVANE_SCREEN_PROBE=stacked"
  "SOLVANE_SCREEN_PROBE_CONTROL=${CMAKE_CURRENT_BINARY_DIR}/game_screen_probe.control")
wexor_add_isolated_test(${target} game_screen_probe_duo "OxbrimScreenProbeTest.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_scripted>" "SOLVANE_SCREEN_PROBE=duo"
  "SOLVANE_SCREEN_PROBE_CONTROL=${CMAKE_CURRENT_BINARY_DIR}/game_screen_probe_duo.control")
# The touch configuration reads the engine configuration, which exists once per process.
wexor_add_isolated_test(${target} game_touch_configuration "TouchConfigurationTest.*")
