# The compiled lookup text against the generator script, decoded by Python's own base64 and zlib.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME frelk_passes_smaa_lookup_payload
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/check_smaa_lookup_payload.py"
          "${WEXOR_SMAA_LOOKUP_SCRIPT}" "${WEXOR_SMAA_LOOKUP_SOURCE}")
# The decoding tests build their own damaged payloads with zlib.
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PRIVATE ZLIB::ZLIB)
