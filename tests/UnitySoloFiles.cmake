# Test files compiled on their own, outside the unity batches of their test binary (cmake/WexorLayers.cmake):
# each declares a file-local name (a helper, a fixture, a constant) or a macro that a file batched before it
# declares too. A new test file that clashes with a file of its batch joins this list.
set(WEXOR_UNITY_SOLO_FILES
  "${PROJECT_SOURCE_DIR}/tests/vuri/controller/SDLGamepadMappingTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/vuri/resource/ArchiveTest.cpp"
  "${PROJECT_SOURCE_DIR}/tests/vuri/resource/ResourceManagerTest.cpp"
)
