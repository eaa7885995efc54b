#pragma once
// Counts of PICA draws by toon eligibility, for the toon status line and the classifier log line. The
// counters start at 0 with the process and only grow; any thread may record and take snapshots. Each
// counter is read on its own, so a snapshot taken while others record may mix two moments and its sum
// may trail the total counter.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "frelk/wexor/shaders/PicaToonEligibility.h"

namespace Frelk::Wexor {

inline constexpr std::size_t kPicaToonDrawClassCount = 7;

struct PicaToonTelemetrySnapshot {
    // Indexed by eligibility: counter 0 counts the draws toon shading applied to, the others the draws
    // each reason excluded.
    std::array<std::uint64_t, kPicaToonDrawClassCount> counters{};

    // All counted draws.
    std::uint64_t Total() const;
};

class PicaToonTelemetry {
public:
    static PicaToonTelemetry& Instance();

    // Counts one draw under its eligibility and in the total, and returns the new total. An eligibility
    // past the table is not counted and returns the current total.
    std::uint64_t Record(PicaToonEligibility eligibility);
    PicaToonTelemetrySnapshot Snapshot() const;

private:
    std::array<std::atomic<std::uint64_t>, kPicaToonDrawClassCount> counters_{};
    std::atomic<std::uint64_t> total_{0};
};

}  // namespace Frelk::Wexor
