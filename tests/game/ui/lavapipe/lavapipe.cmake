# The UI renderer drawing through the Vulkan backend on lavapipe under X, in a process of its own (the
# validation layer reads its settings once per process), without the leak check: lavapipe leaves
# allocations made by the code it compiled for each pipeline.
wexor_add_isolated_test(${target} game_ui_lavapipe "OrbinUiLavapipeTest.*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT}" "ASAN_OPTIONS=detect_leaks=0")
