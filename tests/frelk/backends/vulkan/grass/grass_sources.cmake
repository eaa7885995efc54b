# Grass sources need an applied texture-coordinate transform: the real decoder reads the game-idiom vertex
# program that the PICA tests' builders generate.
target_sources(frelk_vulkan_grass_tests PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/support/GameGrassSourceUniforms.h"
  "${PROJECT_SOURCE_DIR}/tests/pica/vertex/GameVertexProgram.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/vertex/VertexShaderDraw.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaRegisterStateBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCommandListBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaFloatEncoders.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/VertexProgramAssembler.cpp")
# Interactive grass's once-per-process lines: the smoke line's throttle with grass diagnostics on, and the
# "drew" log line.
wexor_add_isolated_test(frelk_vulkan_grass_tests frelk_vulkan_grass_smoke_line
  "InteractiveGrassDrawStreamTest.TheSmokeLineFollowsItsCadenceWithTheCallsFigures"
  ENVIRONMENT "WEXOR_GRASS_DIAGNOSTICS=1")
wexor_add_isolated_test(frelk_vulkan_grass_tests frelk_vulkan_grass_drew_line
  "InteractiveGrassDrawStreamTest.TheDrewLineIsWrittenOncePerProcess")
# A ground draw reaching the real grass pass through the draw phases, with grass diagnostics on for the
# smoke line (its throttle lives for the process).
wexor_add_isolated_test(frelk_vulkan_grass_tests frelk_vulkan_grass_unscripted
  "InteractiveGrassFrameTest.AGroundDrawNamedByARuleGrowsBladesThroughTheBackend"
  ENVIRONMENT "WEXOR_GRASS_DIAGNOSTICS=1")
