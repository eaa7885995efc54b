// Which index and vertex bytes a draw captures, and the draws that cannot be captured, over real guest
// memory. Expected ranges are worked out by hand from the register values.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"

namespace {

using namespace WexorNativeGame;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using wexor::test::LoaderDraw;
using wexor::test::PicaRegisterStateBuilder;

// Index and loader offsets in this file are added to this base, so loader 0 at offset 0x100 starts
// at heap offset 0x2100.
constexpr std::uint32_t kBase = Fixture::kHeapPhysical + 0x2000;
// First physical address past the heap. A range may end here but not beyond it.
constexpr std::uint32_t kHeapEnd = Fixture::kHeapPhysical + Fixture::kHeapSize;

// One snapshot a queued draw should hold. The physical address is that of the first captured
// vertex, not the loader's start, and size is in bytes.
struct Expected {
    WexorPicaResourceKind kind;
    std::uint8_t slot;
    std::uint32_t physical;
    std::uint32_t first_vertex;
    std::uint64_t size;
};

// Loaders 0 and 2 enabled (12 and 8 bytes per vertex), loader 1 with a stride but no components.
PicaRegisterStateBuilder TwoLoaders(std::uint32_t count) {
    // Loader 1 has a stride but feeds no attribute, so no expected list contains a snapshot for
    // slot 1. A capture that looked at strides alone would add one.
    PicaRegisterStateBuilder b;
    b.SetAttributeBase(kBase)
        .SetAttributeCount(2)
        .SetLoader(0, 0x100, 12, {0})
        .SetLoader(1, 0x400, 16, {})
        .SetLoader(2, 0x800, 8, {1})
        .SetVertexCount(count);
    return b;
}

// Each case submits one draw to a new queue and compares either the queued draw's snapshots or the
// single skip counter that moved.
TEST(PicaGeometryCapture, CapturesIndexAndLoaderRangesOrSkipsTheDraw) {
    struct Case {
        const char* name;
        PicaRegisterStateBuilder state;
        bool indexed;
        std::vector<std::uint8_t> index_bytes;  // written at kBase + 0x40
        // A queued draw: its index range and snapshots. A skipped draw: the counter and its message.
        std::uint32_t minimum = 0;
        std::uint32_t maximum = 0;
        std::vector<Expected> resources;
        // Selects the counter a skipped draw must raise. Null means the draw must be queued, and
        // this includes the count 0 case, which is queued with no snapshots.
        std::uint64_t WexorPicaDrawSkipCounts::*skip = nullptr;
        const char* message = nullptr;
    };
    const auto indexed = [](std::uint32_t count, bool sixteen_bit) {
        auto b = TwoLoaders(count);
        b.SetIndexArray(0x40, sixteen_bit);
        return b;
    };
    // The range runs from first to first + count - 1: first 10 and count 4 give vertices 10 to 13.
    // With first 0xFFFFFFFF and count 2 the last vertex would be 2^32, which no longer fits 32
    // bits.
    const auto non_indexed = [](std::uint32_t first, std::uint32_t count) {
        auto b = TwoLoaders(count);
        b.SetBaseVertex(first);
        return b;
    };
    // Loader 11 as well, 4 bytes per vertex.
    const auto last_loader = [&](std::uint32_t first, std::uint32_t count) {
        auto b = non_indexed(first, count);
        // Attribute 2 feeds loader 11, so the attribute count has to rise from 2 to 3 along with
        // it.
        b.SetAttributeCount(3).SetLoader(11, 0xC00, 4, {2});
        return b;
    };
    const std::uint32_t index = kBase + 0x40;
    const std::uint32_t loader0 = kBase + 0x100;
    const std::uint32_t loader2 = kBase + 0x800;
    const std::uint32_t loader11 = kBase + 0xC00;
    // Loader ranges start at minimum * stride and cover maximum - minimum + 1 vertices. Indices 7,
    // 3, 9 give 3 to 9, so loader 0 starts 36 bytes in and takes 84. The 16-bit bytes read as
    // 0x0102, 0x0005 and 0x0100, giving 5 to 258, or 254 vertices. In the 2^32 cases the third
    // LoaderDraw argument is the first vertex: 0x0E000000 * 16 is 0xE0000000 above the heap base,
    // and one vertex less starts 16 bytes lower.
    const Case cases[] = {
        {"vertex count 0 captures nothing", indexed(0, false), true, {}, 0, 0, {}},
        {"8-bit indices 7, 3, 9: loaders from vertex 3 for 7 vertices",
         indexed(3, false),
         true,
         {7, 3, 9},
         3,
         9,
         {{WexorPicaResourceKind::IndexBuffer, 0, index, 0, 3},
          {WexorPicaResourceKind::VertexLoader, 0, loader0 + 3 * 12, 3, 7 * 12},
          {WexorPicaResourceKind::VertexLoader, 2, loader2 + 3 * 8, 3, 7 * 8}}},
        {"16-bit indices are little-endian",
         indexed(3, true),
         true,
         {0x02, 0x01, 0x05, 0x00, 0x00, 0x01},
         5,
         0x102,
         {{WexorPicaResourceKind::IndexBuffer, 0, index, 0, 6},
          {WexorPicaResourceKind::VertexLoader, 0, loader0 + 5 * 12, 5, 254 * 12},
          {WexorPicaResourceKind::VertexLoader, 2, loader2 + 5 * 8, 5, 254 * 8}}},
        {"non-indexed from the base vertex",
         non_indexed(10, 4),
         false,
         {},
         10,
         13,
         {{WexorPicaResourceKind::VertexLoader, 0, loader0 + 120, 10, 48},
          {WexorPicaResourceKind::VertexLoader, 2, loader2 + 80, 10, 32}}},
        {"the last loader slot as well, in slot order",
         last_loader(10, 4),
         false,
         {},
         10,
         13,
         {{WexorPicaResourceKind::VertexLoader, 0, loader0 + 120, 10, 48},
          {WexorPicaResourceKind::VertexLoader, 2, loader2 + 80, 10, 32},
          {WexorPicaResourceKind::VertexLoader, 11, loader11 + 40, 10, 16}}},
        {"base vertex 0xFFFFFFFF with count 2",
         non_indexed(0xFFFFFFFF, 2),
         false,
         {},
         0,
         0,
         {},
         &WexorPicaDrawSkipCounts::vertex_range_overflows,
         "PICA non-indexed vertex range overflows"},
        {"loader start exactly at 2^32",
         LoaderDraw(Fixture::kHeapPhysical, 16, 0x0E000000, 1),
         false,
         {},
         0,
         0,
         {},
         &WexorPicaDrawSkipCounts::loader_range_overflows,
         "PICA vertex loader snapshot range overflows"},
        {"loader start just below 2^32 is merely unmapped",
         LoaderDraw(Fixture::kHeapPhysical, 16, 0x0DFFFFFF, 1),
         false,
         {},
         0,
         0,
         {},
         &WexorPicaDrawSkipCounts::unmapped_vertex_loaders,
         "PICA vertex loader is outside mapped guest memory"},
        {"loader range ending exactly at the heap's end",
         LoaderDraw(kHeapEnd - 64, 16, 0, 4),
         false,
         {},
         0,
         3,
         {{WexorPicaResourceKind::VertexLoader, 0, kHeapEnd - 64, 0, 64}}},
        {"loader range one byte past the heap",
         LoaderDraw(kHeapEnd - 63, 16, 0, 4),
         false,
         {},
         0,
         0,
         {},
         &WexorPicaDrawSkipCounts::unmapped_vertex_loaders,
         "PICA vertex loader is outside mapped guest memory"},
        {"index buffer in unmapped memory",
         [] {
             // The loader is unmapped here too, yet only the index buffer counter is expected, so
             // the index buffer has to be checked before the loaders.
             auto b = LoaderDraw(0x30000000, 8, 0, 3);
             b.SetIndexArray(0x40, false);
             return b;
         }(),
         true,
         {},
         0,
         0,
         {},
         &WexorPicaDrawSkipCounts::unmapped_index_buffers,
         "PICA index buffer is outside mapped guest memory"},
    };

    // Memory is shared by the cases. Index bytes written for one case stay for the next, but they
    // end before loader 0's data at offset 0x100.
    Fixture fixture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.index_bytes.empty()) {
            // Stops the test on failure, since the draw would otherwise read indices left by an
            // earlier case.
            ASSERT_TRUE(fixture.WritePhysical(index, c.index_bytes));
        }
        // A new queue per case starts the counters and the logged reasons afresh. Two cases expect
        // the same unmapped loader message, and a shared queue would print it only for the first.
        WexorNativePicaSubmissionQueue queue(fixture.View(), false);
        // GoogleTest allows one stderr capture at a time, so the capture is closed straight after
        // the submit, before an assertion can leave the test.
        testing::internal::CaptureStderr();
        // A skipped draw also returns true: a skip is reported through the counters and the log,
        // not as a failed submit.
        EXPECT_TRUE(queue.SubmitDrawPacket(c.state.Packet(c.indexed), nullptr));
        const std::string log = testing::internal::GetCapturedStderr();

        WexorPicaDrawSkipCounts expected_skips;
        if (c.skip != nullptr) {
            // Raises just the chosen counter, so comparing the whole structure also shows that no
            // other reason was counted.
            ++(expected_skips.*c.skip);
            EXPECT_TRUE(queue.IsQuiescent());
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
            EXPECT_EQ(queue.SkipCounts(), expected_skips);
            continue;
        }
        EXPECT_EQ(queue.SkipCounts(), expected_skips);
        EXPECT_EQ(log, "");
        ASSERT_EQ(queue.PendingDraws().size(), 1u);
        const WexorPicaDrawSubmission& draw = queue.PendingDraws()[0];
        EXPECT_EQ(draw.minimum_vertex_index, c.minimum);
        EXPECT_EQ(draw.maximum_vertex_index, c.maximum);
        // Must stop on a mismatch, because the loop below indexes the draw's resources by the
        // expected count.
        ASSERT_EQ(draw.resources.size(), c.resources.size());
        for (std::size_t i = 0; i < c.resources.size(); ++i) {
            const WexorPicaResourceSnapshot& got = draw.resources[i];
            const Expected& want = c.resources[i];
            EXPECT_EQ(got.kind, want.kind) << i;
            EXPECT_EQ(got.slot, want.slot) << i;
            EXPECT_EQ(got.physical_address, want.physical) << i;
            EXPECT_EQ(got.first_vertex_index, want.first_vertex) << i;
            // Geometry bytes are held through the shared pointer, with the snapshot's own byte
            // vector left empty. Bytes() is the way to read them.
            EXPECT_TRUE(got.bytes.empty()) << i;
            ASSERT_NE(got.shared_bytes, nullptr) << i;
            // The expected content is read back from guest memory, not written out by hand. This
            // works because nothing has stored to the range since the submit.
            EXPECT_EQ(std::vector<std::uint8_t>(got.Bytes().begin(), got.Bytes().end()),
                      fixture.ReadGuest(Fixture::HeapGuest(want.physical), want.size))
                << i;
            EXPECT_TRUE(got.content_version.has_value() && *got.content_version != 0) << i;
            // Geometry snapshots are identified by their content version; the hash and payload
            // dimension fields must stay unset.
            EXPECT_FALSE(got.content_hash || got.base_level_hash || got.payload_dimensions_valid) << i;
        }
    }
}

// Each reason is logged the first time only; every skip is counted.
TEST(PicaGeometryCapture, EachSkipReasonIsLoggedOnce) {
    Fixture fixture;
    WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    // The cull and blend draws use mapped vertices, so their register state is the only reason to
    // skip them.
    auto cull = LoaderDraw(kBase, 8, 0, 4);
    cull.SetCullMode(3);
    auto blend = LoaderDraw(kBase, 8, 0, 4);
    blend.SetBlend(true, 0, 0, 15, 0, 1, 0);
    auto unmapped = LoaderDraw(0x30000000, 8, 0, 4);

    testing::internal::CaptureStderr();
    for (int round = 0; round < 3; ++round) {
        for (const PicaRegisterStateBuilder* state : {&cull, &blend, &unmapped}) {
            // Nine submits in all, three for each state, interleaved so that a reason comes back
            // after others were logged.
            queue.SubmitDrawPacket(state->Packet(), nullptr);
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const auto lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_EQ(lines, 3) << log;
    for (const char* message :
         {"PICA rasterizer uses an unknown cull mode", "PICA output merger uses an invalid blend state",
          "PICA vertex loader is outside mapped guest memory"}) {
        EXPECT_NE(log.find(message), std::string::npos) << message;
    }
    WexorPicaDrawSkipCounts expected;
    // Cull and blend failures share this counter, 3 + 3 = 6, yet each has its own log line.
    // Logging once therefore goes by reason and not by counter.
    expected.undecodable_states = 6;
    expected.unmapped_vertex_loaders = 3;
    EXPECT_EQ(queue.SkipCounts(), expected);
    EXPECT_TRUE(queue.IsQuiescent());
}

}  // namespace
