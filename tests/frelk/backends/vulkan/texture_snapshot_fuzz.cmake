# The texture cache restore's check of a savestate's snapshot list under libFuzzer, with no GPU: the
# program compiles the check and the size rules itself and links only the snapshot records' checks.
wexor_add_fuzz_target(texture_cache_snapshots
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/fuzz/TextureCacheSnapshotFuzzer.cpp"
  SOURCES "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/backends/vulkan/PicaTextureCacheSnapshotValidation.cpp"
          "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.cpp"
          "${PROJECT_SOURCE_DIR}/runtime/pica/decoding/WexorPicaCanonicalHash.cpp"
  LINKS frelk_interfaces
  ARGS -runs=20000 -seed=1 -max_len=2048)
if(TARGET texture_cache_snapshots_fuzzer)
  target_include_directories(texture_cache_snapshots_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/include")
endif()
