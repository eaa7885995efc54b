# The settings panels' headless harness over the GUI host tests' ImGui harness, and the settings runtime's
# test ports for the settings window around the tab; the settings window reads the cloud-save state the
# application owns.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/gui/support/ImGuiHarness.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/settings_panel/support/PanelHarness.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/settings_panel/support/FakeSaveSync.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/settings/support/GraphicsSettingsPorts.cpp")
