#pragma once
// A part's host interface whose image maker is the backend's one image maker (NativePicaDeviceImages): the
// host objects that answer such interfaces derive from this instead of each forwarding the two calls, so
// every part's images are made, and their allocation replaced by tests, in one place.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <type_traits>

#include "frelk/backends/vulkan/NativePicaDeviceImages.h"

namespace Frelk {

template <class Host>
class ForwardedDeviceImages : public Host {
    static_assert(std::is_base_of_v<NativePicaDeviceImages, Host>, "the host interface makes no images");

public:
    VkImage CreateDeviceImage(const VkImageCreateInfo& info, VkDeviceMemory* memory, const char* what) final {
        return images_.CreateDeviceImage(info, memory, what);
    }
    VkImageView CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, std::uint32_t levels,
                                const char* what) final {
        return images_.CreateImageView(image, format, aspect, levels, what);
    }

protected:
    explicit ForwardedDeviceImages(NativePicaDeviceImages& images) : images_(images) {}

private:
    NativePicaDeviceImages& images_;
};

}  // namespace Frelk
