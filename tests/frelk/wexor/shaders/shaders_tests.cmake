# Writes cut short by a file-size limit, which is process-wide: each in a process of its own.
wexor_add_isolated_test(${target} frelk_shaders_cache_write_failure
  "CacheFileWriterTest.AWriteCutShortKeepsTheOldTargetAndLeavesNoTemporary")
wexor_add_isolated_test(${target} frelk_shaders_aot_write_failure
  "PicaAotShaderPackWriterTest.AFailedWriteKeepsTheOldPackAndLeavesNoTemporary")
