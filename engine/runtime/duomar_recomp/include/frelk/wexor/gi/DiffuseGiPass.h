#pragma once
// The diffuse GI pass in the form its input adapter needs: its 27 buffers by id (its extent is planned in
// plan/PassExtent.h). The GI kernels that fill and read the buffers complete it; until
// they exist no device supports the pass.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "frelk/wexor/gi/plan/PassExtent.h"

namespace Frelk::Renderer::DiffuseGi {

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
