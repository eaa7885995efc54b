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
# The static emitter catalog named by the process environment: unset, an empty catalog and a rejected one.
wexor_add_isolated_test(${target} game_environment_scene_light_catalog_unset
  "StaticEmitterCatalogEnvironment.UnsetPrintsNothing")
wexor_add_isolated_test(${target} game_environment_scene_light_catalog_empty
  "StaticEmitterCatalogEnvironment.AnEmptyCatalogPrintsItsCount"
  ENVIRONMENT "KESTROWE_SCENE_LIGHT_CATALOG=${PROJECT_SOURCE_DIR}/tests/fixtures/environment/scene-lights-empty.json")
wexor_add_isolated_test(${target} game_environment_scene_light_catalog_rejected
  "StaticEmitterCatalogEnvironment.ABadFilePrintsTheRejection"
  ENVIRONMENT
  "KESTROWE_SCENE_LIGHT_CATALOG=${PROJECT_SOURCE_DIR}/tests/fixtures/environment/scene-lights-room-twice.json")
wexor_add_isolated_test(${target} game_environment_selection_trace_catalog
  "NativeLightSelectionTrace.FireActorsAndCatalogRoomsReachTheOutput"
  ENVIRONMENT "KESTROWE_LIGHT_SELECTION_TRACE=2" "KESTROWE_LIGHT_SELECTION_TRACE_EVERY=1"
  "KESTROWE_SCENE_LIGHT_CATALOG=${PROJECT_SOURCE_DIR}/tests/fixtures/environment/scene-lights-scene-18.json")
