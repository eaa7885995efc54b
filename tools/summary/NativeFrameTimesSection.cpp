/*
 * Reads quantiles off a bucketed histogram by adding up counts from the lowest bucket, and writes
 * them with the plain counters into a JSON object.
 */
#include "tools/summary/NativeFrameTimesSection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "frelk/diagnostics/FrameTimeDistribution.h"

namespace WexorA32Window {

std::optional<double> FrameTimeUpperQuantileMs(const Frelk::Renderer::FrameTimeDistribution& distribution, double q) {
    using Distribution = Frelk::Renderer::FrameTimeDistribution;
    if (distribution.samples == 0) {
        return std::nullopt;
    }
    // Rounding up makes the target a whole sample: 10 samples at q 0.95 give 9.5, so the running
    // count must reach 10.
    const double target = std::ceil(static_cast<double>(distribution.samples) * q);
    double running = 0.0;
    for (std::size_t k = 0; k < Distribution::kBucketCount; ++k) {
        running += static_cast<double>(distribution.buckets[k]);
        if (running >= target) {
            // The last bucket collects the overflow and has no meaningful upper edge.
            if (k == Distribution::kBucketCount - 1) {
                return distribution.maximum_ms;
            }
            return std::min(static_cast<double>(k + 1) * Distribution::kMillisecondsPerBucket, distribution.maximum_ms);
        }
    }
    // Reached only if the buckets add up to less than the target.
    return distribution.maximum_ms;
}

nlohmann::ordered_json BuildFrameTimesSection(const Frelk::Renderer::FrameTimeDistribution* distribution) {
    if (distribution == nullptr || distribution->samples == 0) {
        // This early return also guarantees that the quantiles dereferenced below hold a value and
        // that the mean does not divide by zero.
        return nullptr;
    }
    const Frelk::Renderer::FrameTimeDistribution& d = *distribution;
    nlohmann::ordered_json section = nlohmann::ordered_json::object();
    section["samples"] = d.samples;
    section["invalid_samples"] = d.invalid_samples;
    section["quantile_resolution_ms"] = Frelk::Renderer::FrameTimeDistribution::kMillisecondsPerBucket;
    section["overflow_samples"] = d.buckets.back();
    // An upper bound, not an exact median: the true value may lie up to one bucket width lower.
    section["p50_upper_ms"] = *FrameTimeUpperQuantileMs(d, 0.5);
    section["p95_upper_ms"] = *FrameTimeUpperQuantileMs(d, 0.95);
    section["p99_upper_ms"] = *FrameTimeUpperQuantileMs(d, 0.99);
    section["maximum_ms"] = d.maximum_ms;
    section["mean_ms"] = d.total_ms / static_cast<double>(d.samples);
    section["over_60hz_budget"] = d.over_60hz_budget;
    section["over_30hz_budget"] = d.over_30hz_budget;
    return section;
}

}  // namespace WexorA32Window
