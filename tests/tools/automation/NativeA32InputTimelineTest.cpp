// The input timeline: every rule of the file with its message, the segments' input and the frames they
// cover, and the counts of what the guest received.
#include "tools/automation/NativeA32InputTimeline.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/vuri/support/TempDir.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"

namespace {

using WexorNativeGame::NativeA32InputFrame;
using WexorNativeGame::NativeA32InputTimeline;
using WexorNativeGame::NativeA32InputTimelineFrameOrigin;

// Each test gets its own fixture object, so the temporary folder and the file counter start anew.
// The helpers turn fragments of JSON into files on disk, because LoadFile takes a path and its
// messages may contain that path.
class NativeA32InputTimelineTest : public testing::Test {
protected:
    // The counter gives each file of a test a fresh name (timeline0.json, timeline1.json and so
    // on), so a test may load several timelines without one overwriting another.
    std::filesystem::path Write(const std::string& text) {
        const std::filesystem::path path = folder_.Path() / ("timeline" + std::to_string(files_++) + ".json");
        vuri_test::WriteFile(path, text);
        return path;
    }
    // A file of the given segments (the text of the array's elements) and top-level members.
    std::filesystem::path Segments(const std::string& segments, const std::string& extra = "") {
        // The extra text is pasted between the schema and the segments, so it has to end with its
        // own comma, as in "frame_origin": "run", followed by a space. Without the comma the file
        // would not be valid JSON.
        return Write(R"({"schema": "wexor.native_game.input_timeline.v1", )" + extra + R"("segments": [)" + segments +
                     "]}");
    }
    // The segment covers frame 0 alone, so callers have to sample frame 0 to see its input. The
    // comma is added only when there are members, since a trailing one would break the JSON.
    NativeA32InputTimeline One(const std::string& members) {
        return NativeA32InputTimeline::LoadFile(
            Segments(R"({"start_frame": 0, "end_frame_exclusive": 1)" + (members.empty() ? "" : ", " + members) + "}"));
    }
    // Only std::runtime_error is turned into text. An exception of another type leaves this helper
    // and fails the test, so the comparisons also pin the exception type.
    static std::string Error(const std::filesystem::path& path) {
        try {
            (void)NativeA32InputTimeline::LoadFile(path);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    vuri_test::TempDir folder_;
    int files_ = 0;
};

TEST_F(NativeA32InputTimelineTest, EveryRuleNamesItsFault) {
    // The frame range is valid here, so the error has to come from the member under test. The
    // members must not be empty because a comma precedes them.
    const auto segment = [](const std::string& members) {
        return R"({"start_frame": 0, "end_frame_exclusive": 1, )" + members + "}";
    };
    // This name does not follow the pattern Write uses, so no file of the fixture can take it.
    const std::filesystem::path missing = folder_.Path() / "missing.json";
    EXPECT_EQ(Error(missing), "failed to open native input timeline: " + missing.string());

    // Faults of the file as a whole end with its path, which is known only after the file is
    // written. The expected text is therefore put together here and not in the callers.
    const auto topLevel = [&](const std::string& text, const std::string& message, bool namesFile) {
        const std::filesystem::path path = Write(text);
        EXPECT_EQ(Error(path), namesFile ? message + path.string() : message) << text;
    };
    const std::string schema = "unsupported native input timeline schema: ";
    const std::string segments = "native input timeline requires at least one segment: ";
    const std::string origin = "native input timeline frame_origin must be guest or run: ";
    // The schema is checked first: a root that is no object, a missing schema, another version and
    // a number in its place all give the same message, even where the segments are missing or
    // empty too.
    topLevel("[]", schema, true);
    topLevel(R"({"segments": []})", schema, true);
    topLevel(R"({"schema": "wexor.native_game.input_timeline.v2"})", schema, true);
    topLevel(R"({"schema": 7})", schema, true);
    topLevel(R"({"schema": "wexor.native_game.input_timeline.v1"})", segments, true);
    topLevel(R"({"schema": "wexor.native_game.input_timeline.v1", "segments": []})", segments, true);
    topLevel(R"({"schema": "wexor.native_game.input_timeline.v1", "segments": {}})", segments, true);
    // The segments are required before the origin is read.
    topLevel(R"({"schema": "wexor.native_game.input_timeline.v1", "frame_origin": "host"})", segments, true);
    // The element 1 is itself a fault, but the origin is reported, so the origin is checked before
    // the elements are read.
    topLevel(R"({"schema": "wexor.native_game.input_timeline.v1", "frame_origin": "host", "segments": [1]})", origin,
             true);
    topLevel(R"({"schema": "wexor.native_game.input_timeline.v1", "frame_origin": 1, "segments": [1]})", origin, true);

    // The order of the checks shows in the rows with two faults. A start of 4294967296 is 2^32,
    // one past the largest u32, and also lies behind its end of 2, yet the range message comes
    // first. For the sensors, 1e40 is a finite double but exceeds the largest float, about 3.4e38,
    // so it is refused as not finite.
    const struct {
        // Text pasted between the brackets of the array, so one row can hold several segments, as
        // the overlapping and unsorted ones do.
        std::string segments;
        // The whole message. Unlike the faults of the top level, those of a segment do not carry
        // the path.
        std::string error;
    } cases[] = {
        {"1", "native input timeline segment must be an object"},
        {R"({"end_frame_exclusive": 2})", "native input timeline segment requires unsigned start_frame"},
        {R"({"start_frame": -1, "end_frame_exclusive": 2})",
         "native input timeline segment requires unsigned start_frame"},
        {R"({"start_frame": 1.5, "end_frame_exclusive": 2})",
         "native input timeline segment requires unsigned start_frame"},
        {R"({"start_frame": 4294967296, "end_frame_exclusive": 2})",
         "native input timeline start_frame exceeds u32 range"},
        {R"({"start_frame": 0})", "native input timeline segment requires unsigned end_frame_exclusive"},
        {R"({"start_frame": 0, "end_frame_exclusive": "2"})",
         "native input timeline segment requires unsigned end_frame_exclusive"},
        {R"({"start_frame": 0, "end_frame_exclusive": 4294967296})",
         "native input timeline end_frame_exclusive exceeds u32 range"},
        {R"({"start_frame": 5, "end_frame_exclusive": 5})",
         "native input timeline segment has an empty or reversed frame range"},
        {R"({"start_frame": 6, "end_frame_exclusive": 5})",
         "native input timeline segment has an empty or reversed frame range"},
        {R"({"start_frame": 0, "end_frame_exclusive": 10}, {"start_frame": 5, "end_frame_exclusive": 15})",
         "native input timeline segments must be sorted and non-overlapping"},
        {R"({"start_frame": 10, "end_frame_exclusive": 20}, {"start_frame": 0, "end_frame_exclusive": 5})",
         "native input timeline segments must be sorted and non-overlapping"},
        {segment(R"("buttons": "a")"), "native input timeline buttons must be an array"},
        {segment(R"("buttons": [1])"), "native input timeline button names must be strings"},
        {segment(R"("buttons": ["A"])"), "native input timeline has unknown button: A"},
        {segment(R"("buttons": ["a", "home"])"), "native input timeline has unknown button: home"},
        {segment(R"("circle_x": "0.5")"), "native input timeline circle_x must be numeric"},
        {segment(R"("circle_y": 1.01)"), "native input timeline circle_y must be in [-1, 1]"},
        {segment(R"("topscreen_zr": 1)"), "native input timeline topscreen_zr must be boolean"},
        {segment(R"("topscreen_zl": "yes")"), "native input timeline topscreen_zl must be boolean"},
        {segment(R"("right_x": null)"), "native input timeline right_x must be numeric"},
        {segment(R"("right_y": -2)"), "native input timeline right_y must be in [-1, 1]"},
        {segment(R"("touch": true)"), "native input timeline touch requires boolean pressed"},
        {segment(R"("touch": {"pressed": 1})"), "native input timeline touch requires boolean pressed"},
        {segment(R"("touch": {"pressed": true, "x": 3})"), "native input timeline pressed touch requires unsigned x/y"},
        {segment(R"("touch": {"pressed": true, "x": -3, "y": 0})"),
         "native input timeline pressed touch requires unsigned x/y"},
        {segment(R"("touch": {"pressed": true, "x": 320, "y": 0})"),
         "native input timeline touch is outside the 320x240 lower screen"},
        {segment(R"("touch": {"pressed": true, "x": 0, "y": 240})"),
         "native input timeline touch is outside the 320x240 lower screen"},
        {segment(R"("gyroscope_dps": [0, 0])"), "native input timeline requires a 3-axis gyroscope_dps"},
        {segment(R"("gyroscope_dps": {"x": 0})"), "native input timeline requires a 3-axis gyroscope_dps"},
        {segment(R"("gyroscope_dps": [0, "0", 0])"), "native input timeline requires numeric gyroscope_dps"},
        {segment(R"("gyroscope_dps": [1e40, 0, 0])"), "native input timeline requires finite gyroscope_dps"},
        {segment(R"("accelerometer_g": [0, 0, 0, 0])"), "native input timeline requires a 3-axis accelerometer_g"},
        {segment(R"("accelerometer_g": [0, 0, -1e39])"), "native input timeline requires finite accelerometer_g"},
    };
    // The segments are printed on a mismatch, because many rows share a message and the message
    // alone would not tell which one failed.
    for (const auto& entry : cases) {
        EXPECT_EQ(Error(Segments(entry.segments)), entry.error) << entry.segments;
    }
}

TEST_F(NativeA32InputTimelineTest, ASegmentHoldsItsInputForItsFramesOnly) {
    // The first two segments meet at frame 10, which is no overlap because the end is exclusive.
    // Frames 20 to 24 are a gap. The last touch is released, so its x of 999 and its missing y are
    // accepted, though a pressed touch would be refused for either.
    const std::filesystem::path path = Segments(
        R"({"start_frame": 0, "end_frame_exclusive": 10}, {"start_frame": 10, "end_frame_exclusive": 20,
            "buttons": ["a", "a", "debug", "gpio14"], "circle_x": 0.5, "circle_y": -1, "right_x": 1,
            "right_y": -0.25, "touch": {"pressed": true, "x": 319, "y": 239},
            "gyroscope_dps": [1.5, -2, 3], "accelerometer_g": [0.25, 0.5, -0.75]},
           {"start_frame": 25, "end_frame_exclusive": 26, "touch": {"pressed": false, "x": 999}})");
    const NativeA32InputTimeline timeline = NativeA32InputTimeline::LoadFile(path);
    EXPECT_TRUE(timeline.Enabled());
    EXPECT_EQ(timeline.SegmentCount(), 3u);
    // The file names no origin, so guest frames are the default.
    EXPECT_EQ(timeline.FrameOrigin(), NativeA32InputTimelineFrameOrigin::Guest);
    EXPECT_EQ(timeline.SourcePath(), std::filesystem::absolute(path).lexically_normal());

    NativeA32InputFrame pressed;
    // The second "a" changes nothing: a name sets a bit, and repeating it sets the same bit again.
    pressed.buttons = 0x0001 | 0x1000 | 0x2000;
    // An axis is scaled by 154, so 0.5 becomes 77 and -1 becomes -154. The right stick uses the
    // same scale.
    pressed.circle_pad_x = 77;
    pressed.circle_pad_y = -154;
    pressed.c_stick_x = 154;
    pressed.c_stick_y = -39;  // -38.5 rounds away from zero
    pressed.touch_x = 319;
    pressed.touch_y = 239;
    pressed.touch_pressed = true;
    pressed.gyroscope = {1.5f, -2.0f, 3.0f};
    // The valid flags are set because this segment lists both sensors; a segment that omits them
    // leaves the flags false.
    pressed.gyroscope_valid = true;
    pressed.accelerometer = {0.25f, 0.5f, -0.75f};
    pressed.accelerometer_valid = true;
    pressed.timeline_backed = true;
    pressed.timeline_segment = 1;
    // What a frame outside the segments gives: still marked as coming from the timeline, but with
    // no input and no segment index.
    NativeA32InputFrame neutral;
    neutral.timeline_backed = true;
    // An empty segment differs from a gap only by its index, which counts from 0 in file order.
    NativeA32InputFrame first = neutral;
    first.timeline_segment = 0;
    // The released touch leaves nothing behind: the 999 from the file must not show up in touch_x.
    NativeA32InputFrame untouched = neutral;
    untouched.timeline_segment = 2;

    const struct {
        std::uint32_t frame;
        NativeA32InputFrame expected;
    } cases[] = {{0, first},    {9, first},      {10, pressed}, {19, pressed},        {20, neutral},
                 {24, neutral}, {25, untouched}, {26, neutral}, {UINT32_MAX, neutral}};
    // The frames sit on both sides of each boundary: 9 and 10, 19 and 20, 24 to 26. The run frame
    // 12 lies inside the second segment, so selecting by it would give the pressed input in every
    // row.
    for (const auto& entry : cases) {
        // Guest frames select the segment; the run frame plays no part.
        EXPECT_EQ(timeline.Sample(entry.frame, 12), entry.expected) << "frame " << entry.frame;
    }
}

TEST_F(NativeA32InputTimelineTest, TheInputOfOneSegment) {
    const auto buttons = [&](const std::string& members) { return One(members).Sample(0, 0).buttons; };
    // The trigger flags add their bit; a name already holding it wins whatever the flag says.
    EXPECT_EQ(buttons(R"("buttons": ["zr"], "topscreen_zr": false)"), 0x8000u);
    // The string would be an error on its own, as topscreen_zr must be boolean. Here the flag is
    // not even looked at, because the button list already holds the bit.
    EXPECT_EQ(buttons(R"("buttons": ["zr"], "topscreen_zr": "unread")"), 0x8000u);
    // 0xC000 is 0x8000 for zr together with 0x4000 for zl.
    EXPECT_EQ(buttons(R"("topscreen_zr": true, "topscreen_zl": true)"), 0xC000u);
    EXPECT_EQ(buttons(R"("topscreen_zl": false)"), 0u);
    // The sixteen names have to map to sixteen different bits to fill the 16-bit mask; two names
    // sharing a bit would leave a hole.
    EXPECT_EQ(buttons(R"("buttons": ["a", "b", "select", "start", "right", "left", "up", "down", "r", "l", "x",
                                    "y", "debug", "gpio14", "zl", "zr"])"),
              0xFFFFu);

    // The value is kept as JSON text so that it enters the file exactly as written. The last two
    // rows show rounding to nearest: 0.001 * 154 is 0.154 and gives 0, while 0.0033 * 154 is about
    // 0.508 and gives 1.
    const struct {
        const char* value;
        std::int16_t axis;
    } axes[] = {{"1", 154}, {"-1", -154}, {"0.5", 77}, {"-0.5", -77}, {"0", 0}, {"0.001", 0}, {"0.0033", 1}};
    for (const auto& entry : axes) {
        EXPECT_EQ(One(std::string(R"("circle_x": )") + entry.value).Sample(0, 0).circle_pad_x, entry.axis)
            << entry.value;
    }

    // The accelerometer holds a value of -1 on its second axis even when the segment gives none,
    // so a reader has to look at the valid flag to tell this default from scripted input.
    const NativeA32InputFrame plain = One("").Sample(0, 0);
    EXPECT_EQ(plain.accelerometer, (std::array<float, 3>{0.0f, -1.0f, 0.0f}));
    EXPECT_FALSE(plain.accelerometer_valid);
    EXPECT_FALSE(plain.gyroscope_valid);
    const NativeA32InputFrame released = One(R"("touch": {"pressed": false})").Sample(0, 0);
    EXPECT_FALSE(released.touch_pressed);
    EXPECT_EQ(released.touch_x, 0);
}

TEST_F(NativeA32InputTimelineTest, RunFramesSelectSegmentsWhenTheOriginIsRun) {
    const NativeA32InputTimeline run = NativeA32InputTimeline::LoadFile(
        Segments(R"({"start_frame": 2, "end_frame_exclusive": 3, "buttons": ["b"]})", R"("frame_origin": "run", )"));
    EXPECT_EQ(run.FrameOrigin(), NativeA32InputTimelineFrameOrigin::Run);
    // Every guest refresh of host frame 2 sees the segment, whatever its guest frame.
    for (const std::uint32_t guest : {0u, 2u, 7u, 100u}) {
        // With guest frame 2 and run frame 3 the guest frame lies in the range but the run frame
        // does not, and the result is no segment.
        EXPECT_EQ(run.Sample(guest, 2).timeline_segment, 0) << guest;
        EXPECT_EQ(run.Sample(guest, 3).timeline_segment, -1) << guest;
    }
    // The same range with the origin spelled out as guest: swapping the two arguments of Sample
    // swaps the result.
    const NativeA32InputTimeline guest = NativeA32InputTimeline::LoadFile(
        Segments(R"({"start_frame": 2, "end_frame_exclusive": 3})", R"("frame_origin": "guest", )"));
    EXPECT_EQ(guest.Sample(2, 0).timeline_segment, 0);
    EXPECT_EQ(guest.Sample(0, 2).timeline_segment, -1);

    const NativeA32InputTimeline none = NativeA32InputTimeline::LoadFile("");
    EXPECT_FALSE(none.Enabled());
    EXPECT_EQ(none.SegmentCount(), 0u);
    // A disabled timeline returns a plain default frame, whose timeline_backed is false. That
    // separates it from an enabled timeline sampled in a gap.
    EXPECT_EQ(none.Sample(10, 20), NativeA32InputFrame{});
}

TEST(NativeA32InputDiagnosticsTest, CountsWhatTheGuestReceived) {
    WexorNativeGame::NativeA32InputDiagnostics diagnostics;
    NativeA32InputFrame polled;
    // This frame is not marked as coming from the timeline, so it counts towards the total and the
    // buttons but not towards timeline_frames.
    polled.buttons = 0x0008;
    NativeA32InputFrame scripted;
    scripted.timeline_backed = true;
    scripted.timeline_segment = 0;
    // One axis away from zero is enough for circle_frames, also when it is negative.
    scripted.circle_pad_y = -3;
    scripted.touch_pressed = true;
    // A gap of the timeline: it raises timeline_frames but not segment_frames, since its segment
    // index stays at the default.
    NativeA32InputFrame outside;
    outside.timeline_backed = true;
    // The scripted frame is passed twice and counted twice, so the counters hold frames and not
    // presses. The timeline count is 3 from scripted, outside and scripted.
    for (const NativeA32InputFrame& frame : {polled, scripted, outside, scripted}) {
        diagnostics.Observe(frame);
    }
    EXPECT_EQ(diagnostics.frames, 4u);
    EXPECT_EQ(diagnostics.timeline_frames, 3u);
    EXPECT_EQ(diagnostics.segment_frames, 2u);
    EXPECT_EQ(diagnostics.button_frames, 1u);
    EXPECT_EQ(diagnostics.circle_frames, 2u);
    EXPECT_EQ(diagnostics.touch_frames, 2u);
    EXPECT_EQ(diagnostics.last_frame, scripted);
}

}  // namespace
