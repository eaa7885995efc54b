# The water texture catalog parser under libFuzzer; it needs only the standard library, so the program
# compiles the parser itself instead of linking the backend (the interfaces layer gives it the engine's
# include path). The fixture catalogs seed it.
wexor_add_fuzz_target(water_texture_catalog
  ENTRY "${CMAKE_CURRENT_LIST_DIR}/fuzz/PicaWaterTextureCatalogFuzzer.cpp"
  SOURCES "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/backends/vulkan/PicaWaterTextureCatalog.cpp"
  LINKS frelk_interfaces
  ARGS -seed_inputs=${PROJECT_SOURCE_DIR}/tests/fixtures/water/water-textures.txt,${PROJECT_SOURCE_DIR}/tests/fixtures/water/header-only.txt
       -runs=20000 -seed=1 -max_len=1024)

# The renderer reads the catalog the bootstrap names in KESTROWE_WATER_TEXTURE_CATALOG, here the fixture.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_water_texture_catalog
  "NativePicaWaterSurfaceTest.TheCatalogTheVariableNamesIsTheOneRead"
  ENVIRONMENT "KESTROWE_WATER_TEXTURE_CATALOG=${PROJECT_SOURCE_DIR}/tests/fixtures/water/water-textures.txt")
