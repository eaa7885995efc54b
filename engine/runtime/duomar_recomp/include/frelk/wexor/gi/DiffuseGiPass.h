#pragma once
// The diffuse GI pass in the form its input adapter needs: its 27 buffers by id, its work extent and the
// derived output extent and motion scale. The GI kernels that fill and read the buffers complete it; until
// they exist no device supports the pass.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Frelk::Renderer::DiffuseGi {

// The work grid: a work texel covers `workFactor` full-resolution texels per axis, starting at `phase`.
struct PassExtent {
    std::uint32_t workWidth = 0;
    std::uint32_t workHeight = 0;
    std::uint32_t workFactor = 1;
    std::uint32_t phase = 0;
    std::uint32_t fullWidth = 0;  // the full-resolution (guide) extent
    std::uint32_t fullHeight = 0;
};

struct OutputExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const OutputExtent&, const OutputExtent&) = default;
};

// Full resolution when the work factor is above 1, else the work size.
OutputExtent PassOutputExtent(const PassExtent& extent);
// Per axis: output size / (work factor * work size); 0 for an empty work axis.
std::array<float, 2> WorkMotionScale(const PassExtent& extent);

// Whether the device can run the pass: never in this build, with "diffuse GI kernels are not part of this
// build" as the reason (cleared on true).
bool DiffuseGiPassSupported(VkPhysicalDevice physicalDevice, std::string& reason);

struct DiffuseGiBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
};

class DiffuseGiPass {
public:
    static constexpr std::uint32_t kBufferCount = 27;

    // The buffer with that id; nothing for an id outside 0 to 26 or a buffer not made.
    std::optional<DiffuseGiBuffer> Buffer(std::uint32_t id) const;
    // Places a buffer the pass owns elsewhere (its owner keeps the handle alive); ignored outside 0 to 26.
    void SetBuffer(std::uint32_t id, DiffuseGiBuffer buffer);

private:
    std::array<DiffuseGiBuffer, kBufferCount> buffers_{};
};

}  // namespace Frelk::Renderer::DiffuseGi
