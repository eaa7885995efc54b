# glslangValidator's reflection is the oracle of the NRI fragment variant's descriptor bindings.
find_program(WEXOR_GLSLANG_VALIDATOR glslangValidator REQUIRED)
target_compile_definitions(pica_tests PRIVATE WEXOR_GLSLANG_VALIDATOR_PATH="${WEXOR_GLSLANG_VALIDATOR}")
