# The process-entry tests start the staged launcher (and copies of it in fake bundles); they need the
# bundle, its built-in title and the malformed fixture module, and scratch space on the build tree's file
# system, where a copy of the launcher can be a hard link. The windowed run of the built-in title runs on
# lavapipe.
if(TARGET velloru_runtime)
  add_dependencies(${target} velloru_runtime velloru_default_title fixture_module_none)
  target_compile_definitions(${target} PRIVATE
    WEXOR_BOOTSTRAP_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/bootstrap_scratch"
    WEXOR_BUNDLE_LAUNCHER="$<TARGET_FILE:velloru_runtime>"
    WEXOR_RUNTIME_LINK="${PROJECT_BINARY_DIR}/app/velloru_runtime"
    WEXOR_DEFAULT_TITLE_DIR="${WEXOR_DEFAULT_TITLE_DIR}"
    WEXOR_MALFORMED_TITLE_MODULE="$<TARGET_FILE:fixture_module_none>"
    WEXOR_LAVAPIPE_ICD_PATH="${WEXOR_LAVAPIPE_ICD}")
endif()
# The interior-sun tool mode runs over the scene inventory builder's prebuild images.
add_dependencies(${target} fixture_scene_images)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(${target} PRIVATE WEXOR_SCENE_IMAGE_DIR="${WEXOR_SCENE_IMAGE_DIR}"
  WEXOR_PYTHON3="${Python3_EXECUTABLE}")
# The drawing title's expected image is computed from the fixture's own scene data.
if(TARGET wexor_draw_fixture_scene)
  target_link_libraries(${target} PRIVATE wexor_draw_fixture_scene)
endif()
