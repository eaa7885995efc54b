# The preparation screen draws through the headless ImGui harness of the GUI tests.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/vuri/gui/support/ImGuiHarness.cpp")
