# Under ThreadSanitizer the rule cache's concurrency test runs over the cache's own source, without the
# Vulkan layer the rest of the reference links.
target_sources(${target} PRIVATE
  "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/wexor/gi/reference/GaussLegendre.cpp")
target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/include")
