# The GI kernels: their sources through shaderc and spirv-val, glslangValidator's reflection as the oracle
# of their bindings and block offsets, and the kernels on lavapipe with synchronisation validation.
target_link_libraries(${target} PRIVATE wexor_test_vulkan frelk_vulkan_test_support)
find_program(WEXOR_GLSLANG_VALIDATOR glslangValidator REQUIRED)
target_compile_definitions(${target} PRIVATE WEXOR_GLSLANG_VALIDATOR_PATH="${WEXOR_GLSLANG_VALIDATOR}")
# Fourteen entries of five cases. llvmpipe compiles a kernel at its first dispatch, the large gather
# kernels in about 20 s each under the sanitizers, so the entries keep its compiled kernels in the shared
# shader cache; what remains is lavapipe's translation of the gather kernel, about 2.5 s per device, which
# the heaviest case (five devices) pays five times: its entry took 25 s alone on a loaded machine.
# On an empty cache the entries would each compile the gather kernels at once: the case that runs the
# pass's accelerated gather (level-0, reduce and gather kernels) fills the cache first.
wexor_add_lavapipe_test(frelk_gi_tests frelk_gi_lavapipe "GiLavapipe*" SHARDS 14 COST 30
  WARM_UP "GiLavapipeGatherReference.AcceleratedKernelMatchesTheFloatGatherWithTheFloatHierarchy")
