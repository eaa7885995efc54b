# The synthetic packs stand in for the product's, and the tests read the bodies and texts they were made of.
set_target_properties(${target} PROPERTIES WEXOR_OWN_SPIRV_PACKS ON)
add_dependencies(${target} fixture_spirv_packs)
target_compile_definitions(${target} PRIVATE WEXOR_SPIRV_PACK_FIXTURE_DIR="${WEXOR_SPIRV_PACK_FIXTURE_DIR}"
  WEXOR_SPIRV_PACK_SHADERS="${PROJECT_SOURCE_DIR}/tests/fixtures/spirv_packs/shaders")
