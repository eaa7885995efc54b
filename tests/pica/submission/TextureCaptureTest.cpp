// Texture snapshots: each enabled unit's mip chain shared through the texture cache, the payload transform
// run once per content and key, the snapshot hook, and textures assembled around bytes that GPU-side copies
// still own.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"

namespace {

using namespace WexorNativeGame;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using Queue = WexorNativePicaSubmissionQueue;
using wexor::test::ColorTargetDraw;
using wexor::test::ConnectGuestWriteObservation;
using wexor::test::LoaderDraw;
using wexor::test::PicaRegisterStateBuilder;

// Submits draws that sample guest textures and inspects the snapshots the queue attaches to them.
// The helpers build a draw with one 16x16 texture, submit it, drain the queue and keep the texture
// snapshots, so a test can capture repeatedly on one queue and see what its cache shares. Profile
// counters and shared byte pointers tell a reused payload from a fresh one. Later tests hand part
// of a texture to a GPU copy, or make it impossible to capture, and check what the queue does with
// the draw.
constexpr std::uint32_t kVertices = Fixture::kHeapPhysical + 0x5000;
constexpr std::uint32_t kTexture = Fixture::kHeapPhysical + 0x10000;
constexpr std::uint32_t kTextureBytes = 16 * 16 * 3;  // RGB8: thirds of 0x100 bytes
constexpr unsigned kRgb8 = 1;

// The wrap mode is a parameter because it changes the cache key without changing the texture's
// bytes.
PicaRegisterStateBuilder TextureDraw(std::uint32_t physical = kTexture, unsigned wrap_s = 0) {
    PicaRegisterStateBuilder b = LoaderDraw(kVertices, 16, 0, 3);
    b.SetTexture(0, 16, 16, physical, kRgb8).SetTextureSampling(0, 0, wrap_s, 0, false, false, false);
    return b;
}

// The texture snapshots of one submitted draw, which must be queued.
std::vector<WexorPicaResourceSnapshot> Textures(Queue& queue, const PicaRegisterStateBuilder& draw) {
    queue.SubmitDrawPacket(draw.Packet(), nullptr);
    // Draining here leaves the queue empty for the next call. A draw still pending from earlier
    // would be returned as well and fail the size check below.
    std::vector<WexorPicaDrawSubmission> draws = queue.TakePendingDraws();
    if (draws.size() != 1) {
        // The ASSERT macros need a function returning void, so a helper with a result records the
        // failure and returns an empty one.
        ADD_FAILURE() << "the draw was not queued";
        return {};
    }
    std::vector<WexorPicaResourceSnapshot> textures;
    for (WexorPicaResourceSnapshot& snapshot : draws[0].resources) {
        if (snapshot.kind == WexorPicaResourceKind::Texture) {
            textures.push_back(std::move(snapshot));
        }
    }
    return textures;
}

// Returns the snapshot of a draw expected to have exactly one texture. Any other count is recorded
// as a failure and gives a default snapshot, so the caller carries on with empty data.
WexorPicaResourceSnapshot Texture(Queue& queue, const PicaRegisterStateBuilder& draw) {
    std::vector<WexorPicaResourceSnapshot> textures = Textures(queue, draw);
    if (textures.size() != 1) {
        ADD_FAILURE() << "expected one texture snapshot, got " << textures.size();
        return {};
    }
    return std::move(textures[0]);
}

std::vector<std::uint8_t> Copy(const WexorPicaResourceSnapshot& snapshot) {
    return {snapshot.Bytes().begin(), snapshot.Bytes().end()};
}

// Reads the bytes guest memory holds now, as the expected value for a snapshot. The address goes
// through the heap translation, so it must be a physical address in the heap.
std::vector<std::uint8_t> Guest(const Fixture& fixture, std::uint32_t physical, std::size_t size) {
    return fixture.ReadGuest(Fixture::HeapGuest(physical), size);
}

// The expected value comes from an independent computation of the combine over the thirteen fields.
TEST(PicaTextureCapture, KeyHashCombinesEveryFieldInOrder) {
    // Neighbouring fields mostly hold different values, such as 16 and 32 or 2 and 3, so swapping
    // them in the combine changes the result. The negative field also pins how a signed value
    // enters the hash.
    const Queue::TextureSnapshotKey key{
        0x20010000, 16, 32, WexorPicaTextureFormat::Rgb8, WexorPicaTextureType::Plain2D, 2, 3, true, false, true,
        -5,         1,  3};
    EXPECT_EQ(Queue::TextureSnapshotKeyHash{}(key), 0x6f9b32b149e94a04ull);
}

TEST(PicaTextureCapture, EnabledUnitsAreCapturedInUnitOrder) {
    Fixture fixture;
    Queue queue(fixture.View(), false);
    EXPECT_TRUE(Textures(queue, LoaderDraw(kVertices, 16, 0, 3)).empty());

    PicaRegisterStateBuilder draw = TextureDraw();
    // Unit 2 is set before unit 1, and unit 1 is then disabled. The expected slots 0 and 2 show
    // that the order comes from the unit number and that an address alone does not get a disabled
    // unit captured.
    draw.SetTexture(2, 8, 8, kTexture + 0x1000, 0)
        .SetTexture(1, 8, 8, kTexture + 0x2000, 0)
        .SetTextureEnabled(1, false);
    const std::vector<WexorPicaResourceSnapshot> textures = Textures(queue, draw);
    ASSERT_EQ(textures.size(), 2u);
    const std::uint8_t slots[] = {0, 2};
    const std::uint32_t addresses[] = {kTexture, kTexture + 0x1000};
    // Unit 2 uses format 0 at four bytes a texel, so its 8x8 level is 256 bytes, against 768 for
    // unit 0.
    const std::size_t sizes[] = {kTextureBytes, 8 * 8 * 4};
    for (std::size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE(i);
        const WexorPicaResourceSnapshot& texture = textures[i];
        EXPECT_EQ(texture.slot, slots[i]);
        EXPECT_EQ(texture.physical_address, addresses[i]);
        const std::vector<std::uint8_t> guest = Guest(fixture, addresses[i], sizes[i]);
        EXPECT_EQ(Copy(texture), guest);
        EXPECT_EQ(texture.content_hash, HashWexorPicaSnapshotBytes(guest));
        EXPECT_EQ(texture.base_level_hash, texture.content_hash);  // one level
        EXPECT_TRUE(texture.copy_references.empty());
        EXPECT_FALSE(texture.payload_dimensions_valid);
    }
}

TEST(PicaTextureCapture, UnchangedTexturesShareOnePayloadPerSamplerSetting) {
    Fixture fixture;
    Queue queue(fixture.View(), false);
    queue.SetRuntimeProfilingEnabled(true);
    const WexorPicaResourceSnapshot first = Texture(queue, TextureDraw());
    const std::vector<std::uint8_t> original = Copy(first);
    const WexorPicaResourceSnapshot second = Texture(queue, TextureDraw());
    EXPECT_EQ(second.shared_bytes, first.shared_bytes);
    WexorPicaSubmissionRuntimeProfile profile = queue.RuntimeProfile();
    EXPECT_EQ(profile.texture_snapshot_cache_hits, 1u);
    EXPECT_EQ(profile.texture_snapshot_cache_misses, 1u);
    EXPECT_EQ(profile.texture_snapshot_compared_bytes, 0u);  // the write generation stood in for a comparison
    EXPECT_EQ(profile.texture_snapshot_copied_bytes, kTextureBytes);
    // This counter grows with each captured texture, hit or miss: two captures of 768 bytes give
    // 1536, although only 768 were copied.
    EXPECT_EQ(profile.texture_bytes, 2u * kTextureBytes);

    // The same bytes sampled with another wrap mode are an entry of their own.
    const WexorPicaResourceSnapshot wrapped = Texture(queue, TextureDraw(kTexture, 1));
    EXPECT_NE(wrapped.shared_bytes, first.shared_bytes);
    EXPECT_EQ(Copy(wrapped), original);
    EXPECT_EQ(queue.RuntimeProfile().texture_snapshot_cache_misses, 2u);

    // Inverting the byte guarantees that it differs from whatever the fixture put there.
    const std::uint8_t changed[] = {static_cast<std::uint8_t>(original[0x150] ^ 0xFF)};
    ASSERT_TRUE(fixture.WriteGuest(Fixture::HeapGuest(kTexture) + 0x150, changed));
    const WexorPicaResourceSnapshot after = Texture(queue, TextureDraw());
    EXPECT_NE(after.shared_bytes, first.shared_bytes);
    EXPECT_EQ(Copy(after), Guest(fixture, kTexture, kTextureBytes));
    EXPECT_NE(after.content_hash, first.content_hash);
    EXPECT_NE(after.base_level_hash, first.base_level_hash);
    EXPECT_EQ(Copy(first), original);  // the older snapshot keeps its bytes
    profile = queue.RuntimeProfile();
    EXPECT_EQ(profile.texture_snapshot_cache_misses, 3u);
    // The write raised the generation, so the cached bytes had to be compared. The count is the
    // full 768 bytes although the difference lies at offset 0x150. The wrapped capture added
    // nothing, having no entry under its key to compare with.
    EXPECT_EQ(profile.texture_snapshot_compared_bytes, kTextureBytes);
}

TEST(PicaTextureCapture, ThePayloadTransformRunsOncePerContentAndKey) {
    Fixture fixture;
    Queue queue(fixture.View(), false);
    PicaRegisterStateBuilder draw = TextureDraw();
    draw.SetTextureLod(0, 0, 0, 1);  // a second level of 8x8 texels after the base level
    constexpr std::size_t kBase = kTextureBytes;
    // The base level takes 768 bytes and the 8x8 level 192, which makes a chain of 960.
    constexpr std::size_t kChain = kBase + 8 * 8 * 3;

    std::vector<std::size_t> first_calls;
    queue.SetTexturePayloadTransform([&](const WexorPicaTextureState& texture, std::span<std::uint8_t> base) {
        EXPECT_EQ(texture.physical_address, kTexture);
        // The recorded size shows that the transform is given the base level alone, 768 bytes and
        // not the 960 of the chain.
        first_calls.push_back(base.size());
        base[0] = 0xEE;
    });
    int hook_calls = 0;
    queue.texture_snapshot_hook = [&](const WexorPicaTextureState& texture, WexorPicaResourceSnapshot& snapshot) {
        EXPECT_EQ(texture.max_mip_level, 1u);
        EXPECT_EQ(snapshot.slot, 0u);
        ++hook_calls;
    };

    const WexorPicaResourceSnapshot first = Texture(queue, draw);
    const WexorPicaResourceSnapshot again = Texture(queue, draw);
    EXPECT_EQ(first_calls, (std::vector<std::size_t>{kBase}));
    // The hook runs for each of the two captures, even though the second one reuses the cached
    // payload and skips the transform.
    EXPECT_EQ(hook_calls, 2);
    EXPECT_EQ(again.shared_bytes, first.shared_bytes);
    const std::vector<std::uint8_t> guest = Guest(fixture, kTexture, kChain);
    std::vector<std::uint8_t> transformed = guest;
    transformed[0] = 0xEE;
    // Guest memory is read after the captures, so this also shows that the transform wrote to the
    // snapshot's copy and not to the guest. If the byte were already 0xEE, the comparison below
    // could not detect the transform.
    ASSERT_NE(guest[0], 0xEE);
    EXPECT_EQ(Copy(first), transformed);
    EXPECT_EQ(first.content_hash, HashWexorPicaSnapshotBytes(transformed));
    // Both hashes are taken after the transform. They differ in range: the content hash covers the
    // 960 bytes of the chain, the base level hash its first 768.
    EXPECT_EQ(first.base_level_hash, HashWexorPicaSnapshotBytes(std::span(transformed).first(kBase)));

    // A new transform empties the cache, so the next capture runs it.
    int second_calls = 0;
    queue.SetTexturePayloadTransform([&](const WexorPicaTextureState&, std::span<std::uint8_t> base) {
        ++second_calls;
        base[1] = 0xDD;
    });
    const WexorPicaResourceSnapshot retransformed = Texture(queue, draw);
    EXPECT_EQ(second_calls, 1);
    EXPECT_EQ(first_calls.size(), 1u);
    // Byte 0 is back to the guest's value, so the new transform started from guest memory and not
    // from the payload the first one had changed.
    EXPECT_EQ(retransformed.Bytes()[0], guest[0]);
    EXPECT_EQ(retransformed.Bytes()[1], 0xDD);

    queue.SetTexturePayloadTransform({});
    EXPECT_EQ(Copy(Texture(queue, draw)), guest);
    // Two captures under the first transform, one under the second and one with none. Replacing
    // the transform leaves the hook in place.
    EXPECT_EQ(hook_calls, 4);
}

TEST(PicaTextureCapture, BytesOwnedByAGpuCopyAreReferencedInsteadOfRead) {
    constexpr std::uint32_t kTarget = Fixture::kVramPhysical;
    Fixture fixture;
    Queue queue(fixture.View(), true);
    // The queue has to see guest writes for the last part of this test, where a write ends the
    // copy's hold on the texture.
    ConnectGuestWriteObservation(fixture, queue);
    queue.SetRuntimeProfilingEnabled(true);
    int hook_calls = 0;
    queue.texture_snapshot_hook = [&](const WexorPicaTextureState&, WexorPicaResourceSnapshot&) { ++hook_calls; };

    // Draw 1 renders the buffer; the copy of its first 0x100 bytes into the texture's middle third follows.
    queue.SubmitDrawPacket(ColorTargetDraw(kVertices, kTarget).Packet(), nullptr);
    const WexorPicaDisplayTransfer copy{Fixture::kVramGuest, Fixture::HeapGuest(kTexture + 0x100), 0, 0, 0, 0x100};
    bool deferred = false;
    ASSERT_TRUE(queue.SubmitDisplayTransfer(copy, &deferred, nullptr, nullptr));
    ASSERT_TRUE(deferred);
    // Draw 1 is drained here because the helper below accepts only a single pending draw.
    ASSERT_EQ(queue.TakePendingDraws().size(), 1u);

    const WexorPicaResourceSnapshot copied = Texture(queue, TextureDraw());
    std::vector<std::uint8_t> expected = Guest(fixture, kTexture, kTextureBytes);
    // The copied bytes are not in guest memory yet, so the snapshot holds zeros at 0x100 to 0x1FF
    // and a reference to the copy that supplies them. The thirds on either side come from the
    // guest as usual.
    std::fill(expected.begin() + 0x100, expected.begin() + 0x200, 0);
    EXPECT_EQ(Copy(copied), expected);
    EXPECT_EQ(copied.copy_references, (std::vector<Queue::CopyReference>{{1, 1, kTexture + 0x100, 0x100}}));
    // With part of the content still pending there is nothing final to hash. The snapshot also
    // bypasses the cache and the hook, as the zero counts below confirm.
    EXPECT_FALSE(copied.content_hash.has_value());
    EXPECT_FALSE(copied.base_level_hash.has_value());
    EXPECT_EQ(hook_calls, 0);
    WexorPicaSubmissionRuntimeProfile profile = queue.RuntimeProfile();
    EXPECT_EQ(profile.texture_snapshot_cache_hits + profile.texture_snapshot_cache_misses, 0u);
    EXPECT_EQ(profile.texture_copy_references_collected, 1u);
    EXPECT_EQ(profile.texture_copy_reference_bytes, 0x100u);

    // The copy does not exist for draw 1 or earlier.
    std::vector<Queue::CopyReference> references;
    // References depend on the draw that asks: the copy follows draw 1, so draw 1 gets none, while
    // the texture draw submitted after it got one.
    queue.CollectCopyReferences(1, kTexture, kTextureBytes, references);
    EXPECT_TRUE(references.empty());

    // Once the guest writes the copied bytes, the texture comes from guest memory again.
    ASSERT_TRUE(fixture.WriteGuest(Fixture::HeapGuest(kTexture + 0x100), std::vector<std::uint8_t>(0x100, 0x77)));
    const WexorPicaResourceSnapshot rewritten = Texture(queue, TextureDraw());
    EXPECT_TRUE(rewritten.copy_references.empty());
    EXPECT_EQ(Copy(rewritten), Guest(fixture, kTexture, kTextureBytes));
    EXPECT_TRUE(rewritten.content_hash.has_value());
    // Only the capture after the guest write reached the hook; the one with a copy reference did
    // not.
    EXPECT_EQ(hook_calls, 1);
}

// Each texture the queue cannot capture skips its draw, counted by reason with its message logged once.
TEST(PicaTextureCapture, TexturesThatCannotBeCapturedSkipTheirDraw) {
    // The first address past the heap. A 0x300-byte texture starting 0x200 below it runs 0x100
    // bytes into unmapped memory.
    constexpr std::uint32_t kHeapEnd = Fixture::kHeapPhysical + Fixture::kHeapSize;
    struct Case {
        const char* name;
        std::uint32_t texture;
        unsigned format;
        // The copied span decides which message applies. In the gap row the texture starts 0x100
        // below the heap and the copy covers only its second third, so the unmapped bytes come
        // first. In the tail row the copy covers the first third and the unmapped bytes come last.
        Queue::RawCopySpan copied;  // registered after draw 0 when it has bytes
        std::uint64_t WexorPicaDrawSkipCounts::*counter;
        const char* message;
    };
    const Case cases[] = {
        {"format 14 has no size",
         kTexture,
         14,
         {},
         &WexorPicaDrawSkipCounts::invalid_textures,
         "PICA texture has an invalid native format or size"},
        {"outside mapped memory",
         0x10000000,
         kRgb8,
         {},
         &WexorPicaDrawSkipCounts::unmapped_textures,
         "PICA texture is outside mapped guest memory"},
        {"an unmapped gap before copied bytes",
         Fixture::kHeapPhysical - 0x100,
         kRgb8,
         {Fixture::kHeapPhysical, 0x100},
         &WexorPicaDrawSkipCounts::unmapped_textures,
         "PICA copied texture has an unmapped CPU-owned gap"},
        {"an unmapped tail after copied bytes",
         kHeapEnd - 0x200,
         kRgb8,
         {kHeapEnd - 0x200, 0x100},
         &WexorPicaDrawSkipCounts::unmapped_textures,
         "PICA copied texture has an unmapped CPU-owned tail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        Queue queue(fixture.View(), true);
        ConnectGuestWriteObservation(fixture, queue);
        if (c.copied.byte_count != 0) {
            ASSERT_TRUE(queue.RegisterRawCopyProducer(1, 0, std::span(&c.copied, 1), nullptr));
        }
        PicaRegisterStateBuilder draw = LoaderDraw(kVertices, 16, 0, 3);
        draw.SetTexture(0, 16, 16, c.texture, c.format);

        // Capture begins just before the submission and ends just after it, so the log holds only
        // what this draw wrote.
        testing::internal::CaptureStderr();
        std::string error = "untouched";
        // A skipped draw is not a failed submission: the call returns true and leaves the error
        // string alone. The skip shows only in the log, the counters and the empty pending list.
        EXPECT_TRUE(queue.SubmitDrawPacket(draw.Packet(), &error));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, "untouched");
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_TRUE(queue.PendingDraws().empty());
        WexorPicaDrawSkipCounts expected;
        // The whole struct is compared, so this also checks that no other skip reason was counted.
        // The queue is new for each row, which keeps the expected count at 1.
        expected.*c.counter = 1;
        EXPECT_EQ(queue.SkipCounts(), expected);
    }
}

}  // namespace
