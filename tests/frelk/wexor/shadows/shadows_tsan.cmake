# Under ThreadSanitizer the emission registry's concurrency test runs over the registry's own source (with
# the PICA library for the combiner evaluation it calls), without the Vulkan layer the rest links.
target_sources(${target} PRIVATE
  "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/wexor/shadows/PicaSurfaceEmission.cpp")
target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/include")
