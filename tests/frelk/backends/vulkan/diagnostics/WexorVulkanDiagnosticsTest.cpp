// The renderer diagnostics sink: its configuration from the environment, the frame lifecycle and the file,
// the frame object against the key list taken from the record's description, and the record operations'
// verbs and gates.
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanFrameJson.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/scene/PicaSceneFrameStats.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowMapCache.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/support/Isolated.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using Frelk::WexorVulkanDiagnostics;
using Frelk::WexorVulkanDiagnosticsConfig;
using Frelk::WexorVulkanFrameDiagnostics;
using nlohmann::json;

// A missing or unreadable file leaves the stream failed and json::parse then throws, so a test
// that expected a written document fails here and does not go on with a null value.
json ReadJson(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return json::parse(stream);
}

// The names match the second column of the key list. The parser stores a non-negative integer as
// unsigned, a number with a fraction part such as 0.0 as a float, and a negative integer as a
// third type that lands in "other", as null does. A counter that turned signed and negative would
// therefore show up as a changed kind.
std::string KindOf(const json& value) {
    switch (value.type()) {
        case json::value_t::number_unsigned:
            return "unsigned";
        case json::value_t::boolean:
            return "boolean";
        case json::value_t::number_float:
            return "number";
        case json::value_t::string:
            return "string";
        case json::value_t::object:
            return "object";
        case json::value_t::array:
            return "array";
        default:
            return "other";
    }
}

// An enabled sink writing into a fresh folder.
struct Sink {
    // Declaration order matters: path is built from dir, and diagnostics from path. Destruction
    // runs the other way, so the folder outlives the sink that writes into it.
    vuri_test::TempDir dir;
    // The "out" level is not created here, so a Flush that succeeds also shows that the sink makes
    // the parent folder.
    std::filesystem::path path = dir.Path() / "out" / "diagnostics.json";
    WexorVulkanDiagnostics diagnostics;

    // The defaults equal what the environment reader yields for unset variables, 240 frames and an
    // interval of 0. Tests that keep that interval call Flush themselves before they read the
    // file.
    explicit Sink(std::uint64_t maxFrames = 240, std::uint64_t flushInterval = 0)
        : diagnostics(WexorVulkanDiagnosticsConfig{path.string(), maxFrames, flushInterval}) {}

    // Opens a frame, runs the calls on it and closes it; returns the closed record.
    const WexorVulkanFrameDiagnostics& Frame(const std::function<void(WexorVulkanDiagnostics&)>& calls) {
        // Numbers start at 1 and follow the count of retained records. Once a small limit is
        // reached the count stops growing, so with a limit of 3 the numbers would run 1, 2, 3, 4,
        // 4; the retention test numbers its frames itself for that reason.
        diagnostics.BeginFrame(diagnostics.Frames().size() + 1);
        calls(diagnostics);
        diagnostics.EndFrame();
        // The reference points into the sink's own records. A caller that needs the record after
        // opening another frame takes a copy first.
        return diagnostics.Frames().back();
    }
};

// Keeps the order of the array in the file, so a comparison checks both which frames were retained
// and that they are written oldest first. A missing key throws through at().
std::vector<std::uint64_t> FrameIndices(const json& document) {
    std::vector<std::uint64_t> indices;
    for (const json& frame : document.at("frames")) {
        indices.push_back(frame.at("frame_index").get<std::uint64_t>());
    }
    return indices;
}

// Compares one written frame with the key list file, name by name and kind by kind. A field that
// is added, removed, renamed or changed in type fails here until the list is updated too.
TEST(WexorVulkanFrameJsonTest, AWrittenFrameHasExactlyTheListedKeysInByteOrder) {
    std::ifstream list(std::filesystem::path(WEXOR_VULKAN_FRAME_KEYS));
    ASSERT_TRUE(list) << WEXOR_VULKAN_FRAME_KEYS;
    std::vector<std::pair<std::string, std::string>> expected;
    // Reads whitespace-separated pairs and stops at the first incomplete one, so a damaged list
    // would simply come out shorter.
    for (std::string key, kind; list >> key >> kind;) {
        expected.emplace_back(key, kind);
    }
    // Pins the length, which catches a truncated list before the comparison. Adding a frame key
    // means changing this number together with the list.
    ASSERT_EQ(expected.size(), 458u);

    Sink sink;
    // No record operation runs, so the frame holds its initial values and the run-level ones
    // copied at its start.
    sink.Frame([](WexorVulkanDiagnostics&) {});
    sink.diagnostics.Flush();
    const json document = ReadJson(sink.path);
    const json& frame = document.at("frames").at(0);
    std::vector<std::pair<std::string, std::string>> written;
    // The parsed object is a sorted map and yields its keys in byte order, so the list file has to
    // be sorted the same way for the vectors to match.
    for (const auto& [key, value] : frame.items()) {
        written.emplace_back(key, KindOf(value));
    }
    EXPECT_EQ(written, expected);

    // Fresh values: everything zero except the two defaults and what BeginFrame copies.
    EXPECT_EQ(frame.at("render_mode"), "authentic");
    EXPECT_EQ(frame.at("msaa_samples"), 1u);
    EXPECT_EQ(frame.at("internal_resolution_scale"), 1.0);
    EXPECT_EQ(frame.at("presentation_vsync"), true);
    EXPECT_EQ(frame.at("native_pica_draw_count"), 0u);
    EXPECT_EQ(frame.at("reflection_texture_usages"), json::array());
    // One counter for each motion provenance value; the temporal match reasons below have eleven.
    // The bounds row of the record operations test uses the last index of both arrays.
    EXPECT_EQ(frame.at("motion_provenance_draw_counts"), json::array({0, 0, 0, 0}));
    EXPECT_EQ(frame.at("temporal_match_reason_draw_counts").size(), 11u);
    // Asserted before the loop, because an empty object would pass the loop without checking
    // anything.
    ASSERT_EQ(frame.at("gpu").size(), 15u);
    // A timing that was not measured is written as null, which keeps it apart from a measured 0.0.
    // The keys are present either way, so a reader can rely on them.
    for (const auto& [key, value] : frame.at("gpu").items()) {
        EXPECT_TRUE(value.is_null()) << key;
    }
    EXPECT_EQ(frame.at("native_pica_cpu").size(), 31u);
}

// Works on the formatting functions and a hand-built frame, with no sink and no file, so a failure
// here points at the conversion itself.
TEST(WexorVulkanFrameJsonTest, HashesTimingsAndSinglePrecisionValuesAreWrittenAsDescribed) {
    // The hash is written as text of sixteen lower-case hex digits, padded with zeros on the left:
    // 255 is ff and gets fourteen zeros. As a string it keeps its 64 bits even in readers that
    // hold JSON numbers as doubles.
    EXPECT_EQ(Frelk::FormatReflectionTextureHash(255), "00000000000000ff");
    EXPECT_EQ(Frelk::FormatReflectionTextureHash(0x123456789ABCDEFull), "0123456789abcdef");
    EXPECT_EQ(Frelk::FormatReflectionTextureHash(1), "0000000000000001");

    WexorVulkanFrameDiagnostics frame;
    frame.gpu.frame = 2.5;
    frame.gpu.grassCompaction = 9.0;  // kept but not written
    // Filled by position, so the order of the struct's fields matters. Ten values go in and eleven
    // keys come out, among them the boolean "profiled".
    frame.reflection_texture_usages.push_back({255, 64, 32, 1, 3, 2, 7, 1, 0.3f, 0.5f});
    const json object = Frelk::FrameToJson(frame);
    EXPECT_EQ(object.at("gpu").at("frame_ms"), 2.5);
    // Timings are optional one by one: setting the frame time leaves the others null.
    EXPECT_TRUE(object.at("gpu").at("native_pica_ms").is_null());
    const json& usage = object.at("reflection_texture_usages").at(0);
    EXPECT_EQ(usage.at("texture_hash"), "00000000000000ff");
    EXPECT_EQ(usage.at("profiled"), true);
    EXPECT_EQ(usage.size(), 11u);
    // Searches the text, since a comparison of parsed numbers would not show the digits. 0.3f
    // widened to double is 0.30000001192092896, and that is written as it stands, without rounding
    // back to 0.3.
    EXPECT_NE(usage.dump().find("\"reflectivity\":0.30000001192092896"), std::string::npos) << usage.dump();
}

// Runs a table of variable values through FromEnvironment, then checks how a reload treats a sink
// that is already on and one that is off.
TEST(WexorVulkanDiagnosticsEnvironmentTest, ReadsThePathAndTheTwoNumbersRejectingMalformedOnes) {
    // Environment variables belong to the whole process, so a test running in the same process at
    // the same time could see or disturb the values set here.
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_diagnostics_environment");
    // A null pointer means the variable is unset, which is a different case from a variable set to
    // an empty string.
    struct Row {
        const char* maxFrames;
        const char* flushInterval;
        std::uint64_t expectedMax;
        std::uint64_t expectedInterval;
    };
    // A number counts when the whole text is decimal digits and fits 64 bits. A sign, a leading
    // space, trailing letters or an overflow gives the default, 240 or 0, and not a partly read
    // value: "12abc" yields 240, not 12. The last two rows stand on both sides of the largest
    // 64-bit value.
    const Row rows[] = {
        {nullptr, nullptr, 240, 0},
        {"12", "3", 12, 3},
        {"0", "0", 240, 0},  // a limit of 0 is refused, an interval of 0 is taken
        {"00", "", 240, 0},
        {"abc", "abc", 240, 0},
        {"12abc", "7x", 240, 0},
        {"+5", "+5", 240, 0},
        {" 5", " 5", 240, 0},
        {"18446744073709551615", "18446744073709551615", 18446744073709551615ull, 18446744073709551615ull},
        {"18446744073709551616", "18446744073709551616", 240, 0},
    };
    for (const Row& row : rows) {
        wexor::test::ScopedEnvironment environment;
        environment.Set("WEXOR_VULKAN_DIAGNOSTICS_PATH", "/tmp/d.json");
        environment.Set("WEXOR_VULKAN_DIAGNOSTICS_MAX_FRAMES",
                        row.maxFrames ? std::optional<std::string>(row.maxFrames) : std::nullopt);
        environment.Set("WEXOR_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL",
                        row.flushInterval ? std::optional<std::string>(row.flushInterval) : std::nullopt);
        const WexorVulkanDiagnosticsConfig config = WexorVulkanDiagnosticsConfig::FromEnvironment();
        EXPECT_EQ(config.path, "/tmp/d.json");
        EXPECT_EQ(config.max_frames, row.expectedMax) << (row.maxFrames ? row.maxFrames : "unset");
        EXPECT_EQ(config.flush_interval, row.expectedInterval) << (row.flushInterval ? row.flushInterval : "unset");
    }

    // No path: disabled, nothing opened or written; a reload without a path never switches a sink off.
    wexor::test::ScopedEnvironment environment;
    environment.Set("WEXOR_VULKAN_DIAGNOSTICS_PATH", std::nullopt);
    WexorVulkanDiagnostics off(WexorVulkanDiagnosticsConfig::FromEnvironment());
    EXPECT_FALSE(off.Enabled());
    // A disabled sink ignores the call, so callers need no check of their own before starting a
    // frame.
    off.BeginFrame(1);
    EXPECT_FALSE(off.FrameOpen());
    vuri_test::TempDir dir;
    // Just the path is given; the limit and the interval keep the defaults of the config struct.
    WexorVulkanDiagnostics on(WexorVulkanDiagnosticsConfig{dir.File("kept.json")});
    // The path variable is unset at this point, so the reload has to leave the path given in code
    // in place.
    on.ReloadFromEnvironment();
    EXPECT_EQ(on.Config().path, dir.File("kept.json"));
    environment.Set("WEXOR_VULKAN_DIAGNOSTICS_PATH", dir.File("env.json"));
    environment.Set("WEXOR_VULKAN_DIAGNOSTICS_MAX_FRAMES", "5");
    // The same object goes from disabled to enabled without being rebuilt, and the new limit is
    // read along with the path.
    off.ReloadFromEnvironment();
    EXPECT_TRUE(off.Enabled());
    EXPECT_EQ(off.Config().max_frames, 5u);
}

// Goes through the calls of a normal run on a sink that has a usable path but a limit of 0, so the
// limit alone has to disable it.
TEST(WexorVulkanDiagnosticsTest, ADisabledSinkWritesNothingAndOpensNothing) {
    vuri_test::TempDir dir;
    WexorVulkanDiagnostics sink(WexorVulkanDiagnosticsConfig{dir.File("x.json"), 0, 0});  // limit 0: disabled
    // Placed before BeginFrame because an enabled sink keeps such a transaction for its next
    // frame.
    sink.RecordPresentationTransaction(1, true, false);
    sink.BeginFrame(1);
    sink.RecordMemoryFill();
    sink.EndFrame();
    // Even an explicit Flush must leave no file behind, not one with an empty frame list.
    sink.Flush();
    EXPECT_TRUE(sink.Frames().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.json")));
}

// Three separate sinks: the document without frames, the retention limit, and the automatic
// rewrite at an interval.
TEST(WexorVulkanDiagnosticsTest, RetentionFlushIntervalAndTheDocument) {
    {
        Sink sink;
        // Four different values, so that two swapped arguments would show. In order they are the
        // initial cache bytes, the attempts, the created pipelines and the nanoseconds.
        sink.diagnostics.SetNriPipelineStatistics(1, 2, 3, 4);
        sink.diagnostics.Flush();  // no frame yet: the run-level objects only
        const json document = ReadJson(sink.path);
        EXPECT_EQ(document.at("format"), "wexor_vulkan_diagnostics_v1");
        EXPECT_EQ(document.at("frame_count"), 0u);
        EXPECT_EQ(document.at("frames"), json::array());
        EXPECT_EQ(document.at("effects_enabled"), false);
        EXPECT_EQ(
            document.at("nri_pipeline_compilation"),
            (json{{"created", 3}, {"creation_attempts", 2}, {"creation_nanoseconds", 4}, {"initial_cache_bytes", 1}}));
        EXPECT_EQ(document.at("d3d12_ngx_provider").size(), 20u);
        // Counts the top-level keys; a new run-level object changes this number.
        EXPECT_EQ(document.size(), 8u);
    }
    {
        // With a limit of 3 and five closed frames the oldest are dropped: 4 pushes out 1, and 5
        // pushes out 2.
        Sink sink(3);
        for (std::uint64_t frame = 1; frame <= 5; ++frame) {
            sink.diagnostics.BeginFrame(frame);
            sink.diagnostics.EndFrame();
        }
        sink.diagnostics.BeginFrame(6);  // the open frame is never written
        // Frame 6 is still open. It neither appears in the file nor takes a place, so three closed
        // records remain.
        sink.diagnostics.Flush();
        EXPECT_EQ(FrameIndices(ReadJson(sink.path)), (std::vector<std::uint64_t>{3, 4, 5}));
    }
    {
        Sink sink(240, 2);
        std::vector<std::uint64_t> counts;
        // BeginFrame(3) closes frame 2, the second closed one, and the file appears with 2
        // records. BeginFrame(4) closes frame 3 and leaves the file as it was; BeginFrame(5)
        // closes frame 4 and rewrites it with 4.
        for (std::uint64_t frame = 1; frame <= 5; ++frame) {
            sink.diagnostics.BeginFrame(frame);  // the next BeginFrame closes this one
            // No file yet counts as 0, which tells "not written" apart from a file that already
            // holds records.
            counts.push_back(
                std::filesystem::exists(sink.path) ? ReadJson(sink.path).at("frame_count").get<std::uint64_t>() : 0);
        }
        // Rewritten after the 2nd and 4th closed frame.
        EXPECT_EQ(counts, (std::vector<std::uint64_t>{0, 0, 2, 2, 4}));
    }
}

// GPU results arrive after their frame was closed, so they are matched by frame number among the
// retained records.
TEST(WexorVulkanDiagnosticsTest, GpuTimingsReachTheNewestRetainedFrameOfThatNumber) {
    Sink sink;
    Frelk::WexorVulkanGpuTimings timings;
    timings.frame = 4.0;
    sink.diagnostics.BeginFrame(7);
    sink.diagnostics.EndFrame();
    // The number 7 is used twice on purpose: the timings must land in the later record and leave
    // the earlier one untouched.
    sink.diagnostics.BeginFrame(7);
    sink.diagnostics.EndFrame();
    sink.diagnostics.BeginFrame(9);
    sink.diagnostics.SetGpuTimings(9, timings);  // the open frame is not searched
    sink.diagnostics.SetGpuTimings(7, timings);
    sink.diagnostics.SetGpuTimings(42, timings);  // unknown: ignored
    sink.diagnostics.EndFrame();
    // Stops the test before the indexing below if a record is missing.
    ASSERT_EQ(sink.diagnostics.Frames().size(), 3u);
    EXPECT_FALSE(sink.diagnostics.Frames()[0].gpu.frame.has_value());
    EXPECT_EQ(sink.diagnostics.Frames()[1].gpu.frame, 4.0);
    EXPECT_FALSE(sink.diagnostics.Frames()[2].gpu.frame.has_value());
    // The address is compared, so FindFrame has to return the retained record and not a copy. A
    // number that was not recorded gives null.
    EXPECT_EQ(sink.diagnostics.FindFrame(7), &sink.diagnostics.Frames()[1]);
    EXPECT_EQ(sink.diagnostics.FindFrame(8), nullptr);
}

// Separates two kinds of value set outside a frame: facts about the run, which are copied into a
// frame, and pending counters, which go to the next frame and are then reset.
TEST(WexorVulkanDiagnosticsTest, RunLevelFactsAreCopiedIntoEachFrameAndPendingCountersMoveOnce) {
    Sink sink;
    Frelk::WexorVulkanAdapterDiagnostics adapter;
    adapter.adapter_count = 2;
    // Needs more than 16 bits: cut to 16 it would read 5, and the check below would fail.
    adapter.vendor_id = 0x10005;
    adapter.nri_swapchain_queue_eligible = true;
    sink.diagnostics.SetVulkanAdapter(adapter);
    sink.diagnostics.SetVulkanPresentationFallback(Frelk::WexorVulkanPresentationFallbackReason::SeparateQueueFamilies,
                                                   "graphics and presentation use separate queue families");
    sink.diagnostics.SetPresentationState({true, 2, 1280, 720, 1280, 720, false});
    // The first call counts one applied change. The second counts one failure and one rollback,
    // and the third adds two more rollbacks, which gives 1 applied, 1 failed and 1 + 2 = 3 rolled
    // back.
    sink.diagnostics.RecordPresentationTransaction(1, true, false);  // before any frame
    sink.diagnostics.RecordPresentationTransaction(1, false, true);
    sink.diagnostics.RecordPresentationTransaction(2, true, true);  // adds two rollbacks
    sink.diagnostics.RecordPresentationTransaction(0, true, true);  // kind 0 counts nothing
    // A copy, because the second Frame call below adds to the container this record lives in.
    const WexorVulkanFrameDiagnostics first = sink.Frame([](WexorVulkanDiagnostics&) {});
    EXPECT_EQ(first.vulkan_adapter_count, 2u);
    EXPECT_EQ(first.vulkan_adapter_vendor_id, 0x10005u);
    EXPECT_TRUE(first.nri_swapchain_queue_eligible);
    // The reason is stored as a number, so the value of the enumerator is part of the file format
    // and has to stay 2.
    EXPECT_EQ(first.nri_swapchain_fallback_reason, 2u);
    EXPECT_EQ(first.nri_swapchain_fallback_detail, "graphics and presentation use separate queue families");
    EXPECT_EQ(first.presentation_window_mode, 2u);
    EXPECT_FALSE(first.presentation_vsync);
    EXPECT_EQ(first.presentation_apply_count, 1u);
    EXPECT_EQ(first.presentation_apply_failure_count, 1u);
    EXPECT_EQ(first.presentation_rollback_count, 3u);
    const WexorVulkanFrameDiagnostics& second = sink.Frame([](WexorVulkanDiagnostics&) {});
    // The pending counts were handed to the first frame; a second frame that still showed them
    // would count them twice.
    EXPECT_EQ(second.presentation_apply_count + second.presentation_rollback_count, 0u);
}

// Covers a folder that cannot be created: the failure must not throw or lose records, and must not
// repeat its warning on each Flush.
TEST(WexorVulkanDiagnosticsTest, AWriteThatFailsKeepsTheRecordsWarnsOnceAndTheNextWrites) {
    vuri_test::TempDir dir;
    // The parent of this path is a regular file, so no folder can be made below it, whatever the
    // permissions of the user running the test.
    const std::filesystem::path blocked = dir.Unreachable("diagnostics.json");  // below a regular file
    WexorVulkanDiagnostics sink(WexorVulkanDiagnosticsConfig{(blocked.parent_path() / "sub" / "d.json").string()});
    sink.BeginFrame(1);
    sink.EndFrame();
    // Starts just before the two failing writes, so the single line found comes from them.
    wexor::test::vulkan::LogCapture log;
    sink.Flush();
    sink.Flush();
    EXPECT_EQ(log.LinesContaining("WEXOR Vulkan diagnostics were not written").size(), 1u);
    EXPECT_EQ(sink.Frames().size(), 1u);
    // Removes the file that stood in the way. The same path can now be created as a folder, with
    // "sub" below it.
    std::filesystem::remove(blocked.parent_path());
    // The frame recorded before the failures is still held and is written now, without being
    // recorded again.
    sink.Flush();
    EXPECT_EQ(ReadJson(blocked.parent_path() / "sub" / "d.json").at("frame_count"), 1u);
}

// A name without a folder has an empty parent path, and creating a folder from an empty path
// fails, so the sink has to leave that step out.
TEST(WexorVulkanDiagnosticsTest, ABareFileNameIsWrittenInTheCurrentFolder) {
    vuri_test::TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder is shared by the whole process. It is set back before the checks and
    // before the temporary folder goes away.
    std::filesystem::current_path(dir.Path());
    WexorVulkanDiagnostics sink(WexorVulkanDiagnosticsConfig{"bare.json"});
    sink.Flush();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "bare.json"));
    // A file under the temporary name must not stay behind once the write is done.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bare.json.tmp"));
}

// The JSON library throws by default when it writes a string that is not valid UTF-8. One odd
// driver message would then cost the whole document.
TEST(WexorVulkanDiagnosticsTest, StraysBytesInStringsAreReplacedNotThrown) {
    Sink sink;
    // The byte 0xff cannot occur in UTF-8. The space after the escape ends it; a hex digit placed
    // there would be read as part of the number.
    sink.diagnostics.SetVulkanPresentationFallback(Frelk::WexorVulkanPresentationFallbackReason::NriSwapchainInitFailed,
                                                   std::string("bad \xff byte"));
    sink.Frame([](WexorVulkanDiagnostics&) {});
    EXPECT_NO_THROW(sink.diagnostics.Flush());
    // The bytes EF BF BD are U+FFFD, the replacement character. The text on both sides of it is
    // kept.
    EXPECT_EQ(ReadJson(sink.path).at("frames").at(0).at("nri_swapchain_fallback_detail"), "bad \xEF\xBF\xBD byte");
}

// One row per verb kind and per gate, with the edge cases of the operations as rows.
struct VerbRow {
    const char* name;
    // Runs inside an open frame, between BeginFrame and EndFrame.
    std::function<void(WexorVulkanDiagnostics&)> calls;
    // Gets the closed record, so what it sees is what would be written.
    std::function<void(const WexorVulkanFrameDiagnostics&)> check;
};

TEST(WexorVulkanDiagnosticsRecordsTest, VerbsGatesAndEdgeCases) {
    // These vectors are captured by reference in the keyframe row, so they have to outlive the
    // loop at the end of the test.
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const float side[3] = {1.0f, 0.0f, 0.0f};
    const std::vector<VerbRow> rows = {
        {"count and add",
         [](auto& d) {
             // Two calls with 3 and 2 count as 2 draws and 5 rectangles.
             d.RecordOwnPictureDraw(3);
             d.RecordOwnPictureDraw(2);
         },
         [](const auto& f) {
             EXPECT_EQ(f.own_picture_draw_count, 2u);
             EXPECT_EQ(f.picture_bar_rect_count, 5u);
         }},
        {"max",
         [](auto& d) {
             // The image count keeps the larger of 3 and 2, while the acquire count goes up with
             // each call.
             d.RecordNriSwapchainAcquire(true, 3, false, false);
             d.RecordNriSwapchainAcquire(true, 2, true, false);
         },
         [](const auto& f) {
             EXPECT_EQ(f.nri_swapchain_image_count, 3u);
             EXPECT_EQ(f.nri_swapchain_acquire_count, 2u);
             EXPECT_TRUE(f.nri_swapchain_owned);
             EXPECT_TRUE(f.nri_swapchain_synchronization_owned);
         }},
        {"set overwrites, or sticks",
         [](auto& d) {
             // The second call passes the opposite values. The debug view and the wrapped flag
             // follow it, the two ownership flags stay true once set, and the filter count moves
             // just for the call that asked for it.
             d.RecordHiZReflection(true, 2, true, true, true, true);
             d.RecordHiZReflection(false, 5, false, false, false, false);
         },
         [](const auto& f) {
             EXPECT_EQ(f.hiz_reflection_count, 2u);
             EXPECT_EQ(f.hiz_reflection_filter_count, 1u);
             EXPECT_EQ(f.reflection_debug_view, 5u);
             EXPECT_FALSE(f.reflection_nri_wrapped);
             EXPECT_TRUE(f.reflection_outputs_nri_owned);
             EXPECT_TRUE(f.reflection_barriers_nri_owned);
         }},
        {"false gate",
         [](auto& d) {
             // The first argument says whether the operation took place. When it is false the
             // other arguments are dropped too, so neither the 64 bytes nor the flags reach the
             // record.
             d.RecordNriPicaOwnedDraw(false, true, true, 64);
             d.RecordMotionVectors(false, true, true, true, true, true);
             d.RecordNriSwapchainPresent(false);
             d.RecordNriScanout(false, true, true, true);
         },
         [](const auto& f) {
             EXPECT_EQ(f.nri_pica_owned_draw_count + f.motion_vector_pass_count + f.nri_swapchain_present_count +
                           f.nri_scanout_count,
                       0u);
             EXPECT_EQ(f.nri_pica_upload_bytes, 0u);
             EXPECT_FALSE(f.nri_pica_descriptors_owned || f.motion_nri_wrapped || f.nri_swapchain_owned);
         }},
        {"render target with no images",
         [](auto& d) {
             // Zero images counts as nothing done: no ownership flag is set, and the 5 barriers
             // passed along are not added.
             d.RecordNriPicaRenderTarget(true, 0);
             d.RecordNriPicaRenderTargetInitialization(true, 0, 5);
         },
         [](const auto& f) {
             EXPECT_EQ(f.nri_pica_owned_render_target_count, 0u);
             EXPECT_EQ(f.nri_pica_render_target_initialization_barrier_count, 0u);
             EXPECT_FALSE(f.nri_pica_render_targets_owned || f.nri_pica_render_target_initialization_owned);
         }},
        {"memory fill clear",
         [](auto& d) {
             // The first call is gated off together with its barriers, so the sum is 4 and not 8.
             d.RecordNriPicaMemoryFillClear(false, false, 4);
             d.RecordNriPicaMemoryFillClear(true, false, 4);
         },
         [](const auto& f) {
             EXPECT_EQ(f.nri_pica_memory_fill_shadow_clear_count, 1u);
             EXPECT_EQ(f.nri_pica_memory_fill_attachment_clear_count, 0u);
             EXPECT_EQ(f.nri_pica_memory_fill_clear_barrier_count, 4u);
             EXPECT_TRUE(f.nri_pica_memory_fill_clears_owned);
         }},
        {"display composition domain 3",
         [](auto& d) {
             // The value 3 matches none of the three snapshot counters, yet the resolved flag is
             // still counted, under the scene.
             d.RecordPicaDisplayComposition(static_cast<Frelk::RendererDuomar::PicaCompositionDomain>(3), true);
         },
         [](const auto& f) {
             EXPECT_EQ(f.pica_display_scene_snapshot_count + f.pica_display_ui_snapshot_count +
                           f.pica_display_unknown_snapshot_count,
                       0u);
             EXPECT_EQ(f.pica_display_scene_resolved_snapshot_count, 1u);
         }},
        {"temporal correspondence bounds",
         [](auto& d) {
             // The arrays have 11 and 4 entries, so 10 and 3 are the last valid indices. 11 and 4
             // lie one past the end and must be dropped, not written.
             d.RecordTemporalCorrespondence(10, 3);
             d.RecordTemporalCorrespondence(11, 4);
         },
         [](const auto& f) {
             EXPECT_EQ(f.temporal_match_reason_draw_counts,
                       (Frelk::WexorTemporalMatchReasonDrawCounts{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
             EXPECT_EQ(f.motion_provenance_draw_counts, (Frelk::WexorMotionProvenanceDrawCounts{0, 0, 0, 1}));
         }},
        {"saturating differences",
         [](auto& d) {
             // The elided counts are unsigned differences that stop at zero: 2 - 5 and 1 - 3 give
             // 0 where plain subtraction would wrap to a huge number, and 1 - 0 gives 1.
             d.RecordEffectGraphInternalImageTransitions(2, 5, 1, 0);
             d.RecordNriDirectionalShadowGraphTransitions(1, 3);
         },
         [](const auto& f) {
             EXPECT_EQ(f.effect_graph_internal_image_transition_count, 5u);
             EXPECT_EQ(f.effect_graph_elided_image_transition_count, 0u);
             EXPECT_EQ(f.effect_provider_private_image_transition_count, 0u);
             EXPECT_EQ(f.effect_provider_private_elided_image_transition_count, 1u);
             EXPECT_EQ(f.nri_directional_shadow_graph_elided_image_transition_count, 0u);
         }},
        {"first submission id",
         [](auto& d) {
             // An id of 0 does not hold the place of the first submission, so the next draw sets
             // it to 9. The last id, the addresses and the sizes follow the latest draw, while the
             // vertices add up: 3 + 6 + 1 = 10.
             d.RecordNativePicaDraw(0, 1, 3, false, 0x100, 0x200, 400, 240, 1.0f, 0.1f, false, false, true, false);
             d.RecordNativePicaDraw(9, 2, 6, true, 0x300, 0x400, 320, 240, 0.5f, 0.2f, true, false, false, true);
             d.RecordNativePicaDraw(11, 3, 1, false, 0x500, 0x600, 256, 128, 0.5f, 0.2f, false, true, false, false);
         },
         [](const auto& f) {
             EXPECT_EQ(f.first_submission_id, 9u);
             EXPECT_EQ(f.last_submission_id, 11u);
             EXPECT_EQ(f.native_pica_draw_count, 3u);
             EXPECT_EQ(f.native_pica_vertex_count, 10u);
             EXPECT_EQ(f.native_pica_indexed_draw_count, 1u);
             EXPECT_EQ(f.native_pica_alpha_test_draw_count, 1u);
             EXPECT_EQ(f.native_pica_alpha_to_coverage_draw_count, 1u);
             EXPECT_EQ(f.last_color_physical_address, 0x500u);
             EXPECT_EQ(f.last_framebuffer_width, 256u);
             EXPECT_TRUE(f.saw_depth_test && f.saw_depth_write);
         }},
        {"strongest light",
         [](auto& d) {
             // The candidate and cluster counts keep their own maximum, 9 and 7, whichever light
             // wins. The direction belongs to the winner, here the second call.
             d.RecordNriDirectionalShadowLightSelection(4, 2, 0.5f, 1, 0, 0);
             d.RecordNriDirectionalShadowLightSelection(1, 7, 0.5f, 0, 1, 0);  // equal: the later wins
             d.RecordNriDirectionalShadowLightSelection(9, 1, -1.0f, 0, 0, 1);
             // Each ordered comparison with NaN is false, so the test for a stronger light has to
             // be one that a false result rejects. Written the other way round, this light would
             // replace the direction.
             d.RecordNriDirectionalShadowLightSelection(0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0, -1);
         },
         [](const auto& f) {
             EXPECT_EQ(f.nri_directional_shadow_light_candidate_count, 9u);
             EXPECT_EQ(f.nri_directional_shadow_light_cluster_count, 7u);
             EXPECT_EQ(f.nri_directional_shadow_light_geometry_weight, 0.5f);
             EXPECT_EQ(f.nri_directional_shadow_light_direction_y, 1.0f);
             EXPECT_EQ(f.nri_directional_shadow_light_direction_z, 0.0f);
         }},
        {"newest keyframe",
         [&](auto& d) {
             // The weight and direction stay with the call that displays more layouts, 3 against
             // 2, although it came first. The pages and event counts add over both calls: 10 + 1 =
             // 11.
             d.RecordNriVirtualShadowKeyframes(3, 0.25f, 10, 20, true, false, side, 5.0f, false);
             d.RecordNriVirtualShadowKeyframes(2, 0.75f, 1, 2, false, true, up, 9.0f, true);
         },
         [](const auto& f) {
             EXPECT_EQ(f.nri_vsm_keyframe_displayed_layouts, 3u);
             EXPECT_EQ(f.nri_vsm_keyframe_weight, 0.25f);
             EXPECT_EQ(f.nri_vsm_keyframe_direction_x, 1.0f);
             EXPECT_EQ(f.nri_vsm_keyframe_construction_pages, 11u);
             EXPECT_EQ(
                 f.nri_vsm_keyframe_cuts + f.nri_vsm_keyframe_rotations + f.nri_vsm_keyframe_unbounded_constructions,
                 3u);
         }},
        {"upscaler sizes without a pass",
         [](auto& d) {
             // The sizes are stored even when no pass ran, but the pass count and the dispatched
             // flag are not touched. In the next call a history reset without a pass is not
             // counted either.
             d.RecordNisUpscale(false, 640, 480, 1280, 960);
             d.RecordFsrUpscale(false, true, 1, 2, 3, 4);
         },
         [](const auto& f) {
             EXPECT_EQ(f.nis_upscale_pass_count, 0u);
             EXPECT_EQ(f.nis_output_height, 960u);
             EXPECT_FALSE(f.nis_nri_dispatched);
             EXPECT_EQ(f.fsr_history_reset_count, 0u);
             EXPECT_EQ(f.fsr_input_height, 2u);
         }},
        {"cpu timings add and max",
         [](auto& d) {
             Frelk::WexorVulkanNativePicaCpuTimings t;
             t.draw_count = 1;
             t.total_ms = 0.5;
             t.pipeline_entries = 7;
             // Two times 2^33 is 2^34, which no 32-bit counter could hold.
             t.geometry_transient_upload_bytes = 1ull << 33;
             d.RecordNativePicaCpuTimings(t);
             // The entry count is a level and not an amount, so it keeps its maximum of 7 while
             // the draws and milliseconds add up.
             t.pipeline_entries = 3;
             d.RecordNativePicaCpuTimings(t);
         },
         [](const auto& f) {
             EXPECT_EQ(f.native_pica_cpu.draw_count, 2u);
             EXPECT_EQ(f.native_pica_cpu.total_ms, 1.0);
             EXPECT_EQ(f.native_pica_cpu.pipeline_entries, 7u);
             EXPECT_EQ(f.native_pica_cpu.geometry_transient_upload_bytes, 1ull << 34);
         }},
        {"scene frame replaces, catalog sizes keep their low bits",
         [](auto& d) {
             // The second call replaces the first: the draw count ends at 9, not 13.
             Frelk::Wexor::PicaSceneFrameStats stats;
             stats.drawCount = 4;
             d.RecordPicaSceneFrame(stats);
             stats.drawCount = 9;
             stats.temporalSampleMultiplier = 3;
             // The record keeps the lower 32 bits of this size, so 2^32 + 5 is stored as 5.
             stats.shaderCatalogEntries = (1ull << 32) + 5;
             d.RecordPicaSceneFrame(stats);
         },
         [](const auto& f) {
             EXPECT_EQ(f.pica_scene_frame_draw_count, 9u);
             EXPECT_EQ(f.pica_scene_frame_temporal_sample_multiplier, 3u);
             EXPECT_EQ(f.pica_scene_frame_shader_catalog_entries, 5u);
         }},
        {"virtual shadow pages by name",
         [](auto& d) {
             // The values follow the order of the struct's fields. Each is different, so a value
             // copied to the wrong field, or fields put in another order, would show.
             Frelk::RendererDuomar::VirtualShadowPageStatistics s{1, 2, 3, 4, 5, 6, 7, 8, 9};
             d.RecordNriVirtualShadowPages(s, 10, 1ull << 40);
         },
         [](const auto& f) {
             EXPECT_EQ(f.nri_vsm_requested_pages, 1u);
             EXPECT_EQ(f.nri_vsm_resident_pages, 2u);
             EXPECT_EQ(f.nri_vsm_reused_pages, 3u);
             EXPECT_EQ(f.nri_vsm_empty_pages, 4u);
             EXPECT_EQ(f.nri_vsm_static_updated_pages, 7u);
             EXPECT_EQ(f.nri_vsm_pending_pages, 9u);
             EXPECT_EQ(f.nri_vsm_updated_pages, 10u);
             EXPECT_EQ(f.nri_vsm_atlas_bytes, 1ull << 40);
         }},
        {"validation snapshot",
         [](auto& d) {
             // Filled by position with different numbers, which ties the error counts of the two
             // layers, 3 and 6, to their own fields.
             d.RecordRendererValidation({true, false, 1, 2, 3, 4, 5, 6});
         },
         [](const auto& f) {
             EXPECT_TRUE(f.vulkan_validation_enabled);
             EXPECT_EQ(f.vulkan_validation_error_count, 3u);
             EXPECT_EQ(f.nri_validation_error_count, 6u);
         }},
        {"display transfer",
         [](auto& d) {
             // The antialiasing mode stays at the larger 2 while the sample count follows the
             // later call from 4 to 1. The third call counts as a transfer but not as a scanout,
             // and its 9s are not taken.
             d.RecordDisplayTransfer(true, 2, 4);
             d.RecordDisplayTransfer(true, 1, 1);
             d.RecordDisplayTransfer(false, 9, 9);
         },
         [](const auto& f) {
             EXPECT_EQ(f.scanout_count, 2u);
             EXPECT_EQ(f.display_transfer_count, 1u);
             EXPECT_EQ(f.spatial_aa_mode, 2u);
             EXPECT_EQ(f.msaa_samples, 1u);
         }},
        {"sssr fallback last reason wins",
         [](auto& d) {
             d.RecordFidelityFxSssrFallback("first");
             d.RecordFidelityFxSssrFallback("second");
         },
         [](const auto& f) {
             EXPECT_EQ(f.fidelityfx_sssr_fallback_count, 2u);
             EXPECT_EQ(f.fidelityfx_sssr_fallback_reason, "second");
         }},
    };
    for (const VerbRow& row : rows) {
        // Names the row in the output of a failed check, since the checks share this one loop.
        SCOPED_TRACE(row.name);
        // Each row gets its own sink, so no counter carries over from the row before.
        Sink sink;
        row.check(sink.Frame(row.calls));
    }
}

// Usages are merged by hash and size. The calls fill the table beyond its 96 places to check that
// a full one refuses new entries but still updates those it has.
TEST(WexorVulkanDiagnosticsRecordsTest, ReflectionTextureUsagesKeep96EntriesAndTheProfiledValues) {
    Sink sink;
    const WexorVulkanFrameDiagnostics& frame = sink.Frame([](WexorVulkanDiagnostics& d) {
        d.RecordReflectionTextureUsage(0, 8, 8, 0, true, 1, 1, 1.0f, 1.0f);  // hash 0: nothing, not even overflow
        // Creates the entry, but an unprofiled call leaves its rule and surface values out, so the
        // 9s must not appear in the result.
        d.RecordReflectionTextureUsage(1, 64, 64, 0, false, 9, 9, 9.0f, 9.0f);
        // The same hash and size, so this is the second draw of the first entry; being profiled,
        // it supplies the stored rule, profile and reflectivity.
        d.RecordReflectionTextureUsage(1, 64, 64, 0, true, 4, 2, 0.3f, 0.6f);
        d.RecordReflectionTextureUsage(2, 64, 64, 0, false, 4, 2, 0.3f, 0.6f);
        // These 95 hashes and the two before them make 97. Hash 96 takes the last place, and hash
        // 97 is the first overflow.
        for (std::uint64_t hash = 3; hash <= 97; ++hash) {
            d.RecordReflectionTextureUsage(hash, 64, 64, 0, false, 0, 0, 0, 0);
        }
        // Finds the table full and is the second overflow.
        d.RecordReflectionTextureUsage(1, 64, 32, 0, false, 0, 0, 0, 0);  // another size: a new entry
        d.RecordReflectionTextureUsage(2, 64, 64, 0, false, 0, 0, 0, 0);  // a stored one still counts
    });
    ASSERT_EQ(frame.reflection_texture_usages.size(), 96u);
    EXPECT_EQ(frame.reflection_texture_usage_overflow_count, 2u);
    const Frelk::WexorReflectionTextureUsageDiagnostics& first = frame.reflection_texture_usages[0];
    EXPECT_EQ(first.draw_count, 2u);
    EXPECT_EQ(first.profiled_draw_count, 1u);
    EXPECT_EQ(first.rule_id, 4u);
    EXPECT_EQ(first.profile, 2u);
    EXPECT_EQ(first.reflectivity, 0.3f);
    const Frelk::WexorReflectionTextureUsageDiagnostics& second = frame.reflection_texture_usages[1];
    EXPECT_EQ(second.draw_count, 2u);
    // Neither draw of this texture was profiled, so the initial values remain: rule 0,
    // reflectivity 0 and roughness 1.
    EXPECT_EQ(second.rule_id, 0u);
    EXPECT_EQ(second.reflectivity, 0.0f);
    EXPECT_EQ(second.roughness, 1.0f);
}

// Record operations may be called between frames. Their frame values are then dropped, while the
// NGX provider state belongs to the run and is updated regardless.
TEST(WexorVulkanDiagnosticsRecordsTest, WithoutAnOpenFrameOnlyTheNgxRunLevelPartHolds) {
    Sink sink;
    const auto everything = [](WexorVulkanDiagnostics& d) {
        d.RecordMemoryFill();
        d.RecordGrassMotion(5);
        d.RecordReflectionTextureUsage(1, 1, 1, 0, true, 1, 1, 1, 1);
        d.RecordD3d12NgxFrame(true, true, true, true, true, true, 3);
    };
    everything(sink.diagnostics);  // before BeginFrame
    const WexorVulkanFrameDiagnostics& frame = sink.Frame([](WexorVulkanDiagnostics&) {});
    // The reference taken above still points at the closed record, so the checks below also show
    // that late calls do not alter it.
    everything(sink.diagnostics);  // after EndFrame
    EXPECT_EQ(frame.memory_fill_count, 0u);
    EXPECT_EQ(frame.grass_motion_blade_count, 0u);
    EXPECT_TRUE(frame.reflection_texture_usages.empty());
    EXPECT_FALSE(frame.d3d12_ngx_frame_requested);
    EXPECT_TRUE(sink.diagnostics.D3d12NgxProvider().frame_bridge_ready);
    EXPECT_TRUE(sink.diagnostics.D3d12NgxProvider().frame_dispatch_requested);
    // Two calls with 3 leave 3 and not 6: the count passed in is already a total and is not added
    // up.
    EXPECT_EQ(sink.diagnostics.D3d12NgxProvider().frame_dispatch_count, 3u);

    // The same run-level state is kept by a sink built from a default configuration, without any
    // frame being started.
    WexorVulkanDiagnostics off(WexorVulkanDiagnosticsConfig{});
    off.RecordD3d12NgxFrame(true, false, false, false, false, false, 8);
    EXPECT_EQ(off.D3d12NgxProvider().frame_dispatch_count, 8u);
    EXPECT_TRUE(off.D3d12NgxProvider().frame_dispatch_requested);
}

}  // namespace
