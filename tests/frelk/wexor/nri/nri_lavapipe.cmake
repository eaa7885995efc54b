# The interop context on lavapipe with synchronisation validation, in one process with lavapipe as the
# only driver.
wexor_add_lavapipe_test(frelk_nri_tests frelk_nri_interop_lavapipe "NriInteropLavapipe*")
# The NRI PICA pipeline bridge on lavapipe, and its switches read from each entry's own environment
# (a value of "-" leaves the switch unset).
wexor_add_lavapipe_test(frelk_nri_tests frelk_nri_pica_bridge_lavapipe
  "NriPicaBridgeLavapipeTest.CreatesPipelinesInBothLibraryModesAndHandsItsCacheToTheNextRun")
foreach(row IN ITEMS "unset|-|-|1|0" "on|1|1|1|1" "x|x|0|1|0" "00|00|11|1|0" "off|0|-|0|0")
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 name)
  list(GET parts 1 draws)
  list(GET parts 2 uploads)
  list(GET parts 3 expect_draws)
  list(GET parts 4 expect_uploads)
  set(environment "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_TEST_EXPECT_DRAWS=${expect_draws}"
    "WEXOR_TEST_EXPECT_UPLOADS=${expect_uploads}")
  if(NOT draws STREQUAL "-")
    list(APPEND environment "WEXOR_GRAPHICS_NRI_PICA_DRAWS=${draws}")
  endif()
  if(NOT uploads STREQUAL "-")
    list(APPEND environment "WEXOR_GRAPHICS_NRI_PICA_UPLOADS=${uploads}")
  endif()
  wexor_add_isolated_test(frelk_nri_tests frelk_nri_pica_bridge_switches_${name}
    "NriPicaBridgeLavapipeTest.OwnedDrawsAndUploadsFollowTheirSwitches" ENVIRONMENT ${environment})
endforeach()
# The PICA dynamic rendering scope on lavapipe, and its NRI scope switch read from each entry's own
# environment (a value of "-" leaves the switch unset).
wexor_add_lavapipe_test(frelk_nri_tests frelk_pica_rendering_scope_lavapipe
  "PicaDynamicRenderingScopeTest.*")
foreach(row IN ITEMS "unset|-|1" "zero|0|0" "double_zero|00|1" "false|false|1")
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 name)
  list(GET parts 1 value)
  list(GET parts 2 expect)
  set(environment "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_TEST_EXPECT_NRI_SCOPE=${expect}")
  if(NOT value STREQUAL "-")
    list(APPEND environment "WEXOR_GRAPHICS_NRI_PICA_SCOPE=${value}")
  endif()
  wexor_add_isolated_test(frelk_nri_tests frelk_pica_rendering_scope_switch_${name}
    "PicaDynamicRenderingScopeSwitchTest.*" ENVIRONMENT ${environment})
endforeach()
# The NRI PICA render-target owner and initialisation pass on lavapipe, and both switches turned off.
wexor_add_lavapipe_test(frelk_nri_tests frelk_nri_pica_render_targets_lavapipe "NriPicaRenderTargetLavapipeTest.*")
wexor_add_isolated_test(frelk_nri_tests frelk_nri_pica_render_targets_switched_off
  "NriPicaRenderTargetSwitchTest.*" ENVIRONMENT "WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGETS=0"
  "WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGET_INITIALIZATION=0")
# The NRI PICA display copy pass on lavapipe, and its switch turned off.
wexor_add_lavapipe_test(frelk_nri_tests frelk_nri_pica_display_copies_lavapipe "NriPicaDisplayCopyLavapipeTest.*")
wexor_add_isolated_test(frelk_nri_tests frelk_nri_pica_display_copies_switched_off "NriPicaDisplayCopySwitchTest.*"
  ENVIRONMENT "WEXOR_GRAPHICS_NRI_PICA_DISPLAY_COPIES=0")
# The NRI PICA memory-fill clears on lavapipe, and their switch turned off.
wexor_add_lavapipe_test(frelk_nri_tests frelk_nri_pica_memory_fill_clears_lavapipe
  "NriPicaMemoryFillClearLavapipeTest.*")
wexor_add_isolated_test(frelk_nri_tests frelk_nri_pica_memory_fill_clears_switched_off
  "NriPicaMemoryFillClearSwitchTest.*" ENVIRONMENT "WEXOR_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS=0")
# The GTAO kernels dispatched through the render interface on lavapipe.
wexor_add_lavapipe_test(frelk_nri_tests frelk_gtao_lavapipe "MultiscaleGtaoLavapipe.*")
# The NRI PICA texture image owner and upload pass on lavapipe, and both switches turned off.
wexor_add_lavapipe_test(frelk_nri_tests frelk_nri_pica_texture_uploads_lavapipe "NriPicaTextureUploadLavapipeTest.*")
wexor_add_isolated_test(frelk_nri_tests frelk_nri_pica_texture_uploads_switched_off "NriPicaTextureSwitchTest.*"
  ENVIRONMENT "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES=0" "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS=0")
