// The run summary's savestate, benchmark-window and frame-rate sections over records filled with distinct
// values, so that a swapped field shows, and over absent sources, which keep every key with the absent
// values the document gives them.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeBenchmarkAccounting.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "app/window/SessionStats.h"
#include "frelk/diagnostics/FrameTimeDistribution.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/timing/NativeA32PlayerTemporalBridge.h"
#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativePresentationScheduler.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "tools/diagnostics/CpuPhaseProbe.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"
#include "tools/summary/NativeBenchmarkWindowSection.h"
#include "tools/summary/NativeFrameRateSection.h"
#include "tools/summary/NativeSavestatesSection.h"

namespace {

using Json = nlohmann::ordered_json;
using WexorA32Window::NativeA32WindowSummaryInputs;

// Returns the member names in stored order. ordered_json keeps insertion order, so comparing two
// of these lists shows a moved, extra or absent key by name, which a dump of the whole object
// would bury among the values.
std::vector<std::string> KeysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// Builds the section twice: once from inputs that point at nothing, then with every source set.
// Both must have 43 keys, so a reader of the summary can look up a key without first asking
// whether the run saved or loaded.
TEST(SavestatesSectionTest, EveryCounterUnderItsKeyInOrderAndTheFingerprintAsDecimalText) {
    // A run that never saved or loaded, and one without counts at all, write zeros and the text "0".
    NativeA32WindowSummaryInputs inputs;
    // No pointer in the inputs is set here, so the builder has to test each source before reading
    // it.
    const Json absent = WexorA32Window::BuildSavestatesSection(inputs);
    // An ASSERT, since a wrong key set would let the at() calls below throw on an absent key and
    // hide the real cause.
    ASSERT_EQ(absent.size(), 43u);
    EXPECT_EQ(absent.at("quick_path"), "");
    EXPECT_EQ(absent.at("initial_load_path"), "");
    // Absent paths are empty text, but absent frame numbers are null, so they can't be mistaken
    // for a save at frame 0.
    EXPECT_TRUE(absent.at("automated_save_frame").is_null());
    EXPECT_TRUE(absent.at("automated_save_actual_run_frame").is_null());
    EXPECT_TRUE(absent.at("automated_save_actual_guest_frame").is_null());
    EXPECT_EQ(absent.at("last_semantic_fingerprint"), "0");
    EXPECT_EQ(absent.at("save_count"), 0u);
    // The library compares 0 and 0.0 as equal, so only a type check shows that the seconds stay
    // floating point even when they are zero.
    EXPECT_TRUE(absent.at("restore_seconds").is_number_float());

    WexorA32Window::NativeSavestateStats stats;
    // The counters take 1 to 28 by position in the list: missing_visual_replays is twelfth, so
    // legacy_pica_visual_replay_restores must read 12. A counter added in the middle of the list
    // shifts every later number in the expected table, while one added at the end leaves them
    // alone.
    std::uint64_t next = 1;
    // Each field its own value, in the record's order, so the table below shows a swap.
    for (std::uint64_t* field : {&stats.saves,
                                 &stats.failed_saves,
                                 &stats.deferred_saves,
                                 &stats.loads,
                                 &stats.missing_gameplay_clocks,
                                 &stats.missing_presentation_schedulers,
                                 &stats.missing_temporal_states,
                                 &stats.missing_topscreen_sections,
                                 &stats.missing_texture_caches,
                                 &stats.missing_color_targets,
                                 &stats.missing_presentation_states,
                                 &stats.missing_visual_replays,
                                 &stats.captured_texture_entries,
                                 &stats.captured_texture_bytes,
                                 &stats.saved_color_targets,
                                 &stats.saved_color_bytes,
                                 &stats.captured_display_images,
                                 &stats.captured_display_image_bytes,
                                 &stats.captured_visual_replay_bytes,
                                 &stats.restored_color_targets,
                                 &stats.restored_color_bytes,
                                 &stats.restored_texture_entries,
                                 &stats.restored_texture_bytes,
                                 &stats.restored_display_images,
                                 &stats.restored_display_image_bytes,
                                 &stats.restored_visual_replay_bytes,
                                 &stats.saved_bytes,
                                 &stats.loaded_bytes}) {
        *field = next++;
    }
    stats.saves = (std::uint64_t{1} << 63) + 1;  // above the signed range: stays a positive integer
    // Steps of 0.25 are exact in binary, so the eight durations run from 0.25 to 2.0 without
    // rounding and can be compared for equality with the parsed text.
    double seconds = 0.25;
    for (double* field : {&stats.save_seconds, &stats.load_seconds, &stats.capture_seconds, &stats.encode_seconds,
                          &stats.write_seconds, &stats.read_seconds, &stats.decode_seconds, &stats.restore_seconds}) {
        *field = seconds;
        seconds += 0.25;
    }
    // All 64 bits set gives 18446744073709551615, the largest value the field can hold. It is
    // expected as a string, so a reader that keeps numbers as doubles can't round it.
    stats.last_semantic_fingerprint = ~std::uint64_t{0};
    WexorNativeGameLaunch launch;
    launch.loadStatePath = "/states/start.state";
    // The literal is split after the escape because a hex escape takes as many hex digits as
    // follow, and the e of "end" is one. In the raw expected text the doubled backslash reaches
    // the JSON parser, which leaves a single backslash followed by xFF.
    launch.saveStatePath = std::string("/states/\xff") + "end.state";  // not UTF-8: written escaped
    launch.hasSaveStateFrame = true;
    launch.saveStateFrame = 120;
    const std::filesystem::path quick = "/states/quick.state";
    // The requested frame is 120 and the actual ones are 121 and 242, so using the requested frame
    // for an actual one, or the run frame for the guest frame, fails the comparison.
    const std::optional<std::uint32_t> runFrame = 121;
    const std::optional<std::uint32_t> guestFrame = 242;
    // The inputs hold addresses only, so the launch, stats, path and optionals must stay alive
    // until the builder returns. The frame numbers can be absent in two ways: a null pointer, as
    // in the first half, or an empty optional behind a valid pointer.
    inputs.launch = &launch;
    inputs.savestate_stats = &stats;
    inputs.quick_state_path = &quick;
    inputs.automated_save_actual_run_frame = &runFrame;
    inputs.automated_save_actual_guest_frame = &guestFrame;
    const Json section = WexorA32Window::BuildSavestatesSection(inputs);
    ASSERT_EQ(section.size(), 43u);
    // Parsed into the same ordered type as the section, so the order in which the keys are written
    // here is itself part of the expectation. Moving a key in the builder means moving it here
    // too.
    const Json expected = Json::parse(R"({
        "quick_path": "/states/quick.state", "initial_load_path": "/states/start.state",
        "automated_save_path": "/states/\\xFFend.state", "automated_save_frame": 120,
        "automated_save_actual_run_frame": 121, "automated_save_actual_guest_frame": 242,
        "save_count": 9223372036854775809, "save_failure_count": 2, "save_deferral_count": 3, "load_count": 4,
        "save_bytes": 27, "load_bytes": 28,
        "save_seconds": 0.25, "load_seconds": 0.5, "capture_seconds": 0.75, "encode_seconds": 1.0,
        "write_seconds": 1.25, "read_seconds": 1.5, "decode_seconds": 1.75, "restore_seconds": 2.0,
        "last_semantic_fingerprint": "18446744073709551615",
        "legacy_gameplay_clock_restores": 5, "legacy_presentation_scheduler_restores": 6,
        "legacy_frame_rate_policy_restores": 7, "legacy_topscreen_temporal_restores": 8,
        "legacy_pica_visual_replay_restores": 12, "legacy_pica_texture_cache_restores": 9,
        "legacy_pica_color_target_restores": 10, "legacy_pica_presentation_restores": 11,
        "pica_textures_captured": 13, "pica_texture_bytes_captured": 14, "pica_textures_restored": 22,
        "pica_texture_bytes_restored": 23, "pica_visual_replay_bytes_captured": 19,
        "pica_visual_replay_bytes_restored": 26, "pica_color_targets_captured": 15,
        "pica_color_target_bytes_captured": 16, "pica_color_targets_restored": 20,
        "pica_color_target_bytes_restored": 21, "pica_display_images_captured": 17,
        "pica_display_image_bytes_captured": 18, "pica_display_images_restored": 24,
        "pica_display_image_bytes_restored": 25})");
    // Checked before the values so that a failure in the names or their order prints two short
    // lists.
    EXPECT_EQ(KeysOf(section), KeysOf(expected));
    EXPECT_EQ(section, expected) << section.dump(1);
    // The equality above can't settle this: the library casts the unsigned side to signed when the
    // types differ, so a count that had wrapped to a negative number would still compare equal to
    // 9223372036854775809.
    EXPECT_TRUE(section.at("save_count").is_number_unsigned());
}

// A window of measured frames whose every phase total differs.
WexorA32Window::NativeBenchmarkWindowStats MeasuredWindow() {
    WexorA32Window::NativeBenchmarkWindowStats window;
    window.started = true;
    // The clock points are set by hand rather than read, from 1.0 s to 3.5 s. That gives a window
    // of exactly 2.5 s, and 150 frames in it make 60 frames per second.
    window.window_start = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(1'000'000'000));
    window.last_frame_end = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(3'500'000'000));
    window.measured_frames = 150;
    window.totals.guest_seconds = 1.0;
    window.totals.pica_submit_seconds = 0.5;
    window.totals.nested_guest_seconds = 0.125;
    window.totals.pica_plan_seconds = 0.0625;
    window.totals.guest_clock_included_seconds = 0.03125;
    window.totals.host_frame_start_seconds = 0.25;
    window.totals.input_poll_seconds = 0.015625;
    window.totals.dsp_mix_seconds = 0.0078125;
    window.totals.audio_output_seconds = 0.00390625;
    window.invalid_intervals = 3;
    window.unattributed_seconds = 0.75;
    // Nine samples of 10 ms and one of 40 add up to 130, so the mean is 13.0 while the 95th
    // percentile and the maximum both land on 40. The sample count is 10, not the 150 measured
    // frames, so the two can't be confused.
    for (double sample : {10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 40.0}) {
        window.pre_backend_distribution.RecordMilliseconds(sample);
    }
    // Two samples in the second distribution give a mean of 5.5 and an upper percentile of 6.0,
    // values the first distribution can't produce.
    for (double sample : {5.0, 6.0}) {
        window.host_envelope_distribution.RecordMilliseconds(sample);
    }
    return window;
}

// Covers the path from raw totals to the report: host seconds are worked out first from the
// window, then handed to the builder, which uses them for its rate.
TEST(BenchmarkWindowSectionTest, AMeasuredWindowReportsItsPhasesLedgerAndRate) {
    const WexorA32Window::NativeBenchmarkWindowStats window = MeasuredWindow();
    Args args;
    args.benchmarkWarmupFrames = 30;
    args.fixedDeltaSeconds = 1.0 / 60.0;
    // With 200 frames run and 30 warm-up frames requested, 30 count as completed. Subtracting the
    // 150 measured frames from 200 would give 50, so this number can't come from a subtraction.
    const std::uint32_t runFrames = 200;
    const bool requested = true;
    const bool parallel = true;
    std::array<WexorNativeGame::CpuPhaseTotals, WexorNativeGame::CpuPhaseProbe::kCpuPhaseCount> ledger{};
    // Wall time, cycles and intervals depend on the index, so a phase printed under the wrong name
    // shows. The two CPU parts are the same for each phase, which keeps their total easy to work
    // out.
    for (std::size_t i = 0; i < ledger.size(); ++i) {
        ledger[i].wall_seconds = 0.5 * static_cast<double>(i);
        ledger[i].cpu_seconds = {0.25, 0.125};
        ledger[i].thread_cycles = 1000 + i;
        ledger[i].intervals = 10 + i;
    }
    // The inputs take the address of the owning pointer, not of the distribution, so there are two
    // levels to test before reading: the address and the pointer it leads to.
    const auto frameTimes = std::make_unique<Frelk::Renderer::FrameTimeDistribution>();
    frameTimes->RecordMilliseconds(16.0);
    NativeA32WindowSummaryInputs inputs;
    inputs.run_args = &args;
    inputs.run_frames = &runFrames;
    inputs.benchmark_window = &window;
    inputs.frame_time_distribution = &frameTimes;
    inputs.thread_cpu_ledger_requested = &requested;
    inputs.thread_cpu_ledger = &ledger;
    inputs.parallel_presentation = &parallel;
    const double hostSeconds = WexorA32Window::BenchmarkWindowHostSeconds(inputs);
    // Exact equality holds because 3.5 s less 1.0 s is 2.5 s, and 2.5 has an exact binary form.
    EXPECT_EQ(hostSeconds, 2.5);
    const Json section = WexorA32Window::BuildBenchmarkWindowSection(inputs, true, hostSeconds);
    EXPECT_EQ(KeysOf(section),
              (std::vector<std::string>{"warmup_frames_requested", "warmup_frames_completed", "measured_frames",
                                        "thread_cpu_ledger", "pre_backend_cpu", "frame_times", "host_seconds",
                                        "frames_per_second", "fixed_delta_seconds", "throughput_mode", "vsync",
                                        "sdl_frame_limiter_enabled", "pacing_enabled", "parallel_presentation"}));
    EXPECT_EQ(section.at("warmup_frames_requested"), 30u);
    // The 200 run frames exceed the 30 requested, so the warm-up counts as complete and stops at
    // the requested number.
    EXPECT_EQ(section.at("warmup_frames_completed"), 30u);
    EXPECT_EQ(section.at("measured_frames"), 150u);
    EXPECT_EQ(section.at("host_seconds"), 2.5);
    EXPECT_EQ(section.at("frames_per_second"), 60.0);
    // Both sides come from the same division, so they are the same double although 1/60 has no
    // exact binary form.
    EXPECT_EQ(section.at("fixed_delta_seconds"), 1.0 / 60.0);
    EXPECT_EQ(section.at("vsync"), true);
    EXPECT_EQ(section.at("sdl_frame_limiter_enabled"), false);  // no window
    EXPECT_EQ(section.at("pacing_enabled"), false);             // no pacer
    EXPECT_EQ(section.at("parallel_presentation"), true);
    EXPECT_EQ(section.at("frame_times").at("samples"), 1u);

    const Json& ledgerSection = section.at("thread_cpu_ledger");
    EXPECT_EQ(KeysOf(ledgerSection),
              (std::vector<std::string>{"requested", "available_in_build", "clock", "read_failures",
                                        "window_thread_cpu_seconds", "scope", "warning", "phases"}));
    EXPECT_EQ(ledgerSection.at("requested"), true);
    EXPECT_EQ(ledgerSection.at("available_in_build"), false);
    EXPECT_EQ(ledgerSection.at("clock"), "GetThreadTimes_and_QueryThreadCycleTime");
    // Each of the 16 phases contributes 0.25 + 0.125 = 0.375 s, so the window total is 6.0 s.
    EXPECT_EQ(ledgerSection.at("window_thread_cpu_seconds"), 16 * 0.375);
    const Json& phases = ledgerSection.at("phases");
    const std::vector<std::string> phaseNames = KeysOf(phases);
    // Stops the test on a wrong count, because indexing a vector past its end below would be
    // undefined.
    ASSERT_EQ(phaseNames.size(), 16u);
    EXPECT_EQ(phaseNames.front(), "host_other");
    EXPECT_EQ(phaseNames[7], "vertex_capture");
    EXPECT_EQ(phaseNames.back(), "pacing_excluded");
    // The aot entry is at index 2, which gives 0.5 * 2 = 1.0 s, 1000 + 2 cycles and 10 + 2
    // intervals. The object is compared whole, so the per-phase CPU seconds, though filled in
    // above, must not appear in it.
    EXPECT_EQ(phases.at("aot"), Json::parse(R"({"wall_seconds": 1.0, "thread_cycles": 1002, "intervals": 12})"));

    // Queue capture is the submit time without its nested guest and plan parts: 0.5 - 0.125 -
    // 0.0625 = 0.3125. The total adds guest 1.0, plan 0.0625, capture 0.3125, host 0.25, input
    // 0.015625, mixing 0.0078125 and audio output 0.00390625, making 1.65234375. The 0.03125
    // included in the guest clock and the 0.75 unattributed are reported but left out of the sum.
    const Json expectedPreBackend = Json::parse(R"({
        "scope": "guest_including_gsp_pica_plus_plan_capture_host_audio_before_nri_execute",
        "samples": 10, "invalid_intervals": 3, "guest_seconds": 1.0, "plan_seconds": 0.0625,
        "guest_clock_included_seconds": 0.03125, "queue_capture_seconds": 0.3125,
        "nested_guest_subtracted_seconds": 0.125, "host_seconds": 0.25, "input_seconds": 0.015625,
        "dsp_seconds": 0.0078125, "audio_output_seconds": 0.00390625, "total_seconds": 1.65234375,
        "mean_ms": 13.0, "host_envelope_mean_ms": 5.5, "host_envelope_p95_upper_ms": 6.0,
        "unattributed_host_ui_seconds": 0.75, "p95_upper_ms": 40.0, "maximum_ms": 40.0})");
    EXPECT_EQ(KeysOf(section.at("pre_backend_cpu")), KeysOf(expectedPreBackend));
    EXPECT_EQ(section.at("pre_backend_cpu"), expectedPreBackend) << section.at("pre_backend_cpu").dump(1);
}

// Runs three configurations over one unmeasured window, then inputs with no source at all. The key
// count stays 14 throughout; only the values turn to null, zero or false.
TEST(BenchmarkWindowSectionTest, AbsentAndUnmeasuredSourcesGiveTheirNullsAndThroughputSwitchesOff) {
    // Ended during warm-up: nothing measured, the warm-up completed as far as the frames ran.
    const WexorA32Window::NativeBenchmarkWindowStats window;
    // An empty owning pointer passed by a valid address: the builder must look through the address
    // and still write null for the frame times.
    const std::unique_ptr<Frelk::Renderer::FrameTimeDistribution> noFrameTiming;
    const struct {
        const char* name;
        double fixedDelta;
        bool throughput;
        bool vsync;
    } cases[] = {
        {"no fixed step", 0.0, false, true},
        {"a negative fixed step", -1.0, false, false},
        {"throughput mode", 0.0, true, true},
    };
    for (const auto& c : cases) {
        Args args;
        args.benchmarkWarmupFrames = 30;
        args.fixedDeltaSeconds = c.fixedDelta;
        args.throughputBenchmark = c.throughput;
        const std::uint32_t runFrames = 12;
        NativeA32WindowSummaryInputs inputs;
        inputs.run_args = &args;
        inputs.run_frames = &runFrames;
        inputs.benchmark_window = &window;
        inputs.frame_time_distribution = &noFrameTiming;
        // The host seconds come from the same helper as in the measured case, so this also checks
        // that its result for an unmeasured window is turned into null by the builder.
        const Json section = WexorA32Window::BuildBenchmarkWindowSection(
            inputs, c.vsync, WexorA32Window::BenchmarkWindowHostSeconds(inputs));
        ASSERT_EQ(section.size(), 14u) << c.name;
        // Only 12 of the 30 requested warm-up frames ran, so the completed count is the smaller of
        // the two numbers.
        EXPECT_EQ(section.at("warmup_frames_completed"), 12u) << c.name;
        EXPECT_EQ(section.at("measured_frames"), 0u) << c.name;
        EXPECT_TRUE(section.at("host_seconds").is_null()) << c.name;
        // No frames over no time has no meaningful rate, so the value must be a real null.
        EXPECT_TRUE(section.at("frames_per_second").is_null()) << c.name;
        EXPECT_TRUE(section.at("fixed_delta_seconds").is_null()) << c.name;
        EXPECT_TRUE(section.at("frame_times").is_null()) << c.name;
        EXPECT_EQ(section.at("throughput_mode"), c.throughput) << c.name;
        // Throughput mode overrides the requested vsync: the third case asks for it and must
        // report false, while the first asks for it without throughput and keeps true.
        EXPECT_EQ(section.at("vsync"), c.vsync && !c.throughput) << c.name;
        const Json& preBackend = section.at("pre_backend_cpu");
        EXPECT_EQ(preBackend.size(), 19u) << c.name;
        // With no samples the mean and the maximum are 0.0 but the percentiles are null, so a
        // consumer has to treat the two kinds of empty value differently.
        EXPECT_TRUE(preBackend.at("mean_ms").is_number_float()) << c.name;
        EXPECT_EQ(preBackend.at("mean_ms"), 0.0) << c.name;
        EXPECT_TRUE(preBackend.at("p95_upper_ms").is_null()) << c.name;
        EXPECT_TRUE(preBackend.at("host_envelope_p95_upper_ms").is_null()) << c.name;
        EXPECT_EQ(preBackend.at("maximum_ms"), 0.0) << c.name;
        EXPECT_EQ(section.at("thread_cpu_ledger").at("requested"), false) << c.name;
        EXPECT_EQ(section.at("thread_cpu_ledger").at("phases").size(), 16u) << c.name;
    }
    // No source at all: every key still there.
    const Json bare = WexorA32Window::BuildBenchmarkWindowSection(NativeA32WindowSummaryInputs{}, false, 0.0);
    EXPECT_EQ(bare.size(), 14u);
    EXPECT_EQ(bare.at("warmup_frames_requested"), 0u);
}

// Pins the layout of one table shared by two groups: the first 16 names label the ledger phases
// and the other 15 start at kCpuPhaseCount. Inserting a name in the wrong group moves the boundary
// and relabels the phases after it.
TEST(CpuPhaseProbeTest, TheNameTableHoldsTheCpuPhasesThenTheFramePhases) {
    using WexorNativeGame::CpuPhaseProbe;
    // Checked at compile time, so a name added or removed stops the build until the boundary
    // checks below have been looked at again.
    static_assert(CpuPhaseProbe::Names.size() == 31);
    EXPECT_EQ(CpuPhaseProbe::Names[CpuPhaseProbe::kCpuPhaseCount - 1], "pacing_excluded");
    EXPECT_EQ(CpuPhaseProbe::Names[CpuPhaseProbe::kCpuPhaseCount], "guest");
    EXPECT_EQ(CpuPhaseProbe::Names.back(), "pacing_wait");
    // This build has no thread CPU clock: the main thread's totals stay zero.
    for (const WexorNativeGame::CpuPhaseTotals& totals : CpuPhaseProbe::Thread().totals) {
        EXPECT_EQ(totals.intervals, 0u);
    }
}

// For each mode, resolves a contract, builds the policy from it and compares the section with both
// literal values and the contract's own fields. The literals pin what a mode means; the contract
// fields only show that the builder passes them on unchanged.
TEST(FrameRateSectionTest, TheModeDecidesTheStatusIslandAndRatesAndEveryKeyStays) {
    using WexorNativeGame::GameplayTimingMode;
    const struct {
        GameplayTimingMode mode;
        unsigned presentationHz;
        const char* name;
        const char* status;
        bool island;
        unsigned simulationHz;
    } cases[] = {
        {GameplayTimingMode::Native30Interpolated, 0, "native30_interpolated", "baseline", false, 30},
        {GameplayTimingMode::Native30NoInterpolation, 60, "native30_no_interpolation", "baseline", false, 30},
        {GameplayTimingMode::Enhanced60, 120, "enhanced60", "experimental_a32_compatibility", true, 60},
    };
    for (const auto& c : cases) {
        const WexorNativeGame::NativeFrameRateContract contract =
            WexorNativeGame::ResolveNativeFrameRateContract(c.mode, c.presentationHz);
        const WexorNativeGame::NativeFrameRatePolicy policy(contract);
        const WexorNativeGame::NativePresentationScheduler scheduler(
            60, WexorNativeGame::NativeSimulationCatchUpPolicy::Drop, 4);
        const WexorNativeGame::NativeVisualSampleCadence cadence(3);
        WexorNativeGame::NativeA32PlayerTemporalBridge bridge;
        WexorA32Window::NativeWidescreenProjectionState projection;
        // The bridge itself is passed to the inputs in every case, but it is attached to the
        // projection only for the enhanced mode. Its mere presence must therefore not make the
        // section report it as enabled.
        if (c.island) {
            projection.temporalBridge = &bridge;
        }
        // Mode 4 lies outside the named modes and the third value, the visual presentation rate,
        // is 0, so this one policy covers both the "unknown" name and the null rate expected
        // below.
        const Frelk::RendererDuomar::PicaFrameCompositionPolicy composition{4, 30, 0, 3};
        // Set independently of the contract: the mode without interpolation also gets true here,
        // so the section has to repeat the given flag instead of deriving it from the mode.
        const bool active = !c.island;
        const std::uint64_t epoch = 7;
        NativeA32WindowSummaryInputs inputs;
        inputs.frame_rate_policy = &policy;
        inputs.presentation_scheduler = &scheduler;
        inputs.visual_sample_cadence = &cadence;
        inputs.player_temporal_bridge = &bridge;
        inputs.visual_interpolation_active = &active;
        inputs.frame_composition_policy = &composition;
        inputs.visual_continuity_epoch = &epoch;
        inputs.projection_state = &projection;
        const Json section = WexorA32Window::BuildFrameRateSection(inputs);
        ASSERT_EQ(section.size(), 52u) << c.name;
        EXPECT_EQ(section.at("mode"), c.name);
        EXPECT_EQ(section.at("implementation_status"), c.status) << c.name;
        EXPECT_EQ(section.at("compatibility_island").is_null(), !c.island) << c.name;
        if (c.island) {
            EXPECT_EQ(section.at("compatibility_island"), "a32_gameplay_owner_graph");
        }
        EXPECT_EQ(section.at("visual_interpolation_allowed"), contract.visual_interpolation_allowed) << c.name;
        EXPECT_EQ(section.at("visual_interpolation_active"), active) << c.name;
        // The original rate stays 30 even in the enhanced mode, where the simulation rate becomes
        // 60, so the two keys can't share one source value.
        EXPECT_EQ(section.at("original_simulation_hz"), 30u) << c.name;
        EXPECT_EQ(section.at("simulation_hz"), c.simulationHz) << c.name;
        EXPECT_EQ(section.at("presentation_unlimited"), c.presentationHz == 0) << c.name;
        if (c.presentationHz == 0) {
            EXPECT_TRUE(section.at("presentation_hz").is_null()) << c.name;
        } else {
            EXPECT_EQ(section.at("presentation_hz"), c.presentationHz) << c.name;
        }
        EXPECT_EQ(section.at("guest_refresh_batch_limit"), 2u) << c.name;
        EXPECT_EQ(section.at("deferred_guest_refresh_limit"), 8u) << c.name;
        EXPECT_EQ(section.at("step_seconds"), contract.step_seconds) << c.name;
        EXPECT_EQ(section.at("a32_update_rate"), contract.a32_update_rate) << c.name;
        EXPECT_EQ(section.at("visual_interpolation_mode"), "unknown") << c.name;
        EXPECT_TRUE(section.at("visual_presentation_rate_hz").is_null()) << c.name;
        EXPECT_EQ(section.at("visual_sample_multiplier"), 3u) << c.name;
        EXPECT_EQ(section.at("visual_continuity_epoch"), 7u) << c.name;
        // Before the policy observed anything the observed values are null and the addresses 0.
        for (const char* key : {"last_observed_update_rate", "last_observed_maximum_interval", "last_observed_interval",
                                "last_observed_deadline", "last_observed_vsync_counter"}) {
            // Null keeps "nothing observed yet" apart from a real reading of zero. The policy in
            // this test is const and is never fed a frame.
            EXPECT_TRUE(section.at(key).is_null()) << c.name << " " << key;
        }
        EXPECT_EQ(section.at("last_frame_pacing_state_address"), 0u) << c.name;
        EXPECT_EQ(section.at("visual_sample_cadence"),
                  Json::parse(R"({"fixed_multiplier": 3, "new_source_frames": 0, "repeated_samples": 0,
                                  "clamped_repeated_samples": 0, "last_sample_ordinal": 0})"))
            << c.name;
        const Json& bridgeSection = section.at("player_temporal_bridge");
        // The bridge section keeps its 21 keys when the bridge is disabled, and the check also
        // guards the fixed indices used below.
        ASSERT_EQ(bridgeSection.size(), 21u) << c.name;
        EXPECT_EQ(bridgeSection.at("enabled"), c.island) << c.name;
        const std::vector<std::string> bridgeKeys = KeysOf(bridgeSection);
        EXPECT_EQ(bridgeKeys[1], "collision_entries");
        EXPECT_EQ(bridgeKeys[18], "unmatched_ledge_increment_paths");
        EXPECT_EQ(bridgeKeys[19], "read_failures");
        EXPECT_EQ(bridgeKeys[20], "write_failures");
    }
    // Built from empty inputs, so the key order can't depend on which sources happen to be
    // present.
    const std::vector<std::string> keys = KeysOf(WexorA32Window::BuildFrameRateSection(NativeA32WindowSummaryInputs{}));
    ASSERT_EQ(keys.size(), 52u);
    EXPECT_EQ(keys[30], "visual_sample_cadence");
    EXPECT_EQ(keys[34], "player_temporal_bridge");
    // Spot checks at a few positions catch a block inserted or dropped before them without listing
    // all 52 names. Adding a key ahead of one of these means raising its index here and the count
    // above.
    EXPECT_EQ(keys[37], "frame_pacing_commits_observed");
    EXPECT_EQ(keys[38], "frame_pacing_frames_observed");
    EXPECT_EQ(keys.back(), "last_observed_vsync_counter");
}

// Supplies only the composition policy, which shows that the mode name and the visual rate need no
// other source.
TEST(FrameRateSectionTest, TheInterpolationModesAreNamedAndAPresentationRateIsWritten) {
    const struct {
        std::uint8_t mode;
        const char* name;
    } cases[] = {{0, "disabled"}, {1, "fixed_2x"}, {2, "fixed_3x"}, {3, "adaptive"}, {4, "unknown"}, {255, "unknown"}};
    for (const auto& c : cases) {
        const Frelk::RendererDuomar::PicaFrameCompositionPolicy composition{c.mode, 30, 90, 3};
        NativeA32WindowSummaryInputs inputs;
        inputs.frame_composition_policy = &composition;
        const Json section = WexorA32Window::BuildFrameRateSection(inputs);
        // The cast makes a failure print the mode as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(section.at("visual_interpolation_mode"), c.name) << int(c.mode);
        // The rate of 90 is written for every mode, the disabled and unknown ones included, so it
        // depends on the rate being non-zero and not on the mode.
        EXPECT_EQ(section.at("visual_presentation_rate_hz"), 90u) << int(c.mode);
    }
}

}  // namespace
