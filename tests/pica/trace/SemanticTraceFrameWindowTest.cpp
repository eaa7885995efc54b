// The frame window is read once per process, so each setting runs as its own CTest entry
// (trace_frame_window.cmake).

#include <gtest/gtest.h>

#include "tests/pica/trace/SemanticTraceFixture.h"
#include "tests/support/Isolated.h"

namespace {

using WexorTraceTest::EventsOf;
using WexorTraceTest::ReadTrace;
using WexorTraceTest::TraceDraw;
using WexorTraceTest::TraceFolder;

// The presentation frames of the draw events written for one draw in each of frames 0..8.
std::vector<std::uint64_t> RecordedFrames() {
    TraceFolder folder;
    const auto file = folder.File("trace.jsonl");
    {
        WexorNativeGame::WexorPicaSemanticTraceWriter writer(file);
        const TraceDraw draw;
        for (std::uint64_t frame = 0; frame <= 8; ++frame) {
            draw.Record(writer, frame);
            writer.RecordFrameBoundary(frame, 0, true);
        }
    }
    const auto events = ReadTrace(file);
    EXPECT_EQ(EventsOf(events, "frame_boundary").size(), 9u) << "the window limits draws only";
    std::vector<std::uint64_t> frames;
    for (const auto& draw : EventsOf(events, "draw")) {
        frames.push_back(draw["presentation_frame"].get<std::uint64_t>());
    }
    return frames;
}

// First "12x" (trailing characters) and last "" count as unset.
TEST(SemanticTraceFrameWindowTest, MalformedBoundsAreUnset) {
    WEXOR_REQUIRE_ISOLATED("pica_trace_window_malformed");
    EXPECT_EQ(RecordedFrames(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// First 5, last 3.
TEST(SemanticTraceFrameWindowTest, InvertedWindowRecordsNoDraw) {
    WEXOR_REQUIRE_ISOLATED("pica_trace_window_inverted");
    EXPECT_TRUE(RecordedFrames().empty());
}

// First 5, last 5: the bounds are included.
TEST(SemanticTraceFrameWindowTest, SingleFrameWindow) {
    WEXOR_REQUIRE_ISOLATED("pica_trace_window_single");
    EXPECT_EQ(RecordedFrames(), (std::vector<std::uint64_t>{5}));
}

// First 3, last 6 with a leading sign and spaces the way strtoull reads them: " 3" and "+6".
TEST(SemanticTraceFrameWindowTest, BoundsAreInclusive) {
    WEXOR_REQUIRE_ISOLATED("pica_trace_window_range");
    EXPECT_EQ(RecordedFrames(), (std::vector<std::uint64_t>{3, 4, 5, 6}));
}

}  // namespace
