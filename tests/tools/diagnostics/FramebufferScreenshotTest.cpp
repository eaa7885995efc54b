// Screenshots: which host frames are captured and under which names, the BMP read back by Python's struct,
// the RGBA5551 expansion, the grass and camera transition captures, the sidecar read by Python's json, and
// captures without pixels, which leave nothing behind.
#include "tools/diagnostics/FramebufferScreenshot.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::FramebufferScreenshotOptions;
using WexorNativeGame::FramebufferScreenshotState;

// A readback of a known gradient: pixel (x, y) of the top-down image has red x, green y and blue x + y
// (5-bit values in the RGBA5551 form, bytes in the RGB8 form, which only answers when enabled).
class GradientRenderingApi : public wexor::test::RecordingGfxRenderingAPI {
public:
    // The recording base runs first, so the gradient written afterwards is what the caller finds
    // in the buffer. Each channel is masked to 5 bits and therefore repeats every 32 pixels. The
    // lowest bit is alpha, set on each pixel. Pixel (1, 1) becomes 1 << 11 | 1 << 6 | 2 << 1 | 1 =
    // 0x0845.
    void ReadFramebufferToCPU(int fb_id, unsigned int width, unsigned int height, unsigned short* rgba16) override {
        RecordingGfxRenderingAPI::ReadFramebufferToCPU(fb_id, width, height, rgba16);
        for (unsigned int y = 0; y < height; ++y) {
            for (unsigned int x = 0; x < width; ++x) {
                rgba16[y * width + x] =
                    static_cast<unsigned short>((x & 31) << 11 | (y & 31) << 6 | ((x + y) & 31) << 1 | 1);
            }
        }
    }
    // When disabled it returns false with the buffer untouched, which leaves the caller to use the
    // RGBA5551 readback. Blue is the constant 200 here, not x + y, so a test can tell from the
    // bytes of a file which readback filled it. At width 4, i = 5 is pixel (1, 1), stored as 1, 1,
    // 200.
    bool ReadFramebufferRgb8ToCPU(unsigned int width, unsigned int height, unsigned char* rgb8) override {
        // Counted before the availability check, so refused reads are included.
        ++rgb8Reads;
        if (!rgb8Available) {
            return false;
        }
        for (unsigned int i = 0; i < width * height; ++i) {
            rgb8[i * 3] = static_cast<unsigned char>(i % width);
            rgb8[i * 3 + 1] = static_cast<unsigned char>(i / width);
            rgb8[i * 3 + 2] = 200;
        }
        return true;
    }
    bool rgb8Available = false;
    int rgb8Reads = 0;
};

// A sample the presentation would rely on, of the given continuity epoch.
Frelk::RendererDuomar::PicaFrameTemporalSample AvailableSample(std::uint64_t epoch) {
    Frelk::RendererDuomar::PicaFrameTemporalSample sample;
    sample.schema = 1;
    sample.policyMode = 1;
    sample.previousSource = 4;
    sample.currentSource = 5;
    sample.continuityEpoch = epoch;
    // The timing values agree with each other: 30 source frames times a multiplier of 2 gives 60
    // presented ones, and ordinal 1 of 2 sits half-way, at alpha 0.5.
    sample.sourceRate = 30;
    sample.presentationRate = 60;
    sample.multiplier = 2;
    sample.ordinal = 1;
    sample.alpha = 0.5f;
    sample.presentationInterval = 1.0f / 60.0f;
    sample.synthetic = true;
    // If these values stop satisfying Available(), the failure shows up here and not only as a
    // missing camera capture or a null sidecar object further on.
    EXPECT_TRUE(sample.Available());
    return sample;
}

// Paths are relative to the folder and include subfolders, as in "shots/a", but a folder itself is
// not listed. The set makes the comparison independent of directory order. The iterator throws if
// the folder does not exist, so a test that expects no files must still pass an existing one.
std::set<std::string> FileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            names.insert(std::filesystem::relative(entry.path(), folder).string());
        }
    }
    return names;
}

class FramebufferScreenshotTest : public testing::Test {
protected:
    // The transition switches and the grass telemetry belong to the whole process. Both are
    // cleared so that neither the caller's environment nor a status published by an earlier test
    // can add captures.
    void SetUp() override {
        environment_.Set("WEXOR_SCREENSHOT_GRASS_TRANSITIONS", std::nullopt);
        environment_.Set("WEXOR_SCREENSHOT_CAMERA_TRANSITIONS", std::nullopt);
        Frelk::Wexor::GrassRenderTelemetry::Instance().Reset();
    }
    void TearDown() override { Frelk::Wexor::GrassRenderTelemetry::Instance().Reset(); }

    // Every frame is 4 by 2 pixels. A BMP row is then 12 bytes and needs no padding, which makes
    // the file 54 + 2 * 12 = 78 bytes. The state is the caller's and carries the count, the last
    // epoch and the last grass status from one call to the next.
    void Frame(const FramebufferScreenshotOptions& options, std::uint64_t frame, FramebufferScreenshotState& state,
               const Frelk::RendererDuomar::PicaFrameTemporalSample* sample = nullptr) {
        WexorNativeGame::MaybeWriteFramebufferScreenshot(options, &api_, 4, 2, frame, state, sample);
    }

    vuri_test::TempDir folder_;
    GradientRenderingApi api_;
    wexor::test::ScopedEnvironment environment_;
};

// Each row presents its host frames in order with a folder and state of its own. What is left on
// disk is then compared with the names expected, and the state and the scheduling answers with the
// number of those names.
TEST_F(FramebufferScreenshotTest, TheScheduleChoosesFramesAndNames) {
    const struct {
        const char* name;
        std::string path;
        bool sequence;
        std::uint32_t start;
        // An interval of 0 does not repeat: the row starting at 103 expects that single frame
        // although 104 to 109 are presented too.
        std::uint32_t interval;
        std::set<std::string> files;
        // The sequence row stops after frame 26, so start 10 and interval 5 give exactly 10, 15,
        // 20 and 25.
        std::uint64_t frames = 110;  // host frames 0 .. frames - 1 are presented
    } cases[] = {
        {"single", "a.bmp", false, 0, 1, {"a.bmp", "a.bmp.json"}},
        {"single from 100", "a.bmp", false, 100, 1, {"a.bmp", "a.bmp.json"}},
        {"single without extension", "shots/a", false, 0, 1, {"shots/a", "shots/a.json"}},
        {"sequence",
         "out/a.bmp",
         true,
         10,
         5,
         {"out/a_000010.bmp", "out/a_000010.bmp.json", "out/a_000015.bmp", "out/a_000015.bmp.json", "out/a_000020.bmp",
          "out/a_000020.bmp.json", "out/a_000025.bmp", "out/a_000025.bmp.json"},
         27},
        {"sequence without extension", "a", true, 100, 1000, {"a_000100.bmp", "a_000100.bmp.json"}},
        {"sequence of interval 0", "a.png", true, 103, 0, {"a_000103.png", "a_000103.png.json"}},
        {"no path", "", true, 0, 1, {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        vuri_test::TempDir folder;
        const FramebufferScreenshotOptions options{
            entry.path.empty() ? std::filesystem::path() : folder.Path() / entry.path, entry.sequence, entry.start,
            entry.interval};
        FramebufferScreenshotState state;
        std::uint64_t scheduled = 0;
        for (std::uint64_t frame = 0; frame < entry.frames; ++frame) {
            // The question has to come before Frame, because Frame updates the state the answer is
            // taken from. In single mode, a capture already made would change the answer.
            scheduled += WexorNativeGame::ShouldWriteFramebufferScreenshot(options, frame, state) ? 1 : 0;
            Frame(options, frame, state);
        }
        EXPECT_EQ(FileNames(folder.Path()), entry.files);
        // A capture is two files, the image and its sidecar, so the eight names of the sequence
        // row mean four captures.
        EXPECT_EQ(static_cast<std::uint64_t>(state.count), entry.files.size() / 2);
        EXPECT_EQ(scheduled, entry.files.size() / 2);
        EXPECT_EQ(state.written, !entry.files.empty());
        EXPECT_EQ(state.width, entry.files.empty() ? 0u : 4u);
    }
    // The single capture of "single from 100" shows frame 100.
    const FramebufferScreenshotOptions options{folder_.Path() / "b.bmp", false, 100, 1};
    FramebufferScreenshotState state;
    // Frames on both sides of 100 are presented. A capture taken too early, or one overwritten by
    // a later frame, would leave another host_frame in the sidecar.
    for (std::uint64_t frame = 98; frame < 103; ++frame) {
        Frame(options, frame, state);
    }
    EXPECT_NE(vuri_test::ReadFile(folder_.Path() / "b.bmp.json").find("\"host_frame\": 100,"), std::string::npos);

    // The number is padded to six digits but never cut, so 1234567 keeps all seven. A path without
    // an extension gets ".bmp".
    EXPECT_EQ(WexorNativeGame::ScreenshotSequenceFramePath("out/capture.bmp", 42), "out/capture_000042.bmp");
    EXPECT_EQ(WexorNativeGame::ScreenshotSequenceFramePath("capture", 1234567), "capture_1234567.bmp");
}

// The BMP as Python's struct reads it: header fields, then the rows bottom-up, BGR, padded to 4 bytes.
TEST_F(FramebufferScreenshotTest, BmpRowsArePaddedBottomUpAndBgr) {
    // A failed assert ends the script before its print, so a wrong header or non-zero padding
    // can't yield the expected text. The stride rounds 3 * width up to a multiple of 4: widths 1,
    // 2, 4 and 6 give 4, 8, 12 and 20. Rows are printed top-down as RGB, undoing the file's own
    // order.
    const char* reader = R"(import struct, sys
data = open(sys.argv[1], "rb").read()
magic, size, r1, r2, offset, header, width, height, planes, bpp, compression, image, xppm, yppm, used, important = \
    struct.unpack("<2sIHHIIiiHHIIiiII", data[:54])
assert magic == b"BM" and size == len(data) and r1 == r2 == 0 and offset == 54 and header == 40
assert planes == 1 and bpp == 24 and compression == 0 and xppm == yppm == 2835 and used == important == 0
stride = (3 * width + 3) // 4 * 4
assert image == stride * height == len(data) - 54
rows = []
for y in range(height):
    row = data[54 + (height - 1 - y) * stride:][:stride]
    assert row[3 * width:] == bytes(stride - 3 * width)
    rows.append("".join("%02x%02x%02x" % (row[i + 2], row[i + 1], row[i]) for i in range(0, 3 * width, 3)))
print(width, height, stride, " ".join(rows))
)";
    // The widths cover one, zero and two bytes of row padding, in that order.
    const struct {
        std::uint32_t width;
        std::uint32_t height;
        std::string expected;  // width, height, stride, then the rows top-down as RGB
    } cases[] = {
        {1, 2, "1 2 4 000102 030405"},
        {4, 1, "4 1 12 000102030405060708090a0b"},
        {2, 2, "2 2 8 000102030405 060708090a0b"},
    };
    for (const auto& entry : cases) {
        std::vector<std::uint8_t> rgb(entry.width * entry.height * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            // Each byte holds its own index, so any swapped channel, row or pixel changes the
            // printed text.
            rgb[i] = static_cast<std::uint8_t>(i);
        }
        const std::filesystem::path path = folder_.Path() / ("w" + std::to_string(entry.width) + ".bmp");
        ASSERT_TRUE(WexorNativeGame::WriteBmpFromRgb8Framebuffer(path, entry.width, entry.height, rgb));
        const std::optional<std::string> read = wexor_test::RunPython(reader, "'" + path.string() + "'");
        ASSERT_TRUE(read.has_value()) << "Python could not read " << path;
        EXPECT_EQ(*read, entry.expected + "\n");
    }

    // Each 5-bit channel v becomes (v << 3) | (v >> 2); alpha is dropped.
    const std::vector<std::uint16_t> pixels{0xFFFF, 0xFFFE, 0x0000, 0x0801, 0x0400, 0x0002};
    const std::filesystem::path expanded = folder_.Path() / "rgba5551.bmp";
    ASSERT_TRUE(WexorNativeGame::WriteBmpFromRgba5551Framebuffer(expanded, 6, 1, pixels));
    const std::optional<std::string> read = wexor_test::RunPython(reader, "'" + expanded.string() + "'");
    ASSERT_TRUE(read.has_value());
    // White comes out as ffffff with alpha set or clear. 0x0801 has red 1, which becomes 08.
    // 0x0400 has green 16, which becomes 16 << 3 | 16 >> 2 = 0x84. 0x0002 has blue 1, again 08.
    // Six pixels take 18 bytes, padded to a stride of 20.
    EXPECT_EQ(*read, "6 1 20 ffffffffffff000000080000008400000008\n");

    // Nothing to write: a zero size, an empty path, a short buffer.
    const std::filesystem::path none = folder_.Path() / "none.bmp";
    // The buffers given with a zero size are not empty, so the size alone must cause the refusal.
    EXPECT_FALSE(WexorNativeGame::WriteBmpFromRgb8Framebuffer(none, 0, 2, std::vector<std::uint8_t>(6)));
    EXPECT_FALSE(WexorNativeGame::WriteBmpFromRgb8Framebuffer(none, 2, 0, std::vector<std::uint8_t>(6)));
    EXPECT_FALSE(WexorNativeGame::WriteBmpFromRgb8Framebuffer("", 1, 1, std::vector<std::uint8_t>(3)));
    // Two by two pixels need 12 bytes, or 4 values in the RGBA5551 form below; both buffers are
    // one element short.
    EXPECT_FALSE(WexorNativeGame::WriteBmpFromRgb8Framebuffer(none, 2, 2, std::vector<std::uint8_t>(11)));
    EXPECT_FALSE(WexorNativeGame::WriteBmpFromRgba5551Framebuffer(none, 2, 2, std::vector<std::uint16_t>(3)));
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(FramebufferScreenshotTest, TransitionsAddCapturesInSequenceModeOnly) {
    // The schedule starts at frame 1000, far beyond the frames presented, so every capture counted
    // with these options comes from a transition.
    const FramebufferScreenshotOptions sequence{folder_.Path() / "t.bmp", true, 1000, 1};
    const auto firstEpoch = AvailableSample(7);
    const auto secondEpoch = AvailableSample(8);

    // Camera cuts: the first three frames of each epoch, however long it lasts.
    environment_.Set("WEXOR_SCREENSHOT_CAMERA_TRANSITIONS", "0");
    FramebufferScreenshotState camera;
    // Epoch 7 covers frames 0 to 9 and is captured at 0, 1 and 2; epoch 8 starts at frame 10 and
    // is captured at 10, 11 and 12. The first epoch counts as a cut even though no epoch came
    // before it. The switch holds "0" here, so that value does not turn it off.
    for (std::uint64_t frame = 0; frame < 20; ++frame) {
        Frame(sequence, frame, camera, frame < 10 ? &firstEpoch : &secondEpoch);
    }
    EXPECT_EQ(camera.count, 6);
    EXPECT_EQ(camera.width, 4u);
    EXPECT_EQ(camera.last_continuity_epoch, 8u);
    EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "t_000012.bmp"));
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "t_000013.bmp"));

    // Without sequence mode the switch does nothing.
    const FramebufferScreenshotOptions single{folder_.Path() / "s.bmp", false, 1000, 1};
    FramebufferScreenshotState none;
    for (std::uint64_t frame = 0; frame < 5; ++frame) {
        Frame(single, frame, none, &firstEpoch);
    }
    EXPECT_EQ(none.count, 0);

    // Grass status changes: the first published status fires (none was seen), then every change.
    environment_.Set("WEXOR_SCREENSHOT_CAMERA_TRANSITIONS", std::nullopt);
    environment_.Set("WEXOR_SCREENSHOT_GRASS_TRANSITIONS", "");
    const FramebufferScreenshotOptions grassSequence{folder_.Path() / "g" / "g.bmp", true, 1000, 1};
    FramebufferScreenshotState grass;
    Frelk::Wexor::GrassRenderTelemetrySnapshot snapshot;
    // Nothing has been published since SetUp cleared the telemetry, so the snapshot still has
    // frame number 0 and its status is not taken as a change.
    Frame(grassSequence, 0, grass);
    EXPECT_EQ(grass.count, 0) << "frame number 0: no grass frame yet";
    snapshot.frame = 3;
    snapshot.status = Frelk::Wexor::GrassRenderStatus::PlacementBuilding;
    Frelk::Wexor::GrassRenderTelemetry::Instance().Publish(snapshot);
    Frame(grassSequence, 1, grass);
    // The status is the same as on the previous frame, so this one adds no capture.
    Frame(grassSequence, 2, grass);
    snapshot.status = Frelk::Wexor::GrassRenderStatus::Drawing;
    Frelk::Wexor::GrassRenderTelemetry::Instance().Publish(snapshot);
    Frame(grassSequence, 3, grass);
    // The captures are host frames 1 and 3, one for each status published. The file names use the
    // host frame, not the snapshot's own frame number.
    EXPECT_EQ(grass.count, 2);
    EXPECT_EQ(grass.last_grass_status, static_cast<std::uint32_t>(Frelk::Wexor::GrassRenderStatus::Drawing));
    EXPECT_EQ(FileNames(folder_.Path() / "g"),
              (std::set<std::string>{"g_000001.bmp", "g_000001.bmp.json", "g_000003.bmp", "g_000003.bmp.json"}));

    // A frame both scheduled and a transition is written once.
    const FramebufferScreenshotOptions both{folder_.Path() / "b" / "b.bmp", true, 3, 1};
    // The state is new, so Disabled is the first status it meets, on the very frame where the
    // schedule starts. The grass switch is still set from above, which gives frame 3 both reasons
    // to be captured.
    FramebufferScreenshotState once;
    snapshot.status = Frelk::Wexor::GrassRenderStatus::Disabled;
    Frelk::Wexor::GrassRenderTelemetry::Instance().Publish(snapshot);
    Frame(both, 3, once);
    EXPECT_EQ(once.count, 1);
    EXPECT_TRUE(once.written);
}

// The sidecar as Python's json reads it: its members, the temporal sample's object or null, and the grass
// object only once the grass renderer has a frame.
TEST_F(FramebufferScreenshotTest, TheSidecarDescribesTheCapture) {
    const FramebufferScreenshotOptions options{folder_.Path() / "c.bmp", true, 0, 1};
    FramebufferScreenshotState state;
    Frelk::RendererDuomar::PicaFrameTemporalSample unavailable = AvailableSample(9);
    // Only the schema differs from a usable sample, yet the sidecar must then hold null instead of
    // an object with the remaining values.
    unavailable.schema = 0;
    // This capture has to come before the Publish below, while the telemetry is still at frame 0,
    // to show a sidecar without grass data.
    Frame(options, 0, state, &unavailable);
    const auto available = AvailableSample(9);
    Frelk::Wexor::GrassRenderTelemetrySnapshot snapshot;
    snapshot.frame = 12;
    snapshot.status = Frelk::Wexor::GrassRenderStatus::Drawing;
    snapshot.visible_blades = 4000;
    // The sidecar gives this value under another key, "tested_nodes".
    snapshot.visibility_nodes = 17;
    snapshot.cpu_ms = 0.25;
    snapshot.gpu_compaction = true;
    Frelk::Wexor::GrassRenderTelemetry::Instance().Publish(snapshot);
    Frame(options, 1, state, &available);

    // temporal_sample is indexed directly, so its key must be present even when the value is null,
    // while grass may be missing altogether. The two len() values fix the number of members at 8
    // and 20, so adding or removing a member fails the test even if its value is not printed.
    const char* reader = R"(import json, sys
for path in sys.argv[1:]:
    doc = json.load(open(path))
    sample = doc["temporal_sample"]
    grass = doc.get("grass")
    print(doc["format"], doc["host_frame"], doc["width"], doc["height"], doc["scope"],
          None if sample is None else (sample["continuity_epoch"], sample["current_source"], sample["multiplier"],
                                       sample["ordinal"], sample["alpha"], sample["synthetic"],
                                       sample["history_reset"], len(sample)),
          None if grass is None else (grass["frame"], grass["status"], grass["transition"], grass["visible_blades"],
                                      grass["tested_nodes"], grass["cpu_ms"], grass["gpu_compaction"], len(grass)))
)";
    const std::optional<std::string> read =
        wexor_test::RunPython(reader, "'" + (folder_.Path() / "c_000000.bmp.json").string() + "' '" +
                                          (folder_.Path() / "c_000001.bmp.json").string() + "'");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read,
              "kestrowe_framebuffer_sample_v1 0 4 2 synchronous_capture_not_performance_measurement None None\n"
              "kestrowe_framebuffer_sample_v1 1 4 2 synchronous_capture_not_performance_measurement "
              "(9, 5, 2, 1, 0.5, True, False, 8) (12, 'drawing', False, 4000, 17, 0.25, True, 20)\n");
    // Two-space indentation, keys in order.
    const std::string text = vuri_test::ReadFile(folder_.Path() / "c_000001.bmp.json");
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("{\n  \"format\": ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(FramebufferScreenshotTest, ACaptureWithoutPixelsLeavesNothing) {
    const FramebufferScreenshotOptions options{folder_.Path() / "z.bmp", false, 0, 1};
    FramebufferScreenshotState state;
    testing::internal::CaptureStderr();
    // A zero width and a null API are the two ways tried here of having no pixels. Each logs a
    // line with its own frame number and leaves the state unwritten, so the single capture is not
    // used up.
    WexorNativeGame::MaybeWriteFramebufferScreenshot(options, &api_, 0, 480, 5, state, nullptr);
    WexorNativeGame::MaybeWriteFramebufferScreenshot(options, nullptr, 640, 480, 6, state, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KESTROWE_SCREENSHOT frame=5 skipped=no-pixels\nKESTROWE_SCREENSHOT frame=6 skipped=no-pixels\n");
    EXPECT_TRUE(FileNames(folder_.Path()).empty());
    EXPECT_EQ(state.count, 0);
    EXPECT_FALSE(state.written);
    // The next frame with pixels is still the single capture.
    Frame(options, 7, state);
    EXPECT_TRUE(state.written);
    EXPECT_EQ(FileNames(folder_.Path()), (std::set<std::string>{"z.bmp", "z.bmp.json"}));
}

// A pending request captures to its own path once, reads RGB8 where the API offers it, and neither ends
// single-shot mode nor records the size.
TEST_F(FramebufferScreenshotTest, APendingRequestIsItsOwnCapture) {
    // Default options have no path, so the schedule never fires and any capture must come from the
    // pending request.
    const FramebufferScreenshotOptions options{};
    FramebufferScreenshotState state;
    state.pending_path = folder_.Path() / "asked.bmp";
    api_.rgb8Available = true;
    Frame(options, 4, state);
    EXPECT_TRUE(state.pending_path.empty());
    EXPECT_EQ(state.count, 1);
    EXPECT_FALSE(state.written);
    EXPECT_EQ(state.width, 0u);
    EXPECT_EQ(api_.rgb8Reads, 1);
    const std::string bmp = vuri_test::ReadFile(folder_.Path() / "asked.bmp");
    // Four pixels of three bytes fill a row of 12 without padding, after the 54 header bytes.
    ASSERT_EQ(bmp.size(), 54u + 12u * 2u);
    // The bottom row (y = 1) comes first, its first pixel blue 200, green 1, red 0.
    EXPECT_EQ(bmp.substr(54, 3), std::string("\xc8\x01\x00", 3));
    // The path was cleared by the capture, so the same state now has nothing left to write.
    Frame(options, 5, state);
    EXPECT_EQ(state.count, 1) << "the request is not kept";

    // Without an RGB8 readback the RGBA5551 one serves: the gradient's pixel (0, 1) has green 1 -> 8.
    api_.rgb8Available = false;
    state.pending_path = folder_.Path() / "fallback.bmp";
    Frame(options, 6, state);
    const std::string fallback = vuri_test::ReadFile(folder_.Path() / "fallback.bmp");
    ASSERT_EQ(fallback.size(), 54u + 12u * 2u);
    // The bytes are blue, green, red. Blue is x + y = 1, expanded to 8, and not the 200 of the
    // RGB8 form, which proves where the pixels came from. The explicit length keeps the final zero
    // byte, at which a plain C string would end.
    EXPECT_EQ(fallback.substr(54, 3), std::string("\x08\x08\x00", 3));
}

TEST(WriteJsonFileTest, WritesWholeFilesAndNamesFailures) {
    vuri_test::TempDir folder;
    // The folder "made" does not exist yet, so the writer has to create it.
    const std::filesystem::path path = folder.Path() / "made" / "summary.json";
    // nlohmann::json keeps its keys sorted, so "a" is written before "b" whatever the order given
    // here. The two UTF-8 bytes are written as they are, not as an escape.
    WexorNativeGame::WriteJsonFile(path, nlohmann::json{{"b", 1}, {"a", "\xc3\xa9"}});
    EXPECT_EQ(vuri_test::ReadFile(path), "{\n  \"a\": \"\xc3\xa9\",\n  \"b\": 1\n}\n");
    // Text that is not UTF-8 is replaced rather than losing the file; the ordered form keeps its order.
    WexorNativeGame::WriteJsonFile(path, nlohmann::ordered_json{{"z", "bad \xff byte"}, {"a", 2}});
    // The lone 0xFF byte becomes U+FFFD, which is EF BF BD in UTF-8. Writing to the same path
    // again also shows that an existing file is replaced as a whole.
    EXPECT_EQ(vuri_test::ReadFile(path), "{\n  \"z\": \"bad \xef\xbf\xbd byte\",\n  \"a\": 2\n}\n");
    EXPECT_EQ(FileNames(folder.Path()), (std::set<std::string>{"made/summary.json"})) << "no temporary is left";
    // An empty path is accepted and ignored, unlike the target below, which throws.
    EXPECT_NO_THROW(WexorNativeGame::WriteJsonFile("", nlohmann::json::object()));

    const std::filesystem::path folderTarget = folder.Path() / "a-folder";
    std::filesystem::create_directories(folderTarget);
    try {
        WexorNativeGame::WriteJsonFile(folderTarget, nlohmann::json::object());
        // FAIL records the failure and returns from the test without throwing a runtime_error, so
        // the handler below can't hide a missing exception.
        FAIL() << "a folder took a JSON file";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "could not write JSON file: " + folderTarget.string());
    }
    // The failed write must leave the folder in place, neither removed nor replaced by a file.
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
}

}  // namespace
