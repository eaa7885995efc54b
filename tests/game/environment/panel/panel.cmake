# The settings panels' headless harness over the GUI host tests' ImGui harness; the settings panels read
# the cloud-save state the application owns.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/gui/support/ImGuiHarness.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/settings_panel/support/PanelHarness.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/settings_panel/support/FakeSaveSync.cpp")
