// The renderer's common resources on lavapipe, with the validation layer forced on (a layout left
// undefined, a leaked or twice-destroyed object all fail the test): texture mip chains and uploads read
// back byte for byte, texture destruction by ownership, the fallback textures' texels, the uniform arena's
// growth and the descriptor pools of a busy frame. One process for the whole suite (lavapipe.cmake).
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using testing::IsEmpty;
using Backend = Frelk::GfxRenderingAPIVulkan;

class VulkanResourcesTest : public VulkanBackendTest {
protected:
    Backend& Start() {
        Backend& vulkan = MakeVulkanBackend();
        vulkan.Init();
        return vulkan;
    }
    void Finish(Backend& vulkan) {
        vulkan.Shutdown();
        EXPECT_THAT(guard_->Check(), IsEmpty());
    }
};

std::vector<std::uint8_t> Pattern(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return bytes;
}

std::vector<std::uint8_t> ReadLevel(Backend& vulkan, const Frelk::TextureRecord& record, std::uint32_t level) {
    return SampleImageLevel(vulkan, record.view, false, std::max(record.width >> level, 1u),
                            std::max(record.height >> level, 1u), level);
}

TEST_F(VulkanResourcesTest, TexturesGetAFullMipChainAndTheirUploadsReadBackByteForByte) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_resources");
    Backend& vulkan = Start();
    Frelk::TextureRecord single;
    const std::vector<std::uint8_t> texel = {1, 2, 3, 4};
    vulkan.CreateTextureImage(single, texel.data(), 1, 1);
    EXPECT_EQ(single.mipLevels, 1u);
    EXPECT_EQ(single.uploadedLevels, 1u);
    EXPECT_EQ(ReadLevel(vulkan, single, 0), texel);

    Frelk::TextureRecord chain;
    const std::vector<std::uint8_t> level0 = Pattern(256, 64, 3);
    vulkan.CreateTextureImage(chain, level0.data(), 256, 64);
    EXPECT_EQ(chain.mipLevels, 9u);
    EXPECT_EQ(chain.uploadedLevels, 1u);
    EXPECT_TRUE(chain.imageValid);
    EXPECT_TRUE(chain.samplerValid);
    EXPECT_EQ(chain.registeredImage, chain.image);
    EXPECT_EQ(ReadLevel(vulkan, chain, 0), level0);
    // Levels without data are already sampleable: reading them from shader-read-only layout is valid.
    for (std::uint32_t level = 1; level < 9; ++level) {
        ReadLevel(vulkan, chain, level);
    }
    const std::vector<std::uint8_t> level1 = Pattern(128, 32, 9);
    vulkan.UploadTextureLevel(chain, 1, level1.data(), 128, 32);
    EXPECT_EQ(chain.uploadedLevels, 2u);
    const std::vector<std::uint8_t> level3 = Pattern(32, 8, 11);
    vulkan.UploadTextureLevel(chain, 3, level3.data(), 32, 8);
    EXPECT_EQ(chain.uploadedLevels, 2u) << "a gap in the levels does not count as uploaded";
    EXPECT_EQ(ReadLevel(vulkan, chain, 1), level1);
    EXPECT_EQ(ReadLevel(vulkan, chain, 3), level3);

    // A new image replaces the old one, which goes; a new sampler replaces the old, which is kept.
    const VkSampler firstSampler = chain.sampler;
    chain.requestedSampler.min_filter = 5;
    chain.requestedSampler.max_level = 8;
    vulkan.RecreateSampler(chain);
    EXPECT_NE(chain.sampler, firstSampler);
    EXPECT_EQ(chain.appliedSampler.min_filter, 5);
    EXPECT_EQ(chain.appliedSampler.max_level, 8u);
    const std::vector<std::uint8_t> replacement = Pattern(4, 4, 1);
    vulkan.CreateTextureImage(chain, replacement.data(), 4, 4);
    EXPECT_EQ(chain.mipLevels, 3u);
    EXPECT_EQ(ReadLevel(vulkan, chain, 0), replacement);

    // A whole buffer copied into a level that was made a transfer destination.
    const std::vector<std::uint8_t> copied = Pattern(4, 4, 5);
    Frelk::BufferAllocation staging =
        vulkan.CreateBuffer(copied.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
    std::memcpy(staging.mapped, copied.data(), copied.size());
    vulkan.TransitionImageLayout(chain.image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vulkan.CopyBufferToImage(staging.buffer, chain.image, 4, 4, 0);
    vulkan.TransitionImageLayout(chain.image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vulkan.DestroyBuffer(staging);
    EXPECT_EQ(staging.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(ReadLevel(vulkan, chain, 0), copied);

    try {
        vulkan.CreateTextureImage(single, texel.data(), 0, 4);
        ADD_FAILURE() << "an empty texture was made";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "WEXOR Vulkan texture of 0x4 has no pixels");
    }
    EXPECT_THROW(vulkan.TransitionImageLayout(chain.image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                              VK_IMAGE_LAYOUT_UNDEFINED),
                 std::runtime_error);
    vulkan.DestroyTexture(single);
    vulkan.DestroyTexture(chain);
    EXPECT_FALSE(chain.imageValid);
    EXPECT_EQ(chain.image, VK_NULL_HANDLE);
    EXPECT_EQ(chain.width, 4u) << "the size stays with the emptied record";
    Finish(vulkan);
}

TEST_F(VulkanResourcesTest, DestroyingTexturesLeavesWhatOthersOwnToThem) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_resources");
    Backend& vulkan = Start();
    const VkDevice device = vulkan.Device();
    const std::vector<std::uint8_t> pixels = Pattern(2, 2, 0);
    struct Case {
        const char* owner;
        bool nriOwned;
        bool external;
        bool viewSurvives;
        bool imageSurvives;
    };
    const std::vector<Case> cases = {
        {"NRI image owner", true, false, true, true},
        {"external image", false, true, false, true},
        {"backend", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        Frelk::TextureRecord record;
        vulkan.CreateTextureImage(record, pixels.data(), 2, 2);
        const VkImage image = record.image;
        const VkImageView view = record.view;
        const VkDeviceMemory memory = record.memory;
        record.nriOwned = c.nriOwned;
        record.externalImage = c.external;
        vulkan.DestroyTexture(record);
        EXPECT_EQ(record.image, VK_NULL_HANDLE);
        EXPECT_EQ(record.view, VK_NULL_HANDLE);
        EXPECT_EQ(record.sampler, VK_NULL_HANDLE);
        EXPECT_FALSE(record.nriOwned || record.externalImage || record.imageValid || record.samplerValid);
        // What survived belongs to its owner, which releases it; a second release would be reported.
        if (c.viewSurvives) {
            vkDestroyImageView(device, view, nullptr);
        }
        if (c.imageSurvives) {
            vkDestroyImage(device, image, nullptr);
            vkFreeMemory(device, memory, nullptr);
        }
    }
    Finish(vulkan);
}

TEST_F(VulkanResourcesTest, FallbackTexturesHoldOpaqueWhiteAndTheGuideValue) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_resources");
    Backend& vulkan = Start();
    const Frelk::TextureRecord& white = vulkan.FallbackTexture();
    EXPECT_EQ(white.width, 1u);
    EXPECT_EQ(white.height, 1u);
    EXPECT_TRUE(white.imageValid);
    EXPECT_EQ(ReadLevel(vulkan, white, 0), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

    const Frelk::TextureRecord& guide = vulkan.GeometryGuideFallback();
    EXPECT_EQ(guide.width, 1u);
    EXPECT_EQ(guide.mipLevels, 1u);
    EXPECT_TRUE(guide.imageValid);
    EXPECT_NE(guide.view, VK_NULL_HANDLE);
    const std::vector<std::uint8_t> bytes = SampleImageLevel(vulkan, guide.view, true, 1, 1, 0);
    std::vector<std::uint32_t> words(4);
    std::memcpy(words.data(), bytes.data(), 16);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0, 0, 0, 0x3F800000}));
    Finish(vulkan);
}

TEST_F(VulkanResourcesTest, AFullUniformArenaIsReplacedByOneTwiceAsLargeAndKeptUntilTheSlotIsReused) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_resources");
    Backend& vulkan = Start();
    Frelk::FrameResources& slot = vulkan.FrameSlotResources(0);
    EXPECT_EQ(slot.vertexArena.size, 64u << 20);
    EXPECT_NE(slot.vertexArena.mapped, nullptr);
    EXPECT_EQ(slot.uniformArena.size, 4u << 20);
    const Frelk::TextureDescriptorKey key{};
    struct Case {
        std::uint64_t used;
        VkDeviceSize bytes;
        VkDeviceSize alignment;
        bool grows;
    };
    const std::vector<Case> cases = {
        {4'193'000, 608, 256, false},  // 4,193,024 aligned leaves 1,280 bytes
        {4'193'690, 608, 16, false},   // 4,193,696 aligned leaves exactly 608
        {4'194'000, 608, 256, true},   // 4,194,048 aligned leaves 256 bytes
        {0, 20u << 20, 256, true},     // one block larger than twice the arena
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        vulkan.RecycleFrameResources(0);
        const Frelk::BufferAllocation before = slot.uniformArena;
        slot.uniformBytesUsed = c.used;
        slot.descriptorSetCache[key] = reinterpret_cast<VkDescriptorSet>(std::uintptr_t{0x40});
        vulkan.EnsureFrameUniformCapacity(c.bytes, c.alignment);
        if (!c.grows) {
            EXPECT_EQ(slot.uniformArena.buffer, before.buffer);
            EXPECT_EQ(slot.uniformBytesUsed, c.used);
            EXPECT_EQ(slot.descriptorSetCache.size(), 1u);
            continue;
        }
        ASSERT_EQ(slot.retiredBuffers.size(), 1u);
        EXPECT_EQ(slot.retiredBuffers[0].buffer, before.buffer);
        EXPECT_EQ(slot.uniformArena.size, std::max<VkDeviceSize>(c.bytes, 2 * before.size));
        EXPECT_NE(slot.uniformArena.mapped, nullptr);
        EXPECT_EQ(slot.uniformBytesUsed, 0u);
        EXPECT_TRUE(slot.descriptorSetCache.empty());
    }
    EXPECT_EQ(slot.uniformArena.size, 20u << 20);
    slot.descriptorSetCache.clear();
    vulkan.RecycleFrameResources(0);
    EXPECT_TRUE(slot.retiredBuffers.empty());
    Finish(vulkan);
}

TEST_F(VulkanResourcesTest, ABusyFrameContinuesInFurtherDescriptorPoolsThatAreReusedWithTheSlot) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_resources");
    Backend& vulkan = Start();
    // The sets come from the legacy draw's layout, which the backend makes with its shader resources.
    vulkan.Frame().frameSlot = 1;
    Frelk::FrameResources& slot = vulkan.FrameSlotResources(1);
    ASSERT_EQ(slot.descriptorPools.size(), 1u);
    std::size_t missing = 0;
    for (int set = 0; set < 8193; ++set) {
        missing += vulkan.AllocateTextureDescriptorSet() == VK_NULL_HANDLE ? 1 : 0;
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(slot.descriptorPools.size(), 3u);
    EXPECT_EQ(slot.descriptorPoolInUse, 2u);
    EXPECT_EQ(vulkan.FrameSlotResources(0).descriptorPools.size(), 1u) << "the other slot is untouched";

    vulkan.RecycleFrameResources(1);
    EXPECT_EQ(slot.descriptorPoolInUse, 0u);
    for (int set = 0; set < 4097; ++set) {
        vulkan.AllocateTextureDescriptorSet();
    }
    EXPECT_EQ(slot.descriptorPools.size(), 3u) << "the further pools are reused, not made again";
    EXPECT_EQ(slot.descriptorPoolInUse, 1u);

    Finish(vulkan);
}

}  // namespace
}  // namespace wexor::test::vulkan
