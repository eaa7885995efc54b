/*
 * Feeds validation messages to the telemetry and reads the tallies back as snapshots. Enable flags
 * and counts are checked as independent state, unknown sources and severities must land in a
 * fallback tally, and four threads recording into one object must add up exactly.
 */
#include "frelk/backends/vulkan/RendererValidationTelemetry.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

using Source = RendererValidationSource;
using Severity = RendererValidationSeverity;

TEST(RendererValidationTelemetryTest, CountsBySourceAndSeverityWhetherOrNotEnabled) {
    RendererValidationTelemetry telemetry;
    telemetry.SetEnabled(Source::Vulkan, true);
    telemetry.SetEnabled(static_cast<Source>(5), true);  // any other source is NRI
    telemetry.Record(Source::Vulkan, Severity::Error);
    telemetry.Record(Source::Vulkan, Severity::Warning);
    telemetry.Record(Source::Vulkan, Severity::Warning);
    telemetry.Record(Source::Nri, static_cast<Severity>(7));  // unknown severity: info
    telemetry.Record(static_cast<Source>(9), Severity::Error);
    telemetry.SetEnabled(Source::Vulkan, false);
    telemetry.Record(Source::Vulkan, Severity::Info);
    // The two flags come first, then error, warning and info counts for Vulkan and then for NRI.
    // The info recorded after Vulkan was switched off is included.
    EXPECT_EQ(telemetry.Snapshot(), (RendererValidationSnapshot{false, true, 1, 2, 1, 1, 0, 1}));

    // NRI is still enabled here, so equality with a default snapshot covers the flags as well as
    // the counts.
    telemetry.Reset();
    EXPECT_EQ(telemetry.Snapshot(), RendererValidationSnapshot{});
}

// Validation callbacks run on driver threads: no count may be lost.
TEST(RendererValidationTelemetryTest, ConcurrentRecordsAreAllCounted) {
    RendererValidationTelemetry telemetry;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&telemetry] {
            for (int i = 0; i < 10000; ++i) {
                telemetry.Record(Source::Nri, Severity::Warning);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(telemetry.Snapshot().nriWarning, 40000u);
}

}  // namespace
}  // namespace Frelk::Wexor
