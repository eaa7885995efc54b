# The developer dump variables are read once at Initialize from the process environment: one entry each.
wexor_add_isolated_test(frelk_passes_tests frelk_passes_brixelizer_dump_empty
  "BrixelizerGiDumpIsolated.EmptyFolderMakesNoStateAndNoLine"
  ENVIRONMENT "WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP=;WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP_FRAME=12")
wexor_add_isolated_test(frelk_passes_tests frelk_passes_brixelizer_dump_default
  "BrixelizerGiDumpIsolated.FolderWithoutFrameTargetsFrame300" ENVIRONMENT "WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP=brix-out")
wexor_add_isolated_test(frelk_passes_tests frelk_passes_brixelizer_dump_malformed
  "BrixelizerGiDumpIsolated.MalformedFrameKeeps300"
  ENVIRONMENT "WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP=brix-out;WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP_FRAME=abc")
wexor_add_isolated_test(frelk_passes_tests frelk_passes_brixelizer_dump_frame
  "BrixelizerGiDumpIsolated.FrameNumberReplacesTheDefault"
  ENVIRONMENT "WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP=brix-out;WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP_FRAME=1234")
# The dump writer's document is read back with the JSON library.
target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json)
