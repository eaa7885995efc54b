/*
 * Calls the semantic trace writer's operations directly and checks the file they leave: when it is
 * created, truncated, refused or closed, and how values and missing values appear in it. The
 * normal order is construction, an optional BeginSession, the record calls, then Finish, either
 * called or left to the destructor, which adds session_end. Tests read the file back only after
 * that point. The last tests need no writer and check the frame window, the validity rules of the
 * lighting layout and the JSON built from a fragment feature set.
 */
#include <cmath>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"
#include "tests/pica/trace/SemanticTraceFixture.h"

namespace {

using WexorNativeGame::WexorPicaSemanticTraceWriter;
using WexorTraceTest::EventsOf;
using WexorTraceTest::ReadTrace;
using WexorTraceTest::TraceDraw;
using WexorTraceTest::TraceFolder;

WexorNativeGame::WexorPicaDisplayTransferSubmission Transfer() {
    WexorNativeGame::WexorPicaDisplayTransferSubmission transfer;
    transfer.completion_id = 41;
    transfer.after_draw_submission_id = 9;
    transfer.input_physical_address = 0x18000000;
    transfer.output_physical_address = 0x18300000;
    // The two sizes pack two 16-bit halves: 0x00F00190 holds 240 above 400. The trace keeps the
    // packed number, 15729040, and does not split it. The addresses here differ from the physical
    // ones above, so a mix-up of the two pairs shows in the output.
    transfer.transfer = {0x1F000000, 0x1F300000, 0x00F00190, 0x00F00190, 0x1000, 0};
    transfer.signal_interrupt = true;
    return transfer;
}

// Every operation of a writer, in the order a run makes them.
void RecordEverything(WexorPicaSemanticTraceWriter& writer) {
    // Used where nothing may be written, on a disabled writer and on a finished one. An operation
    // missing from this list is not covered by those two tests.
    writer.BeginSession("nri", "enhanced60", "wexor");
    writer.RecordMemoryFill(0, 1, WexorNativeGame::WexorPicaMemoryFillSubmission{});
    writer.RecordDisplayTransfer(0, 1, Transfer(), true, false);
    writer.RecordPresentationSelection(0, 1, false, 0x1F000000u, 0x1F046500u, nullptr);
    TraceDraw{}.Record(writer);
    writer.RecordFrameBoundary(0, 1, true);
}

TEST(SemanticTraceWriterTest, EmptyPathIsDisabledAndWritesNothing) {
    TraceFolder folder;
    const auto before = std::filesystem::current_path();
    // A file created by mistake under a relative name would land in this empty folder, where the
    // last check finds it.
    std::filesystem::current_path(folder.Path());
    {
        WexorPicaSemanticTraceWriter writer{std::filesystem::path{}};
        EXPECT_FALSE(writer.Enabled());
        EXPECT_TRUE(writer.OutputPath().empty());
        RecordEverything(writer);
        writer.Finish();
    }
    // Restored before the check and before the folder object is destroyed, so neither later tests
    // nor its cleanup run from inside the temporary directory.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(SemanticTraceWriterTest, CreatesMissingDirectoriesAndTruncatesAnExistingFile) {
    TraceFolder folder;
    // Neither a nor a/b exists yet; the writer has to create both before it opens the file.
    const auto file = folder.File("a/b/trace.jsonl");
    {
        WexorPicaSemanticTraceWriter writer(file);
        EXPECT_TRUE(writer.Enabled());
        EXPECT_EQ(writer.OutputPath(), file);
        writer.BeginSession("nri", "native30_interpolated", "oxbrim");
        writer.BeginSession("vulkan", "enhanced60", "wexor");  // only the first one counts
    }
    auto events = ReadTrace(file);
    ASSERT_EQ(events.size(), 2u);
    // Event ids start at 1. The comparison covers the whole object, so the values of the second
    // BeginSession must not show up in it, and key order does not matter.
    EXPECT_EQ(events[0], nlohmann::json::parse(R"({"descriptor_schema_version":3,"event":"session_begin",
        "event_id":1,"format":"wexor_pica_semantic_trace_v1","gameplay_timing":"native30_interpolated",
        "renderer":"nri","ui_profile":"oxbrim"})"));
    EXPECT_EQ(events[1]["event"], "session_end");

    // Opening the same path again drops the earlier events: only the new session_end is left.
    // Finish is called by hand because this writer is still alive when the file is read.
    WexorPicaSemanticTraceWriter again(file);
    again.Finish();
    events = ReadTrace(file);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "session_end");
}

TEST(SemanticTraceWriterTest, UnopenableFileThrowsWithThePath) {
    TraceFolder folder;
    const auto file = folder.File("directory");
    // A directory already at the path makes the open fail. The constructor must report that by
    // throwing, not by falling back to a disabled writer.
    std::filesystem::create_directories(file);
    try {
        WexorPicaSemanticTraceWriter writer(file);
        FAIL() << "a directory opened as a trace";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "could not open PICA semantic trace: " + file.string());
    }
}

// A device that refuses every byte: lines stay buffered until the buffer or the flush meets it.
TEST(SemanticTraceWriterTest, WriteAndFinishFailuresThrowWithThePath) {
    const std::filesystem::path full = "/dev/full";
    if (!std::filesystem::exists(full)) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // Turns the outcome of a call into text, so a missing exception shows up as a mismatch with
    // the expected message. Both returns build a std::string because the lambda's return type is
    // deduced and must agree.
    const auto message = [](auto&& operation) {
        try {
            operation();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no exception");
    };
    {
        WexorPicaSemanticTraceWriter writer(full);
        writer.RecordFrameBoundary(0, 0, false);  // buffered: no failure yet
        // The short line reaches the device only when Finish flushes, so the error names finishing
        // and not writing. The destructor that follows must not throw again.
        EXPECT_EQ(message([&] { writer.Finish(); }), "failed to finish PICA semantic trace: /dev/full");
    }
    {
        WexorPicaSemanticTraceWriter writer(full);
        // One MiB is meant to be more than the stream buffers, so the device is met inside
        // WriteEvent and the other message appears.
        const std::string large(std::size_t{1} << 20, 'x');
        EXPECT_EQ(message([&] {
                      writer.WriteEvent({{"event", "custom"}, {"text", large}});
                  }),
                  "failed to write PICA semantic trace: /dev/full");
    }  // the destructor's Finish fails as well and is swallowed
}

TEST(SemanticTraceWriterTest, EventsAfterFinishAreDroppedWithoutUsingIds) {
    TraceFolder folder;
    const auto file = folder.File("trace.jsonl");
    {
        WexorPicaSemanticTraceWriter writer(file);
        writer.RecordFrameBoundary(0, 0, false);  // before BeginSession: written all the same
        writer.Finish();
        // Covers the record calls and BeginSession after the end: none of them may throw or add a
        // line.
        RecordEverything(writer);
        writer.WriteEvent({{"event", "custom"}});
        // Finish can be repeated. With this call and the destructor the writer is finished three
        // times, yet the file holds a single session_end.
        writer.Finish();
    }
    const auto events = ReadTrace(file);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["event"], "frame_boundary");
    EXPECT_EQ(events[1]["event"], "session_end");
}

TEST(SemanticTraceWriterTest, WriteEventReplacesTheEnvelope) {
    TraceFolder folder;
    const auto file = folder.File("trace.jsonl");
    {
        WexorPicaSemanticTraceWriter writer(file);
        // The caller passes its own format and event_id, keys that the writer fills in itself. The
        // text holds a tab and a line break, which must be escaped: a raw line break would split
        // the event over two lines and break the reading of one event per line.
        writer.WriteEvent({{"event", "custom"}, {"format", "other"}, {"event_id", 99}, {"text", "a\tb\n"}});
    }
    const auto events = ReadTrace(file);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["text"], "a\tb\n");
}

TEST(SemanticTraceWriterTest, NonDrawEventsWriteTheirValuesAndNulls) {
    TraceFolder folder;
    const auto file = folder.File("trace.jsonl");
    WexorNativeGame::WexorPicaMemoryFillSubmission fill;
    fill.completion_id = 3;
    fill.before_draw_submission_id = 4;
    fill.start_physical_address = 0x18000000;
    fill.end_physical_address = 0x18046500;
    // Above the signed 32-bit range, so a signed conversion on the way to the file would show as a
    // negative number.
    fill.value = 0xFF00FF00;
    fill.control = 0x201;
    const auto transfer = Transfer();
    {
        WexorPicaSemanticTraceWriter writer(file);
        writer.RecordMemoryFill(2, 5, fill);
        // Interrupt id 0 is a real value. The first fill, with no interrupt set, writes null, and
        // this one must write 0, so the writer has to test for presence and not for a nonzero id.
        fill.interrupt = static_cast<WexorNativeGame::WexorPicaInterruptId>(0);
        writer.RecordMemoryFill(2, 5, fill);
        writer.RecordDisplayTransfer(2, 5, transfer, true, true);
        // With no addresses and no selected transfer, the fields that depend on them are null. The
        // next call passes both and gets numbers.
        writer.RecordPresentationSelection(2, 5, true, std::nullopt, std::nullopt, nullptr);
        writer.RecordPresentationSelection(2, 5, false, 0x1F000000u, 0x1F046500u, &transfer);
        // The largest values of both counters must survive exactly. A 64-bit maximum passed
        // through a double would be rounded.
        writer.RecordFrameBoundary(std::numeric_limits<std::uint64_t>::max(), 0xFFFFFFFFu, true);
    }
    const auto events = ReadTrace(file);
    ASSERT_EQ(events.size(), 7u);
    EXPECT_TRUE(events[0]["interrupt"].is_null());
    EXPECT_EQ(events[1]["interrupt"], 0);
    EXPECT_EQ(events[1]["value"], 0xFF00FF00u);
    EXPECT_EQ(events[1]["control"], 0x201);
    EXPECT_EQ(events[1]["end_physical_address"], 0x18046500u);
    // Compares the whole event in decimal: 4096 is the flag value 0x1000, and 520093696 is
    // 0x1F000000. The event id is 3 because two fills came before it.
    EXPECT_EQ(events[2], nlohmann::json::parse(R"({"after_draw_submission_id":9,"completion_id":41,
        "event":"display_transfer","event_id":3,"flags":4096,"format":"wexor_pica_semantic_trace_v1",
        "guest_frame":5,"input_address":520093696,"input_physical_address":402653184,"input_size":15729040,
        "output_address":523239424,"output_physical_address":405798912,"output_size":15729040,
        "presentation_frame":2,"selected_for_top_at_submission":true,"signal_interrupt":true,
        "texture_copy_bytes":0,"topscreen_backdrop_suppression_active":true})"));
    for (const char* key :
         {"top_address_left", "top_address_right", "selected_transfer_completion_id", "selected_transfer_input_address",
          "selected_transfer_output_address", "selected_transfer_flags"}) {
        EXPECT_TRUE(events[3][key].is_null()) << key;
    }
    EXPECT_EQ(events[3]["lcd_force_black"], true);
    EXPECT_EQ(events[4]["top_address_right"], 0x1F046500u);
    EXPECT_EQ(events[4]["selected_transfer_completion_id"], 41);
    // This is the output address from the transfer's own block, not the physical one, 0x18300000.
    EXPECT_EQ(events[4]["selected_transfer_output_address"], 0x1F300000u);
    EXPECT_EQ(events[4]["selected_transfer_flags"], 0x1000);
    EXPECT_EQ(events[5]["presentation_frame"], std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(events[5]["guest_frame"], 0xFFFFFFFFu);
}

// Outside an isolated entry the frame window is unset: every frame is recorded.
TEST(SemanticTraceWriterTest, UnsetWindowRecordsEveryFrame) {
    if (std::getenv("WEXOR_PICA_TRACE_FIRST_FRAME") || std::getenv("WEXOR_PICA_TRACE_LAST_FRAME")) {
        GTEST_SKIP() << "the frame window is set in this process";
    }
    // The lowest and the highest frame number both pass, so an unset limit must not act as a zero
    // or as a smaller maximum.
    EXPECT_TRUE(WexorNativeGame::SelectedDrawFrame(0));
    EXPECT_TRUE(WexorNativeGame::SelectedDrawFrame(std::numeric_limits<std::uint64_t>::max()));
}

using Frelk::RendererDuomar::PicaFragmentLightingLayout;

TEST(SemanticTraceWriterTest, LightingLayoutValidity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        void (*edit)(PicaFragmentLightingLayout&);
        bool valid;
    };
    // Static because the table holds plain function pointers: a lambda converts to one only if it
    // captures nothing, and a static can be used without a capture. The loop below sets it before
    // the cases run, so the last case is tried with NaN and with infinity.
    static float scale = 0.0f;
    const Case cases[] = {
        {"disabled layout", [](PicaFragmentLightingLayout&) {}, true},
        {"configuration 6", [](PicaFragmentLightingLayout& l) { l.configuration = 6; }, true},
        {"configuration 7", [](PicaFragmentLightingLayout& l) { l.configuration = 7; }, false},
        {"configuration 8", [](PicaFragmentLightingLayout& l) { l.configuration = 8; }, true},
        {"configuration 9", [](PicaFragmentLightingLayout& l) { l.configuration = 9; }, false},
        {"version 2", [](PicaFragmentLightingLayout& l) { l.version = 2; }, false},
        {"nine lights", [](PicaFragmentLightingLayout& l) { l.light_count = 9; }, false},
        {"active light 8",
         [](PicaFragmentLightingLayout& l) {
             // Only the first light_count ids are checked. With a count of 2 the id at index 1 is
             // in use and 8 is out of range; the next case leaves the count alone, and the same id
             // is ignored.
             l.light_count = 2;
             l.light_ids[1] = 8;
         },
         false},
        {"inactive light 8", [](PicaFragmentLightingLayout& l) { l.light_ids[1] = 8; }, true},
        {"fresnel 4", [](PicaFragmentLightingLayout& l) { l.fresnel_selector = 4; }, false},
        {"bump unit 3", [](PicaFragmentLightingLayout& l) { l.bump_texture_unit = 3; }, true},
        {"shadow unit 4", [](PicaFragmentLightingLayout& l) { l.shadow_texture_unit = 4; }, false},
        {"bump mode 3", [](PicaFragmentLightingLayout& l) { l.bump_mode = 3; }, false},
        {"input 5", [](PicaFragmentLightingLayout& l) { l.luts[6].input_selector = 5; }, true},
        {"input 6", [](PicaFragmentLightingLayout& l) { l.luts[6].input_selector = 6; }, false},
        {"scale", [](PicaFragmentLightingLayout& l) { l.luts[3].scale = scale; }, false},
    };
    for (const float bad : {nan, inf}) {
        scale = bad;
        for (const Case& c : cases) {
            // A fresh layout for each case, so one edit cannot leak into the next.
            PicaFragmentLightingLayout layout;
            c.edit(layout);
            EXPECT_EQ(layout.Valid(), c.valid) << c.name << " (scale " << bad << ")";
        }
    }
}

TEST(SemanticTraceWriterTest, FragmentFeaturesObject) {
    WexorNativeGame::WexorPicaFragmentFeatureSet features;
    features.fog = true;
    features.fog_mode = 5;
    features.unsupported_feature_mask = 0x4;
    auto& layout = features.fragment_lighting_layout;
    layout.light_count = 2;
    // With a count of 2 only the ids 3 and 1 are in use, so the permutation is written as [3,1].
    // The lights array still has eight entries and is ordered by the light's own index, which is
    // why the spot flag set on light 3 is looked up at position 3.
    layout.light_ids = {3, 1, 7, 7, 7, 7, 7, 7};
    layout.lights[3].spot = true;
    // An invalid layout is still written in full, with valid set to false. This configuration and
    // the NaN scale below would each be enough for that.
    layout.configuration = 7;
    layout.luts[2].scale = std::numeric_limits<float>::quiet_NaN();
    layout.luts[4].scale = 0.25f;

    const nlohmann::json json = WexorNativeGame::FragmentFeaturesJson(features);
    EXPECT_EQ(json.size(), 12u);
    EXPECT_EQ(json["fully_supported"], false);
    EXPECT_EQ(json["fog_mode"], 5);
    const auto& object = json["fragment_lighting_layout"];
    EXPECT_EQ(object.size(), 18u);
    EXPECT_EQ(object["valid"], false);
    EXPECT_EQ(object["light_permutation"], nlohmann::json::array({3, 1}));
    ASSERT_EQ(object["lights"].size(), 8u);
    EXPECT_EQ(object["lights"][3]["native_index"], 3);
    EXPECT_EQ(object["lights"][3]["spot_attenuation"], true);
    ASSERT_EQ(object["lut_samplers"].size(), 7u);
    // JSON has no NaN, so such a scale becomes null. This looks at the value in the object, and
    // the search in the dumped text below confirms what a reader of the file would get.
    EXPECT_TRUE(object["lut_samplers"][2]["scale"].is_null());
    // 0.25 has an exact binary form, so the float compares equal to the double without a
    // tolerance.
    EXPECT_EQ(object["lut_samplers"][4]["scale"], 0.25);
    EXPECT_EQ(object["recalculate_bump_vectors"], true);
    EXPECT_NE(json.dump().find("\"scale\":null"), std::string::npos);

    // The reference edits the layout inside features, so the next call sees it. Version 0 replaces
    // the whole layout object with null, unlike the invalid layout above, which keeps its fields.
    layout.version = 0;
    EXPECT_TRUE(WexorNativeGame::FragmentFeaturesJson(features)["fragment_lighting_layout"].is_null());
}

}  // namespace
