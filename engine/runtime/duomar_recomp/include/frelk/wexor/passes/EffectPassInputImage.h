#pragma once
// One image a pass reads, with the format it was created with; a null image is a missing input.
#include <vulkan/vulkan.h>

namespace Frelk::Wexor {

struct EffectPassInputImage {
    VkImage image = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;

    friend bool operator==(const EffectPassInputImage&, const EffectPassInputImage&) = default;
};

}  // namespace Frelk::Wexor
