# The headless ImGui harness of the GUI host's tests and the settings runtime's test ports serve the
# panel tests too.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/gui/support/ImGuiHarness.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/settings/support/GraphicsSettingsPorts.cpp")
# The engine context exists once per process: the blocks that write its configuration run alone.
wexor_add_isolated_test(${target} frelk_settings_panel_frontend_config "FrontendSettingsBlocksTest.*")
