# libFuzzer targets over the AOT shader pack's checks, the SPIR-V cache's acceptance rule and the SPVK
# pack reader, each over a buffer. The seed files in fuzz/ (a mode byte, then a file that is accepted)
# are read, never written to; the ordinary tests run the same drivers over them and over edits of them.
foreach(corpus IN ITEMS aot_pack spirv_cache spirv_pack)
  file(GLOB seeds CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/fuzz/${corpus}/*.bin")
  string(JOIN "," ${corpus}_seeds ${seeds})
endforeach()
wexor_add_fuzz_target(aot_shader_pack
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/AotShaderPackFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS frelk_shaders
  ARGS -seed_inputs=${aot_pack_seeds} -runs=20000 -seed=1 -max_len=4096)
wexor_add_fuzz_target(spirv_cache_entry
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/SpirvCacheEntryFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS frelk_shaders
  ARGS -seed_inputs=${spirv_cache_seeds} -runs=20000 -seed=1 -max_len=4096)
wexor_add_fuzz_target(spirv_pack
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/SpirvPackFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS frelk_shaders
  ARGS -seed_inputs=${spirv_pack_seeds} -runs=20000 -seed=1 -max_len=4096)
# libFuzzer over the pipeline manifest reader; its seeds (fuzz/pipeline_manifest/*.json) are manifests the
# reader accepts.
file(GLOB pipeline_manifest_seeds CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/fuzz/pipeline_manifest/*.json")
string(JOIN "," pipeline_manifest_seeds ${pipeline_manifest_seeds})
wexor_add_fuzz_target(pipeline_manifest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/PipelineManifestFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS frelk_shaders
  ARGS -seed_inputs=${pipeline_manifest_seeds} -runs=20000 -seed=1 -max_len=16384)
# libFuzzer over the variant request loader; its seeds (fuzz/variant_requests/*.jsonl) are recordings the
# recorder wrote.
file(GLOB variant_request_seeds CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/fuzz/variant_requests/*.jsonl")
string(JOIN "," variant_request_seeds ${variant_request_seeds})
wexor_add_fuzz_target(variant_requests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/VariantRequestFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS frelk_shaders
  ARGS -seed_inputs=${variant_request_seeds} -runs=5000 -seed=1 -max_len=32768)
