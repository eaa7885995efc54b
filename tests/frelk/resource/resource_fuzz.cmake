# libFuzzer target over the texture, font and GUI image factories; clang only. The generated GUI
# resource files seed it; the ordinary tests run the same driver over edits of them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  wexor_add_fuzzer(gui_resource_fuzzer
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/support/GuiResourceFuzzDriver.cpp"
    LINKS frelk_host)
  add_dependencies(gui_resource_fuzzer fixture_gui_resources)
  # Seeds are read, never written to.
  set(gui_resource_fuzz_seeds)
  foreach(seed IN ITEMS rgba_v0.vtex raw_v1.vtex wide_v1.vtex empty_v0.vtex tiny.png)
    list(APPEND gui_resource_fuzz_seeds "${WEXOR_GUI_RESOURCE_DIR}/${seed}")
  endforeach()
  string(JOIN "," gui_resource_fuzz_seeds ${gui_resource_fuzz_seeds})
  add_test(NAME gui_resource_fuzz COMMAND gui_resource_fuzzer -seed_inputs=${gui_resource_fuzz_seeds} -runs=3000
    -seed=1 -max_len=4096)
endif()
