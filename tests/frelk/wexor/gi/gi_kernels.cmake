# The GI kernels: their sources through shaderc and spirv-val, glslangValidator's reflection as the oracle
# of their bindings and block offsets, and the kernels on lavapipe with synchronisation validation.
target_link_libraries(${target} PRIVATE wexor_test_vulkan frelk_vulkan_test_support)
find_program(WEXOR_GLSLANG_VALIDATOR glslangValidator REQUIRED)
target_compile_definitions(${target} PRIVATE WEXOR_GLSLANG_VALIDATOR_PATH="${WEXOR_GLSLANG_VALIDATOR}")
# Ten entries of six or seven cases, each well under a minute on a loaded machine.
wexor_add_lavapipe_test(frelk_gi_tests frelk_gi_lavapipe "GiLavapipe*" SHARDS 14 COST 45)
