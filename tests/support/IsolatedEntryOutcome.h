#pragma once
// The exit status with which an isolated test entry whose selected cases all skipped ends; CTest reports
// the entry as skipped (SKIP_RETURN_CODE, see wexor_add_isolated_test).

namespace wexor::test {

inline constexpr int kIsolatedEntrySkippedStatus = 77;

}  // namespace wexor::test
