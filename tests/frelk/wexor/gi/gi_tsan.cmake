# Under ThreadSanitizer the rule cache's concurrency test and the worker threads of the image gather, the
# accumulation and the filter run over the reference's own sources and the Vulkan-free records and CPU
# twins they use, without the Vulkan layer the rest of the reference links.
set(WEXOR_GI_SOURCES "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/wexor/gi")
file(GLOB WEXOR_GI_REFERENCE_SOURCES CONFIGURE_DEPENDS "${WEXOR_GI_SOURCES}/reference/*.cpp"
  "${WEXOR_GI_SOURCES}/temporal/*.cpp")
target_sources(${target} PRIVATE ${WEXOR_GI_REFERENCE_SOURCES}
  "${WEXOR_GI_SOURCES}/DepthCamera.cpp" "${WEXOR_GI_SOURCES}/GatherInput.cpp" "${WEXOR_GI_SOURCES}/GatherSettings.cpp"
  "${WEXOR_GI_SOURCES}/HierarchySettings.cpp" "${WEXOR_GI_SOURCES}/SamplingSequences.cpp"
  "${WEXOR_GI_SOURCES}/SectorModel.cpp" "${WEXOR_GI_SOURCES}/DiffuseGiNormalCodecGlsl.cpp"
  "${WEXOR_GI_SOURCES}/kernels/DiffuseGiOutputShader.cpp" "${WEXOR_GI_SOURCES}/kernels/DiffuseGiUpsampleShader.cpp")
target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/include"
  "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src")
