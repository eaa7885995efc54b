# The lighting probe's world-to-view transform is checked against Eigen's product.
target_link_libraries(${target} PRIVATE Eigen3::Eigen)
# The lighting probe's traces: their switches are read once per process, so each configuration runs as a
# CTest entry of its own.
wexor_add_isolated_test(${target} game_environment_scene_light_trace "NativeSceneLightTrace.*"
  ENVIRONMENT "KESTROWE_SCENE_LIGHT_TRACE=1")
wexor_add_isolated_test(${target} game_environment_selection_trace
  "NativeLightSelectionTrace.EveryThirtiethFrameWhenThePeriodIsUnset"
  ENVIRONMENT "KESTROWE_LIGHT_SELECTION_TRACE=1")
wexor_add_isolated_test(${target} game_environment_selection_trace_every_frame
  "NativeLightSelectionTrace.EveryFrameWithPeriodZero"
  ENVIRONMENT "KESTROWE_LIGHT_SELECTION_TRACE=1" "KESTROWE_LIGHT_SELECTION_TRACE_EVERY=0")
wexor_add_isolated_test(${target} game_environment_selection_trace_lights
  "NativeLightSelectionTrace.LightLinesWithLevelTwoAndAGarbagePeriodCountsAsUnset"
  ENVIRONMENT "KESTROWE_LIGHT_SELECTION_TRACE=2" "KESTROWE_LIGHT_SELECTION_TRACE_EVERY=7x")
