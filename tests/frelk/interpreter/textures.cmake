# The texture side reads resource images from archives that the resource tests' environment makes.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/resource/support/ResourceTestEnvironment.cpp")
