// The smallest forms of the components the Vulkan backend owns for other renderer layers.

#include "frelk/backends/vulkan/RendererComponents.h"

#include <cstdlib>
#include <cstring>

namespace Frelk::Wexor {
namespace {

constexpr const char* kNotBuiltYet = "not part of this build yet";

bool SwitchedOff(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && std::strcmp(value, "0") == 0;
}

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

bool NriPicaTextureImageOwner::Initialize(NriInteropContext& context, const char* environmentVariable,
                                          const char* label) {
    if (SwitchedOff(environmentVariable)) {
        return Refuse(std::string(label) + " disabled by environment");
    }
    return Refuse(context);
}

bool NriPicaTextureUploadPass::Initialize(NriInteropContext& context, std::uint64_t) {
    if (SwitchedOff("WEXOR_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS")) {
        return Refuse("NRI PICA texture uploads disabled by environment");
    }
    return Refuse(context);
}

}  // namespace Frelk::Wexor
