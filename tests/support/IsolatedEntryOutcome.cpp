// Compiled into every test binary. An isolated CTest entry (wexor_add_isolated_test) runs its binary with a
// filter and CTest judges it by the exit status alone, so without this a filter that matches no case, or
// a run whose every case skipped itself, would count as passed. In such an entry (WEXOR_ISOLATED set) a
// run that selects no case fails, and a run whose selected cases all skipped ends with the status the
// entry reports as skipped.

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/IsolatedEntryOutcome.h"

namespace {

class IsolatedEntryOutcome : public ::testing::EmptyTestEventListener {
public:
    explicit IsolatedEntryOutcome(const char* entry) : entry_(entry) {}

    // After the printer's summary (the listener is appended behind it), before anything else tears down.
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        if (unit.test_to_run_count() == 0) {
            std::fprintf(stderr, "isolated test entry %s: the filter selects no test case\n", entry_);
            End(1);
        }
        if (unit.Passed() && unit.skipped_test_count() == unit.test_to_run_count()) {
            End(wexor::test::kIsolatedEntrySkippedStatus);
        }
    }

private:
    [[noreturn]] static void End(int status) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }

    const char* entry_;
};

const bool gInstalled = [] {
    const char* entry = std::getenv("WEXOR_ISOLATED");
    if (entry != nullptr && *entry != '\0') {
        ::testing::UnitTest::GetInstance()->listeners().Append(new IsolatedEntryOutcome(entry));
    }
    return true;
}();

}  // namespace
