#pragma once

// A scoped trace of slow steps: each Mark prints one line to standard error when the time since the
// previous mark (or since construction) exceeds the threshold set by KESTROWE_SLOW_STEP_MS. Without the
// variable the trace is disabled and a mark costs one flag test. Any thread may use it.

#include <chrono>
#include <string_view>

namespace Frelk::RendererDuomar {

// KESTROWE_SLOW_STEP_MS as a decimal number (text that is not a number gives 0), or -1 when the variable
// is unset or empty. Read once per process.
double SlowStepThresholdMilliseconds();

class SlowStepTrace {
public:
    // The scope's text must outlive the trace.
    explicit SlowStepTrace(std::string_view scope);

    // Prints "KESTROWE_SLOW_STEP scope=<scope> step=<step> ms=<elapsed>" when the step took longer than
    // the threshold, then restarts the step timer.
    void Mark(std::string_view step);

private:
    std::string_view scope_;
    bool enabled_ = false;
    std::chrono::steady_clock::time_point previous_mark_{};
};

// Marks the trace's "total" on every way out of a scope, an exception passing through included.
class SlowStepTotalMark {
public:
    explicit SlowStepTotalMark(SlowStepTrace& trace) : trace_(trace) {}
    ~SlowStepTotalMark() { trace_.Mark("total"); }
    SlowStepTotalMark(const SlowStepTotalMark&) = delete;
    SlowStepTotalMark& operator=(const SlowStepTotalMark&) = delete;

private:
    SlowStepTrace& trace_;
};

}  // namespace Frelk::RendererDuomar
