#pragma once
// The native PICA frame harness of the scene-rendering tests: the backend in its window on lavapipe with
// the validation guard (any message fails Finish), draw views of a colour buffer, a frame opened and
// closed by hand on a slot, and the readback of any single-sample image of a render target after the
// work that wrote it has finished.
#include <cstdint>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"

namespace wexor::test::vulkan {

class NativePicaFrameTest : public VulkanBackendTest {
protected:
    using Backend = Frelk::GfxRenderingAPIVulkan;
    using Target = Frelk::NativePicaRenderTarget;

    Backend& Start();
    // Shuts the backend down (the layer reports leaked objects at device destruction) and checks the log.
    void Finish();

    static Frelk::RendererDuomar::PicaDrawView TargetView(std::uint64_t namespaceId, std::uint32_t colorAddress,
                                                          std::uint16_t width, std::uint16_t height);

    // Begins slot's frame command buffer; CloseFrame submits it and waits for the slot's fence.
    VkCommandBuffer OpenFrame(std::uint32_t slot);
    void CloseFrame();

    // Every texel of the image as four words (unsigned-integer formats) or as one word of four UNORM bytes
    // (depth: its value in the low byte); the image rests in `layout` before and after.
    std::vector<std::uint32_t> ReadTexels(const Frelk::NativePicaTargetImage& image, std::uint32_t width,
                                          std::uint32_t height, VkImageLayout layout, bool unsignedInteger,
                                          bool depth = false);
};

}  // namespace wexor::test::vulkan
