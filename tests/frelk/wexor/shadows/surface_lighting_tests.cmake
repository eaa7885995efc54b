# glslangValidator's reflection is the oracle of the surface lighting block's std140 offsets.
find_program(WEXOR_GLSLANG_VALIDATOR glslangValidator REQUIRED)
target_compile_definitions(frelk_shadows_tests PRIVATE WEXOR_GLSLANG_VALIDATOR_PATH="${WEXOR_GLSLANG_VALIDATOR}")
