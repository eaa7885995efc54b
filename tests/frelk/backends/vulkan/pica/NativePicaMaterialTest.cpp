// The PBR material bundles on lavapipe (validation on, any message fails): a revision uploaded in bands
// of rows over frames and bound only once whole, images shared with the active revision kept, a failed
// revision remembered and reported while the next one uploads, an identity change, and the eviction of
// materials no draw used for 240 frames.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/vuri/support/TempDir.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Bundle = Frelk::NativePicaMaterialBundle;
namespace Packs = ::Wexor::Renderer;

constexpr std::uint64_t kLimit = std::uint64_t{32} << 20;
constexpr std::uint64_t kHash = 0x00C0FFEE12345678;

std::shared_ptr<const Packs::VavareTextureReplacement> Image(std::mt19937& random, std::uint32_t width,
                                                             std::uint32_t height, std::uint64_t pixelHash,
                                                             std::size_t bytes = 0) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(bytes != 0 ? bytes : std::size_t{width} * height * 4);
    for (std::uint8_t& byte : *pixels) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return std::make_shared<const Packs::VavareTextureReplacement>(
        Packs::VavareTextureReplacement{width, height, 0, pixelHash, 0, pixels});
}

std::shared_ptr<const Packs::VavarePbrMaterial> Material(
    std::uint64_t revision, const std::array<std::shared_ptr<const Packs::VavareTextureReplacement>, 5>& images,
    bool newHash = false) {
    auto material = std::make_shared<Packs::VavarePbrMaterial>();
    material->titleId = Packs::kVavareTitleIdentifier;
    material->hash = kHash;
    material->newHash = newHash;
    material->generation = revision;
    for (std::size_t i = 0; i < 4; ++i) {
        material->maps[i] = images[i];
    }
    material->baseColor = images[4];
    return material;
}

class NativePicaMaterialTest : public NativePicaFrameTest {
protected:
    void Open(Backend& vulkan, std::uint32_t frame) {
        Probe::SetFrameNumber(vulkan, frame);
        OpenFrame(frame & 1);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, frame & 1));
    }
    std::vector<std::uint8_t> Read(Backend& vulkan, const Frelk::TextureRecord& record) {
        return SampleImageLevel(vulkan, record.view, false, record.width, record.height, 0);
    }
    std::size_t Deferred(Backend& vulkan) {
        return vulkan.FrameSlotResources(0).deferredTextures.size() +
               vulkan.FrameSlotResources(1).deferredTextures.size();
    }
};

// The frame already used all but 48 rows and a few bytes of its limit: 48 rows go now, nothing more this
// frame, the other 16 rows in the next one, and only then is the material bound.
TEST_F(NativePicaMaterialTest, ARevisionLargerThanTheFramesLimitUploadsInBandsAndIsBoundOnlyWhole) {
    Backend& vulkan = Start();
    std::mt19937 random(1140);
    const auto normal = Image(random, 64, 64, 0x11);
    const auto material = Material(5, {normal, nullptr, nullptr, nullptr, nullptr});
    const std::uint64_t resets = Probe::TaaHistoryResets(vulkan);
    Open(vulkan, 30);
    Probe::ReplacementBytesThisFrame(vulkan) = kLimit - 48 * 256 - 100;
    EXPECT_EQ(vulkan.GetOrCreateNativePicaMaterial(material), nullptr);
    const Frelk::NativePicaMaterialEntry& entry = Probe::Materials(vulkan).at(kHash);
    EXPECT_EQ(entry.pending.uploadedRows[0], 48u);
    EXPECT_EQ(Probe::ReplacementBytesThisFrame(vulkan), kLimit - 100);
    EXPECT_EQ(vulkan.GetOrCreateNativePicaMaterial(material), nullptr) << "not one more row fits this frame";
    EXPECT_EQ(entry.pending.uploadedRows[0], 48u);
    CloseFrame();

    Open(vulkan, 31);
    Probe::ReplacementBytesThisFrame(vulkan) = 0;  // the frame start
    Bundle* bound = vulkan.GetOrCreateNativePicaMaterial(material);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(Probe::ReplacementBytesThisFrame(vulkan), 16u * 256);
    CloseFrame();
    EXPECT_EQ(bound->material, material);
    EXPECT_EQ(bound->uploadedRows[0], 64u);
    EXPECT_EQ(entry.pending.material, nullptr);
    EXPECT_TRUE(bound->textures[0].uploaded);
    EXPECT_TRUE(bound->textures[0].isReplacement);
    EXPECT_EQ(bound->textures[0].replacementHash, kHash);
    EXPECT_EQ(bound->textures[0].replacementPixelsHash, 0x11u);
    EXPECT_EQ(bound->textures[1].image, VK_NULL_HANDLE) << "a slot without an image has no texture";
    EXPECT_EQ(Probe::TaaHistoryResets(vulkan), resets + 1) << "the swap resets the temporal history";
    EXPECT_EQ(Read(vulkan, bound->textures[0]), *normal->pixels) << "both bands";
    Finish();
}

// Revision 2 changes one image: it alone is uploaded and the four others keep their textures. Revision 3
// holds an image of the wrong byte count: it fails, is reported and is not tried again, while revision 4
// uploads.
TEST_F(NativePicaMaterialTest, UnchangedImagesKeepTheirTexturesAndAFailedRevisionIsNotTriedAgain) {
    Backend& vulkan = Start();
    std::mt19937 random(1141);
    std::array<std::shared_ptr<const Packs::VavareTextureReplacement>, 5> images;
    for (std::size_t i = 0; i < 5; ++i) {
        images[i] = Image(random, 16, 8, 0x100 + i);
    }
    Open(vulkan, 40);
    Probe::ReplacementBytesThisFrame(vulkan) = 0;
    Bundle* first = vulkan.GetOrCreateNativePicaMaterial(Material(1, images));
    ASSERT_NE(first, nullptr);
    std::array<VkImage, 5> before{};
    for (std::size_t i = 0; i < 5; ++i) {
        before[i] = first->textures[i].image;
        ASSERT_NE(before[i], VK_NULL_HANDLE);
    }
    EXPECT_EQ(vulkan.GetOrCreateNativePicaMaterial(Material(1, images)), first) << "the same revision";

    std::array<std::shared_ptr<const Packs::VavareTextureReplacement>, 5> changed = images;
    changed[2] = Image(random, 16, 8, 0x999);
    const std::uint64_t uploaded = Probe::ReplacementBytesThisFrame(vulkan);
    const std::size_t deferred = Deferred(vulkan);
    Bundle* second = vulkan.GetOrCreateNativePicaMaterial(Material(2, changed));
    ASSERT_EQ(second, first) << "the entry's active bundle, now of revision 2";
    EXPECT_EQ(Probe::ReplacementBytesThisFrame(vulkan) - uploaded, 16u * 8 * 4) << "one image uploaded";
    EXPECT_EQ(Deferred(vulkan) - deferred, 1u) << "only the replaced texture retired";
    for (std::size_t i = 0; i < 5; ++i) {
        if (i == 2) {
            EXPECT_NE(second->textures[i].image, before[i]);
        } else {
            EXPECT_EQ(second->textures[i].image, before[i]) << "slot " << i << " kept";
        }
    }
    CloseFrame();
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Read(vulkan, second->textures[i]), *changed[i]->pixels) << "slot " << i;
    }

    // The runtime keeps upload failures of its current generation only: one configuration change and its
    // commit bring a fresh runtime (generation 1) to 3, the revision of the material that fails below.
    vuri_test::TempDir packFolder;
    Packs::VavareTexturePackConfiguration packs;
    packs.userDirectory = packFolder.Path();
    packs.loadDirectory = packFolder.Path() / "empty";
    Packs::VavareTexturePackRuntime::Instance().Configure(packs);
    Packs::VavareTexturePackRuntime::Instance().WaitForPendingLoads();
    ASSERT_EQ(Packs::VavareTexturePackRuntime::Instance().Generation(), 3u);
    std::array<std::shared_ptr<const Packs::VavareTextureReplacement>, 5> broken = changed;
    broken[0] = Image(random, 16, 8, 0x555);
    broken[1] = Image(random, 16, 8, 0x556, 16 * 8 * 4 - 4);
    Open(vulkan, 41);
    Probe::ReplacementBytesThisFrame(vulkan) = 0;
    EXPECT_EQ(vulkan.GetOrCreateNativePicaMaterial(Material(3, broken)), second) << "revision 2 stays bound";
    const auto& entry = Probe::Materials(vulkan).at(kHash);
    EXPECT_EQ(entry.failedRevision, 3u);
    EXPECT_EQ(entry.pending.material, nullptr);
    EXPECT_EQ(Packs::VavareTexturePackRuntime::Instance().Snapshot().lastError,
              fmt::format("PBR material {:016X}: invalid decoded PBR texture dimensions", kHash));
    const std::uint64_t afterFailure = Probe::ReplacementBytesThisFrame(vulkan);
    EXPECT_EQ(vulkan.GetOrCreateNativePicaMaterial(Material(3, broken)), second);
    EXPECT_EQ(Probe::ReplacementBytesThisFrame(vulkan), afterFailure) << "not tried again";
    EXPECT_EQ(entry.pending.material, nullptr);

    broken[1] = Image(random, 16, 8, 0x557);
    EXPECT_EQ(vulkan.GetOrCreateNativePicaMaterial(Material(4, broken)), second);
    EXPECT_EQ(second->material->generation, 4u);
    CloseFrame();
    EXPECT_EQ(Read(vulkan, second->textures[1]), *broken[1]->pixels);
    Finish();
}

// A material of another identity under the same texture hash retires both bundles, the one bound and the
// one half uploaded; an entry no draw used for more than 240 frames is evicted by the frame start.
TEST_F(NativePicaMaterialTest, AnIdentityChangeRetiresBothBundlesAndUnusedEntriesAreEvicted) {
    Backend& vulkan = Start();
    std::mt19937 random(1142);
    const auto a = Image(random, 16, 16, 0x21);
    const auto b = Image(random, 64, 64, 0x22);
    Open(vulkan, 50);
    Probe::ReplacementBytesThisFrame(vulkan) = 0;
    ASSERT_NE(vulkan.GetOrCreateNativePicaMaterial(Material(1, {a, a, nullptr, nullptr, a})), nullptr);
    Probe::ReplacementBytesThisFrame(vulkan) = kLimit - 256 * 10;  // revision 2 gets 10 rows only
    vulkan.GetOrCreateNativePicaMaterial(Material(2, {b, nullptr, nullptr, nullptr, nullptr}));
    const auto& entry = Probe::Materials(vulkan).at(kHash);
    ASSERT_EQ(entry.pending.uploadedRows[0], 10u);
    const std::size_t deferred = Deferred(vulkan);
    Probe::ReplacementBytesThisFrame(vulkan) = 0;
    Bundle* other = vulkan.GetOrCreateNativePicaMaterial(Material(2, {b, nullptr, nullptr, nullptr, nullptr}, true));
    EXPECT_EQ(Deferred(vulkan) - deferred, 4u) << "three bound textures and the half-uploaded one";
    ASSERT_NE(other, nullptr) << "the new identity uploads from scratch";
    EXPECT_TRUE(other->material->newHash);
    EXPECT_EQ(Probe::ReplacementBytesThisFrame(vulkan), 64u * 64 * 4);
    CloseFrame();
    EXPECT_EQ(Read(vulkan, other->textures[0]), *b->pixels);

    Probe::SetFrameNumber(vulkan, 50 + 240);
    Probe::RetireUnusedNativePicaMaterials(vulkan);
    EXPECT_EQ(Probe::Materials(vulkan).size(), 1u) << "used 240 frames ago: kept";
    Probe::SetFrameNumber(vulkan, 50 + 241);
    const std::size_t beforeEviction = Deferred(vulkan);
    Probe::RetireUnusedNativePicaMaterials(vulkan);
    EXPECT_TRUE(Probe::Materials(vulkan).empty());
    EXPECT_EQ(Deferred(vulkan) - beforeEviction, 1u);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
