// The smallest forms of the components the Vulkan backend owns for other renderer layers.

#include "frelk/backends/vulkan/RendererComponents.h"

namespace Frelk::Wexor {
namespace {

constexpr const char* kNotBuiltYet = "not part of this build yet";

}  // namespace

bool PendingNriComponent::Refuse(const NriInteropContext& context) {
    return Refuse(context.Available() ? std::string(kNotBuiltYet) : context.UnavailableReason());
}

bool PendingNriComponent::Refuse(std::string reason) {
    reason_ = std::move(reason);
    return false;
}

bool PendingScenePass::Initialize(VkPhysicalDevice, VkDevice, const void*, VkRenderPass, VkRenderPass,
                                  VkSampleCountFlagBits, bool, VkFormat, VkPipelineCache) {
    return Refuse(kNotBuiltYet);
}

}  // namespace Frelk::Wexor
