# The dump writer's publication failures: the binary exports the rename() a test can make fail.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/support/RenameFault.cpp")
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS} PkgConfig::STB)
