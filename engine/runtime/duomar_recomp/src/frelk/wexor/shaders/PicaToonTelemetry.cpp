#include "frelk/wexor/shaders/PicaToonTelemetry.h"

#include <numeric>

namespace Frelk::Wexor {

std::uint64_t PicaToonTelemetrySnapshot::Total() const {
    return std::accumulate(counters.begin(), counters.end(), std::uint64_t{0});
}

PicaToonTelemetry& PicaToonTelemetry::Instance() {
    static PicaToonTelemetry telemetry;
    return telemetry;
}

void PicaToonTelemetry::Count(std::size_t drawClass) {
    if (drawClass < counters_.size()) {
        counters_[drawClass].fetch_add(1, std::memory_order_relaxed);
    }
}

PicaToonTelemetrySnapshot PicaToonTelemetry::Snapshot() const {
    PicaToonTelemetrySnapshot snapshot;
    for (std::size_t i = 0; i < counters_.size(); ++i) {
        snapshot.counters[i] = counters_[i].load(std::memory_order_relaxed);
    }
    return snapshot;
}

}  // namespace Frelk::Wexor
