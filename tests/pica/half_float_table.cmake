# Every binary16 pattern decoded by Python's struct module, the oracle of the Shadow2D half-float decode.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(WEXOR_HALF_FLOAT_TABLE "${CMAKE_CURRENT_BINARY_DIR}/pica_half_float_table.bin")
add_custom_command(OUTPUT "${WEXOR_HALF_FLOAT_TABLE}"
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/textures/half_float_table.py" "${WEXOR_HALF_FLOAT_TABLE}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/textures/half_float_table.py"
  COMMENT "Decoding every half-float pattern with Python's struct")
target_sources(${target} PRIVATE "${WEXOR_HALF_FLOAT_TABLE}")
set_source_files_properties(
  "${CMAKE_CURRENT_LIST_DIR}/textures/PicaShadow2dTexelTest.cpp"
  PROPERTIES COMPILE_DEFINITIONS "WEXOR_TEST_HALF_FLOAT_TABLE=\"${WEXOR_HALF_FLOAT_TABLE}\"")
