// The flags the object bank leaves for the guest's conditional code, against qemu-arm's CMP: its own
// compare and the compare a slot lookup stands in for (with 0 below slot 19, with 38 from there on).

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/guest/support/QemuA32.h"

namespace {

using wexor::recomp::a32::GuestState;
using wexor::test::QemuA32Case;
using wexor::test::QemuA32Outcome;

// Bits below the flags that must survive: Q and a few of the guest's other bits.
constexpr std::uint32_t kCpsrRest = 0x08000010u | 0x00012340u;

std::vector<QemuA32Outcome> RunQemu(const std::vector<QemuA32Case>& cases) {
    std::string missing;
    EXPECT_TRUE(wexor::test::QemuA32ToolsAvailable(&missing))
        << "needs " << missing << " (scripts/install-deps installs them)";
    std::vector<QemuA32Outcome> outcomes;
    std::string error;
    EXPECT_TRUE(wexor::test::RunQemuA32(cases, wexor::test::QemuA32Options{}, &outcomes, &error)) << error;
    return outcomes;
}

QemuA32Case CompareCase(std::uint32_t a, std::uint32_t b) {
    QemuA32Case c;
    c.snippet = "cmp r0, r1";
    c.initial.r[0] = a;
    c.initial.r[1] = b;
    return c;
}

TEST(ObjectBankCompareQemu, CompareLeavesTheFlagsOfCmpAndKeepsTheLowBits) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> operands = {
        {0, 0},
        {1, 0},
        {0, 1},
        {38, 38},
        {39, 38},
        {5, 38},
        {0xFFFFFFFF, 0xFFFFFFFF},
        {0xFFFFFFFF, 0},
        {0x7FFFFFFF, 0xFFFFFFFF},  // signed overflow
        {0x80000000, 1},           // signed overflow
        {0x80000000, 0x7FFFFFFF},
        {0x7FFFFFFF, 0x80000000},
        {0, 0x80000000},
    };
    std::vector<QemuA32Case> cases;
    for (const auto& [a, b] : operands) {
        cases.push_back(CompareCase(a, b));
    }
    const std::vector<QemuA32Outcome> outcomes = RunQemu(cases);
    ASSERT_EQ(outcomes.size(), operands.size());
    for (std::size_t i = 0; i < operands.size(); ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << operands[i].first << " vs " << operands[i].second);
        for (const std::uint32_t flagsBefore : {0u, 0xF0000000u}) {
            GuestState guest{};
            guest.cpsr = kCpsrRest | flagsBefore;
            WexorNativeGame::ObjectBankExtension::Compare(guest, operands[i].first, operands[i].second);
            EXPECT_EQ(guest.cpsr & 0xF0000000u, outcomes[i].final.cpsr & 0xF0000000u);
            EXPECT_EQ(guest.cpsr & 0x0FFFFFFFu, kCpsrRest);
        }
    }
}

TEST(ObjectBankCompareQemu, ASlotLookupLeavesTheFlagsOfItsRangeCompare) {
    struct Row {
        std::uint32_t slot;
        std::uint32_t comparedWith;
    };
    const Row rows[] = {{0, 0},   {18, 0},         {19, 38},        {38, 38},        {39, 38},
                        {40, 38}, {0xFFFFFFFF, 0}, {0x80000000, 0}, {0x7FFFFFFF, 38}};
    std::vector<QemuA32Case> cases;
    for (const Row& row : rows) {
        cases.push_back(CompareCase(row.slot, row.comparedWith));
    }
    const std::vector<QemuA32Outcome> outcomes = RunQemu(cases);
    ASSERT_EQ(outcomes.size(), std::size(rows));
    WexorTestSupport::GuestImageBuilder image;
    image.BuildPlayState({});
    WexorNativeGame::ObjectBankExtension bank(image.Memory());
    bank.SetExtendedDrawDistance(true);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].slot);
        GuestState guest{};
        guest.cpsr = kCpsrRest;
        guest.r[0] = rows[i].slot;
        guest.r[15] = 0x1B3130;
        wexor::recomp::a32::ExecutionResult result;
        ASSERT_TRUE(bank.Execute(0x1B3130, guest, &result, nullptr));
        EXPECT_EQ(guest.cpsr & 0xF0000000u, outcomes[i].final.cpsr & 0xF0000000u);
        EXPECT_EQ(guest.cpsr & 0x0FFFFFFFu, kCpsrRest);
    }
}

}  // namespace
