# The anti-aliasing pass's lookup textures are computed at build time by a script of our own and compiled
# in as one compressed text; the generated source is a build output, never checked in.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(ZLIB REQUIRED)
set(WEXOR_SMAA_LOOKUP_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/smaa_lookup_textures.py")
set(WEXOR_SMAA_LOOKUP_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/SmaaLookupPayload.cpp")
add_custom_command(
  OUTPUT "${WEXOR_SMAA_LOOKUP_SOURCE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND Python3::Interpreter "${WEXOR_SMAA_LOOKUP_SCRIPT}" "${WEXOR_SMAA_LOOKUP_SOURCE}"
  DEPENDS "${WEXOR_SMAA_LOOKUP_SCRIPT}"
  COMMENT "Generating the SMAA lookup textures"
  VERBATIM)
target_sources(${target} PRIVATE "${WEXOR_SMAA_LOOKUP_SOURCE}")
target_link_libraries(${target} PRIVATE ZLIB::ZLIB)
# The tests check the compiled text against the script.
set(WEXOR_SMAA_LOOKUP_SCRIPT "${WEXOR_SMAA_LOOKUP_SCRIPT}" CACHE INTERNAL "")
set(WEXOR_SMAA_LOOKUP_SOURCE "${WEXOR_SMAA_LOOKUP_SOURCE}" CACHE INTERNAL "")
