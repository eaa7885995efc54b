// KESTROWE_SLOW_STEP_MS is read once per process, so each setting runs in its own CTest entry.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "frelk/diagnostics/SlowStepTrace.h"
#include "tests/support/Isolated.h"

namespace {

using Frelk::RendererDuomar::SlowStepThresholdMilliseconds;
using Frelk::RendererDuomar::SlowStepTrace;

// The lines two marked steps print; the first step sleeps so that it takes measurable time.
std::string TraceTwoSteps() {
    testing::internal::CaptureStderr();
    SlowStepTrace trace("host_frame_start");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    trace.Mark("mouse");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    trace.Mark("gui_start_draw");
    // The capture ends while the trace object still exists, so the text holds what its
    // construction and the two marks print, but nothing from its destruction.
    return testing::internal::GetCapturedStderr();
}

// Requires the first line at the very start of the output and the second anywhere after it. stod
// stops at the first character that is not part of the number, so it reads just the first step's
// time, and 1.9 leaves some slack below the 2 ms sleep.
void ExpectLinesForEveryStep(const std::string& output) {
    const std::string first = "KESTROWE_SLOW_STEP scope=host_frame_start step=mouse ms=";
    const std::string second = "KESTROWE_SLOW_STEP scope=host_frame_start step=gui_start_draw ms=";
    ASSERT_EQ(output.rfind(first, 0), 0u) << output;
    const auto second_at = output.find(second);
    ASSERT_NE(second_at, std::string::npos) << output;
    const double first_ms = std::stod(output.substr(first.size()));
    EXPECT_GE(first_ms, 1.9);
    EXPECT_EQ(output.back(), '\n');
}

TEST(SlowStepTraceIsolated, UnsetDisablesTheTrace) {
    WEXOR_REQUIRE_ISOLATED("frelk_slow_step_unset");
    ASSERT_EQ(std::getenv("KESTROWE_SLOW_STEP_MS"), nullptr);
    // -1 stands for a disabled trace and must stay distinct from 0, which prints every step.
    EXPECT_EQ(SlowStepThresholdMilliseconds(), -1.0);
    EXPECT_EQ(TraceTwoSteps(), "");
}

TEST(SlowStepTraceIsolated, EmptyDisablesTheTrace) {
    WEXOR_REQUIRE_ISOLATED("frelk_slow_step_empty");
    // The variable has to exist here, or this would only repeat the unset case.
    ASSERT_NE(std::getenv("KESTROWE_SLOW_STEP_MS"), nullptr);
    EXPECT_EQ(SlowStepThresholdMilliseconds(), -1.0);
    EXPECT_EQ(TraceTwoSteps(), "");
}

TEST(SlowStepTraceIsolated, ZeroTracesEveryStep) {
    WEXOR_REQUIRE_ISOLATED("frelk_slow_step_zero");
    EXPECT_EQ(SlowStepThresholdMilliseconds(), 0.0);
    ExpectLinesForEveryStep(TraceTwoSteps());
}

// Unlike an empty value, text that is not a number leaves the trace on, with a threshold of 0.
TEST(SlowStepTraceIsolated, TextThatIsNotANumberActsAsZero) {
    WEXOR_REQUIRE_ISOLATED("frelk_slow_step_text");
    EXPECT_EQ(SlowStepThresholdMilliseconds(), 0.0);
    ExpectLinesForEveryStep(TraceTwoSteps());
}

TEST(SlowStepTraceIsolated, StepsWithinTheThresholdPrintNothing) {
    WEXOR_REQUIRE_ISOLATED("frelk_slow_step_high");
    // The threshold of 60000 ms is far above the two sleeps of 2 ms, so even a slow machine should
    // stay below it.
    EXPECT_EQ(SlowStepThresholdMilliseconds(), 60000.0);
    EXPECT_EQ(TraceTwoSteps(), "");
}

}  // namespace
