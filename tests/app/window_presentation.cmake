# The window session's presentation tests build their guest frames from the synthetic presentation work
# of the PICA tests.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/pica/support/PresentationWorkBuilder.cpp")
