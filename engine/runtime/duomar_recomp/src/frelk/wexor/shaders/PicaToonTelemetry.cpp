/*
 * Counts eligibility results in one process-wide object of relaxed atomic counters, which Record
 * raises and Snapshot copies out for Total to sum.
 */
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

std::uint64_t PicaToonTelemetry::Record(PicaToonEligibility eligibility) {
    const auto index = static_cast<std::size_t>(eligibility);
    // An index past the array is not counted; the caller gets the current total back.
    if (index >= counters_.size()) {
        return total_.load(std::memory_order_relaxed);
    }
    counters_[index].fetch_add(1, std::memory_order_relaxed);
    return total_.fetch_add(1, std::memory_order_relaxed) + 1;
}

PicaToonTelemetrySnapshot PicaToonTelemetry::Snapshot() const {
    PicaToonTelemetrySnapshot snapshot;
    // Counters are loaded one after another, so records made meanwhile may show up in part.
    for (std::size_t i = 0; i < counters_.size(); ++i) {
        snapshot.counters[i] = counters_[i].load(std::memory_order_relaxed);
    }
    return snapshot;
}

}  // namespace Frelk::Wexor
