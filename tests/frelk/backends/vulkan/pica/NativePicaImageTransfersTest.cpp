// The synchronous native PICA image transfers on lavapipe with the validation layer on (a wrong layout,
// a leaked or twice-destroyed object fail the test): colour levels round trip through bytes, a clear reads
// back as its value, depth and stencil round trip in each of the three depth formats with the 24-bit scale,
// every refusal names its payload, and a throw after the staging buffer was made leaves nothing behind.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/ScopedStagingBuffer.h"
#include "tests/frelk/backends/vulkan/pica/TestImage.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using testing::IsEmpty;
using Backend = Frelk::GfxRenderingAPIVulkan;

// The stage named as the image's user before and after each colour transfer, together with shader
// read access.
constexpr VkPipelineStageFlags kShaderStage = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
// Capture reads the image as a transfer source, while restore, upload and clear write it as a
// destination. Sampled usage is there because Vulkan allows the shader-read-only layout only for
// images that were created with a usage such as this one.
constexpr VkImageUsageFlags kColourUsage =
    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
// The attachment usage is required by the depth-stencil attachment layout in which these images
// rest between transfers.
constexpr VkImageUsageFlags kDepthUsage =
    VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

// Each test pairs Start with Finish and must let its images go out of scope in between, because
// they need the device that Finish shuts down.
class NativePicaImageTransfersTest : public VulkanBackendTest {
protected:
    Backend& Start() {
        Backend& vulkan = MakeVulkanBackend();
        vulkan.Init();
        return vulkan;
    }
    // The guard is checked after the shutdown, not before it, so that messages about objects still
    // alive when the device is destroyed are counted too.
    void Finish(Backend& vulkan) {
        vulkan.Shutdown();
        EXPECT_THAT(guard_->Check(), IsEmpty());
    }
};

// Multiplying by 13 alone would repeat every 256 bytes; adding i >> 7 breaks that. With seed 5,
// byte 0 is 5 and byte 256 is 7, so a row or block copied to the wrong place does not match. A
// different seed keeps the data of two levels apart.
std::vector<std::uint8_t> Pattern(std::size_t bytes, std::uint8_t seed) {
    std::vector<std::uint8_t> pattern(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        pattern[i] = static_cast<std::uint8_t>(i * 13 + seed + (i >> 7));
    }
    return pattern;
}

// Turns a refusal into its message so that it can be compared as text. Other exception types pass
// through and fail the test.
template <typename Call>
std::string RuntimeError(Call call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // Also an expected value: a test compares with it to show that a call was accepted.
    return "no runtime_error";
}

// Moves both aspects (or depth alone) from the undefined layout to the depth-stencil attachment layout.
void MakeDepthAttachment(Backend& vulkan, VkImage image, VkImageAspectFlags aspects) {
    // Recorded and submitted at once, outside any frame, so the image is in its layout before the
    // first restore.
    const VkCommandBuffer commandBuffer = vulkan.BeginImmediateCommands();
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // An undefined old layout lets the driver discard the contents, which is fine as a restore
    // fills the image next. For the same reason the source access mask stays zero: there is no
    // earlier write to make visible.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // For a format with both depth and stencil, Vulkan wants both aspects in the barrier unless
    // separate layouts are enabled, so callers pass the aspects that fit the format.
    barrier.subresourceRange = {aspects, 0, 1, 0, 1};
    // Nothing has to be waited for, hence the top of the pipe; the destination stages are the two
    // in which depth and stencil are tested and written.
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    vulkan.EndImmediateCommands(commandBuffer);
}

TEST_F(NativePicaImageTransfersTest, ColourLevelsRoundTripAndAClearReadsBackAsItsValue) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pica_image_transfers");
    Backend& vulkan = Start();
    {
        // Level 0 is 16 × 8 and level 1 is 8 × 4. The surrounding block ends the image's life
        // before Finish.
        TestImage image(vulkan, VK_FORMAT_R8G8B8A8_UNORM, 16, 8, 2, kColourUsage, VK_IMAGE_ASPECT_COLOR_BIT);
        const std::vector<std::uint8_t> level0 = Pattern(16 * 8 * 4, 5);
        // The image is new, so the old state is undefined with no access to wait for; the last
        // three arguments are the state it is left in, which the capture then names as its
        // starting point.
        vulkan.RestoreNativePicaImageBytes(
            image.Image(), 16, 8, 4, level0, VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kShaderStage, VK_ACCESS_SHADER_READ_BIT);
        EXPECT_EQ(vulkan.CaptureNativePicaImageBytes(image.Image(), 16, 8, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                     kShaderStage, VK_ACCESS_SHADER_READ_BIT, 0),
                  level0);
        // Level 1 through the texture upload, read back by the capture alone.
        vulkan.TransitionImageLayout(image.Image(), 1, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // A hand-made record with the image and a level count of one, as level 0 is already
        // filled.
        Frelk::TextureRecord record;
        record.image = image.Image();
        record.uploadedLevels = 1;
        // 8 × 4 texels of 4 bytes, 128 in all, with another seed so that bytes from level 0 could
        // not pass for these.
        const std::vector<std::uint8_t> level1 = Pattern(8 * 4 * 4, 77);
        vulkan.UploadTextureLevel(record, 1, level1.data(), 8, 4);
        EXPECT_EQ(vulkan.CaptureNativePicaImageBytes(image.Image(), 8, 4, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                     kShaderStage, VK_ACCESS_SHADER_READ_BIT, 1),
                  level1);
        // The clear leaves the image in its layout; level 1 keeps its bytes.
        const VkClearColorValue clear = {{1.0f, 0.0f, 0.2f, 1.0f}};
        vulkan.ClearNativePicaColorImage(image.Image(), clear, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kShaderStage,
                                         VK_ACCESS_SHADER_READ_BIT);
        const std::vector<std::uint8_t> cleared =
            vulkan.CaptureNativePicaImageBytes(image.Image(), 16, 8, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                               kShaderStage, VK_ACCESS_SHADER_READ_BIT, 0);
        std::vector<std::uint8_t> everyTexel;
        // The clear colour maps to bytes without rounding doubt: 1.0 gives 255 and 0.2 × 255 gives
        // 51.
        for (int texel = 0; texel < 16 * 8; ++texel) {
            everyTexel.insert(everyTexel.end(), {255, 0, 51, 255});
        }
        EXPECT_EQ(cleared, everyTexel);
        EXPECT_EQ(vulkan.CaptureNativePicaImageBytes(image.Image(), 8, 4, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                     kShaderStage, VK_ACCESS_SHADER_READ_BIT, 1),
                  level1);

        const std::string identity = "native PICA RGBA8 image has an invalid identity";
        const std::string payload = "native PICA RGBA8 restore payload is invalid";
        // Height, layout and level stay valid, so each call below has a single wrong argument: no
        // image, no width, or no texel size.
        const auto capture = [&](VkImage target, std::uint32_t width, std::uint32_t bytesPerTexel) {
            return RuntimeError([&] {
                vulkan.CaptureNativePicaImageBytes(target, width, 8, bytesPerTexel,
                                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kShaderStage,
                                                   VK_ACCESS_SHADER_READ_BIT, 0);
            });
        };
        EXPECT_EQ(capture(VK_NULL_HANDLE, 16, 4), identity);
        EXPECT_EQ(capture(image.Image(), 0, 4), identity);
        EXPECT_EQ(capture(image.Image(), 16, 0), identity);
        // The data is all zeros; only its length matters to the checks.
        const auto restore = [&](VkImage target, std::uint32_t bytesPerTexel, std::size_t bytes) {
            const std::vector<std::uint8_t> data(bytes);
            return RuntimeError([&] {
                vulkan.RestoreNativePicaImageBytes(target, 16, 8, bytesPerTexel, data,
                                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kShaderStage,
                                                   VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                   kShaderStage, VK_ACCESS_SHADER_READ_BIT);
            });
        };
        // 16 × 8 × 4 = 512 is the right length, so the missing image is the only reason to refuse.
        EXPECT_EQ(restore(VK_NULL_HANDLE, 4, 512), payload);
        // Zero bytes do match 16 × 8 × 0, so a comparison of lengths alone would accept this call;
        // the zero texel size has to be refused for itself.
        EXPECT_EQ(restore(image.Image(), 0, 0), payload);
        // One byte short of 512.
        EXPECT_EQ(restore(image.Image(), 4, 511), payload);
        EXPECT_EQ(RuntimeError([&] {
                      vulkan.ClearNativePicaColorImage(VK_NULL_HANDLE, clear, VK_IMAGE_LAYOUT_GENERAL, kShaderStage, 0);
                  }),
                  "native PICA colour clear has no image");
    }
    Finish(vulkan);
}

// The aspects go into the layout barrier; the stencil flag says whether a capture should return
// stencil bytes or an empty vector.
struct DepthCase {
    VkFormat format;
    VkImageAspectFlags aspects;
    bool stencil;
};

TEST_F(NativePicaImageTransfersTest, DepthAndStencilRoundTripInEachDepthFormat) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pica_image_transfers");
    Backend& vulkan = Start();
    // The tests replace the backend's depth format, so its own is kept here and put back before
    // shutdown.
    const VkFormat rendererFormat = VulkanBackendProbe::DepthFormat(vulkan);
    // This is the float nearest to 1 / 16777215, one step above 2^-24. With it the largest 24-bit
    // word still reads back as exactly 1.0, since the product lies just under halfway to the next
    // float.
    const float scale24 = std::bit_cast<float>(0x33800001u);
    // One value for each of the 4 × 2 texels, with both ends of the range, a negative zero and
    // values that are not exact in 24 bits.
    const std::vector<float> depth = {0.5f, 0.0f, 1.0f, -0.0f, 0.25f, 0.75f, 0.125f, 0.999f};
    const std::vector<std::uint8_t> stencil = {0, 1, 2, 127, 128, 200, 254, 255};
    const DepthCase cases[] = {
        {VK_FORMAT_D32_SFLOAT, VK_IMAGE_ASPECT_DEPTH_BIT, false},
        {VK_FORMAT_D24_UNORM_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, true},
        {VK_FORMAT_D32_SFLOAT_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, true},
    };
    for (const DepthCase& format : cases) {
        SCOPED_TRACE(format.format);
        // The transfer calls take no format argument: they go by the backend's depth format, which
        // must therefore match the image made next.
        VulkanBackendProbe::SetDepthFormat(vulkan, format.format);
        TestImage image(vulkan, format.format, 4, 2, 1, kDepthUsage, VK_IMAGE_ASPECT_DEPTH_BIT);
        MakeDepthAttachment(vulkan, image.Image(), format.aspects);
        vulkan.RestoreNativePicaDepthStencilImage(image.Image(), 4, 2, depth, stencil);
        // Both vectors start with a stale element, so a capture that appended, or left the stencil
        // vector alone for a depth-only format, would be noticed.
        std::vector<float> capturedDepth = {9.0f};
        std::vector<std::uint8_t> capturedStencil = {9};
        vulkan.CaptureNativePicaDepthStencilImage(image.Image(), 4, 2, capturedDepth, capturedStencil);
        ASSERT_EQ(capturedDepth.size(), depth.size());
        if (format.format == VK_FORMAT_D24_UNORM_S8_UINT) {
            // 0.5 × 16777215 = 8388607.5 rounds away from zero to the word 8388608, read back as 0.50000006.
            EXPECT_EQ(capturedDepth[0], 8388608.0f * scale24);
            EXPECT_EQ(capturedDepth[0], 0.50000006f);
            for (std::size_t i = 0; i < depth.size(); ++i) {
                // In double the product of a float and 16777215 is exact, so the only rounding is
                // the explicit one. For 0.25 it is 4194303.75, which gives the word 4194304. The
                // maximum turns negative zero into plain zero.
                const double word = std::round(std::max(0.0, static_cast<double>(depth[i])) * 16777215.0);
                EXPECT_EQ(capturedDepth[i], static_cast<float>(word) * scale24) << i;
            }
        } else {
            for (std::size_t i = 0; i < depth.size(); ++i) {
                // The float formats must keep each bit. Comparing bits rather than values matters
                // for -0.0, which compares equal to 0.0.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(capturedDepth[i]), std::bit_cast<std::uint32_t>(depth[i])) << i;
            }
        }
        // The depth-only format was given the same stencil bytes; they are ignored there and the
        // capture returns none.
        EXPECT_EQ(capturedStencil, format.stencil ? stencil : std::vector<std::uint8_t>{});
        if (format.stencil) {
            // An empty stencil span restores zeros.
            vulkan.RestoreNativePicaDepthStencilImage(image.Image(), 4, 2, depth, {});
            // The stencil held non-zero values from the first restore, so zeros here prove that
            // they were overwritten, not skipped.
            vulkan.CaptureNativePicaDepthStencilImage(image.Image(), 4, 2, capturedDepth, capturedStencil);
            EXPECT_EQ(capturedStencil, std::vector<std::uint8_t>(8, 0));
        }
    }
    // Put back before the shutdown, so the backend is torn down with the format it chose itself.
    VulkanBackendProbe::SetDepthFormat(vulkan, rendererFormat);
    Finish(vulkan);
}

TEST_F(NativePicaImageTransfersTest, DepthRefusalsNameThePayloadOrTheFormat) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pica_image_transfers");
    Backend& vulkan = Start();
    const VkFormat rendererFormat = VulkanBackendProbe::DepthFormat(vulkan);
    VulkanBackendProbe::SetDepthFormat(vulkan, VK_FORMAT_D24_UNORM_S8_UINT);
    {
        TestImage image(vulkan, VK_FORMAT_D24_UNORM_S8_UINT, 2, 2, 1, kDepthUsage, VK_IMAGE_ASPECT_DEPTH_BIT);
        MakeDepthAttachment(vulkan, image.Image(), VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
        // The vectors are taken by value so that each case can be written as a braced list; a
        // valid call needs four depths and either no stencil bytes or four.
        const auto restore = [&](VkImage target, std::vector<float> depth, std::vector<std::uint8_t> stencil) {
            return RuntimeError([&] { vulkan.RestoreNativePicaDepthStencilImage(target, 2, 2, depth, stencil); });
        };
        const std::string payload = "native PICA depth restore payload is invalid";
        // The first value is the next float above 1. NaN compares false with both bounds, so a
        // check that only looked for values below 0 or above 1 would let it through.
        for (const float bad :
             {1.0000001f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.001f}) {
            // The bad value is the second of four, so checking just the first element would not
            // find it.
            EXPECT_EQ(restore(image.Image(), {0.0f, bad, 0.5f, 1.0f}, {}), payload) << bad;
        }
        // Three depths for four texels.
        EXPECT_EQ(restore(image.Image(), {0.0f, 0.5f, 1.0f}, {}), payload);
        EXPECT_EQ(restore(VK_NULL_HANDLE, {0.0f, 0.5f, 1.0f, 1.0f}, {}), payload);
        // The depths are valid, negative zero included, so the refusal has to come from the
        // stencil length: three bytes are neither none nor four.
        EXPECT_EQ(restore(image.Image(), {-0.0f, 0.5f, 1.0f, 1.0f}, {1, 2, 3}),
                  "native PICA stencil restore payload is invalid");
        // The accepted counterpart: with a fourth stencil byte the same call goes through, which
        // also shows that -0.0 counts as within range although -0.001 does not.
        EXPECT_EQ(restore(image.Image(), {-0.0f, 0.5f, 1.0f, 1.0f}, {1, 2, 3, 4}), "no runtime_error");

        std::vector<float> depth;
        std::vector<std::uint8_t> stencil;
        EXPECT_EQ(RuntimeError([&] { vulkan.CaptureNativePicaDepthStencilImage(image.Image(), 0, 2, depth, stencil); }),
                  "native PICA depth image has an invalid identity");
        // Only the backend's setting changes; the image is still D24S8. Size and payload are valid
        // in both calls below, so the format is what they refuse.
        VulkanBackendProbe::SetDepthFormat(vulkan, VK_FORMAT_D16_UNORM);
        EXPECT_EQ(RuntimeError([&] { vulkan.CaptureNativePicaDepthStencilImage(image.Image(), 2, 2, depth, stencil); }),
                  "native PICA depth capture format is unsupported");
        EXPECT_EQ(restore(image.Image(), {0.0f, 0.5f, 1.0f, 1.0f}, {}),
                  "native PICA depth restore format is unsupported");
    }
    VulkanBackendProbe::SetDepthFormat(vulkan, rendererFormat);
    Finish(vulkan);
}

TEST_F(NativePicaImageTransfersTest, AThrowAfterTheStagingBufferWasMadeLeavesNothingBehind) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pica_image_transfers");
    Backend& vulkan = Start();
    // Unwinding runs the staging buffer's destructor before the exception reaches the check, and
    // that is the only cleanup in this path.
    EXPECT_THROW(
        {
            const Frelk::ScopedStagingBuffer staging(VulkanBackendProbe::CommonResources(vulkan), 4096,
                                                     VK_BUFFER_USAGE_TRANSFER_DST_BIT);
            EXPECT_NE(staging.Bytes(), nullptr);
            throw std::runtime_error("a step after the staging buffer failed");
        },
        std::runtime_error);
    // A leaked buffer or its memory is reported when the device goes, which fails Finish.
    Finish(vulkan);
}

}  // namespace
}  // namespace wexor::test::vulkan
