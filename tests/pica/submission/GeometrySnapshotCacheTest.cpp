// The geometry snapshot cache: shared bytes and content versions for unchanged ranges, new versions for
// changed ones, when a write generation may stand in for comparing bytes, and least-recently-used eviction.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/submission/support/ByteMapGuestMemory.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"

namespace {

using namespace WexorNativeGame;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using Queue = WexorNativePicaSubmissionQueue;
using wexor::test::ByteMapGuestMemory;
using wexor::test::LoaderDraw;

// The single vertex-loader snapshot of a submitted draw.
WexorPicaResourceSnapshot CaptureOne(Queue& queue, const WexorPicaDrawPacket& packet) {
    queue.SubmitDrawPacket(packet, nullptr);
    std::vector<WexorPicaDrawSubmission> draws = queue.TakePendingDraws();
    if (draws.size() != 1 || draws[0].resources.size() != 1) {
        ADD_FAILURE() << "the draw was not captured";
        return {};
    }
    return std::move(draws[0].resources[0]);
}

// `count` 16-byte vertices at `physical`.
WexorPicaResourceSnapshot Capture(Queue& queue, std::uint32_t physical, std::uint32_t count = 16) {
    return CaptureOne(queue, LoaderDraw(physical, 16, 0, count).Packet());
}

std::vector<std::uint8_t> Copy(const WexorPicaResourceSnapshot& snapshot) {
    return {snapshot.Bytes().begin(), snapshot.Bytes().end()};
}

// Expected values from an independent computation of the combine and of FNV-1a with this basis.
TEST(PicaGeometrySnapshotCache, KeyAndContentHashes) {
    const Queue::GeometrySnapshotKey key{WexorPicaResourceKind::VertexLoader, 7, 0x20001000, 0x12345};
    EXPECT_EQ(Queue::GeometrySnapshotKeyHash{}(key), 0x4867ea31cf405db2ull);
    EXPECT_EQ(HashWexorPicaSnapshotBytes({}), 0x14650fb0739d0383ull);
    const std::uint8_t mostly_zero[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(HashWexorPicaSnapshotBytes(mostly_zero), 0xcfa82581e4372cbdull);
    const std::uint8_t text[] = {'P', 'I', 'C', 'A'};
    EXPECT_EQ(HashWexorPicaSnapshotBytes(text), 0xb44673c84951f88ull);
}

// Over real guest memory, whose write generations let an unchanged range through without a comparison.
TEST(PicaGeometrySnapshotCache, UnchangedBytesAreSharedAndAChangedByteGetsANewVersion) {
    Fixture fixture;
    Queue queue(fixture.View(), false);
    queue.SetRuntimeProfilingEnabled(true);
    const std::uint32_t physical = Fixture::kHeapPhysical + 0x3000;

    const WexorPicaResourceSnapshot first = Capture(queue, physical);
    const std::vector<std::uint8_t> original = Copy(first);
    EXPECT_EQ(original, fixture.ReadGuest(Fixture::HeapGuest(physical), 256));
    EXPECT_EQ(first.content_version, 1u);

    const WexorPicaResourceSnapshot again = Capture(queue, physical);
    EXPECT_EQ(again.shared_bytes, first.shared_bytes);
    EXPECT_EQ(again.content_version, 1u);
    WexorPicaSubmissionRuntimeProfile profile = queue.RuntimeProfile();
    EXPECT_EQ(profile.geometry_snapshot_version_hits, 1u);
    EXPECT_EQ(profile.geometry_snapshot_compared_bytes, 0u);

    const std::uint8_t changed[] = {static_cast<std::uint8_t>(original[100] ^ 0xFF)};
    ASSERT_TRUE(fixture.WriteGuest(Fixture::HeapGuest(physical) + 100, changed));
    const WexorPicaResourceSnapshot after = Capture(queue, physical);
    EXPECT_EQ(after.content_version, 2u);
    EXPECT_EQ(Copy(after), fixture.ReadGuest(Fixture::HeapGuest(physical), 256));
    EXPECT_EQ(Copy(first), original);  // the older snapshot keeps its bytes
    profile = queue.RuntimeProfile();
    EXPECT_EQ(profile.geometry_snapshot_cache_misses, 2u);
    EXPECT_EQ(profile.geometry_snapshot_copied_bytes, 512u);

    // The same bytes under another key are a content of their own.
    const WexorPicaResourceSnapshot shorter = Capture(queue, physical, 15);
    EXPECT_EQ(shorter.content_version, 3u);
}

// When a write generation may stand in for comparing the bytes: ranges seen at one or two guest
// addresses, with and without generations and observation.
TEST(PicaGeometrySnapshotCache, GenerationsAreTrustedOnlyWhereEveryAliasIsObserved) {
    enum class Observation { None, Accepts, Refuses };
    struct Case {
        const char* name;
        bool aliased;
        bool generations;
        Observation observation;
        bool version_hit;  // on the second capture of an unchanged range
        int observed_ranges;
    };
    const Case cases[] = {
        {"one address with generations", false, true, Observation::None, true, 0},
        {"one address without generations", false, false, Observation::None, false, 0},
        {"two addresses, nothing observed", true, true, Observation::None, false, 0},
        {"two addresses, both observed", true, true, Observation::Accepts, true, 4},
        {"two addresses, observation refused", true, true, Observation::Refuses, false, 2},
        {"two addresses observed, no generations", true, false, Observation::Accepts, false, 4},
    };
    constexpr std::uint32_t kPhysical = 0x20000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteMapGuestMemory memory;
        memory.Map(kPhysical, 0x10000, std::vector<std::uint8_t>(0x1000, 0x5A));
        if (c.aliased) {
            memory.Map(kPhysical, 0x80000, std::vector<std::uint8_t>(0x1000, 0x5A));
        }
        memory.SetGenerationsEnabled(c.generations);
        Queue queue(memory.View(), false);
        queue.SetRuntimeProfilingEnabled(true);
        std::vector<std::uint32_t> observed;
        if (c.observation != Observation::None) {
            queue.BindGuestWriteObservation([&](std::uint32_t guest, std::uint64_t size) {
                EXPECT_EQ(size, 256u);
                observed.push_back(guest);
                return c.observation == Observation::Accepts;
            });
        }
        const WexorPicaResourceSnapshot first = Capture(queue, kPhysical + 0x100);
        const WexorPicaResourceSnapshot second = Capture(queue, kPhysical + 0x100);
        EXPECT_EQ(second.shared_bytes, first.shared_bytes);
        const WexorPicaSubmissionRuntimeProfile profile = queue.RuntimeProfile();
        EXPECT_EQ(profile.geometry_snapshot_version_hits, c.version_hit ? 1u : 0u);
        EXPECT_EQ(profile.geometry_snapshot_compared_bytes, c.version_hit ? 0u : 256u);
        EXPECT_EQ(profile.geometry_snapshot_cache_hits, 1u);
        EXPECT_EQ(static_cast<int>(observed.size()), c.observed_ranges);

        // A store into the range is always seen, by its generation or by the comparison.
        memory.Write(0x10000 + 0x180, 0xA5);
        const WexorPicaResourceSnapshot third = Capture(queue, kPhysical + 0x100);
        EXPECT_EQ(third.content_version, 2u);
        EXPECT_EQ(third.Bytes()[0x80], 0xA5);
    }
}

// Binding observation, or resetting it, forgets the generations seen so far: the next capture compares.
TEST(PicaGeometrySnapshotCache, RebindingObservationForgetsGenerations) {
    ByteMapGuestMemory memory;
    memory.Map(0x20000000, 0x10000, std::vector<std::uint8_t>(0x1000, 1));
    Queue queue(memory.View(), false);
    queue.SetRuntimeProfilingEnabled(true);
    const auto version_hits = [&] { return queue.RuntimeProfile().geometry_snapshot_version_hits; };

    Capture(queue, 0x20000000);
    Capture(queue, 0x20000000);
    EXPECT_EQ(version_hits(), 1u);
    queue.BindGuestWriteObservation([](std::uint32_t, std::uint64_t) { return true; });
    EXPECT_TRUE(queue.HasGuestWriteObservation());
    Capture(queue, 0x20000000);
    EXPECT_EQ(version_hits(), 1u);
    Capture(queue, 0x20000000);
    EXPECT_EQ(version_hits(), 2u);
    queue.ResetSnapshotObservation();
    Capture(queue, 0x20000000);
    EXPECT_EQ(version_hits(), 2u);
    queue.BindGuestWriteObservation({});
    EXPECT_FALSE(queue.HasGuestWriteObservation());
    EXPECT_EQ(queue.RuntimeProfile().geometry_snapshot_cache_misses, 1u);
}

// Real guest memory with the session's wiring: observation bound to the memory and writes mirrored into
// every alias, so a store through the second guest address reaches the snapshot.
TEST(PicaGeometrySnapshotCache, AStoreThroughAnObservedAliasChangesTheSnapshot) {
    Fixture fixture;
    fixture.SetMirroring(true);
    Queue queue(fixture.View(), false);
    queue.SetRuntimeProfilingEnabled(true);
    queue.BindGuestWriteObservation(
        [&](std::uint32_t guest, std::uint64_t size) { return fixture.ObserveWrites(guest, size); });
    const std::uint32_t physical = Fixture::kAliasPhysical + 0x200;

    const WexorPicaResourceSnapshot first = Capture(queue, physical);
    Capture(queue, physical);
    EXPECT_EQ(queue.RuntimeProfile().geometry_snapshot_version_hits, 1u);

    const std::uint8_t store[] = {0xEE, 0xEF};
    ASSERT_TRUE(fixture.WriteGuest(Fixture::kAliasGuest + 0x210, store));
    EXPECT_EQ(fixture.MirrorFailure(), "");
    const WexorPicaResourceSnapshot after = Capture(queue, physical);
    EXPECT_NE(after.content_version, first.content_version);
    EXPECT_EQ(after.Bytes()[0x10], 0xEE);
    EXPECT_EQ(after.Bytes()[0x11], 0xEF);
    EXPECT_EQ(Copy(after), fixture.ReadGuest(Fixture::HeapGuest(physical), 256));
}

// Memory for one 4-byte vertex more than the geometry cache holds keys, and a one-loader draw of it whose
// range is set by its first vertex and count. Versions are handed out in capture order from 1.
class FullGeometryCache {
public:
    static constexpr std::uint32_t kPhysical = 0x20000000;
    static constexpr std::uint32_t kKeys = Queue::kGeometrySnapshotCacheCapacity;

    std::uint64_t Version(std::uint32_t first, std::uint32_t count = 1) {
        packet_.registers[WexorPicaRegister::kBaseVertex] = first;
        packet_.registers[WexorPicaRegister::kVertexCount] = count;
        return CaptureOne(queue_, packet_).content_version.value_or(0);
    }

private:
    // The view is taken of the memory as mapped then, so the memory is mapped before the queue is made.
    static WexorPicaPhysicalMemoryView MappedView(ByteMapGuestMemory& memory) {
        memory.Map(kPhysical, 0x10000, std::vector<std::uint8_t>(4 * (kKeys + 1), 7));
        return memory.View();
    }

    ByteMapGuestMemory memory_;
    Queue queue_{MappedView(memory_), false};
    WexorPicaDrawPacket packet_ = LoaderDraw(kPhysical, 4, 0, 1).Packet();
};

// Key i: the four bytes of vertex i.
TEST(PicaGeometrySnapshotCache, TheKeyPastCapacityEvictsExactlyTheLeastRecentlyUsed) {
    constexpr std::uint32_t kKeys = FullGeometryCache::kKeys;
    FullGeometryCache cache;
    for (std::uint32_t key = 0; key < kKeys; ++key) {
        ASSERT_EQ(cache.Version(key), key + 1);
    }
    EXPECT_EQ(cache.Version(0), 1u);             // key 0 is now the most recently used; key 1 the least
    EXPECT_EQ(cache.Version(kKeys), kKeys + 1);  // full: key 1 goes
    EXPECT_EQ(cache.Version(2), 3u);
    EXPECT_EQ(cache.Version(kKeys - 1), kKeys);
    EXPECT_EQ(cache.Version(0), 1u);
    EXPECT_EQ(cache.Version(kKeys), kKeys + 1);
    EXPECT_EQ(cache.Version(1), kKeys + 2);  // captured afresh
}

// The evicted range is the only one at its address, so no other range the cache finds takes its place in
// what the cache remembers of its look-ups before it goes: when it comes back it is captured afresh.
TEST(PicaGeometrySnapshotCache, AnEvictedRangeComesBackAsANewCapture) {
    constexpr std::uint32_t kKeys = FullGeometryCache::kKeys;
    FullGeometryCache cache;
    EXPECT_EQ(cache.Version(kKeys), 1u);
    EXPECT_EQ(cache.Version(kKeys), 1u);
    // Ranges from vertex 0 of 1 to kKeys vertices: the last fills the cache past capacity and evicts the first.
    for (std::uint32_t count = 1; count <= kKeys; ++count) {
        ASSERT_EQ(cache.Version(0, count), count + 1);
    }
    EXPECT_EQ(cache.Version(kKeys), kKeys + 2);
    EXPECT_EQ(cache.Version(0, kKeys), kKeys + 1);
}

}  // namespace
