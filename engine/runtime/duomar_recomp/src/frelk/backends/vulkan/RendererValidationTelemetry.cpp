/*
 * Counts validation messages in six atomic counters, three for each source, beside an enabled flag
 * per source. Record finds its counter through CounterIndex, and Snapshot reads them back in the
 * same layout. Recording does not look at the flags, and relaxed ordering means a snapshot taken
 * during recording may mix older and newer counts.
 */
#include "frelk/backends/vulkan/RendererValidationTelemetry.h"

namespace Frelk::Wexor {

void RendererValidationTelemetry::SetEnabled(RendererValidationSource source, bool enabled) {
    (source == RendererValidationSource::Vulkan ? vulkanEnabled_ : nriEnabled_) = enabled;
}

void RendererValidationTelemetry::Record(RendererValidationSource source, RendererValidationSeverity severity) {
    counters_[CounterIndex(source, severity)].fetch_add(1, std::memory_order_relaxed);
}

void RendererValidationTelemetry::Reset() {
    vulkanEnabled_ = false;
    nriEnabled_ = false;
    for (std::atomic<std::uint64_t>& counter : counters_) {
        counter.store(0, std::memory_order_relaxed);
    }
}

RendererValidationSnapshot RendererValidationTelemetry::Snapshot() const {
    const auto count = [this](std::size_t index) { return counters_[index].load(std::memory_order_relaxed); };
    // The values are positional: counters 0 to 2 belong to Vulkan and 3 to 5 to the other source.
    return {vulkanEnabled_, nriEnabled_, count(0), count(1), count(2), count(3), count(4), count(5)};
}

std::size_t RendererValidationTelemetry::CounterIndex(RendererValidationSource source,
                                                      RendererValidationSeverity severity) {
    // A warning from the other source lands at 3 + 1 = 4.
    const std::size_t base = source == RendererValidationSource::Vulkan ? 0 : 3;
    switch (severity) {
        case RendererValidationSeverity::Error:
            return base + 2;
        case RendererValidationSeverity::Warning:
            return base + 1;
        default:
            return base;
    }
}

}  // namespace Frelk::Wexor
