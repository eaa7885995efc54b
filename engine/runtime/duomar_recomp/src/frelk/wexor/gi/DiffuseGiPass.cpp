#include "frelk/wexor/gi/DiffuseGiPass.h"

namespace Frelk::Renderer::DiffuseGi {

OutputExtent PassOutputExtent(const PassExtent& extent) {
    if (extent.workFactor > 1) {
        return {extent.fullWidth, extent.fullHeight};
    }
    return {extent.workWidth, extent.workHeight};
}

std::array<float, 2> WorkMotionScale(const PassExtent& extent) {
    const OutputExtent output = PassOutputExtent(extent);
    const double factor = extent.workFactor > 1 ? extent.workFactor : 1.0;
    const auto axis = [factor](std::uint32_t out, std::uint32_t work) {
        return work == 0 ? 0.0f : static_cast<float>(out / (factor * work));
    };
    return {axis(output.width, extent.workWidth), axis(output.height, extent.workHeight)};
}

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
