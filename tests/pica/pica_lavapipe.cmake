wexor_add_lavapipe_test(pica_tests pica_tev_lavapipe "PicaTevLavapipe.*")
# The vertex programs on lavapipe in three entries, each under a minute on a loaded machine: the two long
# programs (loops and relative addressing) run on their own.
wexor_add_lavapipe_test(pica_tests pica_vertex_program_lavapipe
  "VertexProgramLavapipe.*:-VertexProgramLavapipe.LoopsFromTheIntegerUniform:VertexProgramLavapipe.RelativeAddressing")
wexor_add_lavapipe_test(pica_tests pica_vertex_program_lavapipe_loops "VertexProgramLavapipe.LoopsFromTheIntegerUniform")
wexor_add_lavapipe_test(pica_tests pica_vertex_program_lavapipe_relative_addressing
  "VertexProgramLavapipe.RelativeAddressing")
# Generated fragment shaders drawn on lavapipe, without the leak check: lavapipe keeps allocations of every
# pipeline built from the large parametric shader past the destruction of its device. Three entries, each
# under a minute on a loaded machine: the combiner comparison and the alpha functions, which build the most
# pipelines, run on their own.
set(pica_fragment_lavapipe_environment "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0")
wexor_add_isolated_test(pica_tests pica_fragment_shader_lavapipe
  "PicaFragmentShaderLavapipe.*:-PicaFragmentShaderLavapipe.SpecialisedParametricAndCpuCombinersAgree:PicaFragmentShaderLavapipe.AlphaFunctionsDiscardWhenTheComparisonFails"
  ENVIRONMENT ${pica_fragment_lavapipe_environment})
# Without a warm shader cache lavapipe takes minutes for the parametric shader's pipeline alone, which no
# split shortens: the combiner comparison starts first. Almost all of that is LLVM's code generation for the
# one large shader (its instruction scheduling above all); llvmpipe's 4-wide vectors and its compile without
# LLVM's optimisation passes halve it (142 s to 71 s alone with an empty cache). Both are configurations the
# driver supports and neither changes what the shader computes, which the comparison checks pixel by pixel.
# Code compiled so keeps a cache folder of its own, so that no entry that draws with the driver's usual
# code is handed it, nor it theirs.
set(pica_combiners_lavapipe_environment ${pica_fragment_lavapipe_environment})
list(TRANSFORM pica_combiners_lavapipe_environment REPLACE "^MESA_SHADER_CACHE_DIR=.*"
  "MESA_SHADER_CACHE_DIR=${WEXOR_LAVAPIPE_SHADER_CACHE}/llvmpipe-4-wide-unoptimised")
list(APPEND pica_combiners_lavapipe_environment "GALLIVM_PERF=nopt" "LP_NATIVE_VECTOR_WIDTH=128")
wexor_add_isolated_test(pica_tests pica_fragment_shader_lavapipe_combiners
  "PicaFragmentShaderLavapipe.SpecialisedParametricAndCpuCombinersAgree" COST 240
  ENVIRONMENT ${pica_combiners_lavapipe_environment})
wexor_add_isolated_test(pica_tests pica_fragment_shader_lavapipe_alpha
  "PicaFragmentShaderLavapipe.AlphaFunctionsDiscardWhenTheComparisonFails"
  ENVIRONMENT ${pica_fragment_lavapipe_environment})
wexor_add_lavapipe_test(pica_tests pica_vertex_shader_lavapipe "VertexShaderLavapipe.*")
