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

#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "runtime/pica/framebuffer/PicaGuestExtentResample.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Record = Frelk::TextureRecord;
using Key = Frelk::NativePicaTextureKey;
using Frelk::RendererDuomar::PicaRenderTargetColorSnapshot;
using Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot;
using Frelk::RendererDuomar::PicaTextureView;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

// Layout, stage and access travel together as the state an image is in when its bytes are read or
// written. A restore takes the three twice, for the state before and the state to leave behind; a
// capture takes them once. Colour and guide images use this set, the shadow storage image does
// not.
constexpr VkImageLayout kAttachment = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkPipelineStageFlags kAttachmentStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkAccessFlags kAttachmentAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
// Expected both outside a frame and for id 0 inside one, so the text alone does not tell the two
// refusals apart.
constexpr const char* kOutsideFrame = "native PICA completion queued outside an active Vulkan frame";

// The standard fixes the output of mt19937 for a given seed, so equal arguments give equal bytes
// on every run and platform. Callers give each plane its own seed, so that two planes swapped by
// mistake do not compare equal.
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
    // The highest level index, not a count: 1 means levels of 16 x 16 and 8 x 8. Callers therefore
    // pass (256 + 64) * 4 = 1280 bytes, and the saved entry reports 2 mipLevels.
    view.maxMipLevel = 1;
    view.physicalAddress = 0x18100000;
    // The view holds a span and not a copy, so the caller's vector has to outlive every lookup
    // made with it.
    view.bytes = bytes;
    return view;
}
// Starts from Decoded and changes what makes it a shadow texture. Callers give either 16 * 8 * 4 =
// 512 bytes, enough for the first level only, or no bytes at all when the view is meant to resolve
// to a render target.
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
    // Namespace, completion id and draw submission id together name the producer: the round trip
    // test looks it up in the registry as {2, 9, 4}.
    entry.copyProducerNamespace = 2;
    entry.copyProducerCompletionId = 9;
    entry.copyProducerAfterDrawSubmissionId = 4;
    entry.copyProducerSourcePhysicalAddress = 0x18000000;
    entry.copyProducerSourceWidth = 256;
    entry.copyProducerSourceHeight = 128;
    entry.copyProducerSourceNativeFormat = 1;
    // The span counts guest bytes, three per RGB8 texel: 256 * 128 * 3 = 98304. The pixels below
    // are held as four bytes per texel, 131072 in all, so the two sizes differ on purpose.
    entry.copyProducerSpans = {{0x18000000, 0x18400000, 256 * 128 * 3}};
    entry.copyProducerColorEncoding = 1;
    entry.imageWidth = 256;
    entry.imageHeight = 128;
    entry.pixelBytes = RandomBytes(7, 256 * 128 * 4);
    return entry;
}

// Packs red into the lowest byte, for example Unorm(128, 128, 255, 0) = 0x00FF8080. Each channel
// is widened before its shift, because a byte would be promoted to int and an alpha of 128 or more
// shifted by 24 does not fit there.
std::uint32_t Unorm(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

// Vectors of different length give a huge value instead of an index past the end, so a caller's
// "less than 1e-6" check fails on a wrong size just as on a wrong value. Two empty vectors give 0.
float LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) {
        return 1e9f;
    }
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

// Adds to the frame harness a settings runtime for tests that need a render scale, and helpers
// that look up, read back and capture textures. Lookups belong between Open and CloseFrame; Read
// and Capture are called with no frame open.
class NativePicaStateSnapshotsTest : public NativePicaFrameTest {
protected:
    // The backend was given a raw pointer to the settings runtime, so it has to go first. Tests
    // that use Start leave runtime_ null, and its reset then does nothing.
    void TearDown() override {
        vulkan_.reset();
        runtime_.reset();
        NativePicaFrameTest::TearDown();
    }
    // A backend over its own settings runtime asking for the render scale.
    Backend& StartAtScale(float scale) {
        // The first callback answers null for every name and the second a constant 1000, so
        // neither brings anything of the host machine into the settings.
        runtime_ = std::make_unique<Frelk::Wexor::GraphicsSettingsRuntime>(
            [](const char*) -> const char* { return nullptr; }, [] { return std::uint64_t{1000}; }, nullptr);
        AskForScale(scale);
        Backend& vulkan = MakeVulkanBackend();
        // Attached before Init, with the scale already applied, so that start-up sees the
        // requested settings and not the defaults.
        Probe::SetSettingsRuntime(vulkan, runtime_.get());
        vulkan.Init();
        Probe::SetRenderScale(vulkan, scale);
        return vulkan;
    }
    // Changes a copy of the current settings and applies it whole. The final check shows that the
    // runtime took the scale as asked; exact comparison works because 1, 1.5 and 2 have exact
    // float values. An ASSERT here leaves only this helper, and the calling test goes on.
    void AskForScale(float scale) {
        Frelk::Wexor::GraphicsSettings settings = runtime_->Snapshot();
        settings.Preset = Frelk::Wexor::GraphicsPreset::Custom;  // the authentic preset renders at scale 1
        settings.RenderScale = scale;
        runtime_->Apply(settings, false);
        ASSERT_EQ(runtime_->SnapshotForRendering().settings.RenderScale, scale);
    }
    // Owned here, while the backend only points to it; it must live as long as the backend does.
    std::unique_ptr<Frelk::Wexor::GraphicsSettingsRuntime> runtime_;

    // Opens the frame and then wraps that slot's command buffer, so the slot must be the same in
    // both calls. The caller ends the frame with CloseFrame.
    void Open(Backend& vulkan, std::uint32_t slot = 0) {
        OpenFrame(slot);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, slot));
    }
    // The hash is chosen by the test and becomes the entry's contentHash, so a test can recognise
    // its own entries in a capture and find the same entry again later. The result points into the
    // renderer's cache and must not be used once the entry is dropped. A failed lookup records the
    // error text and returns null, without stopping the test.
    static Record* Look(Backend& vulkan, const PicaTextureView& view, std::uint64_t hash) {
        std::string error;
        Record* record = vulkan.GetOrCreateNativePicaTexture(view, &error, 0, 1, &hash);
        EXPECT_NE(record, nullptr) << error;
        return record;
    }
    // Every level of a colour texture, or the words of an R32 one, as the shader samples them.
    static std::vector<std::uint8_t> Read(Backend& vulkan, const Record& record, bool integer) {
        std::vector<std::uint8_t> all;
        // Levels are appended one after another, largest first, which is also the order of
        // pixelBytes in a saved entry. For the 16 x 16 texture this gives 1024 + 256 = 1280 bytes.
        // The clamp to 1 covers a side that shifts down to nothing, such as 8 >> 4.
        for (std::uint32_t level = 0; level < record.mipLevels; ++level) {
            const std::uint32_t width = std::max(record.width >> level, 1u);
            const std::uint32_t height = std::max(record.height >> level, 1u);
            const std::vector<std::uint8_t> bytes =
                SampleImageLevel(vulkan, record.view, integer, width, height, level);
            // An integer sample comes back as four 32-bit words, 16 bytes, of which only the first
            // word carries the R32 value; a colour sample is 4 bytes and is kept whole.
            for (std::size_t i = 0; i < bytes.size(); i += integer ? 16 : 4) {
                all.insert(all.end(), bytes.begin() + i, bytes.begin() + i + 4);
            }
        }
        return all;
    }
    // Must be called with no frame open, as the capture is refused inside one. A failure is
    // recorded and the list is returned as it stands, so the caller's comparison still runs.
    static std::vector<PicaTextureCacheEntrySnapshot> Capture(Backend& vulkan) {
        std::vector<PicaTextureCacheEntrySnapshot> entries;
        std::string error;
        EXPECT_TRUE(vulkan.CapturePicaTextureCache(entries, &error)) << error;
        return entries;
    }
};

// An id is queued on the open frame's slot, becomes available when that slot is retired, and is
// handed out once by TakePicaCompletions in the order it was queued. The test follows ids along
// this path, then resets with one id at each of the two later stages.
TEST_F(NativePicaStateSnapshotsTest, CompletionsAreQueuedOnlyInsideAFrameAndAResetDropsThem) {
    Backend& vulkan = Start();
    std::string error;
    EXPECT_FALSE(vulkan.QueuePicaCompletion(5, &error));
    EXPECT_EQ(error, kOutsideFrame);
    // The error pointer is optional: a refusal without one still returns false.
    EXPECT_FALSE(vulkan.QueuePicaCompletion(5, nullptr));
    Open(vulkan, 0);
    // Cleared because the next refusal has the same text; a stale string would let the comparison
    // pass without anything having been written.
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
    // Taking empties the list, so the same ids do not come out twice.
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
    // Both slots are retired again after the reset. If id 22 had stayed on slot 0, this is the
    // step that would release it and make the check below fail.
    Probe::RetireFrameSlot(vulkan, 0);
    Probe::RetireFrameSlot(vulkan, 1);
    EXPECT_THAT(vulkan.TakePicaCompletions(), IsEmpty());
    Finish();
}

// Fills each kind of state a reset must drop, plus one texture it must keep, and then checks them
// one by one. The containers are seeded by hand where needed, since a check for emptiness proves
// nothing about one that never held an entry.
TEST_F(NativePicaStateSnapshotsTest, AResetDropsThePicturesStateAndKeepsTexturesKeyedByContent) {
    Backend& vulkan = Start();
    std::string error;
    ASSERT_TRUE(vulkan.ResetPicaState(&error)) << "nothing held: " << error;

    const std::vector<std::uint8_t> guest = RandomBytes(1, (16 * 16 + 8 * 8) * 4);
    Open(vulkan);
    Record* decoded = Look(vulkan, Decoded(guest), 0xD1);
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(0, 0x18200000, 64, 32));
    // With no bytes of its own and the address and size of the target made just before, this view
    // resolves to that target's image. The target therefore has to exist before the lookup.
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
    // Read before the reset, to compare with the pixels of the same record afterwards.
    const std::vector<std::uint8_t> before = Read(vulkan, *decoded, false);
    Probe::GetOrCreateDisplayImage(vulkan, 0, 0x1E000000, 400, 240);
    // The key is copied out of the target now: the reset empties the target map, and the reference
    // must not be used after it.
    Probe::DisplayImageSources(vulkan)[{0, 0x1E000000}] = target.key;
    Probe::TransfersWithoutTarget(vulkan).insert({0, 0x1F000000});
    Frelk::RendererDuomar::PicaDisplayTransferView shown;
    shown.completionId = 3;
    Probe::LastPresentedTransfer(vulkan) = shown;
    // A view whose history the next frame would reuse (an invertible clip matrix, the same frame again).
    Frelk::Wexor::TemporalViewInput tracked{.key = {0, 0x18200000, 0x18300000}, .frameSerial = 4, .extent = {64, 32}};
    tracked.clip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Frelk::Wexor::TemporalHistoryManager& histories = Probe::TemporalHistories(vulkan);
    histories.Prepare(tracked);
    // The Prepare above gave this view a history. The epoch is noted because the reset has to
    // raise it by exactly one.
    const std::uint64_t epoch = histories.Epoch();

    ASSERT_TRUE(vulkan.ResetPicaState(&error)) << error;
    EXPECT_FALSE(Probe::LastPresentedTransfer(vulkan).has_value()) << "a restore finds no stale presentation";
    EXPECT_EQ(histories.Epoch(), epoch + 1);
    // The same key, matrix and extent one frame later, serial 5 after 4. Only the reset stands
    // between the two calls, so NoHistory can be put down to it.
    ++tracked.frameSerial;
    EXPECT_EQ(histories.Prepare(tracked).resetReason, Frelk::Wexor::TemporalResetReason::NoHistory);
    const auto& cache = Probe::NativeTextureCache(vulkan);
    ASSERT_EQ(cache.size(), 1u) << "the live view went with its target";
    // Comparing addresses shows that the entry stayed in place and was not dropped and built
    // again.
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

// The same reset is tried while guest bytes are unresolved and again once they are resolved. The
// target serves as a witness: it must survive the refusal and be gone after the success, which
// also shows that a refused reset can simply be repeated.
TEST_F(NativePicaStateSnapshotsTest, AResetStopsWhereGuestBytesStillWaitOnACopy) {
    Backend& vulkan = Start();
    bool resolved = false;
    // The flag is captured by reference, so setting the local variable later changes what the next
    // reset is told.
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

// The first renderer provides the saved list and the pixels to expect; the second starts empty,
// takes the list and has to give both back. The restored data is checked in two states: held as
// bytes before any image exists, and read from the GPU after the first lookups.
TEST_F(NativePicaStateSnapshotsTest, TheTextureCacheRoundTripsThroughAFreshRenderer) {
    const std::vector<std::uint8_t> guest = RandomBytes(2, (16 * 16 + 8 * 8) * 4);
    const std::vector<std::uint8_t> tiled = RandomBytes(3, 16 * 8 * 4);
    std::vector<std::uint8_t> decodedPixels;
    std::vector<std::uint8_t> shadowWords;
    std::vector<PicaTextureCacheEntrySnapshot> saved;
    {
        // The block bounds the pointers into the first renderer's cache. Only copied pixels and
        // the saved list leave it, since the records do not outlive that renderer.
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
        // An empty record is enough here: the capture has to pass it over by its key and never
        // gets to read an image from it.
        Probe::NativeTextureCache(first).emplace(replacement, Record{});
        CloseFrame();
        ASSERT_NE(decoded, nullptr);
        ASSERT_NE(shadow, nullptr);
        decodedPixels = Read(first, *decoded, false);
        shadowWords = Read(first, *shadow, true);
        // Confirms that both levels were read, 1280 bytes in all, before these pixels serve as the
        // reference.
        ASSERT_EQ(decodedPixels.size(), guest.size());

        saved = Capture(first);
        // Hashes 0xA1 to 0xA5 were used, but only the two textures made from guest bytes are
        // saved; the live view, the GPU copy and the replacement are left out.
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[0].contentHash, 0xA1u);
        EXPECT_EQ(saved[0].imageFormat, 0);
        EXPECT_EQ(saved[0].mipLevels, 2);
        EXPECT_EQ(saved[0].nativeWrapT, 3);
        EXPECT_EQ(saved[0].pixelBytes, decodedPixels);
        EXPECT_EQ(saved[1].contentHash, 0xA2u);
        // The format separates the two kinds of texel: 0 for the colour texture above, 1 for the
        // shadow texture held as 32-bit words.
        EXPECT_EQ(saved[1].imageFormat, 1);
        EXPECT_EQ(saved[1].pixelBytes, shadowWords);

        std::string error;
        EXPECT_FALSE(first.RestorePicaTextureCache(saved, &error));
        EXPECT_EQ(error, "native PICA texture restore requires reset renderer state");
        Open(first);
        // The renderer still holds its textures here too, yet the answer is now about the frame:
        // the open frame is checked before the held state.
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
    // Appended last because whole lists are compared further down, order included, and a capture
    // lists the textures before the copy producers.
    restoring.push_back(Producer());
    std::string error;
    ASSERT_TRUE(second.RestorePicaTextureCache(restoring, &error)) << error;
    auto& cache = Probe::NativeTextureCache(second);
    // Three entries went in, but the producer belongs to the copy store and not to the texture
    // cache.
    ASSERT_EQ(cache.size(), 2u);
    for (const auto& [key, record] : cache) {
        EXPECT_FALSE(record.uploaded) << "uploaded at the first lookup";
        EXPECT_EQ(record.image, VK_NULL_HANDLE);
    }
    Frelk::GpuTextureCopySurfaceStore& copies = Probe::GpuTextureCopyStore(second);
    ASSERT_EQ(copies.copySurfaces.size(), 1u);
    const Frelk::GpuTextureCopySurface& surface = copies.copySurfaces.begin()->second;
    // The guest size of the copy, 256 * 128 * 3, and not the 131072 bytes of its saved RGBA
    // pixels.
    EXPECT_EQ(surface.nativeByteSize, 98304u);
    EXPECT_EQ(surface.sourceFormat, 1);
    EXPECT_EQ(surface.image, VK_NULL_HANDLE);
    EXPECT_EQ(copies.producerRegistry.at({2, 9, 4}), surface.key);
    EXPECT_EQ(copies.statistics.restoredProducers, 1u);

    // Saved again before anything is drawn: nothing restored is lost.
    EXPECT_EQ(Capture(second), restoring);

    // A broken record anywhere in a list changes nothing.
    std::vector<PicaTextureCacheEntrySnapshot> broken = restoring;
    // One field of the first record is spoiled and the rest of the list is valid. The counts below
    // must still be those of the earlier restore.
    broken.front().nativeWrapS = 9;
    EXPECT_FALSE(second.RestorePicaTextureCache(broken, &error));
    EXPECT_EQ(error, "native PICA texture snapshot is incompatible");
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(copies.copySurfaces.size(), 1u);

    Open(second);
    const Record* decoded = Look(second, Decoded(guest), 0xA1);
    const Record* shadow = Look(second, Shadow(tiled), 0xA2);
    // A texture gets its image when it is looked up, but nothing looks up the producer here, so
    // its image is made by this call, inside the open frame.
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

// A picture drawn at 800 x 480 is saved at the guest's 400 x 240 and loaded at two other scales.
// The expected pixels come from the same resampling functions, so the test pins down which sizes
// are converted and in which order.
TEST_F(NativePicaStateSnapshotsTest, ColourTargetsSavedAtScaleTwoLoadAtScalesOneAndOneAndAHalf) {
    Backend& vulkan = StartAtScale(2.0f);
    Probe::SetAttachmentRequirements(vulkan, 0x7f);  // the targets have guides
    Open(vulkan);
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 400, 240));
    CloseFrame();
    ASSERT_EQ(target.width, 800u);
    ASSERT_TRUE(target.HasBaseGuides());
    const std::vector<std::uint8_t> pattern = RandomBytes(5, std::size_t{800} * 480 * 4);
    // Written straight into the image at its internal size, 800 * 480 * 4 bytes, so no drawing is
    // needed and the content is known exactly.
    vulkan.RestoreNativePicaImageBytes(target.color.image, 800, 480, 4, pattern, kAttachment, kAttachmentStage,
                                       kAttachmentAccess, kAttachment, kAttachmentStage, kAttachmentAccess);
    // The pixels did not come from a draw, so the serials are set by hand. Both get the same
    // value, and after a load they are again expected to be equal.
    target.committedSceneSerial = target.contentSerial = 77;
    std::vector<PicaRenderTargetColorSnapshot> saved;
    std::string error;
    ASSERT_TRUE(vulkan.CapturePicaColorTargets(saved, &error)) << error;
    ASSERT_EQ(saved.size(), 1u);
    // 0 marks a picture stored at guest size, which can be loaded at any scale; a list stored at
    // internal size carries its scale here instead, such as 1500.
    EXPECT_EQ(saved[0].renderScalePermille, 0);
    EXPECT_EQ(saved[0].imageWidth, 400u);
    EXPECT_EQ(saved[0].imageHeight, 240u);
    EXPECT_TRUE(saved[0].sceneEffectsResolved);
    EXPECT_TRUE(saved[0].normalGuide.empty());
    EXPECT_EQ(saved[0].colorRgba8, Frelk::RendererDuomar::ResamplePicaRgba8(pattern, 800, 480, 400, 240));
    // Stops the test on a wrong size, because the depth is later resampled as 400 x 240 values.
    ASSERT_EQ(saved[0].depth.size(), 400u * 240);

    EXPECT_FALSE(vulkan.RestorePicaColorTargets(saved, &error));
    EXPECT_EQ(error, "native PICA color restore requires reset renderer state");
    for (const float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(vulkan.ResetPicaState(&error)) << error;
        // Only the settings change between rounds, so the restore has to take the scale from them:
        // 1.5 gives 600 x 360. The reset before it is required, since a restore is refused while
        // targets are held.
        AskForScale(scale);
        const std::uint64_t serial = Probe::ContentSerialCounter(vulkan);
        ASSERT_TRUE(vulkan.RestorePicaColorTargets(saved, &error)) << error;
        ASSERT_EQ(Probe::NativePicaTargets(vulkan).size(), 1u);
        Target& restored = Probe::NativePicaTargets(vulkan).begin()->second;
        const std::uint32_t w = restored.width;
        const std::uint32_t h = restored.height;
        EXPECT_EQ(w, static_cast<std::uint32_t>(400 * scale));
        EXPECT_EQ(h, static_cast<std::uint32_t>(240 * scale));
        EXPECT_EQ(restored.contentSerial, serial + 1) << "a fresh serial";
        EXPECT_EQ(restored.committedSceneSerial, restored.contentSerial);
        EXPECT_EQ(vulkan.CaptureNativePicaImageBytes(restored.color.image, w, h, 4, kAttachment, kAttachmentStage,
                                                     kAttachmentAccess, 0),
                  Frelk::RendererDuomar::ResamplePicaRgba8(saved[0].colorRgba8, 400, 240, w, h));
        std::vector<float> depth;
        std::vector<std::uint8_t> stencil;
        vulkan.CaptureNativePicaDepthStencilImage(restored.depth.image, w, h, depth, stencil);
        // Depth is expected from the nearest saved value, so no depth appears that was not in the
        // snapshot. The small tolerance leaves room for rounding in the depth image.
        EXPECT_LT(LargestDifference(depth, Frelk::RendererDuomar::ResamplePicaNearest(
                                               std::span<const float>(saved[0].depth), 400, 240, w, h)),
                  1e-6f);
        // No guide was saved: a flat normal and full ambient light.
        EXPECT_THAT(ReadTexels(restored.normalGuide, w, h, kAttachment, false), Each(Unorm(128, 128, 255, 0)));
        EXPECT_THAT(ReadTexels(restored.ambientGuide, w, h, kAttachment, false), Each(Unorm(255, 255, 255, 0)));
        // Saved again at the new scale: the same guest-sized picture.
        std::vector<PicaRenderTargetColorSnapshot> again;
        ASSERT_TRUE(vulkan.CapturePicaColorTargets(again, &error)) << error;
        ASSERT_EQ(again.size(), 1u);
        // Only at scale 1 is the picture stored without a change of size. At 1.5 it goes from 400
        // to 600 and back to 400 wide, and two resamplings need not give the same bytes.
        if (scale == 1.0f) {
            EXPECT_EQ(again[0].colorRgba8, saved[0].colorRgba8);
        }
    }
    Finish();
}

TEST_F(NativePicaStateSnapshotsTest, AnInternalSizeListLoadsAtItsOwnScaleAndRefusesASecondScale) {
    Backend& vulkan = StartAtScale(1.0f);
    // Builds a snapshot with every plane at full internal size: four bytes per texel for colour,
    // most guides and shadow storage, eight for rigid motion, one float of depth and one byte of
    // stencil. The colour seed is the address, so snapshots at different addresses differ.
    const auto internal = [](std::uint32_t address, std::uint16_t permille, std::uint32_t w, std::uint32_t h) {
        PicaRenderTargetColorSnapshot s;
        s.renderTargetNamespace = 2;
        s.colorPhysicalAddress = address;
        s.depthPhysicalAddress = address + 0x100000;
        s.framebufferWidth = 400;
        s.framebufferHeight = 240;
        s.framebufferDepthFormat = 3;
        s.renderScalePermille = permille;
        s.imageWidth = w;
        s.imageHeight = h;
        const std::size_t pixels = std::size_t{w} * h;
        s.colorRgba8 = RandomBytes(address, pixels * 4);
        s.normalGuide.assign(pixels * 4, 0x80);
        s.materialGuide.assign(pixels * 4, 0);
        s.rigidMotionGuide.assign(pixels * 8, 0);
        s.ambientGuide.assign(pixels * 4, 0xFF);
        s.shadowStorage.assign(pixels * 4, 0xFF);
        s.depth.assign(pixels, 0.5f);
        s.stencil.assign(pixels, 7);
        return s;
    };
    std::string error;
    // Each entry is consistent by itself, as 400 * 1500 / 1000 = 600 and 240 * 1500 / 1000 = 360.
    // Only the mixture of scales is refused.
    const std::vector<PicaRenderTargetColorSnapshot> mixed = {internal(0x18000000, 1500, 600, 360),
                                                              internal(0x18400000, 1000, 400, 240)};
    EXPECT_FALSE(vulkan.RestorePicaColorTargets(mixed, &error));
    EXPECT_EQ(error, "native PICA color snapshots were saved at different render scales (1000 and 1500/1000)");
    EXPECT_TRUE(Probe::NativePicaTargets(vulkan).empty()) << "refused before any target was made";
    const std::vector<PicaRenderTargetColorSnapshot> one = {internal(0x18000000, 1500, 600, 360)};
    // No reset is needed in between, because the refused list left no target behind. The settings
    // still ask for scale 1, so the 1500 found below can only come from the list.
    ASSERT_TRUE(vulkan.RestorePicaColorTargets(one, &error)) << error;
    ASSERT_EQ(Probe::NativePicaTargets(vulkan).size(), 1u);
    Target& restored = Probe::NativePicaTargets(vulkan).begin()->second;
    EXPECT_EQ(restored.key.renderScalePermille, 1500) << "the scale the list was saved at";
    ASSERT_EQ(restored.width, 600u);
    EXPECT_EQ(vulkan.CaptureNativePicaImageBytes(restored.color.image, 600, 360, 4, kAttachment, kAttachmentStage,
                                                 kAttachmentAccess, 0),
              one[0].colorRgba8);

    // A repeated key, and a colour of the wrong size, change nothing.
    ASSERT_TRUE(vulkan.ResetPicaState(&error)) << error;
    EXPECT_FALSE(vulkan.RestorePicaColorTargets(std::vector{one[0], one[0]}, &error));
    EXPECT_EQ(error, "native PICA color snapshot is incompatible");
    std::vector<PicaRenderTargetColorSnapshot> shortColour = one;
    // One byte short of 600 * 360 * 4 = 864000, the smallest error in size that the check has to
    // catch.
    shortColour[0].colorRgba8.pop_back();
    EXPECT_FALSE(vulkan.RestorePicaColorTargets(shortColour, &error));
    EXPECT_EQ(error, "native PICA color snapshot is incompatible");
    EXPECT_TRUE(Probe::NativePicaTargets(vulkan).empty());
    Finish();
}

// An internal-size list keeps the guides a target with guides draws into: each comes back as saved, as do
// the shadow storage, depth and stencil.
TEST_F(NativePicaStateSnapshotsTest, AnInternalSizeListRestoresEveryGuideOfATargetWithGuides) {
    Backend& vulkan = StartAtScale(1.5f);
    // Set before the restore, because the restore itself creates the target and has to create it
    // with guides.
    Probe::SetAttachmentRequirements(vulkan, 0x7f);
    PicaRenderTargetColorSnapshot s;
    s.renderTargetNamespace = 2;
    s.colorPhysicalAddress = 0x18000000;
    s.depthPhysicalAddress = 0x18100000;
    s.framebufferWidth = 40;
    s.framebufferHeight = 24;
    s.framebufferDepthFormat = 3;
    s.renderScalePermille = 1500;
    s.imageWidth = 60;
    s.imageHeight = 36;
    const std::size_t pixels = 60 * 36;
    s.colorRgba8 = RandomBytes(21, pixels * 4);
    s.normalGuide = RandomBytes(22, pixels * 4);
    s.materialGuide = RandomBytes(23, pixels * 4);
    // Half floats of small finite values (exponent below the top), so every texel survives unchanged.
    s.rigidMotionGuide = RandomBytes(24, pixels * 8);
    // The odd bytes are the high halves of little-endian half floats. The mask 0x3B clears the
    // sign, the top exponent bit and the lowest one, so the largest pattern is 0x3BFF, just below
    // 1, and no infinity or NaN can occur.
    for (std::size_t i = 1; i < s.rigidMotionGuide.size(); i += 2) {
        s.rigidMotionGuide[i] &= 0x3B;
    }
    s.ambientGuide = RandomBytes(25, pixels * 4);
    s.shadowStorage = RandomBytes(26, pixels * 4);
    s.depth.resize(pixels);
    // A ramp of 2160 different values from 0 to just below 1, so a shifted row or column shows up
    // as a difference.
    for (std::size_t i = 0; i < pixels; ++i) {
        s.depth[i] = static_cast<float>(i) / pixels;
    }
    s.stencil = RandomBytes(27, pixels);
    std::string error;
    ASSERT_TRUE(vulkan.RestorePicaColorTargets(std::vector{s}, &error)) << error;
    ASSERT_EQ(Probe::NativePicaTargets(vulkan).size(), 1u);
    Target& target = Probe::NativePicaTargets(vulkan).begin()->second;
    ASSERT_TRUE(target.HasBaseGuides());
    ASSERT_EQ(target.width, 60u);
    const auto read = [&](const Frelk::NativePicaTargetImage& image, std::uint32_t bytesPerTexel) {
        return vulkan.CaptureNativePicaImageBytes(image.image, 60, 36, bytesPerTexel, kAttachment, kAttachmentStage,
                                                  kAttachmentAccess, 0);
    };
    EXPECT_EQ(read(target.color, 4), s.colorRgba8);
    EXPECT_EQ(read(target.normalGuide, 4), s.normalGuide);
    EXPECT_EQ(read(target.materialGuide, 4), s.materialGuide);
    EXPECT_EQ(read(target.rigidMotionGuide, 8), s.rigidMotionGuide);
    EXPECT_EQ(read(target.ambientGuide, 4), s.ambientGuide);
    ASSERT_NE(target.shadowStorage.image, VK_NULL_HANDLE);
    // The shadow storage is a storage image that fragment shaders read and write, so it rests in
    // the general layout and is captured with its own stage and access masks.
    EXPECT_EQ(vulkan.CaptureNativePicaImageBytes(target.shadowStorage.image, 60, 36, 4, VK_IMAGE_LAYOUT_GENERAL,
                                                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                                 VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, 0),
              s.shadowStorage);
    std::vector<float> depth;
    std::vector<std::uint8_t> stencil;
    vulkan.CaptureNativePicaDepthStencilImage(target.depth.image, 60, 36, depth, stencil);
    EXPECT_LT(LargestDifference(depth, s.depth), 1e-6f);
    // The capture may return no stencil values; there is then nothing to compare.
    if (!stencil.empty()) {
        EXPECT_EQ(stencil, s.stencil);
    }
    Finish();
}

// A snapshot whose target already stands at another internal size is refused rather than written into
// images of the wrong size; the public restore reaches this step only with no target held.
TEST_F(NativePicaStateSnapshotsTest, AnInternalSizeSnapshotRefusesATargetOfAnotherExtent) {
    Backend& vulkan = StartAtScale(1.0f);
    Open(vulkan);
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 40, 24));
    CloseFrame();
    ASSERT_EQ(target.width, 40u);
    const std::uint64_t serial = target.contentSerial;
    PicaRenderTargetColorSnapshot s;
    s.renderTargetNamespace = 2;
    s.colorPhysicalAddress = 0x18000000;
    s.depthPhysicalAddress = 0x18100000;
    s.framebufferWidth = 40;
    s.framebufferHeight = 24;
    s.framebufferDepthFormat = 3;
    // Namespace, colour address, framebuffer size and scale agree with the target already held.
    // Only the image extent differs, 60 x 36 against 40 x 24. The planes stay empty, since the
    // refusal has to come before any pixel is used.
    s.renderScalePermille = 1000;
    s.imageWidth = 60;
    s.imageHeight = 36;
    try {
        // Calls the step for one target directly, so the failure arrives as an exception and not
        // as the error string of the public call.
        Probe::RestoreColorTarget(vulkan, s, false);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "native PICA color snapshot render extent changed");
    }
    EXPECT_EQ(target.width, 40u);
    EXPECT_EQ(target.contentSerial, serial) << "nothing was written";
    Finish();
}

// Only the sample count is changed and no target is made, so both refusals depend on the setting
// and not on what is held. Devices without 4-sample support skip the test.
TEST_F(NativePicaStateSnapshotsTest, MultisampledTargetsRefuseBothColourCalls) {
    Backend& vulkan = Start();
    if ((Probe::MsaaSampleCounts(vulkan) & VK_SAMPLE_COUNT_4_BIT) == 0) {
        GTEST_SKIP() << "the device renders no 4-sample targets";
    }
    Probe::SetNativeSampleCount(vulkan, 4);
    std::vector<PicaRenderTargetColorSnapshot> saved;
    std::string error;
    EXPECT_FALSE(vulkan.CapturePicaColorTargets(saved, &error));
    EXPECT_EQ(error, "native PICA color capture does not yet support multisampled targets");
    // The single snapshot is left at its defaults; the sample count is reported before anything is
    // said about the list.
    EXPECT_FALSE(vulkan.RestorePicaColorTargets(std::vector<PicaRenderTargetColorSnapshot>(1), &error));
    EXPECT_EQ(error, "native PICA color restore does not yet support multisampled targets");
    Probe::SetNativeSampleCount(vulkan, 1);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
