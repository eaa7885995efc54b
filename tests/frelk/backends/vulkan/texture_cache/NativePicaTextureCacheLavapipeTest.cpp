// The texture cache part's records over a headless lavapipe device, without the renderer, with the
// validation layer on (every message fails the test, objects left alive at the device's end included): a
// retired record moves onto its frame slot's list and survives a command that still samples it until that
// list is released, its replacement bytes counted once while it is held anywhere, a half-made record gives
// up only its GPU objects, the generation sweep keeps only the current generation, and a release leaves
// an image someone else owns alone. Beside the cache: a material's textures retire onto the slot's list
// like cache records (an unused material after 240 frames), the lighting tables and materials all go at
// shutdown, and a plain restored copy image is released with its record while other images are left. The
// part's own making (its GPU objects through a maker that stands in for the renderer's uploads): an entry
// that fails at any step keeps nothing and gives up what was made, a made entry is counted once and only
// touched again, a restored entry whose upload fails keeps its payload, a lighting table that fails goes
// at once, and a material's failed revision gives its textures back while the bound one stays. The lookup's
// own steps: a missed Shadow2D view is decoded and made once and then found, a view that does not decode
// keeps nothing, a render target's live image is viewed without being owned, and a savestate captures the
// decoded entries only and restores them in place of everything the cache held.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureMaker.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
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

// The step of making a record's objects that fails, if any.
enum class MakeStep : std::uint8_t { None, Storage, Upload, Sampler };

// Makes records' objects on the test's device as the renderer would, without recording uploads: the
// records' lifetimes are what is under test. Fails at `failAt` with the objects made before it left on
// the record, as the renderer's steps leave them.
// The sampler every record of these tests is given: nearest, clamped.
VkSampler MakeNearestSampler(VkDevice device) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    VkSampler sampler = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateSampler(device, &info, nullptr, &sampler), VK_SUCCESS);
    return sampler;
}

class HeadlessTextureMaker final : public Frelk::NativePicaTextureMaker {
public:
    explicit HeadlessTextureMaker(const HeadlessLavapipeDevice& device) : device_(device) {}

    void CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t levels, VkFormat format, bool storage) override {
        if (failAt == MakeStep::Storage) {
            throw std::runtime_error("storage refused");
        }
        VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        if (storage) {
            usage |= VK_IMAGE_USAGE_STORAGE_BIT;
        }
        const HeadlessImage made =
            MakeHeadlessImage(device_, format, {width, height}, usage, VK_IMAGE_ASPECT_COLOR_BIT);
        record.width = width;
        record.height = height;
        record.mipLevels = levels;
        record.image = made.image;
        record.registeredImage = made.image;
        record.memory = made.memory;
        record.view = made.view;
        ++storages;
    }
    void CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> texels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t levels, VkFormat format,
                                      bool storage) override {
        CreateNativePicaTextureStorage(record, width, height, levels, format, storage);
        UploadNativePicaTextureRows(record, texels, width, height, 0, levels, format, 0, height);
        record.uploadedLevels = levels;
        record.uploaded = true;
        RecreateSampler(record);
    }
    void UploadNativePicaTextureRows(TextureRecord&, std::span<const std::uint8_t> texels, std::uint32_t, std::uint32_t,
                                     std::uint32_t, std::uint32_t, VkFormat, std::uint32_t, std::uint32_t) override {
        if (failAt == MakeStep::Upload) {
            throw std::runtime_error("upload refused");
        }
        uploadedBytes += texels.size();
    }
    void RecreateSampler(TextureRecord& record) override {
        if (failAt == MakeStep::Sampler) {
            throw std::runtime_error("sampler refused");
        }
        record.sampler = MakeNearestSampler(device_.Device());
        record.samplerValid = true;
    }
    // The level's texels as the record's upload count filled them: every byte the level's index plus 1.
    std::vector<std::uint8_t> CaptureNativePicaTextureLevel(const TextureRecord& record, std::uint32_t level) override {
        ++captures;
        const std::size_t texels =
            std::size_t{std::max(record.width >> level, 1u)} * std::max(record.height >> level, 1u);
        return std::vector<std::uint8_t>(texels * 4, static_cast<std::uint8_t>(level + 1));
    }

    MakeStep failAt = MakeStep::None;
    std::uint32_t storages = 0;
    std::uint32_t captures = 0;
    std::uint64_t uploadedBytes = 0;

private:
    const HeadlessLavapipeDevice& device_;
};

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
        maker_.emplace(*device_);
        cache_.emplace(releaseQueue_, textureImages_, *uploads_, copyDerivation_, interop_, *maker_);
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
        maker_.reset();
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

    VkSampler MakeSampler() { return MakeNearestSampler(device_->Device()); }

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

    // Frame `number` recording in slot 0.
    Frelk::NativePicaTextureFrame Frame(std::uint64_t number) { return {number, retired_[0]}; }

    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<HeadlessCommands> commands_;
    Frelk::VulkanReleaseQueue releaseQueue_;
    Frelk::Wexor::NriPicaTextureImageOwner textureImages_;
    std::optional<Frelk::Wexor::NriPicaTextureUploadPass> uploads_;
    Frelk::Wexor::NriPicaDisplayCopyPass copyDerivation_;
    Frelk::Wexor::NriInteropContext interop_;
    std::optional<HeadlessTextureMaker> maker_;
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

Frelk::RendererDuomar::PicaTextureView View(std::uint32_t address) {
    Frelk::RendererDuomar::PicaTextureView view;
    view.physicalAddress = address;
    view.width = 8;
    view.height = 8;
    return view;
}

TEST_F(NativePicaTextureCacheLavapipeTest, AnEntryThatFailsAtAnyStepKeepsNothingAndGivesUpWhatWasMade) {
    struct Case {
        MakeStep failAt;
        bool derived;         // a GPU-derived texture's record (storage and sampler, no upload)
        std::size_t retired;  // records with objects on the slot's list afterwards
    };
    const std::vector<std::uint8_t> texels(8 * 8 * 4, 0x7F);
    for (const Case& c :
         {Case{MakeStep::Storage, false, 0}, Case{MakeStep::Upload, false, 1}, Case{MakeStep::Sampler, false, 1},
          Case{MakeStep::Storage, true, 0}, Case{MakeStep::Sampler, true, 1}}) {
        SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(c.failAt) << " derived " << c.derived);
        maker_->failAt = c.failAt;
        const NativePicaTextureKey key = Key(1, 0x1000);
        if (c.derived) {
            EXPECT_THROW(cache_->CreateGpuCopiedTextureRecord(key, View(0x1000), 16, 16, Frame(3)), std::runtime_error);
        } else {
            EXPECT_THROW(cache_->CreateNativePicaTextureEntry(key, View(0x1000), texels, 8, 8, 1,
                                                              VK_FORMAT_R8G8B8A8_UNORM, kPackHash, 9, true, Frame(3)),
                         std::runtime_error);
        }
        EXPECT_TRUE(cache_->textureCache_.empty()) << "a failed entry would fail again at every lookup";
        ASSERT_EQ(retired_[0].size(), c.retired);
        if (c.retired != 0) {
            EXPECT_NE(retired_[0][0].image, VK_NULL_HANDLE) << "what the frame may use waits for the slot";
            Use(retired_[0][0].image);
        }
        // The derived record is no replacement; a failed replacement's bytes stay counted while its objects
        // wait on the slot's list, as any retired record's do.
        EXPECT_EQ(Residency(), c.retired != 0 && !c.derived ? 8u * 8u * 4u : 0u);
        vkDeviceWaitIdle(device_->Device());
        Release(retired_[0]);
        EXPECT_EQ(Residency(), 0u);
    }
    // The device's end in TearDown reports any object the failures left behind.
}

TEST_F(NativePicaTextureCacheLavapipeTest, AMadeEntryIsCountedOnceAndOnlyTouchedAtItsNextLookup) {
    const std::vector<std::uint8_t> texels(8 * 8 * 4, 0x11);
    bool inserted = false;
    TextureRecord& made =
        cache_->CreateNativePicaTextureEntry(Key(1, 0x2000), View(0x2000), texels, 8, 8, 1, VK_FORMAT_R8G8B8A8_UNORM,
                                             kPackHash, 9, true, Frame(5), &inserted);
    EXPECT_TRUE(inserted);
    EXPECT_TRUE(made.uploaded);
    EXPECT_NE(made.sampler, VK_NULL_HANDLE);
    EXPECT_EQ(made.lastUsedFrame, 5u);
    EXPECT_EQ(made.replacementPixelsHash, 9u);
    EXPECT_EQ(Residency(), 8u * 8u * 4u);
    EXPECT_EQ(maker_->uploadedBytes, texels.size());

    TextureRecord& again =
        cache_->CreateNativePicaTextureEntry(Key(1, 0x2000), View(0x2000), texels, 8, 8, 1, VK_FORMAT_R8G8B8A8_UNORM,
                                             kPackHash, 9, true, Frame(6), &inserted);
    EXPECT_EQ(&again, &made);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(again.lastUsedFrame, 6u);
    EXPECT_EQ(maker_->storages, 1u) << "an existing entry is not made again";
    EXPECT_EQ(Residency(), 8u * 8u * 4u) << "nor counted again";

    Use(made.image);
    cache_->RetireNativePicaTexturesOfOtherGenerations(2, retired_[0]);
    EXPECT_TRUE(cache_->textureCache_.empty());
    vkDeviceWaitIdle(device_->Device());
    Release(retired_[0]);
    EXPECT_EQ(Residency(), 0u);
}

TEST_F(NativePicaTextureCacheLavapipeTest, ARestoredEntryWhoseUploadFailsKeepsItsPayloadForTheNextLookup) {
    const NativePicaTextureKey key = Key(1, 0x3000);
    TextureRecord& record = cache_->textureCache_[key];
    record.width = 4;
    record.height = 4;
    record.mipLevels = 1;
    record.restoredPayload.assign(4 * 4 * 4, 0x42);

    maker_->failAt = MakeStep::Upload;
    EXPECT_THROW(cache_->TouchNativePicaTexture(key, record, View(0x3000), std::nullopt, Frame(7)), std::runtime_error);
    EXPECT_EQ(record.restoredPayload.size(), 64u);
    EXPECT_FALSE(record.uploaded);
    EXPECT_EQ(record.image, VK_NULL_HANDLE);
    ASSERT_EQ(retired_[0].size(), 1u) << "the storage made before the failure waits for the slot";
    Use(retired_[0][0].image);
    vkDeviceWaitIdle(device_->Device());
    Release(retired_[0]);

    maker_->failAt = MakeStep::None;
    EXPECT_EQ(&cache_->TouchNativePicaTexture(key, record, View(0x3000), std::nullopt, Frame(8)), &record);
    EXPECT_TRUE(record.uploaded);
    EXPECT_TRUE(record.restoredPayload.empty());
    EXPECT_EQ(record.lastUsedFrame, 8u);
    EXPECT_EQ(maker_->uploadedBytes, 64u);
}

TEST_F(NativePicaTextureCacheLavapipeTest, ALightingTableThatFailsGoesAtOnceAndAMadeOneIsShared) {
    std::vector<std::uint32_t> entries(Frelk::RendererDuomar::kPicaLightingLutEntryCount, 0x3F800000u);
    Frelk::RendererDuomar::PicaLightingLutView view;
    view.entries = entries.data();
    view.entryCount = static_cast<std::uint32_t>(entries.size());
    view.identity = 0xA1;
    view.valid = true;

    std::string error;
    maker_->failAt = MakeStep::Sampler;
    EXPECT_EQ(cache_->GetOrCreateNativePicaLightingLut(view, &error, 3), nullptr);
    EXPECT_EQ(error, "sampler refused");
    EXPECT_TRUE(cache_->lightingLuts_.empty());
    EXPECT_TRUE(retired_[0].empty()) << "a table is released at once, never through the slot";
    EXPECT_EQ(releaseQueue_.Pending(), 0u);

    maker_->failAt = MakeStep::None;
    TextureRecord* made = cache_->GetOrCreateNativePicaLightingLut(view, &error, 4);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->width, 256u);
    EXPECT_EQ(made->height, 24u);
    EXPECT_EQ(cache_->GetOrCreateNativePicaLightingLut(view, &error, 9), made);
    EXPECT_EQ(cache_->lightingLuts_.at(0xA1).lastUsedFrame, 9u);
    EXPECT_EQ(maker_->storages, 2u) << "the shared table is not made again";
}

TEST_F(NativePicaTextureCacheLavapipeTest, AMaterialsFailedRevisionGivesItsTexturesBackAndTheBoundOneStays) {
    namespace Packs = ::Wexor::Renderer;
    const auto image = [](std::uint32_t size, std::uint64_t pixelHash, std::size_t bytes) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(bytes, std::uint8_t{0x24});
        return std::make_shared<const Packs::VavareTextureReplacement>(
            Packs::VavareTextureReplacement{size, size, 0, pixelHash, 0, pixels});
    };
    const auto material = [&](std::uint64_t revision, std::size_t bytes) {
        auto made = std::make_shared<Packs::VavarePbrMaterial>();
        made->titleId = Packs::kVavareTitleIdentifier;
        made->hash = kPackHash;
        made->generation = revision;
        made->maps[0] = image(4, revision, 4 * 4 * 4);
        made->baseColor = image(4, revision + 100, bytes);
        return std::shared_ptr<const Packs::VavarePbrMaterial>(made);
    };

    bool replaced = false;
    NativePicaMaterialBundle* bound = cache_->GetOrCreateNativePicaMaterial(material(1, 64), Frame(2), replaced);
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(replaced) << "a new revision on the GPU replaces what was shaded before";
    EXPECT_NE(bound->textures[0].image, VK_NULL_HANDLE);
    EXPECT_NE(bound->textures[4].image, VK_NULL_HANDLE);
    EXPECT_EQ(cache_->replacementBytesThisFrame_, 128u);

    // Revision 2's second image does not hold its rows: its first image was made and is given back.
    replaced = false;
    EXPECT_EQ(cache_->GetOrCreateNativePicaMaterial(material(2, 10), Frame(3), replaced), bound);
    EXPECT_FALSE(replaced);
    const NativePicaMaterialEntry& entry = cache_->materials_.at(kPackHash);
    EXPECT_EQ(entry.failedRevision, 2u);
    EXPECT_FALSE(entry.pending.material);
    ASSERT_EQ(retired_[0].size(), 1u);
    Use(retired_[0][0].image);
    EXPECT_EQ(cache_->GetOrCreateNativePicaMaterial(material(2, 10), Frame(4), replaced), bound)
        << "a failed revision is not tried again";
    EXPECT_EQ(retired_[0].size(), 1u);
    vkDeviceWaitIdle(device_->Device());
    Release(retired_[0]);
}

Frelk::RendererDuomar::PicaTextureView ShadowView(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    Frelk::RendererDuomar::PicaTextureView view = View(address);
    view.type = Frelk::kPicaTextureTypeShadow2d;
    view.bytes = bytes;
    return view;
}

NativePicaTextureKey KeyOf(const Frelk::RendererDuomar::PicaTextureView& view) {
    NativePicaTextureKey key = Key(1, view.physicalAddress);
    key.nativeType = view.type;
    key.nativeFormat = view.format;
    key.contentHash = 0x5EED;
    return key;
}

TEST_F(NativePicaTextureCacheLavapipeTest, AMissedViewIsDecodedAndMadeOnceThenFoundAndAViewThatFailsKeepsNothing) {
    const std::vector<std::uint8_t> words(8 * 8 * 4, 0x3C);
    const Frelk::RendererDuomar::PicaTextureView shadow = ShadowView(0x4000, words);
    const NativePicaTextureKey key = KeyOf(shadow);
    EXPECT_EQ(cache_->FindNativePicaTexture(key, shadow, std::nullopt, Frame(2)), nullptr);

    TextureRecord* made = cache_->CreateDecodedNativePicaTexture(key, shadow, std::nullopt, Frame(2));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, &cache_->textureCache_.at(key));
    EXPECT_TRUE(made->uploaded);
    EXPECT_EQ(maker_->uploadedBytes, words.size()) << "the detiled words, one per texel";
    EXPECT_EQ(made->lastUsedFrame, 2u);
    EXPECT_EQ(cache_->FindNativePicaTexture(key, shadow, std::nullopt, Frame(3)), made);
    EXPECT_EQ(made->lastUsedFrame, 3u);
    EXPECT_EQ(maker_->storages, 1u) << "a found entry is not made again";

    struct Case {
        const char* what;
        std::size_t bytes;
        std::uint8_t type;
        std::uint16_t width;
    };
    for (const Case& c : {Case{"Shadow2D words cut short", 10, Frelk::kPicaTextureTypeShadow2d, 8},
                          Case{"an RGBA8 chain cut short", 10, 0, 8}, Case{"no texels at all", 0, 0, 0}}) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bytes(c.bytes, 0x11);
        Frelk::RendererDuomar::PicaTextureView view = ShadowView(0x5000, bytes);
        view.type = c.type;
        view.width = c.width;
        EXPECT_THROW(cache_->CreateDecodedNativePicaTexture(KeyOf(view), view, std::nullopt, Frame(4)),
                     std::runtime_error);
        EXPECT_EQ(cache_->textureCache_.size(), 1u);
        EXPECT_TRUE(retired_[0].empty()) << "nothing was made on the GPU";
    }

    Use(made->image);
    cache_->RetireNativePicaTexturesOfOtherGenerations(2, retired_[0]);
    vkDeviceWaitIdle(device_->Device());
    Release(retired_[0]);
}

TEST_F(NativePicaTextureCacheLavapipeTest, ALiveShadowImageIsViewedNotOwnedAndAFailedViewKeepsNoEntry) {
    HeadlessImage& target = external_.emplace_back(
        MakeHeadlessImage(*device_, VK_FORMAT_R32_UINT, {8, 8},
                          VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT));
    const std::vector<std::uint8_t> words(8 * 8 * 4, 0);
    const Frelk::RendererDuomar::PicaTextureView view = ShadowView(0x6000, words);

    maker_->failAt = MakeStep::Sampler;
    EXPECT_THROW(cache_->AdoptLiveNativePicaShadow2d(KeyOf(view), view, target.image, 16, 16, Frame(5)),
                 std::runtime_error);
    EXPECT_TRUE(cache_->textureCache_.empty());
    ASSERT_EQ(retired_[0].size(), 1u) << "the view made before the failure waits for the slot";
    EXPECT_TRUE(retired_[0][0].externalImage);
    vkDeviceWaitIdle(device_->Device());
    Release(retired_[0]);

    maker_->failAt = MakeStep::None;
    TextureRecord& live = cache_->AdoptLiveNativePicaShadow2d(KeyOf(view), view, target.image, 16, 16, Frame(6));
    EXPECT_EQ(&live, &cache_->textureCache_.at(KeyOf(view)));
    EXPECT_TRUE(live.liveView);
    EXPECT_EQ(live.sampleLayout, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(live.width, 16u) << "the target's size, not the view's";
    EXPECT_NE(live.view, VK_NULL_HANDLE);
    EXPECT_EQ(live.lastUsedFrame, 6u);
    EXPECT_EQ(maker_->storages, 0u) << "no storage of its own";

    Use(target.image);
    cache_->RetireNativePicaTexturesOfOtherGenerations(2, retired_[1]);
    vkDeviceWaitIdle(device_->Device());
    Release(retired_[1]);
    Use(target.image);  // still alive: its owner destroys it in TearDown
}

TEST_F(NativePicaTextureCacheLavapipeTest, ASavestateCarriesTheDecodedEntriesOnlyAndItsRestoreReplacesTheCache) {
    const std::vector<std::uint8_t> texels(16 * 16 * 4 + 8 * 8 * 4, 0x22);
    NativePicaTextureKey decoded = Key(1, 0x7000);
    decoded.sourceWidth = 16;
    decoded.sourceHeight = 16;
    Frelk::RendererDuomar::PicaTextureView view = View(0x7000);
    view.maxMipLevel = 1;
    cache_->CreateNativePicaTextureEntry(decoded, view, texels, 16, 16, 2, VK_FORMAT_R8G8B8A8_UNORM, 0, 0, false,
                                         Frame(1));
    NativePicaTextureKey derived = Key(1, 0x7100);
    derived.copyIdentity = 7;
    cache_->CreateGpuCopiedTextureRecord(derived, View(0x7100), 8, 8, Frame(1));
    NativePicaTextureKey replaced = Key(1, 0x7200);
    replaced.customReplacement = 1;
    cache_->CreateNativePicaTextureEntry(replaced, View(0x7200), texels, 8, 8, 1, VK_FORMAT_R8G8B8A8_UNORM, kPackHash,
                                         3, true, Frame(1));
    NativePicaTextureKey restored = Key(1, 0x7300);
    TextureRecord& waiting = cache_->textureCache_[restored];
    waiting.width = 4;
    waiting.height = 4;
    waiting.restoredPayload.assign(4 * 4 * 4, 0x33);  // restored and not looked up since: carried as it is

    std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot> entries;
    cache_->CaptureNativePicaTextureEntries(entries);
    ASSERT_EQ(entries.size(), 2u) << "GPU-derived entries and replacements are made again after a load";
    EXPECT_EQ(entries[0].physicalAddress, 0x7000u);
    EXPECT_EQ(entries[0].mipLevels, 2u);
    std::vector<std::uint8_t> chain(16 * 16 * 4, 1);
    chain.insert(chain.end(), 8 * 8 * 4, 2);
    EXPECT_EQ(entries[0].pixelBytes, chain) << "every level read back, level after level";
    EXPECT_EQ(entries[1].pixelBytes, waiting.restoredPayload);
    EXPECT_EQ(maker_->captures, 2u);

    Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot pack = entries[1];
    pack.physicalAddress = 0x7400;
    pack.customReplacement = true;
    entries.push_back(pack);
    Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot producer;
    producer.hasCopyProducer = true;
    entries.push_back(producer);
    vkDeviceWaitIdle(device_->Device());
    cache_->RestoreNativePicaTextureEntries(entries, 40);
    EXPECT_EQ(releaseQueue_.Pending(), 0u) << "the device is idle: the old entries go at once";
    ASSERT_EQ(cache_->textureCache_.size(), 3u) << "the copy producer is the GPU copies'";
    EXPECT_FALSE(cache_->retiredTextureGeneration_.has_value());
    for (const auto& [key, record] : cache_->textureCache_) {
        EXPECT_FALSE(record.uploaded);
        EXPECT_EQ(record.image, VK_NULL_HANDLE);
        EXPECT_EQ(record.lastUsedFrame, 40u);
    }
    EXPECT_EQ(cache_->textureCache_.begin()->second.restoredPayload, chain);
    EXPECT_EQ(Residency(), 4u * 4u * 4u) << "only the restored replacement counts, and only once";

    // A payload of the wrong size is refused before anything is written for it.
    cache_->textureCache_.begin()->second.restoredPayload.pop_back();
    std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot> again;
    EXPECT_THROW(cache_->CaptureNativePicaTextureEntries(again), std::runtime_error);
    // The device's end in TearDown reports any object of the entries the restore replaced.
}

}  // namespace
}  // namespace wexor::test::vulkan
