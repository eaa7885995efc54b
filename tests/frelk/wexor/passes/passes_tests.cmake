# glslangValidator's reflection is the oracle of the passes' push-constant offsets.
find_program(WEXOR_GLSLANG_VALIDATOR glslangValidator REQUIRED)
target_compile_definitions(${target} PRIVATE WEXOR_GLSLANG_VALIDATOR_PATH="${WEXOR_GLSLANG_VALIDATOR}")
