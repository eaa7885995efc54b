# The transition diagnostics switch is read once per process; set but empty it still enables the line.
wexor_add_isolated_test(pica_tests pica_visual_transition_diagnostics
  "VisualTransitionDiagnostics.AnEmptySwitchPrintsTheCameraCutLine"
  ENVIRONMENT "WEXOR_VISUAL_TRANSITION_DIAGNOSTICS=")
