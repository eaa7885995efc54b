# Writes cut short by a file-size limit, which is process-wide: each in a process of its own.
wexor_add_isolated_test(${target} frelk_shaders_cache_write_failure
  "CacheFileWriterTest.AWriteCutShortKeepsTheOldTargetAndLeavesNoTemporary")
wexor_add_isolated_test(${target} frelk_shaders_aot_write_failure
  "PicaAotShaderPackWriterTest.AFailedWriteKeepsTheOldPackAndLeavesNoTemporary")
# The fuzz drivers' seed files, which the ordinary tests run as their corpus.
target_compile_definitions(${target} PRIVATE WEXOR_SHADER_FUZZ_CORPUS="${CMAKE_CURRENT_LIST_DIR}/fuzz")
# The hook analysis's contract test generates the fragment generator's own corpus, with the PICA tests'
# register builders.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaRegisterStateBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/proctex/ProcTexFixture.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaFloatEncoders.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCommandListBuilder.cpp")
# The face-normal guide switch is read once per process: each value in a process of its own.
wexor_add_isolated_test(${target} frelk_shaders_face_normal_guide_1x "PicaFaceNormalGuideSwitch.ADigitOneFollowedByAnythingIsOn"
  ENVIRONMENT "WEXOR_GRAPHICS_FACE_NORMAL_GUIDE=1x")
wexor_add_isolated_test(${target} frelk_shaders_face_normal_guide_0 "PicaFaceNormalGuideSwitch.ZeroIsOff"
  ENVIRONMENT "WEXOR_GRAPHICS_FACE_NORMAL_GUIDE=0")
wexor_add_isolated_test(${target} frelk_shaders_face_normal_guide_empty "PicaFaceNormalGuideSwitch.EmptyIsOff"
  ENVIRONMENT "WEXOR_GRAPHICS_FACE_NORMAL_GUIDE=")
# The toon library against its CPU transcription on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_toon_lavapipe "PicaToonShaderLibraryLavapipe.*")
# The vertex variant tests edit generated vertex shaders of the PICA tests' programs.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/pica/vertex/VertexShaderDraw.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/vertex/GameVertexProgram.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/VertexProgramAssembler.cpp")
# The temporal vertex variant's clip positions on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_temporal_vertex_lavapipe "PicaTemporalVertexVariantLavapipe.*")
# The texture relief pieces on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_relief_lavapipe "PicaTextureReliefLavapipe.*")
# The grass texture-coordinate transform against the generated vertex shaders on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_grass_lavapipe "PicaGrassTextureCoordinateTransformLavapipe.*")
# The shader record documents and the variant request recordings are checked by Python scripts of the
# fixtures (standard library only).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(${target} PRIVATE WEXOR_SHADER_RECORD_PYTHON="${Python3_EXECUTABLE}"
  WEXOR_SHADER_RECORD_CHECKER="${PROJECT_SOURCE_DIR}/tests/fixtures/pipeline_manifest/check_documents.py"
  WEXOR_VARIANT_REQUEST_CHECKER="${PROJECT_SOURCE_DIR}/tests/fixtures/variant_requests/check_recording.py")
# glslangValidator's reflection is the oracle of the GTAO kernels' push-constant offsets.
find_program(WEXOR_GLSLANG_VALIDATOR glslangValidator REQUIRED)
target_compile_definitions(${target} PRIVATE WEXOR_GLSLANG_VALIDATOR_PATH="${WEXOR_GLSLANG_VALIDATOR}")
# The uber effect program's guides on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_uber_lavapipe "PicaUberEffectLavapipe.*")
# The fragment instrumentation variant's guides read back on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_variant_lavapipe "PicaFragmentInstrumentationLavapipe.*")
# The surface lighting library's functions against their CPU transcriptions on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_surface_lighting_lavapipe "PicaSurfaceLightingLavapipe.*")
# The geometry guide normal codec against its CPU transcription on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_geometry_codec_lavapipe "PicaGeometryNormalCodecLavapipe.*")
# The UV seam library in a probe shader on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_pbr_seams_lavapipe "PicaPbrSeamShaderLibraryLavapipe.*")
# The compiles of the fragment variant sweep and of the uber effect program take minutes under the
# sanitizers: their cases come in slices (kSweepCompileSlices, kCompileSlices), one slice per entry where
# SHARDS equals that count, and CTest starts them first.
# A slice takes about a minute of CPU time in all, its compiler threads' included: the whole machine busy,
# that is the entry's time.
wexor_add_isolated_test(${target} frelk_shaders_variant_sweep "Slices/PicaFragmentInstrumentationVariantSweep.*"
  SHARDS 25 COST 40)
wexor_add_isolated_test(${target} frelk_shaders_uber_capability_matrix
  "Slices/PicaUberEffectCompileSlice.CompilesAcrossTheCapabilityMatrix/*" SHARDS 13 COST 35)
wexor_add_isolated_test(${target} frelk_shaders_uber_generated_layouts
  "Slices/PicaUberEffectCompileSlice.CompilesOverTheGeneratorsShadersWithTheirTypedLayouts/*" SHARDS 4 COST 30)
# The contract's first fingerprint against the test program holding the compiler, and that file's size.
wexor_add_isolated_test(${target} frelk_shaders_compiler_fingerprint
  "ShadercContractFileTest.TheFirstFingerprintIsThatOfTheFileHoldingTheCompiler")
# The PBR shading against its CPU transcription on lavapipe.
wexor_add_lavapipe_test(${target} frelk_shaders_pbr_lavapipe "PicaPbrShaderLavapipe.*")
