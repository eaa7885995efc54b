// The GPU texture copies built over a headless lavapipe device, without the renderer, with the validation
// layer on (every message fails the test, objects left alive at the device's end included). The raw copy
// encoder is checked against the CPU encoder EncodePicaFramebuffer as the oracle, for every colour format
// at several internal scales; its growth hands over exactly what it replaced, reuses larger objects for
// smaller encodes, and shutdown destroys what was never handed over. Without a device every Ensure
// refuses with its message.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopies.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::CheckVk;
using Frelk::VkStruct;

constexpr std::uint32_t kBytesPerPixel[] = {4, 3, 2, 2, 2};
constexpr VkAccessFlags kAttachmentAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;

class GpuTextureCopiesLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_gpu_texture_copies_part");
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        VkPhysicalDeviceMemoryProperties memory{};
        vkGetPhysicalDeviceMemoryProperties(device_->PhysicalDevice(), &memory);
        copies_.emplace(shaders_);
        copies_->Attach({device_->PhysicalDevice(), device_->Device(), device_->QueueFamily(), VK_NULL_HANDLE, memory});
        commands_.emplace(*device_);
    }

    // The part's shutdown, then the test's own objects, then the device: the layer reports what is left.
    void TearDown() override {
        if (!device_) {
            return;
        }
        vkDeviceWaitIdle(Device());
        copies_->DestroyRawCopyEncodeResources();
        copies_->Detach();
        DestroyHeadlessImage(*device_, target_);
        commands_.reset();
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    VkDevice Device() const { return device_->Device(); }

    // A render target's colour image holding `pixels` (RGBA8), left in the colour-attachment layout.
    void MakeTarget(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels) {
        DestroyHeadlessImage(*device_, target_);
        target_ = MakeHeadlessImage(
            *device_, VK_FORMAT_R8G8B8A8_UNORM, {width, height},
            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
            VK_IMAGE_ASPECT_COLOR_BIT);
        HeadlessBuffer upload = MakeHeadlessBuffer(*device_, pixels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        std::copy(pixels.begin(), pixels.end(), static_cast<std::uint8_t*>(upload.mapped));
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            Frelk::RecordBarrier(
                commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                Frelk::LevelBarrier(target_.image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT));
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {width, height, 1};
            vkCmdCopyBufferToImage(commandBuffer, upload.buffer, target_.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                   &region);
            Frelk::RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                 Frelk::LevelBarrier(target_.image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                     VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                                     VK_ACCESS_TRANSFER_WRITE_BIT, kAttachmentAccess));
        });
        DestroyHeadlessBuffer(*device_, upload);
    }

    // Ensures, records, submits and waits, then reads the byte count from the staging mapping.
    std::vector<std::uint8_t> EncodeOnGpu(std::uint32_t imageWidth, std::uint32_t imageHeight,
                                          std::uint32_t nativeWidth, std::uint32_t nativeHeight, std::uint32_t format) {
        const std::uint32_t bytes = kBytesPerPixel[format] * nativeWidth * nativeHeight;
        std::string error;
        EXPECT_TRUE(copies_->EnsureRawCopyEncodeResources(bytes, &error)) << error;
        Destroy(copies_->TakeReplaced());
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            copies_->RecordRawCopyEncode(commandBuffer, target_.image, target_.view, imageWidth, imageHeight,
                                         nativeWidth, nativeHeight, format, bytes);
        });
        const Frelk::RawCopyEncodeResources& encode = copies_->RawCopyEncode();
        if (!encode.stagingCoherent) {
            auto range = VkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
            range.memory = encode.staging.memory;
            range.size = VK_WHOLE_SIZE;
            CheckVk(vkInvalidateMappedMemoryRanges(Device(), 1, &range), "vkInvalidateMappedMemoryRanges");
        }
        const auto* mapped = static_cast<const std::uint8_t*>(encode.staging.mapped);
        return {mapped, mapped + bytes};
    }

    // What the backend hands to its frame slot; nothing is in flight here, so it goes at once.
    void Destroy(const Frelk::RawCopyEncodeReplaced& replaced) {
        for (const Frelk::RawCopyWordImage& image : replaced.wordImages) {
            HeadlessImage owned = {image.image, image.memory, image.view};
            DestroyHeadlessImage(*device_, owned);
        }
        for (const Frelk::ReadbackBuffer& staging : replaced.stagingBuffers) {
            HeadlessBuffer owned = {staging.buffer, staging.memory, staging.mapped};
            DestroyHeadlessBuffer(*device_, owned);
        }
    }

    std::set<std::string> librariesBefore_;
    std::optional<HeadlessLavapipeDevice> device_;
    Frelk::NativePicaShaderResolution shaders_;
    std::optional<Frelk::GpuTextureCopies> copies_;
    std::optional<HeadlessCommands> commands_;
    HeadlessImage target_;
};

TEST_F(GpuTextureCopiesLavapipeTest, EveryFormatAndScaleEncodesAsTheCpuEncoder) {
    std::mt19937 random(197);
    struct Extent {
        std::uint32_t width;
        std::uint32_t height;
    };
    // 1x and 1.5x of a native 64x48 target, and an extent that is no multiple of it.
    const Extent extents[] = {{64, 48}, {96, 72}, {131, 97}};
    for (const Extent& extent : extents) {
        std::vector<std::uint8_t> pixels(std::size_t{extent.width} * extent.height * 4);
        for (std::uint8_t& byte : pixels) {
            byte = static_cast<std::uint8_t>(random());
        }
        MakeTarget(extent.width, extent.height, pixels);
        for (std::uint32_t format = 0; format <= 4; ++format) {
            const std::vector<std::uint8_t> expected = Frelk::RendererDuomar::EncodePicaFramebuffer(
                pixels, extent.width, extent.height, 64, 48, static_cast<std::uint8_t>(format));
            const std::vector<std::uint8_t> encoded = EncodeOnGpu(extent.width, extent.height, 64, 48, format);
            ASSERT_EQ(encoded.size(), 64u * 48u * kBytesPerPixel[format]);
            EXPECT_TRUE(encoded == expected) << extent.width << "x" << extent.height << " format " << format;
        }
    }
}

TEST_F(GpuTextureCopiesLavapipeTest, GrowthHandsOverExactlyWhatItReplacedAndShutdownTheRest) {
    std::string error;
    const Frelk::RawCopyEncodeResources& encode = copies_->RawCopyEncode();
    struct Step {
        std::uint32_t bytes;
        std::uint32_t width;  // of the word image afterwards
        std::uint32_t height;
        bool replaces;  // the step replaced the word image and the staging buffer before it
    };
    const Step steps[] = {{1, 1, 1, false}, {4097, 1024, 2, true}, {1024, 1024, 2, false}, {65536, 1024, 16, true}};
    for (const Step& step : steps) {
        const VkImage oldImage = encode.wordImage;
        const VkBuffer oldStaging = encode.staging.buffer;
        ASSERT_TRUE(copies_->EnsureRawCopyEncodeResources(step.bytes, &error)) << error;
        EXPECT_EQ(encode.wordWidth, step.width) << step.bytes;
        EXPECT_EQ(encode.wordHeight, step.height) << step.bytes;
        EXPECT_EQ(encode.staging.size, std::uint64_t{step.width} * step.height * 4) << step.bytes;
        EXPECT_NE(encode.pipeline, VK_NULL_HANDLE);
        if (&step == &steps[std::size(steps) - 1]) {
            break;  // what the last step replaced stays with the part for shutdown
        }
        const Frelk::RawCopyEncodeReplaced replaced = copies_->TakeReplaced();
        if (step.replaces) {
            ASSERT_EQ(replaced.wordImages.size(), 1u) << step.bytes;
            EXPECT_EQ(replaced.wordImages[0].image, oldImage);
            ASSERT_EQ(replaced.stagingBuffers.size(), 1u) << step.bytes;
            EXPECT_EQ(replaced.stagingBuffers[0].buffer, oldStaging);
            EXPECT_NE(encode.wordImage, oldImage);
        } else {
            EXPECT_TRUE(replaced.wordImages.empty()) << step.bytes;
            EXPECT_TRUE(replaced.stagingBuffers.empty()) << step.bytes;
            if (oldImage != VK_NULL_HANDLE) {
                EXPECT_EQ(encode.wordImage, oldImage) << "a smaller encode reuses the larger image";
                EXPECT_EQ(encode.staging.buffer, oldStaging);
            }
        }
        Destroy(replaced);
    }
    // Shutdown (TearDown) destroys the live objects and the last step's replaced ones: the layer reports
    // any object left when the device goes.
    copies_->DestroyRawCopyEncodeResources();
    EXPECT_EQ(encode.wordImage, VK_NULL_HANDLE);
    EXPECT_EQ(encode.staging.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(encode.pipeline, VK_NULL_HANDLE);
    EXPECT_TRUE(copies_->TakeReplaced().wordImages.empty());
}

// No device: a part that was never attached, or was detached after its shutdown.
TEST(GpuTextureCopiesTest, WithoutADeviceEveryEnsureRefusesWithItsMessage) {
    Frelk::NativePicaShaderResolution shaders;
    Frelk::GpuTextureCopies copies(shaders);
    for (const bool detached : {false, true}) {
        if (detached) {
            copies.Attach({});
            copies.Detach();
        }
        std::string error;
        EXPECT_FALSE(copies.EnsureRawCopyEncodeResources(64, &error));
        EXPECT_EQ(error, "raw PICA copy GPU encode has no output extent");
        EXPECT_FALSE(copies.EnsureRawCopySampler(&error));
        EXPECT_EQ(error, "raw copy scratch sampler has no device");
        copies.DestroyRawCopyEncodeResources();  // nothing to destroy, and harmless
        EXPECT_EQ(copies.RawCopyEncode().pipeline, VK_NULL_HANDLE);
    }
}

}  // namespace
}  // namespace wexor::test::vulkan
