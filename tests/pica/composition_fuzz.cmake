# libFuzzer target for the composition tracker; clang only. The ordinary tests run the same driver over a
# fixed corpus, so g++ builds cover it too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  file(GLOB_RECURSE pica_composition_fuzz_runtime_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/runtime/pica/composition/*.cpp"
    "${PROJECT_SOURCE_DIR}/runtime/pica/frontend/WexorPicaComposition.cpp")
  add_executable(pica_composition_fuzzer
    "${CMAKE_CURRENT_LIST_DIR}/composition/support/CompositionFuzzDriver.cpp"
    ${pica_composition_fuzz_runtime_sources})
  target_compile_definitions(pica_composition_fuzzer PRIVATE WEXOR_LIBFUZZER_ENTRY)
  target_compile_options(pica_composition_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(pica_composition_fuzzer PRIVATE -fsanitize=fuzzer)
  target_include_directories(pica_composition_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(pica_composition_fuzzer PRIVATE wexor_guest frelk_interfaces)
  add_test(NAME pica_composition_fuzz COMMAND pica_composition_fuzzer -runs=20000 -seed=1 -max_len=1024)
endif()
