#include "tools/summary/NativeBenchmarkWindowSection.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeBenchmarkAccounting.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "frelk/diagnostics/FrameTimeDistribution.h"
#include "frelk/engine_window/RastelWindow.h"
#include "tools/diagnostics/CpuPhaseProbe.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"
#include "tools/summary/NativeFrameTimesSection.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;
using WexorNativeGame::CpuPhaseProbe;
using WexorNativeGame::CpuPhaseTotals;

// An empty optional becomes JSON null, so a quantile that does not exist cannot be mistaken for 0
// ms. FrameTimeMeanMs differs here: it reports 0.0 for an empty distribution.
Json Quantile(const Frelk::Renderer::FrameTimeDistribution& distribution, double q) {
    const std::optional<double> value = FrameTimeUpperQuantileMs(distribution, q);
    return value ? Json(*value) : Json(nullptr);
}

// The ledger's constants say what a build without a thread CPU clock can claim.
Json ThreadCpuLedger(const NativeA32WindowSummaryInputs& inputs) {
    std::array<CpuPhaseTotals, CpuPhaseProbe::kCpuPhaseCount> ledger{};
    // Without a ledger the zero-initialised array stays in use, so the phases are still listed,
    // with zero values.
    if (inputs.thread_cpu_ledger != nullptr) {
        ledger = *inputs.thread_cpu_ledger;
    }
    double cpuSeconds = 0.0;
    // Both slots of a phase go into one sum: slots of 0.5 and 0.25 add 0.75 s to the thread's
    // total.
    for (const CpuPhaseTotals& phase : ledger) {
        cpuSeconds += phase.cpu_seconds[0];
        cpuSeconds += phase.cpu_seconds[1];
    }
    Json section = Json::object();
    section["requested"] = inputs.thread_cpu_ledger_requested != nullptr && *inputs.thread_cpu_ledger_requested;
    section["available_in_build"] = false;
    section["clock"] = "GetThreadTimes_and_QueryThreadCycleTime";
    // The writer runs on the thread the ledger measures.
    section["read_failures"] = CpuPhaseProbe::Thread().read_failures;
    section["window_thread_cpu_seconds"] = cpuSeconds;
    section["scope"] = "exclusive_main_thread_same_post_warmup_window";
    section["warning"] =
        "quantized_CPU_valid_only_for_whole_window; off_CPU_includes_preemption_not_just_waits; "
        "phase_cycles_are_not_seconds";
    // This reference points into the section, whose members sit in a vector. Adding another member
    // to the section could move them, so the loop below must finish before any new key is set.
    Json& phases = section["phases"] = Json::object();
    // The index selects both the ledger entry and its name, so the two tables must list the CPU
    // phases in the same order.
    for (std::size_t index = 0; index < CpuPhaseProbe::kCpuPhaseCount; ++index) {
        Json phase = Json::object();
        phase["wall_seconds"] = ledger[index].wall_seconds;
        phase["thread_cycles"] = ledger[index].thread_cycles;
        phase["intervals"] = ledger[index].intervals;
        phases[std::string(CpuPhaseProbe::Names[index])] = std::move(phase);
    }
    return section;
}

// Splits the time before the backend into parts whose sum is the reported total. With guest 5 s,
// drain 3 s, nested guest 1 s and plan 0.5 s, queue capture is 3 - 1 - 0.5 = 1.5 s. The total
// before the host terms is 5 + 3 - 1 = 7 s, which equals guest 5 + plan 0.5 + capture 1.5.
Json PreBackendCpu(const NativeBenchmarkWindowStats& window) {
    const NativeHostFrameSeconds& t = window.totals;
    const Frelk::Renderer::FrameTimeDistribution& a = window.pre_backend_distribution;
    const Frelk::Renderer::FrameTimeDistribution& b = window.host_envelope_distribution;
    // The drain's time covers capture, plan and the guest runs nested in it.
    const double queuePlanSeconds = t.pica_submit_seconds;
    Json section = Json::object();
    section["scope"] = "guest_including_gsp_pica_plus_plan_capture_host_audio_before_nri_execute";
    section["samples"] = a.samples;
    section["invalid_intervals"] = window.invalid_intervals;
    section["guest_seconds"] = t.guest_seconds;
    section["plan_seconds"] = t.pica_plan_seconds;
    // Reported for information only: this time is not a term of the total below.
    section["guest_clock_included_seconds"] = t.guest_clock_included_seconds;
    section["queue_capture_seconds"] = queuePlanSeconds - t.nested_guest_seconds - t.pica_plan_seconds;
    section["nested_guest_subtracted_seconds"] = t.nested_guest_seconds;
    section["host_seconds"] = t.host_frame_start_seconds;
    section["input_seconds"] = t.input_poll_seconds;
    section["dsp_seconds"] = t.dsp_mix_seconds;
    section["audio_output_seconds"] = t.audio_output_seconds;
    double total = t.guest_seconds + queuePlanSeconds;
    // Nested guest time leaves the drain here so that it is not counted on top of the guest
    // seconds. Plan time needs no term of its own because the drain already contains it.
    total -= t.nested_guest_seconds;
    total += t.host_frame_start_seconds;
    total += t.input_poll_seconds;
    total += t.dsp_mix_seconds;
    total += t.audio_output_seconds;
    section["total_seconds"] = total;
    section["mean_ms"] = FrameTimeMeanMs(a);
    section["host_envelope_mean_ms"] = FrameTimeMeanMs(b);
    section["host_envelope_p95_upper_ms"] = Quantile(b, 0.95);
    section["unattributed_host_ui_seconds"] = window.unattributed_seconds;
    section["p95_upper_ms"] = Quantile(a, 0.95);
    section["maximum_ms"] = a.maximum_ms;
    return section;
}

}  // namespace

double FrameTimeMeanMs(const Frelk::Renderer::FrameTimeDistribution& distribution) {
    // The check avoids 0/0, whose NaN the JSON library would write as null. A total of 50 ms over
    // 4 samples gives 12.5 ms.
    return distribution.samples != 0 ? distribution.total_ms / static_cast<double>(distribution.samples) : 0.0;
}

double BenchmarkWindowHostSeconds(const NativeA32WindowSummaryInputs& inputs) {
    const NativeBenchmarkWindowStats* window = inputs.benchmark_window;
    // The frame end is read only after a frame was measured, since before that there is no
    // interval to report.
    if (window == nullptr || window->measured_frames == 0) {
        return 0.0;
    }
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(window->last_frame_end - window->window_start).count();
    return static_cast<double>(nanoseconds) / 1e9;
}

nlohmann::ordered_json BuildBenchmarkWindowSection(const NativeA32WindowSummaryInputs& inputs, bool vsync,
                                                   double hostSeconds) {
    const Args args = inputs.run_args != nullptr ? *inputs.run_args : Args{};
    const std::uint32_t runFrames = inputs.run_frames != nullptr ? *inputs.run_frames : 0;
    // A static object, so the reference bound below stays valid when the inputs carry no window.
    static const NativeBenchmarkWindowStats kNoWindow{};
    const NativeBenchmarkWindowStats& window =
        inputs.benchmark_window != nullptr ? *inputs.benchmark_window : kNoWindow;
    // Two levels can be absent: the pointer to the holder and the distribution it holds. Either
    // way null is passed on to BuildFrameTimesSection.
    const Frelk::Renderer::FrameTimeDistribution* frameTimes =
        inputs.frame_time_distribution != nullptr ? inputs.frame_time_distribution->get() : nullptr;
    const bool measured = window.measured_frames != 0;
    const bool throughput = args.throughputBenchmark;
    Json section = Json::object();
    section["warmup_frames_requested"] = args.benchmarkWarmupFrames;
    // A run that stops during warm-up reports what it reached: 120 frames requested and 45 run
    // give 45.
    section["warmup_frames_completed"] = std::min(args.benchmarkWarmupFrames, runFrames);
    section["measured_frames"] = window.measured_frames;
    section["thread_cpu_ledger"] = ThreadCpuLedger(inputs);
    section["pre_backend_cpu"] = PreBackendCpu(window);
    section["frame_times"] = BuildFrameTimesSection(frameTimes);
    section["host_seconds"] = measured ? Json(hostSeconds) : Json(nullptr);
    // The second test guards the division when frames were measured but the host time is zero. 600
    // frames in 10 s give 60; without a usable time the rate is null, not 0.
    section["frames_per_second"] =
        measured && hostSeconds > 0.0 ? Json(static_cast<double>(window.measured_frames) / hostSeconds) : Json(nullptr);
    section["fixed_delta_seconds"] = args.fixedDeltaSeconds > 0.0 ? Json(args.fixedDeltaSeconds) : Json(nullptr);
    section["throughput_mode"] = throughput;
    section["vsync"] = !throughput && vsync;
    // Throughput mode reports VSync and the frame limiter as off whatever their settings are, and
    // the window is then not asked for its target. Pacing and parallel presentation below are
    // reported independently of that mode.
    section["sdl_frame_limiter_enabled"] = !throughput && inputs.window != nullptr && inputs.window->GetTargetFps() > 0;
    section["pacing_enabled"] = inputs.refresh_pacer != nullptr && inputs.refresh_pacer->Enabled();
    section["parallel_presentation"] = inputs.parallel_presentation != nullptr && *inputs.parallel_presentation;
    return section;
}

}  // namespace WexorA32Window
