# The display effect graph's anti-aliasing, upscaling and UI overlay on lavapipe under X, over scripted plans
# and passes and with the real passes.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_display_upscale
  "NativePicaDisplayUpscaleTest.*:NativePicaTemporalUpscaleTest.*-*TheUprightSwitch*")
# KESTROWE_DLSS_UPRIGHT, read once per process: "0" hands DLSS no orientation; unset it is engaged.
foreach(entry IN ITEMS "off|0|0" "unset||1")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 upright)
  list(GET parts 2 expect_flip)
  set(switch "")
  if(NOT upright STREQUAL "")
    set(switch "KESTROWE_DLSS_UPRIGHT=${upright}")
  endif()
  wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_dlss_upright_${name}
    "NativePicaTemporalUpscaleTest.TheUprightSwitchDecidesTheDlssOrientationAndItsOneLine"
    ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" ${switch} "WEXOR_TEST_EXPECT_DLSS_FLIP_Y=${expect_flip}")
endforeach()
