// The store of GPU copy surfaces: publication and the registry, the pins a visual frame sets, and the
// retirement rules (serials, readers' tokens, pins, latest copies) without any GPU object.
#include <cstdint>
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopySurface.h"

namespace {

using Frelk::GpuTextureCopySurface;
using Frelk::GpuTextureCopySurfaceStore;
using Frelk::RendererDuomar::PicaTextureCopyReference;
using testing::ElementsAre;
using testing::IsEmpty;

// Copies are built with a chosen identity and serials, published into a fresh store, and
// RetiredKeys is then asked which keys may go at a given finished serial. A surface is listed once
// both its serials are at or below that value, nobody outside the store shares its token, and
// neither a pin nor a latest copy protects its producer. The tests lift one of these conditions at
// a time, so the order of their steps matters: each expectation builds on the protection left by
// the lines before it.
GpuTextureCopySurface Copy(std::uint64_t targetNamespace, std::uint64_t producer, std::uint64_t version,
                           std::uint32_t destination, std::uint64_t serial = 5) {
    GpuTextureCopySurface surface;
    surface.targetNamespace = targetNamespace;
    surface.producer = producer;
    surface.version = version;
    surface.destinationAddress = destination;
    surface.producerSerial = serial;
    surface.consumerSerial = serial;
    // The handle is a made-up number that only has to be non-null, e.g. 0x12 for producer 2.
    surface.image = reinterpret_cast<VkImage>(std::uintptr_t{0x10} + producer);
    return surface;
}

// The surface is taken by value, so the token Publish writes into it dies on return. Only the
// store then holds it, and the surface counts as unread.
std::uint64_t Publish(GpuTextureCopySurfaceStore& store, GpuTextureCopySurface surface) {
    store.Publish(surface);
    return surface.key;
}

TEST(GpuTextureCopySurfaceTest, PublishingTwiceForOneTripleKeepsBothAndTheRegistryNamesTheSecond) {
    GpuTextureCopySurfaceStore store;
    GpuTextureCopySurface surface = Copy(1, 2, 3, 0x1000);
    store.Publish(surface);
    EXPECT_EQ(surface.key, 1u);
    ASSERT_TRUE(surface.token);
    EXPECT_EQ(*surface.token, 1u);
    std::shared_ptr<const std::uint64_t> firstToken = surface.token;
    store.Publish(surface);  // the same copy again: a new key and a new token
    EXPECT_EQ(surface.key, 2u);
    EXPECT_NE(surface.token, firstToken);
    EXPECT_EQ(store.copySurfaces.size(), 2u);
    EXPECT_EQ(store.highWaterMark, 2u);
    EXPECT_EQ(store.producerRegistry.at({1, 2, 3}), 2u);

    // The key stays 0, which no published surface has, since keys start at 1.
    GpuTextureCopySurface empty = Copy(1, 9, 9, 0x2000);
    empty.image = VK_NULL_HANDLE;
    store.Publish(empty);
    EXPECT_EQ(empty.key, 0u) << "a surface without an image is not published";
    EXPECT_EQ(store.copySurfaces.size(), 2u);

    // This drops the test's share of the second token, while firstToken still holds the first;
    // that difference decides which key retires below.
    surface.token.reset();
    store.latestCopies[{1, 0x1000}] = {2, true};
    EXPECT_THAT(store.RetiredKeys(5), IsEmpty()) << "both are producer 2's, the latest copy of their destination";
    store.latestCopies[{1, 0x1000}] = {7, true};
    EXPECT_THAT(store.RetiredKeys(5), ElementsAre(2u)) << "the first token is still held here";
    firstToken.reset();
    EXPECT_THAT(store.RetiredKeys(5), ElementsAre(1u, 2u));
    // Forgetting key 1 must leave the triple's entry alone, because that entry already names key
    // 2. Only forgetting the key it names removes it.
    store.Forget(1);
    EXPECT_EQ(store.producerRegistry.at({1, 2, 3}), 2u) << "the registry still names the second";
    store.Forget(2);
    EXPECT_THAT(store.producerRegistry, IsEmpty());
    EXPECT_EQ(store.highWaterMark, 2u);
}

TEST(GpuTextureCopySurfaceTest, RetirementWaitsForTheGpuReadersPinsAndLatestCopies) {
    GpuTextureCopySurfaceStore store;
    const std::uint64_t finished = Publish(store, Copy(1, 10, 1, 0x1000, 4));
    GpuTextureCopySurface recording = Copy(1, 11, 1, 0x2000, 4);
    // Each of the next two surfaces has just one serial raised to 6, so a check that looked at
    // only one of the two would list one of them too early at 5.
    recording.producerSerial = 6;
    const std::uint64_t producing = Publish(store, recording);
    GpuTextureCopySurface sampled = Copy(1, 12, 1, 0x3000, 4);
    sampled.consumerSerial = 6;
    const std::uint64_t consumed = Publish(store, sampled);
    const std::uint64_t read = Publish(store, Copy(2, 13, 1, 0x4000, 4));
    // Sharing the stored token is all it takes to be a reader. It is held until the test ends, so
    // this key never shows up in a list below.
    const std::shared_ptr<const std::uint64_t> reader = store.copySurfaces.at(read).token;

    EXPECT_THAT(store.RetiredKeys(5), ElementsAre(finished));
    EXPECT_THAT(store.RetiredKeys(6), ElementsAre(finished, producing, consumed));
    EXPECT_THAT(store.UnheldKeys(), ElementsAre(finished, producing, consumed)) << "a reader holds " << read;

    // Without valid pins the latest copy of a destination protects its producer only.
    store.latestCopies[{1, 0x1000}] = {10, false};
    // Producer 99 has published nothing, so this entry shields no surface and producer 11 stays
    // retirable.
    store.latestCopies[{1, 0x2000}] = {99, true};
    EXPECT_THAT(store.RetiredKeys(6), ElementsAre(producing, consumed));

    // Valid pins replace that protection: a pinned producer survives though it is not the latest copy;
    // the version of the reference does not matter, and every namespace of the producer is pinned.
    const std::vector<PicaTextureCopyReference> pins = {{11, 77, 0, 0}, {13, 1, 0x4000, 4}};
    // The first pin asks for version 77 though producer 11 published version 1, and it still
    // matches.
    store.Pin(pins);
    EXPECT_TRUE(store.pinnedProducersValid);
    EXPECT_EQ(store.pinnedProducers, (std::set<std::pair<std::uint64_t, std::uint64_t>>{{1, 11}, {2, 13}}));
    EXPECT_THAT(store.RetiredKeys(6), ElementsAre(finished, consumed));
    // Producer 10 is still the latest copy at 0x1000, yet its surface is listed: an empty pin set
    // counts as valid and keeps the latest copies from protecting anything.
    store.Pin({});
    EXPECT_THAT(store.RetiredKeys(6), ElementsAre(finished, producing, consumed)) << "a valid empty pin set";

    store.ClearProtection();
    EXPECT_FALSE(store.pinnedProducersValid);
    EXPECT_THAT(store.latestCopies, IsEmpty());
    // With the largest possible serial no surface waits for the GPU, which leaves the token as the
    // only thing that can hold one back.
    EXPECT_THAT(store.RetiredKeys(~std::uint64_t{0}), ElementsAre(finished, producing, consumed))
        << "the reader's surface survives every retirement";
}

}  // namespace
