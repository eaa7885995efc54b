// The texture override runtime over a synthetic guest image and a physical-memory view: which places the
// pause-shared textures bind, and what a decoded payload at such a place does to its bytes and counters.

#include "game/ui/render/TopScreenTextureOverrideRuntime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/render/WexorNativeUiTextureDescriptor.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::TopScreenTextureOverridePack;
using WexorNativeGame::TopScreenTextureOverrideRuntime;
using WexorNativeGame::TopScreenTextureOverrideTargetStats;
using WexorNativeGame::WexorNativeUiLifecycleBridge;
using WexorNativeGame::WexorPicaPhysicalMemoryRegion;
using WexorNativeGame::WexorPicaPhysicalMemoryView;
using WexorNativeGame::WexorPicaTextureFormat;
using WexorNativeGame::WexorPicaTextureState;
using WexorTestSupport::GuestImageBuilder;

constexpr std::uint32_t kHeap = 0x08000000;
// The two bases are 0x10000000 apart: guest address 0x08100000 is seen by the PICA as 0x18100000.
constexpr std::uint32_t kHeapPhysical = 0x18000000;  // the console's heap as the PICA addresses it
// The image addresses the tests put into slots lie below kHeap plus this size, so the view can
// translate each of them.
constexpr std::uint64_t kHeapSize = 0x00400000;

// The encoding sizes the texture of a pause-shared key may have, from the resource tables.
std::vector<std::uint64_t> EncodingSizes(const std::string& key) {
    // An unknown key is reported as a test failure and gives an empty list, so a caller must check
    // for that before it takes the last element.
    std::string error;
    const auto descriptor = WexorNativeGame::ResolveWexorNativeUiTextureDescriptor(key, &error);
    EXPECT_TRUE(descriptor.has_value()) << key << ": " << error;
    std::vector<std::uint64_t> sizes;
    if (descriptor) {
        for (const auto& encoding : descriptor->encodings)
            sizes.push_back(encoding.byte_size);
    }
    return sizes;
}

// FNV-1a-64 written out again, the published algorithm, for payloads the test builds.
std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes) {
    // The start value is also the result for an empty payload, since the loop then does not run.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) {
        // The exclusive or comes before the multiplication; the other order gives plain FNV-1 and
        // different hashes.
        hash ^= byte;
        // The product wraps at 64 bits, which is defined for unsigned values and part of the
        // algorithm.
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Wires a runtime to a guest image, a bridge and a view. Observe feeds it from the slot table,
// Bind adds a place directly, and Transform then hands it a payload.
class OverrideRuntimeTest : public ::testing::Test {
protected:
    explicit OverrideRuntimeTest(std::vector<WexorPicaPhysicalMemoryRegion> regions = {{kHeapPhysical, kHeap,
                                                                                        kHeapSize}})
        : view(image.Memory(), std::move(regions)) {}

    void SetSlot(std::uint32_t slot, std::uint32_t imageData) {
        // Builds a new texture object for each call, so setting a slot a second time moves it to
        // another object and another image address.
        image.SetPauseSharedTexture(slot, image.BuildTextureObject(imageData));
    }

    // A 64 by 32 RGBA8 image would take 8192 bytes, yet the tests pass payloads of 16 or 32. The
    // payload's own length is compared with the bound size, not the one these fields imply.
    static WexorPicaTextureState Texture(std::uint32_t physical) {
        WexorPicaTextureState texture;
        texture.enabled = true;
        texture.width = 64;
        texture.height = 32;
        texture.physical_address = physical;
        texture.format = WexorPicaTextureFormat::Rgba8;
        return texture;
    }

    // The order of these members matters: C++ initialises them as declared, and the bridge and the
    // view take the image's memory while the runtime takes the pack and the view.
    GuestImageBuilder image;
    WexorNativeUiLifecycleBridge bridge{image.Memory()};
    TopScreenTextureOverridePack pack;
    WexorPicaPhysicalMemoryView view;
    // Tests add pack entries after this construction and still see them applied, so the runtime
    // must keep referring to the pack rather than to a copy made here.
    TopScreenTextureOverrideRuntime runtime{pack, view};
};

TEST_F(OverrideRuntimeTest, WithoutAnObservedTextureNothingIsBoundOrCounted) {
    runtime.Observe(bridge);  // every slot table word is 0
    std::vector<std::uint8_t> bytes(16, 0x5A);
    // The entry matches the payload, so unchanged bytes can only mean that the address is unbound,
    // not that a replacement was lacking.
    pack.entries.push_back(
        {Fnv1a64(bytes), Fnv1a64(std::vector<std::uint8_t>(16, 1)), std::vector<std::uint8_t>(16, 1)});
    runtime.Transform(Texture(kHeapPhysical), bytes);
    EXPECT_EQ(runtime.Stats().observe_calls, 1u);
    EXPECT_EQ(runtime.Stats().identities_observed, 0u);
    EXPECT_EQ(runtime.Stats().target_bindings, 0u);
    EXPECT_EQ(runtime.Stats().payload_checks, 0u);
    EXPECT_TRUE(runtime.TargetStats().empty());
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(16, 0x5A));
}

TEST_F(OverrideRuntimeTest, ObservingTheSameSlotEveryFrameBindsEachEncodingOnceUnderItsPhysicalAddress) {
    const std::string key = "wexor/native/pause_shared/velloru_page";
    const std::vector<std::uint64_t> sizes = EncodingSizes(key);
    // Stops the test here, because back() on an empty list below would be undefined.
    ASSERT_FALSE(sizes.empty());
    SetSlot(5, kHeap + 0x100000);
    for (int frame = 0; frame < 3; ++frame)
        runtime.Observe(bridge);

    EXPECT_EQ(runtime.Stats().observe_calls, 3u);
    // Identities are counted per frame, so one slot seen three times gives 3, while its binding
    // below is counted once.
    EXPECT_EQ(runtime.Stats().identities_observed, 3u);
    // Every encoding starts at the same image address, so all of them share one target; the literal
    // address is no physical range of this view.
    EXPECT_EQ(runtime.Stats().target_bindings, 1u);
    const std::vector<TopScreenTextureOverrideTargetStats> targets = runtime.TargetStats();
    ASSERT_EQ(targets.size(), 1u);
    // Guest 0x08100000 plus the distance of 0x10000000 gives 0x18100000.
    EXPECT_EQ(targets[0].physical_address, kHeapPhysical + 0x100000);
    EXPECT_EQ(targets[0].guest_surface_address, kHeap + 0x100000);
    EXPECT_EQ(targets[0].byte_count, sizes.back()) << "the latest binding, the highest format's size";
    EXPECT_EQ(targets[0].semantic_names, std::vector<std::string>{key});
}

TEST_F(OverrideRuntimeTest, TwoKeysSharingAnImageAddressGiveOneTargetWithBothNamesInFirstBindingOrder) {
    SetSlot(2, kHeap + 0x200000);  // pause_top_page
    SetSlot(3, kHeap + 0x200000);  // item_page
    SetSlot(9, kHeap + 0x300000);  // number_glyphs elsewhere
    runtime.Observe(bridge);
    // A second frame with the same slots must neither count new bindings nor repeat a name in a
    // target.
    runtime.Observe(bridge);
    const std::vector<TopScreenTextureOverrideTargetStats> targets = runtime.TargetStats();
    ASSERT_EQ(targets.size(), 2u);
    // Three slots but two image addresses: what counts is the place, not the key.
    EXPECT_EQ(runtime.Stats().target_bindings, 2u);
    EXPECT_LT(targets[0].physical_address, targets[1].physical_address) << "ascending";
    EXPECT_EQ(targets[0].physical_address, kHeapPhysical + 0x200000);
    EXPECT_EQ(targets[0].semantic_names, (std::vector<std::string>{"wexor/native/pause_shared/pause_top_page",
                                                                   "wexor/native/pause_shared/item_page"}));
    EXPECT_EQ(targets[1].semantic_names, std::vector<std::string>{"wexor/native/pause_shared/number_glyphs"});
}

// A slot that moves adds a target and leaves the former one in the list, so payloads from the old
// address can still be matched.
TEST_F(OverrideRuntimeTest, AMovedTextureKeepsItsOldBinding) {
    SetSlot(5, kHeap + 0x100000);
    runtime.Observe(bridge);
    SetSlot(5, kHeap + 0x180000);
    runtime.Observe(bridge);
    const std::vector<TopScreenTextureOverrideTargetStats> targets = runtime.TargetStats();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].physical_address, kHeapPhysical + 0x100000);
    EXPECT_EQ(targets[1].physical_address, kHeapPhysical + 0x180000);
}

// The heap is also a physical range of its own (an identity alias): both addresses bind.
class OverrideRuntimeAliasTest : public OverrideRuntimeTest {
protected:
    // The second region maps the heap to itself. Guest 0x08100000 is then valid as a physical
    // address as it stands and also translates to 0x18100000, while the plain fixture has the
    // translated one alone.
    OverrideRuntimeAliasTest() : OverrideRuntimeTest({{kHeapPhysical, kHeap, kHeapSize}, {kHeap, kHeap, kHeapSize}}) {}
};

TEST_F(OverrideRuntimeAliasTest, AnAddressValidAsGuestAndAsPhysicalIsBoundTwice) {
    SetSlot(5, kHeap + 0x100000);
    runtime.Observe(bridge);
    const std::vector<TopScreenTextureOverrideTargetStats> targets = runtime.TargetStats();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(runtime.Stats().target_bindings, 2u);
    // Targets are sorted by physical address, so the untranslated 0x08100000 comes before
    // 0x18100000.
    EXPECT_EQ(targets[0].physical_address, kHeap + 0x100000) << "literal";
    EXPECT_EQ(targets[1].physical_address, kHeapPhysical + 0x100000) << "translated";
    for (const auto& target : targets)
        EXPECT_EQ(target.guest_surface_address, kHeap + 0x100000);
}

TEST_F(OverrideRuntimeTest, APayloadAtABoundAddressIsHashedAndReplacedAndCountedByItsPackResult) {
    constexpr std::uint32_t kPhysical = 0x18010000;
    const std::vector<std::uint8_t> source(32, 0x11);
    const std::vector<std::uint8_t> replacement(32, 0x22);
    // An entry holds the hash of the source, the hash of the replacement and the replacement
    // bytes. The second hash lets a payload that is already replaced be told apart from one
    // without an entry.
    pack.entries.push_back({Fnv1a64(source), Fnv1a64(replacement), replacement});
    runtime.Bind(kPhysical, kHeap + 0x10000, 32, "wexor/native/pause_shared/item_icons");
    // The same binding again, which must not be counted a second time.
    runtime.Bind(kPhysical, kHeap + 0x10000, 32, "wexor/native/pause_shared/item_icons");
    EXPECT_EQ(runtime.Stats().target_bindings, 1u);

    std::vector<std::uint8_t> bytes = source;
    WexorPicaTextureState texture = Texture(kPhysical);
    // The first payload has another format than the later ones, so the last_format check below
    // shows that a later payload overwrites the earlier record.
    texture.format = WexorPicaTextureFormat::Etc1A4;
    runtime.Transform(texture, bytes);
    EXPECT_EQ(bytes, replacement) << "replaced";
    std::vector<std::uint8_t> again = replacement;
    runtime.Transform(Texture(kPhysical), again);
    EXPECT_EQ(again, replacement) << "already the replacement: unchanged";
    std::vector<std::uint8_t> other(32, 0x33);
    runtime.Transform(Texture(kPhysical), other);
    EXPECT_EQ(other, std::vector<std::uint8_t>(32, 0x33)) << "no entry";
    // A size that is not the bound one, and an unbound address, count nothing.
    std::vector<std::uint8_t> shorter(16, 0x11);
    runtime.Transform(Texture(kPhysical), shorter);
    std::vector<std::uint8_t> elsewhere = source;
    runtime.Transform(Texture(kPhysical + 0x1000), elsewhere);
    EXPECT_EQ(shorter, std::vector<std::uint8_t>(16, 0x11));
    EXPECT_EQ(elsewhere, source);

    const auto& stats = runtime.Stats();
    // One replaced, one already replaced and one without an entry make 3. The short payload and
    // the unbound address are left out of the sum.
    EXPECT_EQ(stats.payload_checks, 3u);
    EXPECT_EQ(stats.applied, 1u);
    EXPECT_EQ(stats.already_applied, 1u);
    EXPECT_EQ(stats.no_match, 1u);
    const std::vector<TopScreenTextureOverrideTargetStats> targets = runtime.TargetStats();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].payload_checks, 3u);
    EXPECT_EQ(targets[0].applied, 1u);
    EXPECT_EQ(targets[0].already_applied, 1u);
    EXPECT_EQ(targets[0].no_match, 1u);
    EXPECT_EQ(targets[0].last_width, 64u);
    EXPECT_EQ(targets[0].last_height, 32u);
    EXPECT_EQ(targets[0].last_format, static_cast<std::uint32_t>(WexorPicaTextureFormat::Rgba8));
    // The last payload counted is the one filled with 0x33. The two calls after it were skipped
    // and must not have changed the record.
    EXPECT_EQ(targets[0].last_payload_hash, Fnv1a64(other)) << "the bytes before the pack ran";
}

TEST_F(OverrideRuntimeTest, TheLastPayloadHashIsThePublishedFnv1a64) {
    // Published vectors of 64-bit FNV-1a.
    const struct {
        std::string text;
        std::uint64_t hash;
    } cases[] = {{"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
    // Each case gets a place of its own, 0x1000 further on, so its payload count is 1 and no
    // binding replaces another.
    std::uint32_t physical = 0x18020000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The empty text binds zero bytes, and an empty payload still has to match that and be
        // counted.
        runtime.Bind(physical, kHeap, c.text.size(), "wexor/native/pause_shared/item_icons");
        std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        runtime.Transform(Texture(physical), bytes);
        bool found = false;
        for (const auto& target : runtime.TargetStats()) {
            // Targets of earlier cases stay in the list, so the current one is picked out by its
            // address.
            if (target.physical_address != physical) continue;
            found = true;
            EXPECT_EQ(target.last_payload_hash, c.hash);
            EXPECT_EQ(target.payload_checks, 1u);
        }
        // Without this check a missing target would skip the comparisons and the case would pass.
        EXPECT_TRUE(found);
        physical += 0x1000;
    }
}

}  // namespace
