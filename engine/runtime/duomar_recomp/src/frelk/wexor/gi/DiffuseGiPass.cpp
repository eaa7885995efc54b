#include "frelk/wexor/gi/DiffuseGiPass.h"

namespace Frelk::Renderer::DiffuseGi {

bool DiffuseGiPassSupported(VkPhysicalDevice, std::string& reason) {
    reason = "diffuse GI kernels are not part of this build";
    return false;
}

std::optional<DiffuseGiBuffer> DiffuseGiPass::Buffer(std::uint32_t id) const {
    if (id >= kBufferCount || buffers_[id].buffer == VK_NULL_HANDLE) {
        return std::nullopt;
    }
    return buffers_[id];
}

void DiffuseGiPass::SetBuffer(std::uint32_t id, DiffuseGiBuffer buffer) {
    if (id < kBufferCount) {
        buffers_[id] = buffer;
    }
}

}  // namespace Frelk::Renderer::DiffuseGi
