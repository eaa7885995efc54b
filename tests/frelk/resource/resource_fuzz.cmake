# libFuzzer target over the texture, font and GUI image factories. The generated GUI resource files seed
# it (read, never written to); the ordinary tests run the same driver over edits of them.
set(gui_resource_fuzz_seeds)
foreach(seed IN ITEMS rgba_v0.vtex raw_v1.vtex wide_v1.vtex empty_v0.vtex tiny.png)
  list(APPEND gui_resource_fuzz_seeds "${WEXOR_GUI_RESOURCE_DIR}/${seed}")
endforeach()
string(JOIN "," gui_resource_fuzz_seeds ${gui_resource_fuzz_seeds})
wexor_add_fuzz_target(gui_resource
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/GuiResourceFuzzDriver.cpp"
  DEFINITIONS WEXOR_LIBFUZZER_ENTRY
  LINKS frelk_host
  ARGS -seed_inputs=${gui_resource_fuzz_seeds} -runs=3000 -seed=1 -max_len=4096)
if(TARGET gui_resource_fuzzer)
  add_dependencies(gui_resource_fuzzer fixture_gui_resources)
endif()
