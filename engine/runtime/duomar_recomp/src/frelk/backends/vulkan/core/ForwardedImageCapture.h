#pragma once
// A part's host interface whose image read-back is the common resources' one (NativePicaImageCapture): the
// host objects that answer such interfaces derive from this instead of each forwarding the call.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "frelk/backends/vulkan/NativePicaImageCapture.h"

namespace Frelk {

template <class Host>
class ForwardedImageCapture : public Host {
    static_assert(std::is_base_of_v<NativePicaImageCapture, Host>, "the host interface reads no images back");

public:
    std::vector<std::uint8_t> CaptureNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t bytesPerTexel, VkImageLayout layout,
                                                          VkPipelineStageFlags stageMask, VkAccessFlags accessMask,
                                                          std::uint32_t level) final {
        return capture_.CaptureNativePicaImageBytes(image, width, height, bytesPerTexel, layout, stageMask, accessMask,
                                                    level);
    }

protected:
    // `hostArguments` go to the host interface's own base (the image maker's forwarder, for instance).
    template <class... HostArguments>
    explicit ForwardedImageCapture(NativePicaImageCapture& capture, HostArguments&... hostArguments)
        : Host(hostArguments...), capture_(capture) {}

private:
    NativePicaImageCapture& capture_;
};

}  // namespace Frelk
