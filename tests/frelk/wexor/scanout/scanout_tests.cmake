# glslangValidator's reflection is the oracle of the scanout block's offsets and of the input bindings.
find_program(WEXOR_GLSLANG_VALIDATOR glslangValidator REQUIRED)
target_compile_definitions(frelk_scanout_tests PRIVATE WEXOR_GLSLANG_VALIDATOR_PATH="${WEXOR_GLSLANG_VALIDATOR}")
# The guide diagnostic switch, read from each entry's own environment (a value of "-" leaves it unset).
foreach(row IN ITEMS "unset|-|0" "three|3|3" "seven|7|7" "eight|8|0" "zero|0|0" "letters|abc|0" "trailing|3x|0"
    "negative|-1|0")
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 name)
  list(GET parts 1 value)
  list(GET parts 2 expect)
  set(entry frelk_scanout_diagnostic_view_${name})
  set(environment "WEXOR_TEST_EXPECT_MODE=${expect}")
  if(NOT value STREQUAL "-")
    list(APPEND environment "KESTROWE_GUIDE_DIAGNOSTIC_VIEW=${value}")
  endif()
  wexor_add_isolated_test(frelk_scanout_tests ${entry} "PicaScanoutDiagnosticEnvironmentTest.*"
    ENVIRONMENT ${environment})
endforeach()
# The NRI scanout pass on lavapipe, and its solid debug fill switched on from the start of the process.
wexor_add_lavapipe_test(frelk_scanout_tests frelk_scanout_lavapipe "NriPicaScanoutLavapipeTest.*")
wexor_add_isolated_test(frelk_scanout_tests frelk_scanout_solid_lavapipe "NriPicaScanoutSolidLavapipeTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "KESTROWE_VULKAN_SCANOUT_SOLID=1")
# The pass's shaders built with a guide diagnostic view from the start of the process.
wexor_add_isolated_test(frelk_scanout_tests frelk_scanout_diagnostic_lavapipe "NriPicaScanoutDiagnosticLavapipeTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "KESTROWE_GUIDE_DIAGNOSTIC_VIEW=6")
