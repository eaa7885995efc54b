# The writer's packs are read back by the fixtures' independent Python reader.
target_compile_definitions(${target} PRIVATE WEXOR_PYTHON="${WEXOR_SPVK_PYTHON}" WEXOR_SPVK_PY="${WEXOR_SPVK_PY}")
