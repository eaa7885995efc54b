# The staged runtime (the link scripts/run starts) on the built-in title for 120 frames in a window on
# lavapipe with the validation layer on: any validation message, or a failed run, fails the entry.
if(TARGET velloru_runtime)
  add_test(NAME app_runtime_validation_clean
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/runtime_validation_run.sh" "${PROJECT_BINARY_DIR}/app/velloru_runtime"
            "${WEXOR_LAVAPIPE_ICD}" 120)
  set_tests_properties(app_runtime_validation_clean PROPERTIES SKIP_RETURN_CODE 77)
endif()
