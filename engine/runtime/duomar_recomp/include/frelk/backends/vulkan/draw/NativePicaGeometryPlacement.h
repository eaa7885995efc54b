#pragma once
// Where a draw's geometry bytes live for the GPU: the buffer (a persistent geometry's own, or the frame
// slot's transient arena) and where the geometry starts in it. The draw path and the sequence preparation
// bind what the backend's placement answers.
#include <vulkan/vulkan.h>

#include <cstdint>

namespace Frelk {

struct NativePicaGeometryPlacement {
    VkBuffer buffer = VK_NULL_HANDLE;
    std::uint64_t size = 0;  // of that buffer
    void* mapped = nullptr;
    std::uint64_t offset = 0;  // where the geometry starts in it
    bool persistent = false;
};

}  // namespace Frelk
