# One CMake function per kind of target, so that a new layer adds lines rather than recipes:
#   wexor_add_layer          a layer's library
#   wexor_add_header_layer   a layer of headers only
#   wexor_add_test_binary    a layer's test binary, with its once-per-process entries
#   wexor_add_isolated_test  one once-per-process CTest entry of a test binary
#   wexor_exclude_from_discovery  cases a test binary's own entries leave out
#   wexor_add_fuzz_target    a libFuzzer program over a layer (fuzz preset)
#   wexor_add_benchmark      a layer's Google Benchmark program (release preset)
# Sources are collected from folders, so adding a file needs no edit here; extra settings of a layer or
# of its tests live in optional "*.cmake" fragments beside the sources.

# One library target per layer.
# EXCLUDE_DIRS name folders below DIRS that are layers of their own, and EXCLUDE_FILES single files there
# that belong to another layer; FILES adds single files (sources and headers) that lie outside DIRS. The
# headers below DIRS, and below HEADER_DIRS (where a layer keeps its public headers apart from its
# sources), are listed among the target's sources: that is how scripts/check-layers knows which layer a
# header belongs to. A layer of headers that include other layers' headers is such a library too (with
# an empty object), because only a library's links are known to the check.
function(wexor_add_layer target)
  cmake_parse_arguments(ARG "" "" "DIRS;HEADER_DIRS;EXCLUDE_DIRS;EXCLUDE_FILES;FILES;PUBLIC_INCLUDES;PRIVATE_INCLUDES;LINKS"
                        ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()
  wexor_exclude_dirs(sources ${ARG_EXCLUDE_DIRS})
  wexor_glob_headers(headers ${ARG_DIRS} ${ARG_HEADER_DIRS})
  wexor_exclude_dirs(headers ${ARG_EXCLUDE_DIRS})
  if(ARG_EXCLUDE_FILES)
    list(REMOVE_ITEM sources ${ARG_EXCLUDE_FILES})
    list(REMOVE_ITEM headers ${ARG_EXCLUDE_FILES})
  endif()
  list(APPEND sources ${ARG_FILES})
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(NOT compiled)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${stub}" "// This layer has no sources yet.\n")
    list(APPEND sources "${stub}")
  endif()
  add_library(${target} STATIC ${sources} ${headers})
  wexor_batch_layer_sources(${target})
  target_include_directories(${target} PRIVATE ${ARG_PRIVATE_INCLUDES})
  target_include_directories(${target} PUBLIC ${ARG_PUBLIC_INCLUDES})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  if(WEXOR_FUZZ)
    # Coverage instrumentation for libFuzzer, so a fuzz target linking the layer is guided by the
    # layer's own code and not only by its entry file.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB fragments CONFIGURE_DEPENDS "${dir}/*.cmake")
    foreach(fragment IN LISTS fragments)
      include("${fragment}")
    endforeach()
  endforeach()
endfunction()

# A layer's sources are compiled in unity batches of WEXOR_LAYER_UNITY_BATCH_SIZE files: most of a file's
# compile time goes to what every file of a layer repeats (the Vulkan, JSON, logging and standard headers
# parsed, their inline functions and templates generated), which a batch does once. A batch of eight takes
# about half the CPU time of its files compiled one by one, in every preset (the ThreadSanitizer and fuzz
# builds compile the libraries again). A file whose file-local names (a helper, a constant, a macro) clash
# with another file's of its batch is compiled on its own: cmake/UnitySoloLayerFiles.cmake lists them.
set(WEXOR_LAYER_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch of a layer library (0: one batch)")
include("${CMAKE_CURRENT_LIST_DIR}/UnitySoloLayerFiles.cmake")
function(wexor_batch_layer_sources target)
  if(target IN_LIST WEXOR_UNITY_SOLO_LAYERS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${WEXOR_LAYER_UNITY_BATCH_SIZE})
  if(WEXOR_UNITY_SOLO_LAYER_FILES)
    set_source_files_properties(${WEXOR_UNITY_SOLO_LAYER_FILES} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# A layer of headers only (records that layers on both sides of a link share): an INTERFACE library that
# lists its headers, so that scripts/check-layers knows whose they are.
function(wexor_add_header_layer target)
  cmake_parse_arguments(ARG "" "" "HEADER_DIRS;PUBLIC_INCLUDES;LINKS" ${ARGN})
  wexor_glob_headers(headers ${ARG_HEADER_DIRS})
  add_library(${target} INTERFACE ${headers})
  target_include_directories(${target} INTERFACE ${ARG_PUBLIC_INCLUDES})
  target_link_libraries(${target} INTERFACE ${ARG_LINKS})
endfunction()

# The headers below the given folders, into the list variable.
function(wexor_glob_headers list_var)
  set(found_headers)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.hpp" "${dir}/*.inc")
    list(APPEND found_headers ${found})
  endforeach()
  set(${list_var} ${found_headers} PARENT_SCOPE)
endfunction()

# Drops from the list variable the files below any of the given folders.
function(wexor_exclude_dirs list_var)
  foreach(dir IN LISTS ARGN)
    list(FILTER ${list_var} EXCLUDE REGEX "^${dir}/")
  endforeach()
  set(${list_var} ${${list_var}} PARENT_SCOPE)
endfunction()

# Environment every test runs with. (Sanitizer defaults are compiled into the test binaries instead, see
# tests/support/SanitizerDefaults.cpp, because discovered tests keep only one environment variable.)
set(WEXOR_TEST_ENVIRONMENT "SDL_AUDIODRIVER=dummy")
set(WEXOR_TEST_CODE_COMPILE_OPTIONS "" CACHE STRING
  "Compile options of the test binaries' own sources, after the preset's (for example -O0)")

# A test binary per layer, fed by every .cpp below DIR; "*.cmake" fragments in DIR add CTest entries
# that need a filter or an environment of their own, fuzz targets and fixture dependencies. EXCLUDE_DIRS
# name folders below DIR that feed a test binary of their own.
# Cases that run as their own entries (wexor_add_isolated_test) are left out of the binary's own
# discovery, so every case appears once in CTest.
# Under the tsan preset only the binaries that name THREAD_SANITIZER sources are built, from those
# sources alone (the tests of concurrent code, with their support files), linked with
# THREAD_SANITIZER_LINKS (by default LINKS); only the fragments named "*_tsan.cmake" are included
# there, and only there. PIE keeps a binary position-independent (see the link options below).
function(wexor_add_test_binary target)
  cmake_parse_arguments(ARG "PIE" "DIR" "EXCLUDE_DIRS;LINKS;THREAD_SANITIZER;THREAD_SANITIZER_LINKS" ${ARGN})
  if(WEXOR_TSAN)
    if(NOT ARG_THREAD_SANITIZER)
      return()
    endif()
    list(TRANSFORM ARG_THREAD_SANITIZER PREPEND "${ARG_DIR}/")
    set(sources ${ARG_THREAD_SANITIZER})
    if(ARG_THREAD_SANITIZER_LINKS)
      set(ARG_LINKS ${ARG_THREAD_SANITIZER_LINKS})
    endif()
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
    wexor_exclude_dirs(sources ${ARG_EXCLUDE_DIRS})
  endif()
  wexor_glob_headers(headers "${ARG_DIR}")
  wexor_exclude_dirs(headers ${ARG_EXCLUDE_DIRS})
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources} ${headers} "${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/Isolated.h" "${PROJECT_SOURCE_DIR}/tests/support/IsolatedEntryOutcome.h"
    "${PROJECT_SOURCE_DIR}/tests/support/IsolatedEntryOutcome.cpp" "${PROJECT_SOURCE_DIR}/tests/support/ScopedEnvironment.h")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  # The test binaries' own code can be compiled at another optimisation level than the libraries they
  # test, which keep the preset's. The dev preset compiles it at -O0: a test file's compile goes mostly to
  # optimising code that runs once per case (about half the CPU time of the test objects saved), while a
  # case's time goes to the libraries' code and its process's start. The ThreadSanitizer preset keeps
  # -O1 there: its test files saved about a tenth at -O0, and its libraries, tried at -O0 as well, did
  # not compile faster (one batch took ten times as long under that sanitizer's instrumentation).
  if(WEXOR_TEST_CODE_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${WEXOR_TEST_CODE_COMPILE_OPTIONS})
  endif()
  # Every discovered case runs in a process of its own, thousands per run, and a sanitized binary linked
  # position-independent spent about half of its start in the dynamic loader: the sanitizers' metadata
  # gives it millions of relative relocations (100 MB of them in the game tests), each page of data
  # written at every start. Linked at a fixed address, the image needs none of them: a case's process
  # starts and ends in about half the CPU time (game tests 0.35 -> 0.18 CPU-s), and the binary is a
  # quarter smaller. The modules a binary opens stay position-independent, and ThreadSanitizer's binaries
  # keep the default, as few processes run there. A binary marked PIE keeps it too: the display-list
  # interpreter's tests hand it addresses of their own static data, which it takes for a program's pointers
  # only above 256 MiB, where a position-independent image loads and a fixed-address one does not.
  if(NOT WEXOR_TSAN AND NOT ARG_PIE)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  # The ThreadSanitizer build compiles only a few test files per binary: nothing to share there.
  if(target IN_LIST WEXOR_UNITY_TEST_BINARIES AND NOT WEXOR_TSAN)
    wexor_speed_up_test_binary(${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY WEXOR_TEST_BINARIES ${target})
  file(GLOB fragments CONFIGURE_DEPENDS "${ARG_DIR}/*.cmake")
  if(WEXOR_TSAN)
    list(FILTER fragments INCLUDE REGEX "_tsan\\.cmake$")
  else()
    list(FILTER fragments EXCLUDE REGEX "_tsan\\.cmake$")
  endif()
  foreach(fragment IN LISTS fragments)
    include("${fragment}")
  endforeach()

  # Entry files of fuzz targets have their own main and stay out of the test binary.
  get_property(fuzz_entries GLOBAL PROPERTY WEXOR_FUZZ_ENTRIES)
  if(fuzz_entries)
    get_target_property(test_sources ${target} SOURCES)
    list(REMOVE_ITEM test_sources ${fuzz_entries})
    set_property(TARGET ${target} PROPERTY SOURCES ${test_sources})
  endif()

  get_target_property(isolated_filters ${target} WEXOR_ISOLATED_FILTERS)
  set(discovery_filter "")
  if(isolated_filters)
    list(REMOVE_DUPLICATES isolated_filters)
    list(JOIN isolated_filters ":" joined_filters)
    set(discovery_filter "-${joined_filters}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${discovery_filter}"
    PROPERTIES ENVIRONMENT "${WEXOR_TEST_ENVIRONMENT}")
endfunction()

# Most of a test file's compile time goes to code generation, and much of that to what every test file
# repeats: the inline functions and templates of the test framework, the JSON library and the standard
# library, instantiated in each object. Compiled in unity batches of WEXOR_TEST_UNITY_BATCH_SIZE files,
# each is compiled once per batch (a batch of eight takes about half the CPU time of its files compiled
# one by one; a precompiled header of those libraries saved a tenth to a quarter, because parsing is the
# small part, and nothing more inside batches, which parse them once already).
# A file whose file-local names clash with another's stays out of the batches (WEXOR_UNITY_SOLO_FILES,
# tests/UnitySoloFiles.cmake). The binaries so compiled are those named in WEXOR_UNITY_TEST_BINARIES
# (tests/CMakeLists.txt).
set(WEXOR_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "Test files per unity batch of a test binary (0: one batch)")
function(wexor_speed_up_test_binary target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${WEXOR_TEST_UNITY_BATCH_SIZE})
  if(WEXOR_UNITY_SOLO_FILES)
    set_source_files_properties(${WEXOR_UNITY_SOLO_FILES} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# Behaviour that exists once per process (the module loader, the engine context, environment switches)
# runs as its own CTest entry: the test binary (or EXECUTABLE, a copy of it placed elsewhere) with a
# filter, WEXOR_ISOLATED naming the entry, and any further ENVIRONMENT. Such tests skip themselves when
# run otherwise (see tests/support/Isolated.h); the binary's discovery leaves them out. In the entry a
# filter that selects no case fails, and a run whose cases all skipped ends with status 77, which CTest
# reports as skipped (tests/support/IsolatedEntryOutcome.cpp).
# A long entry is split: SHARDS n makes the entries <name>_1of<n> .. <name>_<n>of<n>, each running every
# n-th case of the filter (Google Test's sharding variables), all with WEXOR_ISOLATED naming <name>, so
# the cases' own checks of their entry hold in every shard; together they run every case once. COST (the
# seconds one entry takes on a loaded machine) makes CTest start the entry among the first even where it
# has no times of an earlier run (a fresh clone): a long entry started last keeps the whole run waiting.
# WARM_UP names one case of the filter that runs first as the entry <name>_warm_up, a CTest fixture the
# other entries require: entries that fill a cache they share (compiled shaders) would otherwise, on an
# empty cache, all start at once and each compile the same things. The others' filter leaves that case
# out, so every case still runs once; run alone, an entry brings its warm-up along. When the warm-up
# case fails, CTest runs none of the others (it reports them as not run). WARM_UP_AFTER names another
# isolated entry whose warm-up fills part of the same cache: this warm-up starts after that one.
function(wexor_add_isolated_test target name filter)
  cmake_parse_arguments(ARG "" "EXECUTABLE;SHARDS;COST;WARM_UP;WARM_UP_AFTER" "ENVIRONMENT" ${ARGN})
  if(NOT TARGET ${target})
    return()  # a binary this build leaves out (tsan preset)
  endif()
  set(executable ${target})
  if(ARG_EXECUTABLE)
    set(executable "${ARG_EXECUTABLE}")
  endif()
  set(environment "WEXOR_ISOLATED=${name};${WEXOR_TEST_ENVIRONMENT};${ARG_ENVIRONMENT}")
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS_EQUAL 1)
    set(entries ${name})
  else()
    set(entries "")
    math(EXPR last_shard "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last_shard})
      math(EXPR number "${shard} + 1")
      list(APPEND entries "${name}_${number}of${ARG_SHARDS}")
    endforeach()
  endif()
  set(entry_filter "${filter}")
  if(ARG_WARM_UP)
    add_test(NAME ${name}_warm_up COMMAND ${executable} --gtest_filter=${ARG_WARM_UP})
    set_tests_properties(${name}_warm_up PROPERTIES ENVIRONMENT "${environment}" SKIP_RETURN_CODE 77
      FIXTURES_SETUP ${name}_warm_up)
    if(ARG_COST)
      set_tests_properties(${name}_warm_up PROPERTIES COST ${ARG_COST})
    endif()
    if(ARG_WARM_UP_AFTER)
      set_tests_properties(${name}_warm_up PROPERTIES FIXTURES_REQUIRED ${ARG_WARM_UP_AFTER}_warm_up)
    endif()
    if(filter MATCHES "-")
      string(APPEND entry_filter ":${ARG_WARM_UP}")
    else()
      string(APPEND entry_filter "-${ARG_WARM_UP}")
    endif()
  endif()
  set(shard 0)
  foreach(entry IN LISTS entries)
    add_test(NAME ${entry} COMMAND ${executable} --gtest_filter=${entry_filter})
    if(ARG_WARM_UP)
      set_tests_properties(${entry} PROPERTIES FIXTURES_REQUIRED ${name}_warm_up)
    endif()
    if(ARG_SHARDS AND ARG_SHARDS GREATER 1)
      set_tests_properties(${entry} PROPERTIES
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    else()
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    set_tests_properties(${entry} PROPERTIES SKIP_RETURN_CODE 77)
    if(ARG_COST)
      set_tests_properties(${entry} PROPERTIES COST ${ARG_COST})
    endif()
    math(EXPR shard "${shard} + 1")
  endforeach()
  wexor_exclude_from_discovery(${target} "${filter}")
endfunction()

# Leaves the cases matching a gtest filter out of the test binary's discovered entries: those of an
# isolated entry, or a case that only ever runs as a child process of another.
function(wexor_exclude_from_discovery target filter)
  set_property(TARGET ${target} APPEND PROPERTY WEXOR_ISOLATED_FILTERS "${filter}")
endfunction()

# Leaves JSON building and the standard containers without coverage feedback, for sources whose fuzzers
# capture large state documents (see the file).
set(WEXOR_FUZZ_COVERAGE_IGNORE "-fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/cmake/FuzzCoverageIgnore.txt")

# A libFuzzer program <name>_fuzzer and its short CTest run <name>_fuzz (ARGS), built by the fuzz preset
# only. SOURCES are the entry point and the test drivers it needs; LINKS name the layer libraries, which
# that preset builds with coverage instrumentation. An ENTRY file holds LLVMFuzzerTestOneInput and is left
# out of the test binaries; a driver that defines the entry itself under WEXOR_LIBFUZZER_ENTRY gets
# that definition here instead. COMPILE_OPTIONS are added to the program's sources, ENVIRONMENT to the
# CTest run's environment. The test binaries run the same drivers over fixed inputs, so builds without
# libFuzzer cover them too.
function(wexor_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "ENTRY" "SOURCES;LINKS;DEFINITIONS;ARGS;COMPILE_OPTIONS;ENVIRONMENT" ${ARGN})
  if(ARG_ENTRY)
    set_property(GLOBAL APPEND PROPERTY WEXOR_FUZZ_ENTRIES "${ARG_ENTRY}")
  endif()
  if(NOT WEXOR_FUZZ)
    return()
  endif()
  add_executable(${name}_fuzzer ${ARG_ENTRY} ${ARG_SOURCES})
  target_compile_definitions(${name}_fuzzer PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer ${ARG_COMPILE_OPTIONS})
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name}_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LINKS})
  add_test(NAME ${name}_fuzz COMMAND ${name}_fuzzer ${ARG_ARGS})
  # The runs go in parallel, longest first, so that the longest does not start last: a run bounded by
  # time costs its bound; the others are bounded by a count of inputs and end in seconds.
  string(REGEX MATCH "-max_total_time=([0-9]+)" time_bound "${ARG_ARGS}")
  if(time_bound)
    set_tests_properties(${name}_fuzz PROPERTIES COST ${CMAKE_MATCH_1})
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name}_fuzz PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  set_property(GLOBAL APPEND PROPERTY WEXOR_FUZZ_TARGETS ${name}_fuzzer)
endfunction()

# A Google Benchmark program per layer, fed by every .cpp below DIR.
function(wexor_add_benchmark target)
  cmake_parse_arguments(ARG "" "DIR" "EXCLUDE_DIRS;LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  wexor_exclude_dirs(sources ${ARG_EXCLUDE_DIRS})
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  # The thread CPU clock every benchmark reads its frame share from.
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/bench/support/ThreadCpuClock.h")
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
