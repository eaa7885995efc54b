# The pipeline cache file loader under libFuzzer, over arbitrary file bytes; the program compiles the
# file code, its checksum and its atomic writer itself instead of linking the backend.
wexor_add_fuzz_target(pipeline_cache_file
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/fuzz/PipelineCacheFileFuzzer.cpp"
  SOURCES "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/backends/vulkan/PipelineCacheFile.cpp"
          "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/wexor/shaders/CacheFileWriter.cpp"
          "${PROJECT_SOURCE_DIR}/runtime/pica/decoding/WexorPicaCanonicalHash.cpp"
  LINKS Vulkan::Vulkan
  ARGS -runs=20000 -seed=1 -max_len=4096)
if(TARGET pipeline_cache_file_fuzzer)
  target_include_directories(pipeline_cache_file_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/include")
endif()
