# Native PICA draw submission on lavapipe: entry checks, schedule consumption, skipped guest states,
# projected shadows and the texture phase; and, with the slow-step threshold at 0 from the start of the
# process, the trace's total marked on every way out of a draw.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_draw_submission "NativePicaDrawSubmissionTest.*"
  SHARDS 2 COST 40)
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_draw_slow_step
  "NativePicaDrawSubmissionTest.TheSlowStepTraceMarksTheTotalOnEveryWayOut"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "KESTROWE_SLOW_STEP_MS=0")

# The geometry, uniform, pass and recording phases on lavapipe, with the program and pipeline the test makes.
# Three entries, so that none runs for a minute under the sanitizers: the seams, outlines and PBR block;
# the shadow receivers a draw binds; the rest.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_draw_recording
  "NativePicaDrawRecordingTest.*:-NativePicaDrawRecordingTest.*Shadow*:NativePicaDrawRecordingTest.*Seam*:NativePicaDrawRecordingTest.*Outline*:NativePicaDrawRecordingTest.*Pbr*"
  SHARDS 2 COST 30)
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_draw_recording_seams
  "NativePicaDrawRecordingTest.*Seam*:NativePicaDrawRecordingTest.*Outline*:NativePicaDrawRecordingTest.*Pbr*")
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_draw_recording_shadows "NativePicaDrawRecordingTest.*Shadow*")
# The same pixels with the NRI-owned draws switched off for the process.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_draw_recording_plain
  "NativePicaDrawRecordingTest.AQuadAsAListAsEightBitIndicesAndAsAFanDrawsTheSamePixels"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_DRAWS=0")
# The recording tests put a scene draw into the renderer's scene frame as the scene tests describe one.
target_sources(frelk_vulkan_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/frelk/wexor/scene/support/SceneDrawFixture.cpp")
# The first-pixels test runs its command lists over the PICA tests' guest memory.
target_sources(frelk_vulkan_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCaptureMemoryFixture.cpp")
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_first_pixels "NativePicaFirstPixelsTest.*")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_first_pixels_plain "NativePicaFirstPixelsTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_DRAWS=0")
# The outline coverage draws and the seam path with the NRI-owned draws switched off for the process.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_draw_outline_plain
  "NativePicaDrawRecordingTest.AnOutlineCoveragePipelineDrawsFirstAndTheDrawCountsTwice"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_DRAWS=0")
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_draw_seams_plain
  "NativePicaDrawRecordingTest.SeamsComeFromTheGeometrysCacheWithTheDecidedKeyAndAreReported"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "WEXOR_GRAPHICS_NRI_PICA_DRAWS=0")

# The records a draw leaves for the effect passes on lavapipe: publication and grass inspection, casters,
# water, the distance field, texture identities and emission, and the scene frame record. Each case is a
# renderer of its own: two shards, so that neither runs for a minute in a full run.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_draw_records "NativePicaDrawRecordsTest.*"
  SHARDS 2 COST 30)
# The anchors run before a draw: shadow maps once per sequence and target, the pre-UI commit and snapshot.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_before_draw_anchors "NativePicaBeforeDrawAnchorsTest.*")

# Sequence-draw preparation: the alpha-caster material hash, the grass-mask line, caster eligibility, and on
# lavapipe the prepared casters kept per draw id, in three shards: each lavapipe case a renderer of its own,
# together over a minute in a full run.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_sequence_preparation
  "HashAlphaCasterMaterialTest.*:PicaGrassMaskDiagnosticsTest.*:PicaSequenceCasterRefusalTest.*:NativePicaSequencePreparationTest.*"
  SHARDS 3 COST 30)
# The kept casters' vertex program comes from the shader generator, over a program in the game's idioms.
target_sources(frelk_vulkan_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/pica/vertex/VertexShaderDraw.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/vertex/GameVertexProgram.cpp")
# The backend's grass-mask line, with the switch set from the start of the process.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_pica_sequence_grass_mask_line
  "NativePicaSequencePreparationTest.TheGrassMaskLineOfAFrameIsWrittenWhenTheNextFramesFirstDrawArrives"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "KESTROWE_GRASS_MASK_DIAGNOSTICS=1")

# The surface lighting phase on lavapipe with the block builder and the point-shadow histories scripted, in
# three shards: each case a renderer of its own, together over a minute in a full run.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_surface_lighting "NativePicaSurfaceLightingPhaseTest.*"
  SHARDS 3 COST 30)
# The draw recorder's geometry buffers over a headless device without the renderer.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_native_pica_draw_recorder_part
  "NativePicaDrawRecorderLavapipeTest.*")
