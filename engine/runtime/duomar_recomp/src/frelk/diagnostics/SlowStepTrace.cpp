// The slow-step trace: the threshold read once from the environment, and one line per slow step.

#include "frelk/diagnostics/SlowStepTrace.h"

#include <cstdio>
#include <cstdlib>

namespace Frelk::RendererDuomar {

namespace {

double ReadSlowStepThreshold() {
    const char* text = std::getenv("KESTROWE_SLOW_STEP_MS");
    if (text == nullptr || *text == '\0') {
        return -1.0;
    }
    return std::strtod(text, nullptr);
}

}  // namespace

double SlowStepThresholdMilliseconds() {
    static const double threshold = ReadSlowStepThreshold();
    return threshold;
}

SlowStepTrace::SlowStepTrace(std::string_view scope) : scope_(scope), enabled_(SlowStepThresholdMilliseconds() >= 0.0) {
    if (enabled_) {
        previous_mark_ = std::chrono::steady_clock::now();
    }
}

void SlowStepTrace::Mark(std::string_view step) {
    if (!enabled_) {
        return;
    }
    const auto elapsed = std::chrono::steady_clock::now() - previous_mark_;
    const double milliseconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000000.0;
    if (milliseconds > SlowStepThresholdMilliseconds()) {
        std::fprintf(stderr, "KESTROWE_SLOW_STEP scope=%.*s step=%.*s ms=%.1f\n", static_cast<int>(scope_.size()),
                     scope_.data(), static_cast<int>(step.size()), step.data(), milliseconds);
    }
    // Read again after the print so the time spent printing is not charged to the next step.
    previous_mark_ = std::chrono::steady_clock::now();
}

}  // namespace Frelk::RendererDuomar
