# Writes the header that names the source revision a build was made from:
#
#   cmake -DSOURCE_DIR=<checkout> -DOUTPUT=<header> -P WexorSourceCommit.cmake
#
# The revision is the checkout's HEAD (40 lower-case hexadecimal characters), or 40 zeros outside a git
# checkout. The header is rewritten only when its text changes, so an unchanged revision rebuilds nothing.

set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE commit
    RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(commit "")
  endif()
endif()
string(LENGTH "${commit}" length)
if(NOT commit MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 40)
  set(commit "0000000000000000000000000000000000000000")
endif()

set(content "#pragma once\n// Written by the build (cmake/WexorSourceCommit.cmake): the source revision of this build.\ninline constexpr const char* kKesTroweSourceCommit = \"${commit}\";\n")
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
