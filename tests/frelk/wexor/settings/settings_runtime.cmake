# The process-wide settings runtime is built once per process, so each of its cases runs alone.
wexor_add_isolated_test(${target} frelk_settings_runtime_late_port
  "GraphicsSettingsRuntimeInstanceTest.APortInstalledLaterIsNeverUsed")
wexor_add_isolated_test(${target} frelk_settings_runtime_safe_presentation
  "GraphicsSettingsRuntimeInstanceTest.SafePresentationResetsAStoredExclusiveDisplay"
  ENVIRONMENT "KESTROWE_SAFE_PRESENTATION=the previous launch ended within its first minute")
