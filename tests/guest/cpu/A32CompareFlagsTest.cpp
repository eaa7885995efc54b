// The NZCV image of an A32 compare against qemu-arm's CMP over the operands where each flag turns.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/cpu/A32CompareFlags.h"
#include "tests/guest/support/QemuA32.h"

namespace wexor::test {
namespace {

TEST(A32CompareFlags, CompareFlagsAreQemusCmpAndKeepEveryOtherBit) {
    std::string missing;
    ASSERT_TRUE(QemuA32ToolsAvailable(&missing)) << "needs " << missing << " (scripts/install-deps installs them)";
    const std::vector<std::uint32_t> operands = {0,          1,          2,          5,          12,        0x7FFFFFFE,
                                                 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
    std::vector<QemuA32Case> cases;
    for (std::uint32_t lhs : operands) {
        for (std::uint32_t rhs : operands) {
            QemuA32Case c;
            c.snippet = "    cmp r0, r1";
            c.initial.r[0] = lhs;
            c.initial.r[1] = rhs;
            cases.push_back(c);
        }
    }
    std::vector<QemuA32Outcome> outcomes;
    std::string error;
    ASSERT_TRUE(RunQemuA32(cases, {}, &outcomes, &error)) << error;
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::uint32_t lhs = cases[i].initial.r[0];
        const std::uint32_t rhs = cases[i].initial.r[1];
        EXPECT_EQ(recomp::a32::CompareNzcv(lhs, rhs), outcomes[i].final.cpsr & 0xF0000000u) << lhs << " " << rhs;
    }
    // Only N, Z, C and V are replaced.
    recomp::a32::GuestState state{};
    state.cpsr = 0xF800001F;
    recomp::a32::SetCompareFlags(state, 3, 1);
    EXPECT_EQ(state.cpsr, 0x2800001Fu);
}

}  // namespace
}  // namespace wexor::test
