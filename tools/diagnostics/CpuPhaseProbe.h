#pragma once

// The calling thread's CPU phase probe: while active, the thread's time is attributed to the CPU phases it
// marks, and the window session copies the main thread's totals into its CPU ledger at every measured
// frame. This build has no thread CPU clock and nothing marks phases, so the totals stay zero; the record
// and its name table exist so that the run summary reports the ledger's shape and the end of a run can
// switch the probe off.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace WexorNativeGame {

// What one CPU phase accumulated on one thread.
struct CpuPhaseTotals {
    double wall_seconds = 0.0;
    std::array<double, 2> cpu_seconds{};  // the two thread-time parts a thread CPU clock reports
    std::uint64_t thread_cycles = 0;
    std::uint64_t intervals = 0;  // phase intervals closed
};

struct CpuPhaseProbe {
    static constexpr std::size_t kCpuPhaseCount = 16;
    static constexpr std::size_t kFramePhaseCount = 15;
    // The CPU phases in index order, then the frame phases: the one numbering of both.
    static constexpr std::array<std::string_view, kCpuPhaseCount + kFramePhaseCount> Names{
        "host_other",
        "guest_scheduler",
        "aot",
        "svc_other",
        "pica_frontend",
        "pica_queue",
        "pica_plan",
        "vertex_capture",
        "texture_capture",
        "queue_lock",
        "dsp",
        "audio_output",
        "renderer_start_excluded",
        "visual_presentation_excluded",
        "present_excluded",
        "pacing_excluded",
        "guest",
        "frame_start",
        "host_frame_start",
        "input_poll",
        "renderer_frame_start",
        "dsp_mix",
        "audio_output",
        "pica_submit",
        "pica_plan",
        "pica_backend",
        "pica_diagnostics",
        "visual_presentation",
        "visual_replay",
        "present",
        "pacing_wait",
    };

    bool active = false;
    std::array<CpuPhaseTotals, kCpuPhaseCount> totals{};
    std::uint64_t read_failures = 0;  // failed reads of the thread CPU clock on this thread

    // The calling thread's record.
    static CpuPhaseProbe& Thread();
};

}  // namespace WexorNativeGame
