#pragma once

// The calling thread's CPU phase probe: while active (the window session switches it on for a run that asked
// for the CPU ledger, and off at the run's end), the thread's time is attributed to the CPU phases its
// scopes mark, and the session copies the main thread's totals into its CPU ledger at every measured frame.
// Each change of phase reads the thread CPU clock to close the interval of the phase it leaves. This build
// has no thread CPU clock: every read fails and is counted, and no interval is charged, so the totals stay
// zero; the run summary reports the ledger's shape and the failed reads.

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
    std::size_t phase = 0;  // the phase the thread's time goes to now: "host_other" outside every scope
    std::array<CpuPhaseTotals, kCpuPhaseCount> totals{};
    std::uint64_t read_failures = 0;  // failed reads of the thread CPU clock on this thread

    // The calling thread's record.
    static CpuPhaseProbe& Thread();

    // The index of a CPU phase by its name in the table; a name that is not a CPU phase does not compile.
    static consteval std::size_t Phase(std::string_view name) {
        for (std::size_t index = 0; index < kCpuPhaseCount; ++index) {
            if (Names[index] == name) {
                return index;
            }
        }
        throw "not a CPU phase name";
    }

    // Closes the interval of the current phase and opens one of `next`.
    void Switch(std::size_t next);
};

// Marks the calling thread's time as one CPU phase until the scope ends, when the phase it interrupted
// resumes; scopes nest. While the thread's probe is inactive a scope does nothing.
class CpuPhaseScope {
public:
    explicit CpuPhaseScope(std::size_t phase);
    ~CpuPhaseScope();
    CpuPhaseScope(const CpuPhaseScope&) = delete;
    CpuPhaseScope& operator=(const CpuPhaseScope&) = delete;

private:
    CpuPhaseProbe* probe_ = nullptr;  // null when the probe was inactive at the start
    std::size_t previous_ = 0;
};

}  // namespace WexorNativeGame
