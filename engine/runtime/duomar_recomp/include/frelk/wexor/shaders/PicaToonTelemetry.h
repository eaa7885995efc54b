#pragma once
// Counts of PICA draws by toon eligibility class, for the toon status line. The counters only grow;
// any thread may count and take snapshots.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Frelk::Wexor {

inline constexpr std::size_t kPicaToonDrawClassCount = 7;

struct PicaToonTelemetrySnapshot {
    // Counter 0 counts the draws eligible for toon shading; the others the draws each reason excluded.
    std::array<std::uint64_t, kPicaToonDrawClassCount> counters{};

    // All counted draws.
    std::uint64_t Total() const;
};

class PicaToonTelemetry {
public:
    static PicaToonTelemetry& Instance();

    // Counts one draw in the class; a class past the table is not counted.
    void Count(std::size_t drawClass);
    PicaToonTelemetrySnapshot Snapshot() const;

private:
    std::array<std::atomic<std::uint64_t>, kPicaToonDrawClassCount> counters_{};
};

}  // namespace Frelk::Wexor
