// The qemu-arm reference harness itself: what goes in comes back, and failures are reported, not hung.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/guest/support/QemuA32.h"

namespace wexor::test {
namespace {

// Runs small ARM snippets through RunQemuA32 and checks the registers, flags, machine code and
// memory window that come back. Both tests first require the external tools, so a missing one
// fails by name before any snippet runs. Cases go in as one batch and their outcomes are read by
// index, in the order passed. The failing runs pass a null outcome list and check only the error
// text.
TEST(QemuA32, RunsCasesInOrderAndReadsBackTheirState) {
    std::string missing;
    ASSERT_TRUE(QemuA32ToolsAvailable(&missing)) << "needs " << missing << " (scripts/install-deps installs them)";
    QemuA32Case first;
    // 0xFFFFFFFF + 1 wraps to 0 with a carry but no signed overflow, so adds sets Z and C and
    // clears the V set beforehand.
    first.snippet = "    adds r0, r1, r2\n    str r0, [r3, #4]\n    vmov s31, r0";
    first.initial.r = {0, 0xFFFFFFFF, 1, kQemuWindowAddress, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12345678, 0x9ABCDEF0};
    first.initial.cpsr = 0x18000000;  // V and Q set beforehand
    first.initial.fpscr = 0x03C00010;
    first.initial.s[0] = 0xDEADBEEF;
    first.window = {1, 2, 3, 4, 5, 6, 7, 8};
    QemuA32Case second;
    second.snippet = "1:\n    subs r4, r4, #1\n    bne 1b";
    second.initial.r[4] = 3;
    QemuA32Options options;
    options.window_size = 16;
    std::vector<QemuA32Outcome> outcomes;
    std::string error;
    ASSERT_TRUE(RunQemuA32({first, second}, options, &outcomes, &error)) << error;
    ASSERT_EQ(outcomes.size(), 2u);

    const QemuA32Outcome& a = outcomes[0];
    EXPECT_EQ(a.final.r[0], 0u);
    EXPECT_EQ(a.final.r[13], 0x12345678u);
    EXPECT_EQ(a.final.r[14], 0x9ABCDEF0u);
    EXPECT_EQ(a.final.cpsr & 0xF8000000u, 0x68000000u);  // Z and C from the addition, Q kept
    EXPECT_EQ(a.final.fpscr, 0x03C00010u);
    EXPECT_EQ(a.final.s[0], 0xDEADBEEFu);
    EXPECT_EQ(a.final.s[31], 0u);
    EXPECT_EQ(a.code, (std::vector<std::uint32_t>{0xE0910002, 0xE5830004, 0xEE0F0A90}));
    // Three instructions of four bytes each: execution ended just past the snippet.
    EXPECT_EQ(a.final.r[15], a.snippet_address + 12);
    EXPECT_GE(a.snippet_address, kQemuCodeAddress);
    // Eight supplied bytes, zero-filled to window_size; the str at offset 4 overwrote 5 to 8 with
    // the zero sum.
    EXPECT_EQ(a.window, (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    const QemuA32Outcome& b = outcomes[1];
    EXPECT_EQ(b.final.r[4], 0u);
    // The code holds two words however often the loop ran, here three times.
    EXPECT_EQ(b.code.size(), 2u);
    EXPECT_EQ(b.window, std::vector<std::uint8_t>(16, 0));  // each case starts from its own window
}

TEST(QemuA32, ReportsAssemblerErrorsAndStopsSnippetsThatNeverEnd) {
    std::string missing;
    ASSERT_TRUE(QemuA32ToolsAvailable(&missing)) << "needs " << missing << " (scripts/install-deps installs them)";
    std::string error;
    QemuA32Case bad;
    bad.snippet = "    vfrobnicate s0, s1";
    EXPECT_FALSE(RunQemuA32({bad}, {}, nullptr, &error));
    EXPECT_NE(error.find("arm-none-eabi-as"), std::string::npos) << error;
    EXPECT_NE(error.find("vfrobnicate"), std::string::npos) << error;

    QemuA32Case endless;
    // Branches to itself, so only the one-second limit ends this run.
    endless.snippet = "1:\n    b 1b";
    QemuA32Options options;
    options.timeout_seconds = 1;
    EXPECT_FALSE(RunQemuA32({endless}, options, nullptr, &error));
    EXPECT_NE(error.find("time limit"), std::string::npos) << error;
}

}  // namespace
}  // namespace wexor::test
