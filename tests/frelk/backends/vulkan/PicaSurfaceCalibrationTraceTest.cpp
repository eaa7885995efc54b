// The surface-calibration trace's store: which frames it traces, which rows it keeps and in what order,
// the block it gives at the end of a traced frame, and the vector printer its rows use.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frelk/backends/vulkan/PicaSurfaceCalibrationTrace.h"

namespace {

using Frelk::RendererDuomar::PicaSurfaceCalibrationTrace;

// The frame must be one that BeginFrame activates, such as 1 or a multiple of 120. On another
// frame Keep and Count would store nothing, and the tests built on this helper would look at an
// empty trace.
PicaSurfaceCalibrationTrace ActiveTrace(std::uint64_t frame = 120) {
    PicaSurfaceCalibrationTrace trace;
    trace.enabled = true;
    trace.BeginFrame(frame);
    return trace;
}

TEST(PicaSurfaceCalibrationTrace, TracesFrameOneAndEveryHundredTwentiethFrame) {
    const struct {
        std::uint64_t frame;
        bool active;
    } cases[] = {{1, true}, {2, false}, {119, false}, {120, true}, {121, false}, {240, true}};
    // A new trace for each frame number keeps the cases independent: an active flag left from
    // frame 1 cannot leak into frame 2.
    for (const auto& c : cases) {
        PicaSurfaceCalibrationTrace trace;
        trace.enabled = true;
        trace.BeginFrame(c.frame);
        EXPECT_EQ(trace.active, c.active) << "frame " << c.frame;
    }
    // This trace leaves enabled at its default. Frame 120 would be traced otherwise, so the flag
    // alone decides the result.
    PicaSurfaceCalibrationTrace off;
    off.BeginFrame(120);
    EXPECT_FALSE(off.active);
}

TEST(PicaSurfaceCalibrationTrace, KeepsTheTwentyFourLargestLargestFirst) {
    PicaSurfaceCalibrationTrace trace = ActiveTrace();
    // Rising keys are the hardest order for the store: from the 25th row on, each new key is the
    // largest so far and must push out the smallest. Thirty rows lose keys 1 to 6, which leaves 30
    // down to 7.
    for (std::uint32_t count = 1; count <= 30; ++count) {
        trace.Keep(count, "row" + std::to_string(count));
    }
    ASSERT_EQ(trace.rows.size(), 24u);
    for (std::size_t i = 0; i < trace.rows.size(); ++i) {
        EXPECT_EQ(trace.rows[i].key, 30 - i);
        EXPECT_EQ(trace.rows[i].line, "row" + std::to_string(30 - i));
    }
    const std::string block = trace.FinishFrame("s");
    // The newline in the searched text pins the end of the row. Ranks start at 1, so rank 24 is
    // index 23, with key 30 - 23 = 7.
    EXPECT_NE(block.find("kind=draw rank=1 row30\n"), std::string::npos);
    EXPECT_NE(block.find("kind=draw rank=24 row7\n"), std::string::npos);
    EXPECT_EQ(block.find("row6\n"), std::string::npos);
}

TEST(PicaSurfaceCalibrationTrace, EqualKeysKeepArrivalOrderAndTheEarlierWinsTheLastPlace) {
    PicaSurfaceCalibrationTrace trace = ActiveTrace();
    // Twenty-three large rows leave one free place, so the three small keys below compete for it.
    for (std::uint32_t i = 0; i < 23; ++i) {
        trace.Keep(100, "big");
    }
    trace.Keep(5, "first");
    trace.Keep(5, "second");  // the last place is taken by an equal key
    ASSERT_EQ(trace.rows.size(), 24u);
    EXPECT_EQ(trace.rows.back().line, "first");
    trace.Keep(6, "larger");  // a larger key pushes the smallest out
    EXPECT_EQ(trace.rows.back().line, "larger");

    PicaSurfaceCalibrationTrace order = ActiveTrace();
    // Larger keys come first and ties stay in arrival order: keys 3, 7, 3, 7 for a, b, c, d give
    // b, d, a, c.
    order.Keep(3, "a");
    order.Keep(7, "b");
    order.Keep(3, "c");
    order.Keep(7, "d");
    ASSERT_EQ(order.rows.size(), 4u);
    EXPECT_EQ(order.rows[0].line, "b");
    EXPECT_EQ(order.rows[1].line, "d");
    EXPECT_EQ(order.rows[2].line, "a");
    EXPECT_EQ(order.rows[3].line, "c");
}

TEST(PicaSurfaceCalibrationTrace, InactiveFramesKeepAndCountNothingAndGiveNoBlock) {
    PicaSurfaceCalibrationTrace trace;
    trace.enabled = true;
    trace.BeginFrame(2);
    trace.Keep(10, "row");
    trace.Count("class", 10);
    EXPECT_TRUE(trace.rows.empty());
    EXPECT_TRUE(trace.classes.empty());
    EXPECT_EQ(trace.FinishFrame("settings"), "");
}

TEST(PicaSurfaceCalibrationTrace, AFrameWithoutDrawsGivesOnlyTheSummary) {
    PicaSurfaceCalibrationTrace trace = ActiveTrace(1);
    EXPECT_EQ(trace.FinishFrame("mode=Native"),
              "KESTROWE_SURFACE_CALIBRATION frame=1 kind=summary draws=0 largest=0 period=120 mode=Native\n");
    EXPECT_FALSE(trace.active);
    EXPECT_EQ(trace.FinishFrame("mode=Native"), "");  // the frame's block is given once
}

TEST(PicaSurfaceCalibrationTrace, TheBlockListsClassesInOrderThenRowsByRank) {
    PicaSurfaceCalibrationTrace trace = ActiveTrace(240);
    // The classes are counted out of order on purpose. The block sorts them by text, so "reason="
    // comes before "replay=" after the shared "domain=scene re", and "domain=ui" comes last.
    trace.Count("domain=ui reason=domain-not-scene", 6);
    trace.Count("domain=scene replay=presentation path=skipped admitted=0 reason=native-projected-shadow", 30);
    trace.Count("domain=scene reason=no-sky-light", 9);
    // A repeated label adds to its class instead of making a new one: two draws and 9 + 12 = 21
    // elements.
    trace.Count("domain=scene reason=no-sky-light", 12);
    trace.Keep(12, "domain=scene reason=no-sky-light program=uber");
    trace.Keep(9, "domain=scene reason=no-sky-light program=specialized");
    const std::string p = "KESTROWE_SURFACE_CALIBRATION frame=240";
    // In the summary, draws=4 is the number of Count calls and largest=2 the number of rows kept,
    // so the two calls are tallied separately.
    EXPECT_EQ(trace.FinishFrame("mode=PerPixel"),
              p + " kind=summary draws=4 largest=2 period=120 mode=PerPixel\n" + p +
                  " kind=class domain=scene reason=no-sky-light draws=2 elements=21\n" + p +
                  " kind=class domain=scene replay=presentation path=skipped admitted=0 "
                  "reason=native-projected-shadow draws=1 elements=30\n" +
                  p + " kind=class domain=ui reason=domain-not-scene draws=1 elements=6\n" + p +
                  " kind=draw rank=1 domain=scene reason=no-sky-light program=uber\n" + p +
                  " kind=draw rank=2 domain=scene reason=no-sky-light program=specialized\n");
}

TEST(PicaSurfaceCalibrationTrace, TheNextActivationClearsTheFinishedFrame) {
    PicaSurfaceCalibrationTrace trace = ActiveTrace(120);
    trace.Count("class", 4);
    trace.Keep(4, "row");
    (void)trace.FinishFrame("s");
    // Frame 121 is not traced, so BeginFrame leaves the old rows alone; the clearing is tied to
    // activation, not to the frame number changing.
    trace.BeginFrame(121);
    EXPECT_EQ(trace.rows.size(), 1u);  // a finished frame stays until the next activation
    trace.BeginFrame(240);
    EXPECT_TRUE(trace.rows.empty());
    EXPECT_TRUE(trace.classes.empty());
    EXPECT_EQ(trace.draws, 0u);
}

TEST(PicaSurfaceCalibrationTrace, VectorPrintsTheComponentsWithDefaultFormatting) {
    std::ostringstream out;
    // Vector writes a space before the name, so calls can be chained on one line. Default stream
    // formatting keeps six significant digits, which turns 123456789 into 1.23457e+08.
    Frelk::RendererDuomar::Vector(out, "worldUp", std::array<float, 3>{0.0f, 1.0f, -0.5f});
    Frelk::RendererDuomar::Vector(out, "rim", std::array<float, 4>{1.0e-7f, 123456789.0f, 0.1f, 2.5f});
    EXPECT_EQ(out.str(), " worldUp=[0,1,-0.5] rim=[1e-07,1.23457e+08,0.1,2.5]");
}

}  // namespace
