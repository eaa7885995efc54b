// The raw copy GPU encoder on lavapipe with the validation layer on, against the CPU encoder
// EncodePicaFramebuffer as the oracle: every colour format at several internal scales of a 320x240 target
// encodes byte for byte as the CPU does; the word image and staging buffer take the sizes of the edge
// list and are reused for smaller encodes; geometries the shader cannot compute are refused before
// anything is recorded; shutdown destroys every object. The shader text itself passes spirv-val.
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaFramebufferEncodeShader.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/frelk/backends/vulkan/pica/TestImage.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using testing::IsEmpty;
using Backend = Frelk::GfxRenderingAPIVulkan;

constexpr VkPipelineStageFlags kAttachmentStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkAccessFlags kAttachmentAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
constexpr std::uint32_t kBytesPerPixel[] = {4, 3, 2, 2, 2};

class RawCopyEncodeTest : public VulkanBackendTest {
protected:
    Backend& Start() {
        Backend& vulkan = MakeVulkanBackend();
        vulkan.Init();
        return vulkan;
    }
};

// A render target's colour image holding random pixels, in the colour-attachment layout.
struct ColourTarget {
    ColourTarget(Backend& vulkan, std::uint32_t width, std::uint32_t height, std::mt19937& random)
        : image(vulkan, VK_FORMAT_R8G8B8A8_UNORM, width, height, 1,
                VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                VK_IMAGE_ASPECT_COLOR_BIT),
          pixels(std::size_t{width} * height * 4) {
        for (std::uint8_t& byte : pixels) {
            byte = static_cast<std::uint8_t>(random());
        }
        vulkan.RestoreNativePicaImageBytes(
            image.Image(), width, height, 4, pixels, VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kAttachmentStage, kAttachmentAccess);
    }
    TestImage image;
    std::vector<std::uint8_t> pixels;
};

// The fixed text as the renderer compiles it (Vulkan 1.1), checked by spirv-val.
TEST(PicaFramebufferEncodeShaderTest, TheEncodeTextCompilesToValidSpirv) {
    EXPECT_TRUE(CompilesToValidSpirv(Frelk::RendererDuomar::PicaFramebufferEncodeComputeSource(), ShaderStage::Compute,
                                     "pica_framebuffer_encode.comp"));
}

// Ensures, records, submits and waits, then reads the byte count from the staging mapping.
std::vector<std::uint8_t> EncodeOnGpu(Backend& vulkan, const ColourTarget& target, std::uint32_t imageWidth,
                                      std::uint32_t imageHeight, std::uint32_t nativeWidth, std::uint32_t nativeHeight,
                                      std::uint32_t format) {
    const std::uint32_t bytes = kBytesPerPixel[format] * nativeWidth * nativeHeight;
    std::string error;
    EXPECT_TRUE(VulkanBackendProbe::EnsureRawCopyEncodeResources(vulkan, bytes, &error)) << error;
    const VkCommandBuffer commandBuffer = vulkan.BeginImmediateCommands();
    VulkanBackendProbe::RecordRawCopyEncode(vulkan, commandBuffer, target.image.Image(), target.image.View(),
                                            imageWidth, imageHeight, nativeWidth, nativeHeight, format, bytes);
    vulkan.EndImmediateCommands(commandBuffer);
    const auto& staging = VulkanBackendProbe::RawCopyEncodeResources(vulkan).staging;
    const auto* mapped = static_cast<const std::uint8_t*>(staging.mapped);
    return {mapped, mapped + bytes};
}

TEST_F(RawCopyEncodeTest, EveryFormatAndScaleEncodesAsTheCpuEncoder) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_raw_copy_encode");
    Backend& vulkan = Start();
    {
        std::mt19937 random(122);
        struct Extent {
            std::uint32_t width;
            std::uint32_t height;
        };
        // 1x, 1.5x, 2x and 3x of the native 320x240, and an extent that is no multiple of it.
        const Extent extents[] = {{320, 240}, {480, 360}, {640, 480}, {960, 720}, {643, 481}};
        for (const Extent& extent : extents) {
            const ColourTarget target(vulkan, extent.width, extent.height, random);
            for (std::uint32_t format = 0; format <= 4; ++format) {
                const std::vector<std::uint8_t> expected = Frelk::RendererDuomar::EncodePicaFramebuffer(
                    target.pixels, extent.width, extent.height, 320, 240, static_cast<std::uint8_t>(format));
                const std::vector<std::uint8_t> encoded =
                    EncodeOnGpu(vulkan, target, extent.width, extent.height, 320, 240, format);
                ASSERT_EQ(encoded.size(), 320u * 240u * kBytesPerPixel[format]);
                ASSERT_TRUE(encoded == expected) << extent.width << "x" << extent.height << " format " << format;
            }
        }
    }
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

TEST_F(RawCopyEncodeTest, WordImagesTakeTheEdgeSizesAndGrowOnly) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_raw_copy_encode");
    Backend& vulkan = Start();
    const auto& encode = VulkanBackendProbe::RawCopyEncodeResources(vulkan);
    struct Size {
        std::uint32_t bytes;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Size sizes[] = {{1, 1, 1}, {4096, 1024, 1}, {4097, 1024, 2}, {65536, 1024, 16}};
    for (const Size& size : sizes) {
        std::string error;
        ASSERT_TRUE(VulkanBackendProbe::EnsureRawCopyEncodeResources(vulkan, size.bytes, &error)) << error;
        EXPECT_EQ(encode.wordWidth, size.width) << size.bytes;
        EXPECT_EQ(encode.wordHeight, size.height) << size.bytes;
        EXPECT_EQ(encode.wordCapacity, (std::uint64_t{size.bytes} + 3) / 4 * 4) << size.bytes;
        EXPECT_EQ(encode.staging.size, std::uint64_t{size.width} * size.height * 4) << size.bytes;
        EXPECT_NE(encode.pipeline, VK_NULL_HANDLE);
        EXPECT_NE(encode.sampler, VK_NULL_HANDLE);
    }
    // A smaller encode reuses the 1024x16 image and copies all of it; only its own bytes are read.
    const VkImage large = encode.wordImage;
    const VkBuffer staging = encode.staging.buffer;
    {
        std::mt19937 random(4);
        const ColourTarget target(vulkan, 24, 24, random);
        const std::vector<std::uint8_t> encoded = EncodeOnGpu(vulkan, target, 24, 24, 16, 16, 0);  // 1024 bytes
        EXPECT_EQ(encode.wordImage, large);
        EXPECT_EQ(encode.staging.buffer, staging);
        EXPECT_EQ(encode.wordHeight, 16u);
        EXPECT_TRUE(encoded == Frelk::RendererDuomar::EncodePicaFramebuffer(target.pixels, 24, 24, 16, 16, 0));
    }
    std::string error;
    EXPECT_FALSE(VulkanBackendProbe::EnsureRawCopyEncodeResources(vulkan, 0, &error));
    EXPECT_EQ(error, "raw PICA copy GPU encode has no output extent");
    // A byte count whose word count wraps in 32 bits leaves no image extent.
    EXPECT_FALSE(VulkanBackendProbe::EnsureRawCopyEncodeResources(vulkan, 0xFFFFFFFEu, &error));
    EXPECT_EQ(error, "raw PICA copy GPU encode image extent is out of range");
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(VulkanBackendProbe::PhysicalDevice(vulkan), &properties);
    const std::uint64_t words = (std::uint64_t{properties.limits.maxComputeWorkGroupCount[0]} * 64 + 1);
    if (words * 4 <= 0xFFFFFFFCu && (words + 1023) / 1024 <= properties.limits.maxImageDimension2D) {
        EXPECT_FALSE(
            VulkanBackendProbe::EnsureRawCopyEncodeResources(vulkan, static_cast<std::uint32_t>(words * 4), &error));
        EXPECT_EQ(error, "raw PICA copy GPU encode dispatch exceeds the workgroup limit");
    }
    EXPECT_EQ(encode.wordImage, large) << "a refusal keeps the resources";

    vulkan.Shutdown();
    // Every member is gone; a leaked object would be reported when the device was destroyed.
    EXPECT_EQ(encode.pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(encode.pipelineLayout, VK_NULL_HANDLE);
    EXPECT_EQ(encode.descriptorPool, VK_NULL_HANDLE);
    EXPECT_EQ(encode.descriptorSet, VK_NULL_HANDLE);
    EXPECT_EQ(encode.setLayout, VK_NULL_HANDLE);
    EXPECT_EQ(encode.sampler, VK_NULL_HANDLE);
    EXPECT_EQ(encode.wordImage, VK_NULL_HANDLE);
    EXPECT_EQ(encode.wordMemory, VK_NULL_HANDLE);
    EXPECT_EQ(encode.wordView, VK_NULL_HANDLE);
    EXPECT_EQ(encode.wordCapacity, 0u);
    EXPECT_EQ(encode.wordWidth, 0u);
    EXPECT_EQ(encode.wordHeight, 0u);
    EXPECT_EQ(encode.staging.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(encode.staging.size, 0u);
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

TEST_F(RawCopyEncodeTest, GeometriesTheShaderCannotComputeAreRefusedBeforeRecording) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_raw_copy_encode");
    Backend& vulkan = Start();
    std::string error;
    ASSERT_TRUE(VulkanBackendProbe::EnsureRawCopyEncodeResources(vulkan, 4096, &error)) << error;
    const auto& encode = VulkanBackendProbe::RawCopyEncodeResources(vulkan);
    struct Geometry {
        std::uint32_t imageWidth, imageHeight, nativeWidth, nativeHeight, format, bytes;
    };
    const Geometry refused[] = {
        {100, 8, 100, 8, 0, 3200},     // a native width that is no multiple of 8
        {8, 8, 8, 12, 0, 384},         // nor a native height
        {0, 8, 8, 8, 0, 256},          // no image columns
        {8, 0, 8, 8, 0, 256},          // no image rows
        {8, 8, 8, 8, 5, 256},          // no such format
        {8, 8, 8, 8, 0, 255},          // a byte count of another geometry
        {252645136, 8, 8, 8, 0, 256},  // (2 x 8 + 1) x image width reaches 2^32
        {8, 252645136, 8, 8, 0, 256},  // and the same for the rows
    };
    for (const Geometry& geometry : refused) {
        const VkCommandBuffer commandBuffer = vulkan.BeginImmediateCommands();
        try {
            VulkanBackendProbe::RecordRawCopyEncode(vulkan, commandBuffer, VK_NULL_HANDLE, VK_NULL_HANDLE,
                                                    geometry.imageWidth, geometry.imageHeight, geometry.nativeWidth,
                                                    geometry.nativeHeight, geometry.format, geometry.bytes);
            ADD_FAILURE() << "accepted " << geometry.imageWidth << "x" << geometry.imageHeight;
        } catch (const std::runtime_error& refusal) {
            EXPECT_STREQ(refusal.what(), "raw PICA copy GPU encode refuses this geometry");
        }
        vulkan.EndImmediateCommands(commandBuffer);  // nothing was recorded: the empty buffer is valid
    }
    // A geometry the resources are too small for is a caller's fault, also found before recording.
    const VkCommandBuffer commandBuffer = vulkan.BeginImmediateCommands();
    EXPECT_THROW(VulkanBackendProbe::RecordRawCopyEncode(vulkan, commandBuffer, VK_NULL_HANDLE, VK_NULL_HANDLE, 64, 64,
                                                         64, 64, 0, 64 * 64 * 4),
                 std::logic_error);
    vulkan.EndImmediateCommands(commandBuffer);
    EXPECT_EQ(encode.wordCapacity, 4096u);
    VulkanBackendProbe::DestroyRawCopyEncodeResources(vulkan);
    VulkanBackendProbe::DestroyRawCopyEncodeResources(vulkan);  // twice is harmless
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

}  // namespace
}  // namespace wexor::test::vulkan
