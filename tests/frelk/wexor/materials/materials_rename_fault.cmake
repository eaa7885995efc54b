# The material save's publication failures: the binary exports the rename() a test can make fail, and
# reads the written PNGs back with stb_image.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/support/RenameFault.cpp")
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS} PkgConfig::STB)
