// The texture cache part's records over a headless lavapipe device, without the renderer, with the
// validation layer on (every message fails the test, objects left alive at the device's end included): a
// retired record moves onto its frame slot's list and survives a command that still samples it until that
// list is released, its replacement bytes counted once while it is held anywhere, a half-made record gives
// up only its GPU objects, the generation sweep keeps only the current generation, and a release leaves
// an image someone else owns alone. Beside the cache: a material's textures retire onto the slot's list
// like cache records (an unused material after 240 frames), the lighting tables and materials all go at
// shutdown, and a plain restored copy image is released with its record while other images are left.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/NriPicaTextureImageOwner.h"
#include "frelk/wexor/nri/NriPicaTextureUploadPass.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::NativePicaMaterialBundle;
using Frelk::NativePicaMaterialEntry;
using Frelk::NativePicaTextureKey;
using Frelk::TextureRecord;

constexpr std::uint64_t kPackHash = 0xC0FFEE;

NativePicaTextureKey Key(std::uint64_t generation, std::uint32_t address) {
    NativePicaTextureKey key;
    key.replacementGeneration = generation;
    key.physicalAddress = address;
    key.sourceWidth = 8;
    key.sourceHeight = 8;
    return key;
}

class NativePicaTextureCacheLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_native_pica_texture_cache_part");
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        releaseQueue_.Bind(device_->Device());
        uploads_.emplace();
        cache_.emplace(releaseQueue_, textureImages_, *uploads_, copyDerivation_, interop_);
        commands_.emplace(*device_);
    }

    // Every record the test still holds is released as the frame start releases a slot's list, then the
    // test's own objects, then the device: the layer reports what is left.
    void TearDown() override {
        if (!device_) {
            return;
        }
        vkDeviceWaitIdle(device_->Device());
        if (cache_) {
            for (std::vector<TextureRecord>* list : {&retired_[0], &retired_[1]}) {
                Release(*list);
            }
            for (auto& [key, record] : cache_->textureCache_) {
                cache_->DestroyTextureObjects(record);
            }
            cache_->DestroyNativePicaLightingLutsAndMaterials();
            for (auto& [image, record] : cache_->plainCopyImages_) {
                cache_->DestroyTextureObjects(record);
            }
        }
        for (HeadlessImage& image : external_) {
            DestroyHeadlessImage(*device_, image);
        }
        releaseQueue_.DestroyAll();
        cache_.reset();
        uploads_.reset();
        commands_.reset();
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    // A sampled image with its own memory, view and sampler, as the cache makes one when the NRI texture
    // image owner is unavailable; a replacement when `replacement`.
    TextureRecord MakeRecord(std::uint32_t width, std::uint32_t height, bool replacement) {
        const HeadlessImage made =
            MakeHeadlessImage(*device_, VK_FORMAT_R8G8B8A8_UNORM, {width, height},
                              VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
        TextureRecord record;
        record.width = width;
        record.height = height;
        record.image = made.image;
        record.registeredImage = made.image;
        record.memory = made.memory;
        record.view = made.view;
        record.sampler = MakeSampler();
        record.samplerValid = true;
        record.uploaded = true;
        record.uploadedLevels = 1;
        record.isReplacement = replacement;
        record.replacementHash = replacement ? kPackHash : 0;
        return record;
    }

    VkSampler MakeSampler() {
        VkSamplerCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        info.magFilter = VK_FILTER_NEAREST;
        info.minFilter = VK_FILTER_NEAREST;
        info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        VkSampler sampler = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateSampler(device_->Device(), &info, nullptr, &sampler), VK_SUCCESS);
        return sampler;
    }

    // What the frame start does with a slot's list once the slot's fence has signalled.
    void Release(std::vector<TextureRecord>& list) {
        for (TextureRecord& record : list) {
            cache_->ForgetReplacementResidency(record);
            cache_->DestroyTextureObjects(record);
        }
        list.clear();
    }

    // Clears the image on the GPU: a command that uses it, so a destroyed handle is a validation message.
    void Use(VkImage image) {
        commands_->Submit([&](VkCommandBuffer commandBuffer) { RecordHeadlessClear(commandBuffer, image); });
    }

    // A bundle whose first `slots` textures are on the GPU, each a replacement of the material's hash.
    NativePicaMaterialBundle MakeBundle(std::size_t slots) {
        NativePicaMaterialBundle bundle;
        for (std::size_t slot = 0; slot < slots; ++slot) {
            bundle.textures[slot] = MakeRecord(4, 4, /*replacement=*/true);
            bundle.uploadedRows[slot] = 4;
        }
        bundle.reuseMask = 0x3;
        return bundle;
    }

    std::uint64_t Residency() const { return cache_->replacementResidency_.Total(); }

    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<HeadlessCommands> commands_;
    Frelk::VulkanReleaseQueue releaseQueue_;
    Frelk::Wexor::NriPicaTextureImageOwner textureImages_;
    std::optional<Frelk::Wexor::NriPicaTextureUploadPass> uploads_;
    Frelk::Wexor::NriPicaDisplayCopyPass copyDerivation_;
    Frelk::Wexor::NriInteropContext interop_;
    std::optional<Frelk::NativePicaTextureCache> cache_;
    std::vector<TextureRecord> retired_[2];
    std::vector<HeadlessImage> external_;
    std::set<std::string> librariesBefore_;
};

TEST_F(NativePicaTextureCacheLavapipeTest, ARetiredRecordLivesOnItsSlotsListAndIsCountedOnceUntilReleased) {
    TextureRecord record = MakeRecord(16, 8, /*replacement=*/true);
    cache_->CountReplacementResidency(record);
    cache_->CountReplacementResidency(record);
    EXPECT_EQ(Residency(), 16u * 8u * 4u) << "a record joins the residency once";
    const VkImage image = record.image;

    cache_->RetireNativePicaTexture(record, retired_[1]);
    EXPECT_EQ(record.image, VK_NULL_HANDLE);
    EXPECT_EQ(record.width, 0u) << "the record is fresh after its retirement";
    EXPECT_EQ(record.residencyBytes, 0u);
    ASSERT_EQ(retired_[1].size(), 1u);
    EXPECT_TRUE(retired_[0].empty());
    EXPECT_EQ(retired_[1][0].image, image);
    EXPECT_EQ(Residency(), 16u * 8u * 4u) << "a retired replacement still holds its bytes";

    Use(image);  // the recorded frame still samples it
    Release(retired_[0]);
    EXPECT_EQ(retired_[1].size(), 1u) << "the other slot's release takes nothing of it";
    vkDeviceWaitIdle(device_->Device());
    Release(retired_[1]);
    EXPECT_EQ(Residency(), 0u);
    EXPECT_EQ(releaseQueue_.Pending(), 0u) << "the slot's release destroys at once";
}

TEST_F(NativePicaTextureCacheLavapipeTest, ARecordWithoutGpuObjectsIsForgottenNotRetired) {
    TextureRecord record;
    record.isReplacement = true;
    record.replacementHash = kPackHash;
    record.width = 4;
    record.height = 4;
    record.restoredPayload.assign(64, 0x5A);  // a restored entry holds nothing on the GPU yet
    cache_->CountReplacementResidency(record);
    ASSERT_EQ(Residency(), 64u);

    cache_->RetireNativePicaTexture(record, retired_[0]);
    EXPECT_TRUE(retired_[0].empty());
    EXPECT_EQ(Residency(), 0u);
    EXPECT_TRUE(record.restoredPayload.empty());
}

TEST_F(NativePicaTextureCacheLavapipeTest, AHalfMadeRecordGivesUpOnlyItsGpuObjects) {
    TextureRecord record = MakeRecord(8, 8, /*replacement=*/true);
    record.uploaded = false;
    record.declaredWidth = 8;
    record.lastUsedFrame = 41;
    cache_->CountReplacementResidency(record);

    cache_->RetireNativePicaTextureObjects(record, retired_[0]);
    EXPECT_EQ(record.image, VK_NULL_HANDLE);
    EXPECT_EQ(record.registeredImage, VK_NULL_HANDLE);
    EXPECT_EQ(record.memory, VK_NULL_HANDLE);
    EXPECT_EQ(record.view, VK_NULL_HANDLE);
    EXPECT_EQ(record.sampler, VK_NULL_HANDLE);
    EXPECT_FALSE(record.samplerValid);
    EXPECT_EQ(record.width, 8u);
    EXPECT_EQ(record.declaredWidth, 8u);
    EXPECT_EQ(record.lastUsedFrame, 41u);
    EXPECT_EQ(record.replacementHash, kPackHash);
    EXPECT_EQ(Residency(), 8u * 8u * 4u) << "the record keeps its bytes; its objects add none";
    ASSERT_EQ(retired_[0].size(), 1u);
    EXPECT_NE(retired_[0][0].image, VK_NULL_HANDLE);
    EXPECT_EQ(retired_[0][0].residencyBytes, 0u);

    cache_->ForgetReplacementResidency(record);
    EXPECT_EQ(Residency(), 0u);
}

TEST_F(NativePicaTextureCacheLavapipeTest, TheGenerationSweepKeepsOnlyTheCurrentGeneration) {
    EXPECT_FALSE(cache_->retiredTextureGeneration_.has_value());
    for (const auto& [generation, address] :
         std::vector<std::pair<std::uint64_t, std::uint32_t>>{{1, 0x100}, {2, 0x100}, {2, 0x200}, {3, 0x300}}) {
        TextureRecord& record = cache_->textureCache_[Key(generation, address)];
        record = MakeRecord(8, 8, /*replacement=*/generation != 2);
        cache_->CountReplacementResidency(record);
    }
    ASSERT_EQ(Residency(), 2u * 8u * 8u * 4u);

    cache_->RetireNativePicaTexturesOfOtherGenerations(2, retired_[1]);
    EXPECT_EQ(cache_->retiredTextureGeneration_, std::optional<std::uint64_t>{2});
    ASSERT_EQ(cache_->textureCache_.size(), 2u);
    for (const auto& [key, record] : cache_->textureCache_) {
        EXPECT_EQ(key.replacementGeneration, 2u);
        EXPECT_NE(record.image, VK_NULL_HANDLE);
    }
    EXPECT_EQ(retired_[1].size(), 2u);
    EXPECT_TRUE(retired_[0].empty());
    EXPECT_EQ(Residency(), 2u * 8u * 8u * 4u) << "the retired replacements wait on the slot with their bytes";

    Release(retired_[1]);
    EXPECT_EQ(Residency(), 0u);
    cache_->RetireNativePicaTexturesOfOtherGenerations(2, retired_[0]);
    EXPECT_EQ(cache_->textureCache_.size(), 2u);
    EXPECT_TRUE(retired_[0].empty());
}

TEST_F(NativePicaTextureCacheLavapipeTest, AReleaseLeavesAnExternalImageToItsOwnerAndASecondReleaseDoesNothing) {
    // A live view of someone else's image: the record owns its view and sampler only.
    HeadlessImage& owned = external_.emplace_back(
        MakeHeadlessImage(*device_, VK_FORMAT_R8G8B8A8_UNORM, {8, 8},
                          VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT));
    TextureRecord live;
    live.image = owned.image;
    live.registeredImage = owned.image;
    live.memory = owned.memory;
    live.view = std::exchange(owned.view, VK_NULL_HANDLE);
    live.sampler = MakeSampler();
    live.externalImage = true;
    live.liveView = true;
    live.imageValid = true;
    cache_->DestroyTextureObjects(live);
    EXPECT_EQ(live.image, VK_NULL_HANDLE);
    EXPECT_EQ(live.view, VK_NULL_HANDLE);
    EXPECT_EQ(live.sampler, VK_NULL_HANDLE);
    EXPECT_FALSE(live.externalImage);
    EXPECT_FALSE(live.imageValid);
    Use(owned.image);  // still alive: its owner destroys it in TearDown

    TextureRecord plain = MakeRecord(4, 4, /*replacement=*/false);
    cache_->DestroyTextureObjects(plain);
    EXPECT_EQ(plain.image, VK_NULL_HANDLE);
    EXPECT_EQ(plain.memory, VK_NULL_HANDLE);
    EXPECT_FALSE(plain.uploaded);
    EXPECT_EQ(plain.uploadedLevels, 0u);
    cache_->DestroyTextureObjects(plain);
    EXPECT_EQ(releaseQueue_.Pending(), 0u);
    // The device's end in TearDown reports any image, view, sampler or memory the release missed.
}

TEST_F(NativePicaTextureCacheLavapipeTest, AMaterialsTexturesRetireOntoTheSlotsListAndJoinTheResidency) {
    NativePicaMaterialBundle bundle = MakeBundle(3);
    const VkImage first = bundle.textures[0].image;
    cache_->RetireNativePicaMaterial(bundle, retired_[1]);
    EXPECT_EQ(retired_[1].size(), 3u) << "only the slots holding a texture are retired";
    EXPECT_TRUE(retired_[0].empty());
    for (const TextureRecord& texture : bundle.textures) {
        EXPECT_EQ(texture.image, VK_NULL_HANDLE);
    }
    EXPECT_EQ(bundle.uploadedRows, (std::array<std::uint32_t, 5>{})) << "the bundle is empty after its retirement";
    EXPECT_EQ(bundle.reuseMask, 0u);
    EXPECT_EQ(Residency(), 3u * 4u * 4u * 4u) << "a material's retired textures count until released";

    Use(first);  // the recorded frame still samples it
    vkDeviceWaitIdle(device_->Device());
    Release(retired_[1]);
    EXPECT_EQ(Residency(), 0u);
    EXPECT_EQ(releaseQueue_.Pending(), 0u);
}

TEST_F(NativePicaTextureCacheLavapipeTest, AMaterialUnusedForMoreThan240FramesGivesItsTexturesBack) {
    constexpr std::uint64_t kFrame = 1000;
    struct Case {
        std::uint64_t hash;
        std::uint64_t lastUsedFrame;
        bool retired;
    };
    const std::vector<Case> cases = {{1, 0, true}, {2, 759, true}, {3, 760, false}, {4, 999, false}, {5, 1000, false}};
    for (const Case& c : cases) {
        NativePicaMaterialEntry& entry = cache_->materials_[c.hash];
        entry.active = MakeBundle(1);
        entry.pending = MakeBundle(2);
        entry.lastUsedFrame = c.lastUsedFrame;
    }
    cache_->RetireUnusedNativePicaMaterials(kFrame, retired_[0]);
    for (const Case& c : cases) {
        EXPECT_EQ(cache_->materials_.count(c.hash) == 0, c.retired) << "material " << c.hash;
    }
    EXPECT_EQ(retired_[0].size(), 2u * 3u) << "both bundles of each retired material wait on the slot";
    EXPECT_TRUE(retired_[1].empty());
    for (const TextureRecord& texture : retired_[0]) {
        Use(texture.image);
    }
    vkDeviceWaitIdle(device_->Device());
    Release(retired_[0]);
    EXPECT_EQ(Residency(), 0u);
}

TEST_F(NativePicaTextureCacheLavapipeTest, TheLightingTablesAndMaterialsAllGoAtShutdown) {
    for (std::uint64_t hash : {0x11u, 0x22u}) {
        cache_->lightingLuts_[hash].texture = MakeRecord(256, 24, /*replacement=*/false);
    }
    NativePicaMaterialEntry& entry = cache_->materials_[0x33];
    entry.active = MakeBundle(5);
    entry.pending = MakeBundle(2);
    cache_->DestroyNativePicaLightingLutsAndMaterials();
    EXPECT_TRUE(cache_->lightingLuts_.empty());
    EXPECT_TRUE(cache_->materials_.empty());
    EXPECT_TRUE(retired_[0].empty());
    EXPECT_TRUE(retired_[1].empty());
    EXPECT_EQ(releaseQueue_.Pending(), 0u) << "at shutdown the device is idle: released at once";
    cache_->DestroyNativePicaLightingLutsAndMaterials();
    // The device's end in TearDown reports any table or material texture the release missed.
}

TEST_F(NativePicaTextureCacheLavapipeTest, APlainRestoredCopyImageIsReleasedWithItsRecordAndOthersAreLeft) {
    TextureRecord plain = MakeRecord(8, 8, /*replacement=*/false);
    const VkImage image = plain.image;
    cache_->plainCopyImages_.emplace(image, std::move(plain));
    HeadlessImage& other = external_.emplace_back(
        MakeHeadlessImage(*device_, VK_FORMAT_R8G8B8A8_UNORM, {8, 8},
                          VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT));

    EXPECT_FALSE(cache_->ReleasePlainCopyImage(other.image)) << "an image of the NRI interop context";
    EXPECT_EQ(cache_->plainCopyImages_.size(), 1u);
    Use(other.image);  // still alive: its owner destroys it in TearDown
    vkDeviceWaitIdle(device_->Device());

    EXPECT_TRUE(cache_->ReleasePlainCopyImage(image));
    EXPECT_TRUE(cache_->plainCopyImages_.empty());
    EXPECT_EQ(releaseQueue_.Pending(), 0u);
    EXPECT_FALSE(cache_->ReleasePlainCopyImage(image)) << "a second release finds nothing";
    // The device's end in TearDown reports the image, view, sampler or memory if the release missed one.
}

}  // namespace
}  // namespace wexor::test::vulkan
