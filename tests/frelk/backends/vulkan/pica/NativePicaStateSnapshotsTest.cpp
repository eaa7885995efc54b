// What a savestate load asks of the renderer, on lavapipe (validation on, any message fails): completion
// ids queued only inside a frame and dropped by a reset; the reset of the picture's state, which keeps the
// textures keyed by content and stops where guest bytes still wait on a copy; and the texture cache
// captured in one renderer and restored in a fresh one, read back equal at the first lookup, with copy
// producers that survive a save right after a load.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Record = Frelk::GfxRenderingAPIVulkan::TextureRecord;
using Key = Frelk::GfxRenderingAPIVulkan::NativePicaTextureKey;
using Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot;
using Frelk::RendererDuomar::PicaTextureView;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kOutsideFrame = "native PICA completion queued outside an active Vulkan frame";

std::vector<std::uint8_t> RandomBytes(std::uint32_t seed, std::size_t count) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return bytes;
}

// A 16 x 16 RGBA8 texture of two levels, and a 16 x 8 Shadow2D texture.
PicaTextureView Decoded(std::span<const std::uint8_t> bytes) {
    PicaTextureView view;
    view.width = 16;
    view.height = 16;
    view.format = 0;
    view.wrapS = 2;
    view.wrapT = 3;
    view.minLinear = 1;
    view.maxMipLevel = 1;
    view.physicalAddress = 0x18100000;
    view.bytes = bytes;
    return view;
}
PicaTextureView Shadow(std::span<const std::uint8_t> bytes) {
    PicaTextureView view = Decoded(bytes);
    view.height = 8;
    view.type = 2;
    view.maxMipLevel = 5;
    view.physicalAddress = 0x18180000;
    return view;
}

// A 256 x 128 copy of an RGB8 colour buffer.
PicaTextureCacheEntrySnapshot Producer() {
    PicaTextureCacheEntrySnapshot entry;
    entry.hasCopyProducer = true;
    entry.copyProducerNamespace = 2;
    entry.copyProducerCompletionId = 9;
    entry.copyProducerAfterDrawSubmissionId = 4;
    entry.copyProducerSourcePhysicalAddress = 0x18000000;
    entry.copyProducerSourceWidth = 256;
    entry.copyProducerSourceHeight = 128;
    entry.copyProducerSourceNativeFormat = 1;
    entry.copyProducerSpans = {{0x18000000, 0x18400000, 256 * 128 * 3}};
    entry.copyProducerColorEncoding = 1;
    entry.imageWidth = 256;
    entry.imageHeight = 128;
    entry.pixelBytes = RandomBytes(7, 256 * 128 * 4);
    return entry;
}

class NativePicaStateSnapshotsTest : public NativePicaFrameTest {
protected:
    void Open(Backend& vulkan, std::uint32_t slot = 0) {
        OpenFrame(slot);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, slot));
    }
    static Record* Look(Backend& vulkan, const PicaTextureView& view, std::uint64_t hash) {
        std::string error;
        Record* record = vulkan.GetOrCreateNativePicaTexture(view, &error, 0, 1, &hash);
        EXPECT_NE(record, nullptr) << error;
        return record;
    }
    // Every level of a colour texture, or the words of an R32 one, as the shader samples them.
    static std::vector<std::uint8_t> Read(Backend& vulkan, const Record& record, bool integer) {
        std::vector<std::uint8_t> all;
        for (std::uint32_t level = 0; level < record.mipLevels; ++level) {
            const std::uint32_t width = std::max(record.width >> level, 1u);
            const std::uint32_t height = std::max(record.height >> level, 1u);
            const std::vector<std::uint8_t> bytes =
                SampleImageLevel(vulkan, record.view, integer, width, height, level);
            for (std::size_t i = 0; i < bytes.size(); i += integer ? 16 : 4) {
                all.insert(all.end(), bytes.begin() + i, bytes.begin() + i + 4);
            }
        }
        return all;
    }
    static std::vector<PicaTextureCacheEntrySnapshot> Capture(Backend& vulkan) {
        std::vector<PicaTextureCacheEntrySnapshot> entries;
        std::string error;
        EXPECT_TRUE(vulkan.CapturePicaTextureCache(entries, &error)) << error;
        return entries;
    }
};

TEST_F(NativePicaStateSnapshotsTest, CompletionsAreQueuedOnlyInsideAFrameAndAResetDropsThem) {
    Backend& vulkan = Start();
    std::string error;
    EXPECT_FALSE(vulkan.QueuePicaCompletion(5, &error));
    EXPECT_EQ(error, kOutsideFrame);
    EXPECT_FALSE(vulkan.QueuePicaCompletion(5, nullptr));
    Open(vulkan, 0);
    error.clear();
    EXPECT_FALSE(vulkan.QueuePicaCompletion(0, &error)) << "0 names no completion, even inside a frame";
    EXPECT_EQ(error, kOutsideFrame);
    EXPECT_TRUE(vulkan.QueuePicaCompletion(11, &error));
    EXPECT_TRUE(vulkan.QueuePicaCompletion(12, nullptr));
    CloseFrame();
    EXPECT_FALSE(vulkan.QueuePicaCompletion(13, nullptr));
    EXPECT_THAT(vulkan.TakePicaCompletions(), IsEmpty()) << "not before the slot's fence wait";
    Probe::RetireFrameSlot(vulkan, 0);
    EXPECT_THAT(vulkan.TakePicaCompletions(), ElementsAre(11u, 12u));
    EXPECT_THAT(vulkan.TakePicaCompletions(), IsEmpty());

    // One id already completed, one still pending on its slot: neither comes out after a reset.
    Open(vulkan, 1);
    ASSERT_TRUE(vulkan.QueuePicaCompletion(21, nullptr));
    CloseFrame();
    Open(vulkan, 0);
    ASSERT_TRUE(vulkan.QueuePicaCompletion(22, nullptr));
    CloseFrame();
    Probe::RetireFrameSlot(vulkan, 1);
    ASSERT_TRUE(vulkan.ResetPicaState(&error)) << error;
    Probe::RetireFrameSlot(vulkan, 0);
    Probe::RetireFrameSlot(vulkan, 1);
    EXPECT_THAT(vulkan.TakePicaCompletions(), IsEmpty());
    Finish();
}

TEST_F(NativePicaStateSnapshotsTest, AResetDropsThePicturesStateAndKeepsTexturesKeyedByContent) {
    Backend& vulkan = Start();
    std::string error;
    ASSERT_TRUE(vulkan.ResetPicaState(&error)) << "nothing held: " << error;

    const std::vector<std::uint8_t> guest = RandomBytes(1, (16 * 16 + 8 * 8) * 4);
    Open(vulkan);
    Record* decoded = Look(vulkan, Decoded(guest), 0xD1);
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(0, 0x18200000, 64, 32));
    PicaTextureView live = Shadow({});
    live.physicalAddress = 0x18200000;
    live.width = 64;
    live.height = 32;
    Record* view = Look(vulkan, live, 0xD2);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->liveView);
    // A fill no target covers waits, and would clear a target the load restores later.
    ASSERT_TRUE(vulkan.SubmitPicaMemoryFill({2, 0x1C000000, 0x1C000100, 0xFFFFFFFF, 0x201}, &error)) << error;
    ASSERT_EQ(vulkan.PendingPicaMemoryFills().size(), 1u);
    CloseFrame();
    const std::vector<std::uint8_t> before = Read(vulkan, *decoded, false);
    Probe::GetOrCreateDisplayImage(vulkan, 0, 0x1E000000, 400, 240);
    Probe::DisplayImageSources(vulkan)[{0, 0x1E000000}] = target.key;
    Probe::TransfersWithoutTarget(vulkan).insert({0, 0x1F000000});

    ASSERT_TRUE(vulkan.ResetPicaState(&error)) << error;
    const auto& cache = Probe::NativeTextureCache(vulkan);
    ASSERT_EQ(cache.size(), 1u) << "the live view went with its target";
    EXPECT_EQ(&cache.begin()->second, decoded);
    EXPECT_TRUE(Probe::NativePicaTargets(vulkan).empty());
    EXPECT_TRUE(Probe::DisplayImages(vulkan).empty());
    EXPECT_TRUE(Probe::DisplayImageSources(vulkan).empty());
    EXPECT_TRUE(Probe::TransfersWithoutTarget(vulkan).empty());
    EXPECT_TRUE(vulkan.PendingPicaMemoryFills().empty());

    // The decoded texture is found again as it was, without another upload.
    Open(vulkan);
    EXPECT_EQ(Look(vulkan, Decoded(guest), 0xD1), decoded);
    CloseFrame();
    EXPECT_EQ(Read(vulkan, *decoded, false), before);
    Finish();
}

TEST_F(NativePicaStateSnapshotsTest, AResetStopsWhereGuestBytesStillWaitOnACopy) {
    Backend& vulkan = Start();
    bool resolved = false;
    vulkan.SetPicaPhysicalMemoryAccess(nullptr, nullptr, nullptr, nullptr, [&resolved] { return resolved; });
    Open(vulkan);
    Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(0, 0x18200000, 64, 32));
    CloseFrame();
    std::string error;
    EXPECT_FALSE(vulkan.ResetPicaState(&error));
    EXPECT_EQ(error, "native PICA state reset failed: cannot retire GPU copies with unresolved guest bytes");
    EXPECT_EQ(Probe::NativePicaTargets(vulkan).size(), 1u) << "the steps after the refusal did not run";
    EXPECT_FALSE(vulkan.ResetPicaState(nullptr));
    resolved = true;
    EXPECT_TRUE(vulkan.ResetPicaState(nullptr));
    EXPECT_TRUE(Probe::NativePicaTargets(vulkan).empty());
    Finish();
}

TEST_F(NativePicaStateSnapshotsTest, TheTextureCacheRoundTripsThroughAFreshRenderer) {
    const std::vector<std::uint8_t> guest = RandomBytes(2, (16 * 16 + 8 * 8) * 4);
    const std::vector<std::uint8_t> tiled = RandomBytes(3, 16 * 8 * 4);
    std::vector<std::uint8_t> decodedPixels;
    std::vector<std::uint8_t> shadowWords;
    std::vector<PicaTextureCacheEntrySnapshot> saved;
    {
        Backend& first = Start();
        Open(first);
        const Record* decoded = Look(first, Decoded(guest), 0xA1);
        const Record* shadow = Look(first, Shadow(tiled), 0xA2);
        Probe::GetOrCreateNativePicaTarget(first, TargetView(0, 0x18200000, 64, 32));
        PicaTextureView live = Shadow({});
        live.physicalAddress = 0x18200000;
        live.width = 64;
        live.height = 32;
        ASSERT_TRUE(Look(first, live, 0xA3)->liveView);
        // A GPU-derived entry and a replacement: made again from their copies and packs, never saved.
        Key derived;
        derived.contentHash = 0xA4;
        derived.copyIdentity = 5;
        Probe::CreateGpuCopiedTextureRecord(first, derived, Decoded(guest), 16, 16);
        Key replacement;
        replacement.contentHash = 0xA5;
        replacement.customReplacement = 1;
        Probe::NativeTextureCache(first).emplace(replacement, Record{});
        CloseFrame();
        ASSERT_NE(decoded, nullptr);
        ASSERT_NE(shadow, nullptr);
        decodedPixels = Read(first, *decoded, false);
        shadowWords = Read(first, *shadow, true);
        ASSERT_EQ(decodedPixels.size(), guest.size());

        saved = Capture(first);
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[0].contentHash, 0xA1u);
        EXPECT_EQ(saved[0].imageFormat, 0);
        EXPECT_EQ(saved[0].mipLevels, 2);
        EXPECT_EQ(saved[0].nativeWrapT, 3);
        EXPECT_EQ(saved[0].pixelBytes, decodedPixels);
        EXPECT_EQ(saved[1].contentHash, 0xA2u);
        EXPECT_EQ(saved[1].imageFormat, 1);
        EXPECT_EQ(saved[1].pixelBytes, shadowWords);

        std::string error;
        EXPECT_FALSE(first.RestorePicaTextureCache(saved, &error));
        EXPECT_EQ(error, "native PICA texture restore requires reset renderer state");
        Open(first);
        EXPECT_FALSE(first.RestorePicaTextureCache(saved, &error));
        EXPECT_EQ(error, "native PICA texture restore requires an idle frame boundary");
        std::vector<PicaTextureCacheEntrySnapshot> during;
        EXPECT_FALSE(first.CapturePicaTextureCache(during, &error));
        EXPECT_EQ(error, "native PICA texture capture requires an idle frame boundary");
        CloseFrame();
        first.Shutdown();
    }

    Backend& second = Start();
    std::vector<PicaTextureCacheEntrySnapshot> restoring = saved;
    restoring.push_back(Producer());
    std::string error;
    ASSERT_TRUE(second.RestorePicaTextureCache(restoring, &error)) << error;
    auto& cache = Probe::NativeTextureCache(second);
    ASSERT_EQ(cache.size(), 2u);
    for (const auto& [key, record] : cache) {
        EXPECT_FALSE(record.uploaded) << "uploaded at the first lookup";
        EXPECT_EQ(record.image, VK_NULL_HANDLE);
    }
    Frelk::GpuTextureCopySurfaceStore& copies = Probe::GpuTextureCopyStore(second);
    ASSERT_EQ(copies.copySurfaces.size(), 1u);
    const Frelk::GpuTextureCopySurface& surface = copies.copySurfaces.begin()->second;
    EXPECT_EQ(surface.nativeByteSize, 98304u);
    EXPECT_EQ(surface.sourceFormat, 1);
    EXPECT_EQ(surface.image, VK_NULL_HANDLE);
    EXPECT_EQ(copies.producerRegistry.at({2, 9, 4}), surface.key);
    EXPECT_EQ(copies.statistics.restoredProducers, 1u);

    // Saved again before anything is drawn: nothing restored is lost.
    EXPECT_EQ(Capture(second), restoring);

    // A broken record anywhere in a list changes nothing.
    std::vector<PicaTextureCacheEntrySnapshot> broken = restoring;
    broken.front().nativeWrapS = 9;
    EXPECT_FALSE(second.RestorePicaTextureCache(broken, &error));
    EXPECT_EQ(error, "native PICA texture snapshot is incompatible");
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(copies.copySurfaces.size(), 1u);

    Open(second);
    const Record* decoded = Look(second, Decoded(guest), 0xA1);
    const Record* shadow = Look(second, Shadow(tiled), 0xA2);
    second.MaterializeRestoredGpuTextureCopyProducers();
    CloseFrame();
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(decoded->uploaded);
    EXPECT_EQ(Read(second, *decoded, false), decodedPixels);
    EXPECT_EQ(Read(second, *shadow, true), shadowWords);
    EXPECT_NE(copies.copySurfaces.begin()->second.image, VK_NULL_HANDLE);
    // Now read back from the GPU: the same list.
    EXPECT_EQ(Capture(second), restoring);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
