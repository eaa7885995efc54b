// The run summary file: its 70 top-level members in their fixed order with null for an absent source, the
// HD font runtime's and the gameplay runtime's counters under their keys, the texture override pack's state
// and the override runtime's section; the file-system request line on every run, the document only with an
// output path, and a refused write raised with the file's name and no file left behind.

#include "tools/summary/NativeA32WindowRuntimeSummary.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativePreparationScreen.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "frelk/interfaces/PicaProgramPreparationBackend.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "tools/automation/NativeScenarioBootstrap.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/plan/WexorPicaVulkanShaderSourceCache.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace {

using WexorA32Window::NativeA32WindowSummaryInputs;
using WexorA32Window::NativeA32WindowSummaryText;
using WexorA32Window::WriteNativeA32WindowRuntimeSummary;

// FNV-1a-64 of the bytes "foobar!?", computed with Python.
constexpr std::uint64_t kFoobarHash = 0x745fb6eb4ecb1fdcull;

// Parsing into ordered_json keeps the members in file order, so the returned list shows the order
// the writer used. The plain nlohmann::json type sorts its keys and would hide a moved member.
std::vector<std::string> KeysOf(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Gives each test its own temporary folder, so folder listings and entry counts see only what that
// test wrote. The launch options are a fixture member because the summary inputs hold a pointer to
// them and must not outlive them.
class RunSummaryTest : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing X characters in place, which is why the pattern is a mutable
    // string rather than a literal. dir_ is set only after the folder exists, and a failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "wexor-summary-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A missing or empty file makes parse throw, so a summary that was never written fails the
    // test instead of reading as an empty document.
    nlohmann::ordered_json Read(const std::filesystem::path& path) {
        std::ifstream in(path);
        return nlohmann::ordered_json::parse(in);
    }
    // Inputs naming only the output file (a run with no frame loop and no window).
    NativeA32WindowSummaryInputs Inputs(const std::filesystem::path& name = "summary.json") {
        // The path goes into the shared launch_ member, so a later change to launch_.outputPath
        // redirects inputs that were already returned. A second call likewise moves the output of
        // the first.
        launch_.outputPath = dir_ / name;
        NativeA32WindowSummaryInputs inputs;
        inputs.launch = &launch_;
        return inputs;
    }
    std::filesystem::path dir_;
    WexorNativeGameLaunch launch_;
};

// Runs the same checks twice. The runtimes are freshly built and never driven, so their counters
// serve as the expected resting values in the pass that does not hand them to the writer as well.
TEST_F(RunSummaryTest, TheHdFontAndGameplayRuntimesAreReadThroughTheirMembersAndAtRestWithoutThem) {
    // Without the runtimes every key is there at rest; with them their counters under the same keys (the
    // sections' own tests fill the counters with distinct values).
    WexorNativeGame::NativeA32Memory memory;
    const WexorNativeGame::NativeHdFontRuntime fonts;
    // The memory is declared before the runtime built on it, so it is destroyed after it.
    WexorNativeGame::TopScreenGameplayRuntime gameplay(memory, {});
    WexorA32Window::NativeCandidateDispatchState dispatch;
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "with the runtimes" : "without them");
        NativeA32WindowSummaryInputs inputs = Inputs();
        if (present) {
            // The gameplay runtime has no input of its own: the writer reaches it through the
            // dispatch state, so both this pointer and input_state must be set.
            dispatch.gameplay = &gameplay;
            inputs.hd_font_runtime = &fonts;
            inputs.input_state = &dispatch;
        }
        // The second pass writes to the same path as the first, so replacing an existing summary
        // is covered too.
        ASSERT_NO_THROW(WriteNativeA32WindowRuntimeSummary(inputs));
        const nlohmann::ordered_json document = Read(launch_.outputPath);
        EXPECT_EQ(document.begin().key(), "schema");
        const nlohmann::ordered_json& ui = document.at("orbin_integrated_ui");
        for (const auto& [key, value] : fonts.SummaryCounters()) {
            // This one counter is written as a boolean: 0 must read false and any other value
            // true. Comparing it as a number like the rest would fail, because JSON true and 1 are
            // different types. The std::string makes this a comparison of characters.
            if (std::string(key) == "hd_font_style_choices") {
                EXPECT_EQ(ui.at(key), value != 0) << key;
            } else {
                EXPECT_EQ(ui.at(key).get<std::uint64_t>(), value) << key;
            }
        }
        const nlohmann::ordered_json& profile = document.at("a32_runtime_profile");
        for (const auto& [key, value] : gameplay.SummaryCounters()) {
            EXPECT_EQ(profile.at(key).get<std::uint64_t>(), value) << key;
            // A reader must find these counters in the profile section only; a copy at the root
            // would also upset the fixed member count.
            EXPECT_FALSE(document.contains(key)) << "not at the top level";
        }
        EXPECT_EQ(profile.at("topscreen_tavik_ext_error"), gameplay.LastError());
        // No temporary is left beside the summary.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
    }
}

// Walks one inputs object through a series of output paths. The order matters, because the entry
// count after the refused write relies on the summary.json written just before it.
TEST_F(RunSummaryTest, NoOutputPathWritesOnlyTheRequestLineAndARefusedWriteRaisesWithTheFile) {
    const WexorNativeGame::NativeA32DmrHostServices services(WexorNativeGame::NativeA32DmrHostConfig{});
    NativeA32WindowSummaryInputs inputs;
    inputs.host_services = &services;
    // No launch, then a launch without "--output".
    for (const WexorNativeGameLaunch* launch : std::array<const WexorNativeGameLaunch*, 2>{nullptr, &launch_}) {
        inputs.launch = launch;
        ::testing::internal::CaptureStderr();
        WriteNativeA32WindowRuntimeSummary(inputs);
        // Fetching the text also ends the capture, which has to happen before the next one starts.
        // The comparison is exact, so any further output on stderr fails the test.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "KESTROWE_FS_REQUEST_SUMMARY unserved=0\n");
        EXPECT_TRUE(std::filesystem::is_empty(dir_));
    }

    // The line comes before the document too.
    launch_.outputPath = dir_ / "summary.json";
    inputs.launch = &launch_;
    ::testing::internal::CaptureStderr();
    WriteNativeA32WindowRuntimeSummary(inputs);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "KESTROWE_FS_REQUEST_SUMMARY unserved=0\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(launch_.outputPath));
    // The remaining writes are judged by their files and exceptions alone, so they run without the
    // host services.
    inputs.host_services = nullptr;

    // The output names a folder: the write is refused, raised with the path, and no temporary stays.
    std::filesystem::create_directory(dir_ / "taken");
    // The child makes the folder non-empty, so a plain remove of the target could not clear the
    // way for the new file either.
    std::filesystem::create_directory(dir_ / "taken" / "inside");
    launch_.outputPath = dir_ / "taken";
    inputs.launch = &launch_;
    // A try block is used instead of EXPECT_THROW because the message is checked as well. The
    // failure after the call catches a silent return, and an exception of another type escapes to
    // the test framework, which reports it.
    try {
        WriteNativeA32WindowRuntimeSummary(inputs);
        ADD_FAILURE() << "a refused write returned";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "could not write JSON file: " + (dir_ / "taken").string());
    }
    // The listing is not recursive, so taken/inside does not count. A leftover temporary would
    // make the count 3.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 2)
        << "only summary.json and taken";
    // A missing folder is made.
    launch_.outputPath = dir_ / "missing" / "summary.json";
    inputs.launch = &launch_;
    WriteNativeA32WindowRuntimeSummary(inputs);
    EXPECT_TRUE(std::filesystem::is_regular_file(launch_.outputPath));
    // A folder that cannot be made (its parent is a file) raises too.
    { std::ofstream(dir_ / "plain") << "x"; }
    // The parent is a regular file here, so the folder step itself must fail, unlike the missing
    // parent above. std::filesystem::filesystem_error derives from std::runtime_error, so the
    // check accepts that type as well as a plain runtime_error.
    launch_.outputPath = dir_ / "plain" / "summary.json";
    inputs.launch = &launch_;
    EXPECT_THROW(WriteNativeA32WindowRuntimeSummary(inputs), std::runtime_error);
}

// Fixes the shape of the document: the member count must be the same with no sources and with
// some, so an absent source shows up as null and not as a missing key.
TEST_F(RunSummaryTest, TheRootHasItsSeventyMembersInOrderWithNullForAbsentSources) {
    NativeA32WindowSummaryInputs inputs = Inputs();
    // Nothing but the output: a run with no frame loop and no window.
    WriteNativeA32WindowRuntimeSummary(inputs);
    const nlohmann::ordered_json empty = Read(launch_.outputPath);
    // This has to be a fatal check, because the vector lookups below, up to index 66, are not
    // bounds checked.
    ASSERT_EQ(empty.size(), 70u);
    const std::vector<std::string> keys = KeysOf(empty);
    // Only the start, the end and a few positions between are compared by name. Together with the
    // count of 70, a member added, dropped or moved across one of these positions shows up.
    // Indexes start at 0, so keys[58] is the 59th member.
    EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 6)),
              (std::vector<std::string>{"schema", "structural_scenario", "frames", "run_frames", "guest_refresh_frames",
                                        "presentation_frames"}));
    EXPECT_EQ(keys[9], "vblanks");
    EXPECT_EQ(keys[58], "orbin_integrated_ui");
    EXPECT_EQ(keys[66], "a32_runtime_profile");
    EXPECT_EQ(keys.back(), "authority");
    // The schema and authority strings are fixed text that depends on no source, so they are
    // present even in the emptiest document.
    EXPECT_EQ(empty.at("schema"), "wexor_native_a32_vulkan_runtime_v1");
    EXPECT_EQ(empty.at("authority"), "wexor_a32_process_pica_vulkan");
    for (const char* key :
         {"structural_scenario", "frames", "run_frames", "guest_refresh_frames", "presentation_frames", "vblanks"}) {
        // at() throws on an unknown key, so this tells a member written as null from one left out.
        EXPECT_TRUE(empty.at(key).is_null()) << key;
    }

    // Distinct values, so a swapped source shows; a counter above the signed range stays positive.
    const std::uint32_t refreshes = 61;
    const std::uint32_t hostFrames = 73;
    const std::uint64_t presented = 89;
    // This is 9223372036854775809. Passed through a signed 64-bit integer it would come out as
    // -9223372036854775807.
    const std::uint64_t vblanks = (std::uint64_t{1} << 63) + 1;
    // An optional that exists but is empty is a second kind of absence: the pointer handed to the
    // writer is not null, yet the member must still be null.
    const std::optional<WexorNativeGame::NativeScenarioBootstrap> noScenario;
    // This single source feeds two members, frames and guest_refresh_frames, which is why both are
    // expected to be 61 below while run_frames has its own value.
    inputs.guest_refresh_frames = &refreshes;
    inputs.run_frames = &hostFrames;
    inputs.presentation_frames = &presented;
    inputs.vblanks = &vblanks;
    inputs.scenario_bootstrap = &noScenario;
    WriteNativeA32WindowRuntimeSummary(inputs);
    const nlohmann::ordered_json filled = Read(launch_.outputPath);
    ASSERT_EQ(filled.size(), 70u);
    EXPECT_TRUE(filled.at("structural_scenario").is_null());
    EXPECT_EQ(filled.at("frames"), 61u);
    EXPECT_EQ(filled.at("guest_refresh_frames"), 61u);
    EXPECT_EQ(filled.at("run_frames"), 73u);
    EXPECT_EQ(filled.at("presentation_frames"), 89u);
    // The parser marks a non-negative integer as unsigned, while a negative number or one written
    // with a fraction gets another type. The type is checked first because get would convert such
    // a value without complaint.
    ASSERT_TRUE(filled.at("vblanks").is_number_unsigned());
    EXPECT_EQ(filled.at("vblanks").get<std::uint64_t>(), vblanks);
}

// Writes once with no sources and once with all of them, using the same inputs object. The first
// pass fixes the key order and the nulls, the second the values.
TEST_F(RunSummaryTest, TheGuestClockAndShaderCacheSectionsReadTheirSourcesOrWriteNull) {
    NativeA32WindowSummaryInputs inputs = Inputs();
    WriteNativeA32WindowRuntimeSummary(inputs);
    const nlohmann::ordered_json absent = Read(launch_.outputPath);
    // The expected keys of each section in file order. They are compared as whole vectors, so a
    // missing, extra or reordered key fails.
    const struct {
        const char* section;
        std::vector<std::string> keys;
    } sections[] = {
        {"guest_clock",
         {"system_ticks", "next_vblank_tick", "late_vblank_deadlines", "maximum_vblank_deadline_overshoot_ticks",
          "maximum_vblank_deadline_overshoot_seconds"}},
        {"shader_source_cache",
         {"vertex_entries", "vertex_structural_entries", "vertex_hits", "vertex_misses", "fragment_entries",
          "fragment_hits", "fragment_misses"}},
    };
    for (const auto& section : sections) {
        std::vector<std::string> keys;
        for (const auto& item : absent.at(section.section).items()) {
            keys.push_back(item.key());
            EXPECT_TRUE(item.value().is_null()) << section.section << "." << item.key();
        }
        EXPECT_EQ(keys, section.keys) << section.section;
    }

    const WexorNativeGame::NativeA32DmrHostServices services(WexorNativeGame::NativeA32DmrHostConfig{});
    // Larger than 4294967296, so a tick count cut to 32 bits would read 705032721 and fail.
    const std::uint64_t nextTick = 5'000'000'017;
    const std::uint64_t late = 3;
    const std::uint64_t overshoot = 268'111'856;  // one second of console ticks
    WexorNativeGame::WexorPicaVulkanShaderSourceCache cache;
    // Indexing with a new key inserts a default entry. Only the number of entries reaches the
    // summary, so the contents can stay empty: two vertex sources, one fragment source and one
    // structural state.
    cache.vertexSources[1];
    cache.vertexSources[2];
    cache.fragmentSources[7];
    cache.vertexStructuralStates[WexorNativeGame::WexorPicaVulkanVertexStructuralStateKey{}];
    // Each count differs from the others, so a hit count written under a miss key, or a vertex
    // count under a fragment key, is noticed.
    cache.vertexHits = 11;
    cache.vertexMisses = 13;
    cache.fragmentHits = 17;
    cache.fragmentMisses = 19;
    inputs.host_services = &services;
    inputs.next_vblank_tick = &nextTick;
    inputs.late_vblank_deadlines = &late;
    inputs.maximum_vblank_deadline_overshoot_ticks = &overshoot;
    inputs.shader_source_cache = &cache;
    ::testing::internal::CaptureStderr();
    // With the host services set, the writer prints its request line. The capture around the call
    // keeps that line out of the test's own output.
    WriteNativeA32WindowRuntimeSummary(inputs);
    (void)::testing::internal::GetCapturedStderr();
    const nlohmann::ordered_json document = Read(launch_.outputPath);
    const nlohmann::ordered_json& clock = document.at("guest_clock");
    // Reading the clock again after the write is sound only because nothing in this test advances
    // the services in between.
    EXPECT_EQ(clock.at("system_ticks").get<std::uint64_t>(), services.SystemTicks());
    EXPECT_EQ(clock.at("next_vblank_tick").get<std::uint64_t>(), nextTick);
    EXPECT_EQ(clock.at("late_vblank_deadlines"), 3u);
    EXPECT_EQ(clock.at("maximum_vblank_deadline_overshoot_ticks"), 268'111'856u);
    // A whole number of seconds must still be written as a float, 1.0 and not 1, so that readers
    // see one type whatever the value.
    ASSERT_TRUE(clock.at("maximum_vblank_deadline_overshoot_seconds").is_number_float());
    // The tick count given above is exactly one second, so the result is exactly 1.0 and needs no
    // tolerance.
    EXPECT_EQ(clock.at("maximum_vblank_deadline_overshoot_seconds").get<double>(), 1.0);
    const nlohmann::ordered_json& shaders = document.at("shader_source_cache");
    EXPECT_EQ(shaders.at("vertex_entries"), 2u);
    EXPECT_EQ(shaders.at("vertex_structural_entries"), 1u);
    EXPECT_EQ(shaders.at("vertex_hits"), 11u);
    EXPECT_EQ(shaders.at("vertex_misses"), 13u);
    EXPECT_EQ(shaders.at("fragment_entries"), 1u);
    EXPECT_EQ(shaders.at("fragment_hits"), 17u);
    EXPECT_EQ(shaders.at("fragment_misses"), 19u);
}

// Builds one screen still waiting and one that has run to its end, then writes the section for no
// screen, the waiting one and the finished one in turn.
TEST_F(RunSummaryTest, TheInitialPreparationSectionReadsTheScreenAndKeepsItsNote) {
    using Screen = WexorNativeGame::NativePreparationScreen;
    // All times are offsets from a fixed zero point and no real clock is read, so the durations
    // below are exact.
    const Screen::Clock::time_point start{};
    const auto at = [&](int milliseconds) { return start + std::chrono::milliseconds(milliseconds); };
    Screen unfinished(start);
    Frelk::RendererDuomar::PicaPreparationStatus preparing;
    preparing.total_programs = 40;
    // The call does more than answer whether the guest is held: it also hands the status to the
    // screen, and the 40 programs given here are the parts value expected later.
    ASSERT_TRUE(unfinished.HoldsGuest(preparing, at(250)));
    Screen finished(start);
    // The first hold comes 500 ms after the start and the release at 2000 ms. That gives a startup
    // of 2.0 s, counted from construction, and a wait of 1.5 s, counted from this call.
    ASSERT_TRUE(finished.HoldsGuest(preparing, at(500)));
    Frelk::RendererDuomar::PicaPreparationStatus ready = preparing;
    // The total grows from 40 to 41 between the two calls, so the summary must show the latest
    // status and not the first one seen.
    ready.total_programs = 41;
    ready.prepared_programs = 41;
    ready.programs_ready = true;
    ready.upscaler_ready = true;
    ASSERT_FALSE(finished.HoldsGuest(ready, at(2000)));
    // Ten frames 125 ms apart, the first at 2125 ms and the last at 3250 ms. Measured from the
    // release at 2000 ms this is 1.25 s, the expected first_frames_seconds.
    for (int frame = 1; frame <= 10; ++frame) {
        finished.ObserveFrame(16.0, at(2000 + 125 * frame));
    }
    // The values checked for the finished screen mean something only once it has reached this
    // phase, so the test stops here otherwise.
    ASSERT_EQ(finished.CurrentPhase(), Screen::kFinished);

    const std::string note =
        "The guest waits for the startup preparation; the first frames render under the preparation screen until "
        "they run within budget. The benchmark window starts after it.";
    NativeA32WindowSummaryInputs inputs = Inputs();
    // Swaps the screen, rewrites the same file and returns only the section under test, so each
    // call shows the effect of that one input.
    const auto section = [&](const Screen* screen) {
        inputs.preparation_screen = screen;
        WriteNativeA32WindowRuntimeSummary(inputs);
        return Read(launch_.outputPath).at("initial_preparation");
    };
    const nlohmann::ordered_json absent = section(nullptr);
    EXPECT_EQ(KeysOf(absent), (std::vector<std::string>{"parts", "startup_seconds", "wait_seconds", "first_frames",
                                                        "first_frames_seconds", "completed", "note"}));
    EXPECT_TRUE(absent.at("parts").is_null());
    // completed has three states: null without a screen, false when the run ended early and true
    // when the preparation finished.
    EXPECT_TRUE(absent.at("completed").is_null());
    EXPECT_EQ(absent.at("note"), note);

    const nlohmann::ordered_json early = section(&unfinished);
    EXPECT_EQ(early.at("parts"), 40u);
    EXPECT_EQ(early.at("completed"), false) << "the run ended before the preparation finished";
    EXPECT_EQ(early.at("first_frames"), 0u);
    EXPECT_EQ(early.at("note"), note);

    const nlohmann::ordered_json done = section(&finished);
    EXPECT_EQ(done.at("parts"), 41u);
    EXPECT_DOUBLE_EQ(done.at("startup_seconds").get<double>(), 2.0);
    EXPECT_DOUBLE_EQ(done.at("wait_seconds").get<double>(), 1.5);
    EXPECT_EQ(done.at("first_frames"), 10u);
    EXPECT_DOUBLE_EQ(done.at("first_frames_seconds").get<double>(), 1.25);
    EXPECT_EQ(done.at("completed"), true);
    EXPECT_EQ(done.at("note"), note);
}

// A clock the test moves by hand; sleeping moves it too.
class ManualPacerClock final : public WexorNativeGame::NativePacerClock {
public:
    time_point Now() override { return now; }
    // Moving the time forward in place of sleeping lets a wait against this clock reach its
    // deadline at once, with no real delay.
    void SleepFor(std::chrono::nanoseconds duration) override { now += duration; }
    time_point now{};
};

// Covers three states of the pacer: none, one with no target rate, and one with measured
// intervals.
TEST_F(RunSummaryTest, TheRealtimePacingSectionReadsThePacerWithItsConstantsAndNullRate) {
    NativeA32WindowSummaryInputs inputs = Inputs();
    const auto section = [&](const WexorNativeGame::NativeRealtimeRefreshPacer* pacer) {
        inputs.refresh_pacer = pacer;
        WriteNativeA32WindowRuntimeSummary(inputs);
        return Read(launch_.outputPath).at("realtime_pacing");
    };
    // The same 19 keys in the same order are expected with and without a pacer, so this list
    // serves both comparisons.
    const std::vector<std::string> order{"enabled",
                                         "multimedia_scheduling_active",
                                         "high_resolution_wait_available",
                                         "basis",
                                         "waits",
                                         "deadline_misses",
                                         "carried_deadline_debt",
                                         "deadline_resyncs",
                                         "sleep_seconds",
                                         "spin_seconds",
                                         "host_loop_seconds",
                                         "presentation_intervals",
                                         "mean_interval_seconds",
                                         "minimum_interval_seconds",
                                         "maximum_interval_seconds",
                                         "rms_interval_error_seconds",
                                         "maximum_interval_error_seconds",
                                         "maximum_lateness_seconds",
                                         "target_refresh_hz"};

    const nlohmann::ordered_json absent = section(nullptr);
    EXPECT_EQ(KeysOf(absent), order);
    EXPECT_TRUE(absent.at("waits").is_null());
    EXPECT_TRUE(absent.at("target_refresh_hz").is_null());
    // Unlike the measured members, this flag and the basis text do not depend on the pacer and so
    // keep their values when it is absent.
    EXPECT_EQ(absent.at("multimedia_scheduling_active"), false);
    EXPECT_EQ(absent.at("basis"), "realtime_when_no_frame_limit");

    // No target rate, nothing measured.
    ManualPacerClock clock;
    // The first argument asks for pacing but the rate is 0. The section must then report enabled
    // as false and the target as null, not as a rate of 0.
    const WexorNativeGame::NativeRealtimeRefreshPacer unlimited(true, 0, clock);
    const nlohmann::ordered_json idle = section(&unlimited);
    EXPECT_EQ(KeysOf(idle), order);
    EXPECT_EQ(idle.at("enabled"), false);
    EXPECT_EQ(idle.at("high_resolution_wait_available"), false);
    EXPECT_TRUE(idle.at("target_refresh_hz").is_null());
    EXPECT_EQ(idle.at("presentation_intervals"), 0u);
    // With no intervals there is nothing to divide by. The mean and the RMS error must be 0.0; a
    // NaN would be written by the JSON library as null.
    EXPECT_EQ(idle.at("mean_interval_seconds"), 0.0);
    EXPECT_EQ(idle.at("rms_interval_error_seconds"), 0.0);

    // Presentations 20 ms and 30 ms apart against a 40 Hz target (25 ms): errors of 5 ms each way.
    WexorNativeGame::NativeRealtimeRefreshPacer paced(true, 40, clock);
    // The first presentation only sets the starting point, so three calls give two intervals, 20
    // ms and 30 ms. Their mean is 25 ms and the RMS error is sqrt((5² + 5²) / 2) = 5 ms.
    paced.ObservePresentation(clock.now);
    paced.ObservePresentation(clock.now + std::chrono::milliseconds(20));
    paced.ObservePresentation(clock.now + std::chrono::milliseconds(50));
    // The presentation times above were passed as arguments and did not move the clock. This step
    // does, and it is what gives the host loop time its 1.5 s.
    clock.now += std::chrono::milliseconds(1500);
    const nlohmann::ordered_json measured = section(&paced);
    EXPECT_EQ(measured.at("enabled"), true);
    EXPECT_EQ(measured.at("target_refresh_hz"), 40u);
    EXPECT_EQ(measured.at("presentation_intervals"), 2u);
    EXPECT_DOUBLE_EQ(measured.at("mean_interval_seconds").get<double>(), 0.025);
    EXPECT_DOUBLE_EQ(measured.at("minimum_interval_seconds").get<double>(), 0.020);
    EXPECT_DOUBLE_EQ(measured.at("maximum_interval_seconds").get<double>(), 0.030);
    // Squaring and taking the root can round, so the error members get a small tolerance.
    EXPECT_NEAR(measured.at("rms_interval_error_seconds").get<double>(), 0.005, 1e-12);
    EXPECT_NEAR(measured.at("maximum_interval_error_seconds").get<double>(), 0.005, 1e-12);
    EXPECT_GE(measured.at("host_loop_seconds").get<double>(), 1.5);
    EXPECT_TRUE(measured.at("waits").is_number_unsigned());
}

// Needs no folder, because the function under test maps one string to another.
TEST(RunSummaryTextTest, ValidUtf8IsKeptAndEveryOtherByteEscaped) {
    // The expected text holds a real backslash, so one bad byte becomes four characters. Each byte
    // of a broken sequence is escaped alone, while a good character next to it is kept: E2 82
    // followed by x gives two escapes and then x. One input is split into two literals because a
    // hex escape takes every hex digit after it and would swallow the b.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain /path", "plain /path"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\\xFFb"},
        {"\xC0\xAF", "\\xC0\\xAF"},                    // an overlong slash
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xE2\x82", "\\xE2\\x82"},                    // cut short at the end
        {"\xE2\x82x", "\\xE2\\x82x"},                  // cut short before ASCII
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\x80", "\\x80"},                             // a lone continuation byte
    };
    for (const auto& c : cases) {
        const std::string text = NativeA32WindowSummaryText(c.in);
        // The raw input printed on failure may hold invalid bytes; the comparison itself is made
        // on the escaped text.
        EXPECT_EQ(text, c.out) << c.in;
        // The result always serialises under the strict handler.
        EXPECT_NO_THROW((void)nlohmann::json(text).dump());
    }
}

// Follows the override state step by step: no inputs, handles that point to nothing, an idle
// runtime, and a runtime with bound targets.
TEST_F(RunSummaryTest, TheTextureOverrideSectionIsNullWithoutItsRuntimeAndListsItsTargetsInAddressOrder) {
    NativeA32WindowSummaryInputs inputs = Inputs();
    WriteNativeA32WindowRuntimeSummary(inputs);
    {
        const nlohmann::ordered_json ui = Read(launch_.outputPath).at("orbin_integrated_ui");
        EXPECT_EQ(ui.at("topscreen_texture_override_pack_loaded"), false);
        EXPECT_TRUE(ui.at("topscreen_texture_override_pica").is_null());
    }

    WexorNativeGame::NativeA32Memory memory;
    const WexorNativeGame::WexorPicaPhysicalMemoryView view(memory, {});
    WexorNativeGame::TopScreenTextureOverridePack pack;
    // The session's handles as set-up leaves them without a pack: nothing loaded, no runtime.
    WexorNativeGame::TopScreenTextureOverridePack* packHandle = nullptr;
    // The writer gets the addresses of these two handles, not their contents. A non-null address
    // with a null pack or an empty optional behind it must count as nothing loaded.
    std::optional<WexorNativeGame::TopScreenTextureOverrideRuntime> overrides;
    inputs.texture_override_pack = &packHandle;
    inputs.texture_override_runtime = &overrides;
    WriteNativeA32WindowRuntimeSummary(inputs);
    {
        const nlohmann::ordered_json ui = Read(launch_.outputPath).at("orbin_integrated_ui");
        EXPECT_EQ(ui.at("topscreen_texture_override_pack_loaded"), false);
        EXPECT_TRUE(ui.at("topscreen_texture_override_pica").is_null());
    }

    // The inputs already point at packHandle and overrides, so filling those two is enough and the
    // inputs need no update.
    packHandle = &pack;
    // The returned reference points into the optional and stays valid only while that runtime is
    // neither reset nor replaced.
    WexorNativeGame::TopScreenTextureOverrideRuntime& runtime = overrides.emplace(pack, view);
    WriteNativeA32WindowRuntimeSummary(inputs);
    {
        const nlohmann::ordered_json ui = Read(launch_.outputPath).at("orbin_integrated_ui");
        EXPECT_EQ(ui.at("topscreen_texture_override_pack_loaded"), true);
        const nlohmann::ordered_json& pica = ui.at("topscreen_texture_override_pica");
        ASSERT_TRUE(pica.is_object());
        // An empty array here and a null section above let a reader tell a runtime without targets
        // from no runtime at all.
        EXPECT_EQ(pica.at("targets"), nlohmann::ordered_json::array()) << "a pack that never bound a target";
    }

    // Bound in descending order, written ascending; one payload seen with no entry in the pack.
    runtime.Bind(0x18200000, 0x08200000, 4, "wexor/native/pause_shared/item_page");
    // This address is bound twice with different names. The second call adds its name to the
    // existing target, so three Bind calls leave two targets, and target_bindings is 2.
    runtime.Bind(0x18100000, 0x08100000, 8, "wexor/native/pause_shared/pause_top_page");
    runtime.Bind(0x18100000, 0x08100000, 8, "wexor/native/pause_shared/item_icons");
    WexorNativeGame::WexorPicaTextureState texture;
    // The physical address matches the target bound at 0x18100000, so that target alone should
    // record this texture.
    texture.physical_address = 0x18100000;
    texture.width = 4;
    texture.height = 2;
    texture.format = WexorNativeGame::WexorPicaTextureFormat::Rgba8;
    // Eight bytes, the same as the byte count the target was bound with, and the very text whose
    // hash is kFoobarHash. Changing either means changing the constant.
    std::vector<std::uint8_t> bytes{'f', 'o', 'o', 'b', 'a', 'r', '!', '?'};
    // The pack is empty, so the payload is checked and counted under no_match, with nothing
    // applied.
    runtime.Transform(texture, bytes);
    const WexorNativeGame::WexorNativeUiLifecycleBridge bridge(memory);
    runtime.Observe(bridge);  // an empty memory: no texture is found
    WriteNativeA32WindowRuntimeSummary(inputs);
    const nlohmann::ordered_json pica =
        Read(launch_.outputPath).at("orbin_integrated_ui").at("topscreen_texture_override_pica");
    std::vector<std::string> keys;
    for (const auto& item : pica.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"observe_calls", "identities_observed", "target_bindings",
                                              "payload_checks", "applied", "already_applied", "no_match", "targets"}));
    // The call is counted even though it found nothing, so observe_calls is 1 while
    // identities_observed stays 0.
    EXPECT_EQ(pica.at("observe_calls"), 1u);
    EXPECT_EQ(pica.at("identities_observed"), 0u);
    EXPECT_EQ(pica.at("target_bindings"), 2u);
    EXPECT_EQ(pica.at("payload_checks"), 1u);
    EXPECT_EQ(pica.at("applied"), 0u);
    EXPECT_EQ(pica.at("already_applied"), 0u);
    EXPECT_EQ(pica.at("no_match"), 1u);
    const nlohmann::ordered_json& targets = pica.at("targets");
    // Fatal because indexing a const JSON array is not bounds checked, and both elements are read
    // below.
    ASSERT_EQ(targets.size(), 2u);
    std::vector<std::string> targetKeys;
    for (const auto& item : targets[0].items())
        targetKeys.push_back(item.key());
    EXPECT_EQ(targetKeys,
              (std::vector<std::string>{"physical_address", "guest_surface_address", "byte_count", "semantic_names",
                                        "last_width", "last_height", "last_format", "last_payload_hash",
                                        "payload_checks", "applied", "already_applied", "no_match"}));
    // This target was bound after the one at 0x18200000 but comes first, which shows that the list
    // follows the address and not the order of binding.
    EXPECT_EQ(targets[0].at("physical_address"), 0x18100000u);
    EXPECT_EQ(targets[0].at("guest_surface_address"), 0x08100000u);
    EXPECT_EQ(targets[0].at("byte_count"), 8u);
    // Inside a target the names keep the order in which they were bound; sorted by name,
    // item_icons would come first.
    EXPECT_EQ(targets[0].at("semantic_names"),
              nlohmann::ordered_json::array(
                  {"wexor/native/pause_shared/pause_top_page", "wexor/native/pause_shared/item_icons"}));
    EXPECT_EQ(targets[0].at("last_width"), 4u);
    EXPECT_EQ(targets[0].at("last_height"), 2u);
    // The format is written as the enum's number, so renumbering the enum would change the file
    // for its readers.
    EXPECT_EQ(targets[0].at("last_format"), static_cast<std::uint32_t>(WexorNativeGame::WexorPicaTextureFormat::Rgba8));
    // A 64-bit hash above the signed range is written as an unsigned integer.
    EXPECT_EQ(targets[0].at("last_payload_hash").get<std::uint64_t>(), kFoobarHash);
    EXPECT_EQ(targets[0].at("payload_checks"), 1u);
    EXPECT_EQ(targets[0].at("no_match"), 1u);
    EXPECT_EQ(targets[1].at("physical_address"), 0x18200000u);
    EXPECT_EQ(targets[1].at("semantic_names"), nlohmann::ordered_json::array({"wexor/native/pause_shared/item_page"}));
    // The counters are kept per target: the one check made on the first target must not show up
    // here.
    EXPECT_EQ(targets[1].at("payload_checks"), 0u);
}

}  // namespace
