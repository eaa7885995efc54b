# One library target per layer. Sources are collected from the layer's folder so that adding a file
# needs no edit here; extra settings of a layer live in optional "*.cmake" fragments beside its sources.
function(wexor_add_layer target)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC_INCLUDES;LINKS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${stub}" "// This layer has no sources yet.\n")
    list(APPEND sources "${stub}")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${ARG_PUBLIC_INCLUDES})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  # A fuzz target that links a layer only steers by the coverage of the code it can see.
  if(WEXOR_FUZZ_COVERAGE)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB fragments CONFIGURE_DEPENDS "${dir}/*.cmake")
    foreach(fragment IN LISTS fragments)
      include("${fragment}")
    endforeach()
  endforeach()
endfunction()

# Environment every test runs with. (Sanitizer defaults are compiled into the test binaries instead, see
# tests/support/SanitizerDefaults.cpp, because discovered tests keep only one environment variable.)
set(WEXOR_TEST_ENVIRONMENT "SDL_AUDIODRIVER=dummy")

# A test binary per folder, fed by every .cpp in it; "*.cmake" fragments in the folder add
# CTest entries that need a filter or an environment of their own.
function(wexor_add_test_binary target)
  cmake_parse_arguments(ARG "" "DIR" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources} "${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${WEXOR_TEST_ENVIRONMENT}")
  file(GLOB fragments CONFIGURE_DEPENDS "${ARG_DIR}/*.cmake")
  foreach(fragment IN LISTS fragments)
    include("${fragment}")
  endforeach()
endfunction()

# A libFuzzer target (clang only: callers test the compiler). Every source is compiled with coverage and
# with WEXOR_LIBFUZZER_ENTRY defined, which the driver uses to define its entry point; the project root
# is on the include path.
function(wexor_add_fuzzer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;LINKS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_definitions(${target} PRIVATE WEXOR_LIBFUZZER_ENTRY)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" ${ARG_INCLUDES})
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
endfunction()

# Behaviour that exists once per process (the module loader, the engine context, environment switches)
# runs as its own CTest entry: the same binary with a filter, WEXOR_ISOLATED naming the case, and any
# further environment. Such tests skip themselves in the ordinary run (see tests/support/Isolated.h).
function(wexor_add_isolated_test target name filter)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${name} COMMAND ${target} --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "WEXOR_ISOLATED=${name};${WEXOR_TEST_ENVIRONMENT};${ARG_ENVIRONMENT}")
endfunction()
