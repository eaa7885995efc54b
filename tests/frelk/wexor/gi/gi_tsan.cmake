# Under ThreadSanitizer the rule cache's concurrency test and the image gather's worker threads run over the
# reference's own sources and the Vulkan-free records they use, without the Vulkan layer the rest of the
# reference links.
set(WEXOR_GI_SOURCES "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/wexor/gi")
file(GLOB WEXOR_GI_REFERENCE_SOURCES CONFIGURE_DEPENDS "${WEXOR_GI_SOURCES}/reference/*.cpp")
target_sources(${target} PRIVATE ${WEXOR_GI_REFERENCE_SOURCES}
  "${WEXOR_GI_SOURCES}/DepthCamera.cpp" "${WEXOR_GI_SOURCES}/GatherInput.cpp" "${WEXOR_GI_SOURCES}/GatherSettings.cpp"
  "${WEXOR_GI_SOURCES}/HierarchySettings.cpp" "${WEXOR_GI_SOURCES}/SamplingSequences.cpp"
  "${WEXOR_GI_SOURCES}/SectorModel.cpp")
target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/include"
  "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src")
