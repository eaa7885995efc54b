# Writes a C++ source that holds one file's bytes as a constant array, so a binary carries a data file
# without reading it at run time. Run as a script:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAMESPACE=<ns> -DNAME=<array> -P EmbedFile.cmake
# It defines `const unsigned char NAME[]` and `const std::size_t NAMESize` in NAMESPACE. Options:
# -DALIGN=<n> aligns the array (data read in place as wider words); -DHEX=<digits> embeds these bytes,
# written as lower-case hexadecimal, instead of a file (for data of a few bytes that no step produces).
if(DEFINED HEX)
  set(embed_hex "${HEX}")
  string(LENGTH "${HEX}" embed_size)
  math(EXPR embed_size "${embed_size} / 2")
  set(INPUT "the bytes ${HEX}")
else()
  file(SIZE "${INPUT}" embed_size)
  file(READ "${INPUT}" embed_hex HEX)
endif()
set(embed_align "")
if(DEFINED ALIGN)
  set(embed_align "alignas(${ALIGN}) ")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," embed_body "${embed_hex}")
# Sixteen bytes a line keep the generated file readable in a debugger.
string(REPEAT "0x..," 16 embed_line)
string(REGEX REPLACE "(${embed_line})" "\\1\n" embed_body "${embed_body}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n"
  "namespace ${NAMESPACE} {\n"
  "extern const unsigned char ${NAME}[${embed_size}];\n"
  "extern const std::size_t ${NAME}Size;\n"
  "${embed_align}const unsigned char ${NAME}[${embed_size}] = {\n${embed_body}};\n"
  "const std::size_t ${NAME}Size = ${embed_size};\n"
  "}  // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
