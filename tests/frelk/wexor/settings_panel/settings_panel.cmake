# The headless ImGui harness of the GUI host's tests and the settings runtime's test ports serve the
# panel tests too.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/gui/support/ImGuiHarness.cpp"
  "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/settings/support/GraphicsSettingsPorts.cpp")
# The engine context exists once per process: the blocks that write its configuration run alone.
wexor_add_isolated_test(${target} frelk_settings_panel_frontend_config "FrontendSettingsBlocksTest.*")
# The MXAO controls come from the optional module, loaded once per process: one case runs this binary again
# from a scratch folder beside the stand-in module (tests/fixtures/immerse.cmake) and reads what its child drew.
add_dependencies(${target} fixture_immerse_v1)
target_compile_definitions(${target} PRIVATE "WEXOR_FIXTURE_IMMERSE_DIR=\"${WEXOR_FIXTURE_IMMERSE_BINARY_DIR}\"")
wexor_exclude_from_discovery(${target} "MxaoModuleSettingsChild.*")
