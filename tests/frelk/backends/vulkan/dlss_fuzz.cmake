# The DLSS feature record reader under libFuzzer; it needs only the standard library, so the program
# compiles the reader itself instead of linking the backend.
wexor_add_fuzz_target(dlss_feature_record
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/fuzz/DlssFeatureRecordFuzzer.cpp"
  SOURCES "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/backends/vulkan/DlssFeatureRecord.cpp"
  LINKS frelk_settings
  ARGS -runs=20000 -seed=1 -max_len=512)
