#pragma once
// The interop context over the headless lavapipe device for the NRI PICA passes (synchronisation
// validation on, every Vulkan and NRI message fails the test), with host uploads into images, reads of
// images through a texelFetch compute shader (so images without transfer-source usage can be read), and
// the frame's command buffer submitted and wrapped again. Tests using it run in the isolated CTest entry
// named by the fixture's subclass.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "tests/platform/nri/support/NriTestDevice.h"

namespace wexor::test {

// One texel as four 32-bit words: float bits for float and normalised formats, integers otherwise.
using TexelWords = std::array<std::uint32_t, 4>;

class NriPicaPassTest : public ::testing::Test {
protected:
    // Skips unless the process runs as an isolated entry whose name starts with `entryPrefix`.
    void SetUpDevice(const char* entryPrefix);
    void TearDown() override;

    // An owned 2D image with the given usage (one mip, one layer, one sample).
    VkImage MakeImage(std::uint32_t width, std::uint32_t height, VkFormat format, std::uint32_t usage);
    bool Barrier(VkImage image, Frelk::Wexor::ResourceAccess before, Frelk::Wexor::ResourceAccess after);
    // Records an upload of tightly packed texels into an image in `before`, leaving it in `after`.
    void Upload(VkImage image, const void* texels, std::uint32_t width, std::uint32_t height, std::uint32_t texelBytes,
                Frelk::Wexor::ResourceAccess before, Frelk::Wexor::ResourceAccess after);
    // Submits what was recorded, then fetches every texel of one mip (of size width x height) of an image in
    // `state` (which it is left in) through a compute shader. `integer` reads an unsigned-integer image.
    std::vector<TexelWords> Fetch(VkImage image, Frelk::Wexor::ResourceAccess state, std::uint32_t width,
                                  std::uint32_t height, bool integer = false, std::uint32_t mip = 0);
    void Submit();

    std::unique_ptr<wexor::test::nri::NriTestDevice> nri;
    Frelk::Wexor::RendererValidationTelemetry telemetry;
    Frelk::Wexor::NriInteropContext context;

private:
    std::vector<::nri::Buffer*> uploads_;
};

float FloatOf(std::uint32_t bits);

}  // namespace wexor::test
