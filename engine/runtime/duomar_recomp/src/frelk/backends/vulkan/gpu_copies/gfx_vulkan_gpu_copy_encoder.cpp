// The renderer's side of the raw copy GPU encoder, which lives in the GPU texture copies: the calls go
// through, and what the encoder's growth replaced goes to the current frame slot, since a frame in flight
// may still use it (the word image with the slot's textures, the staging buffer with its buffers).
#include <cstdint>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

bool GfxRenderingAPIVulkan::EnsureRawCopyEncodeResources(std::uint32_t byteCount, std::string* error) {
    const bool ready = gpuCopies_.EnsureRawCopyEncodeResources(byteCount, error);
    RetireReplacedRawCopyObjects();
    return ready;
}

bool GfxRenderingAPIVulkan::EnsureRawCopySampler(std::string* error) {
    return gpuCopies_.EnsureRawCopySampler(error);
}

bool GfxRenderingAPIVulkan::RecordRawCopyEncode(VkCommandBuffer commandBuffer, VkImage image, VkImageView imageView,
                                                std::uint32_t internalWidth, std::uint32_t internalHeight,
                                                std::uint32_t nativeWidth, std::uint32_t nativeHeight,
                                                std::uint32_t format, std::uint32_t byteCount) {
    return gpuCopies_.RecordRawCopyEncode(commandBuffer, image, imageView, internalWidth, internalHeight, nativeWidth,
                                          nativeHeight, format, byteCount);
}

void GfxRenderingAPIVulkan::DestroyRawCopyEncodeResources() {
    Step("DestroyRawCopyEncodeResources");
    gpuCopies_.DestroyRawCopyEncodeResources();
}

// A failed growth leaves what it had replaced with the part: the next call hands it over, or shutdown
// destroys it.
void GfxRenderingAPIVulkan::RetireReplacedRawCopyObjects() {
    RawCopyEncodeReplaced replaced = gpuCopies_.TakeReplaced();
    for (const RawCopyWordImage& image : replaced.wordImages) {
        TextureRecord retired;
        retired.image = image.image;
        retired.memory = image.memory;
        retired.view = image.view;
        RetireNativePicaTexture(retired);
    }
    for (const ReadbackBuffer& staging : replaced.stagingBuffers) {
        frameResources_[frameState_.frameSlot].retiredBuffers.push_back(
            {staging.buffer, staging.memory, staging.size, staging.mapped});
    }
}

}  // namespace Frelk
