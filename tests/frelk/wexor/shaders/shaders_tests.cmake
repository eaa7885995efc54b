# Writes cut short by a file-size limit, which is process-wide: each in a process of its own.
wexor_add_isolated_test(${target} frelk_shaders_cache_write_failure
  "CacheFileWriterTest.AWriteCutShortKeepsTheOldTargetAndLeavesNoTemporary")
wexor_add_isolated_test(${target} frelk_shaders_aot_write_failure
  "PicaAotShaderPackWriterTest.AFailedWriteKeepsTheOldPackAndLeavesNoTemporary")
# The fuzz drivers' seed files, which the ordinary tests run as their corpus.
target_compile_definitions(${target} PRIVATE WEXOR_SHADER_FUZZ_CORPUS="${CMAKE_CURRENT_LIST_DIR}/fuzz")
