// The bridge's guest entry points are the UI function contracts' PCs, sorted, each once.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/WexorNativeUiLifecycleBridge.h"

namespace {

// The 63 entry PCs in ascending order.
constexpr std::array<std::uint32_t, 63> kSortedEntryPcs = {
    0x2D7974, 0x2D7A78, 0x2D7C28, 0x2E2E60, 0x2E9B4C, 0x2EB05C, 0x2EBA9C, 0x2EC3E4, 0x316CEC, 0x33187C, 0x33C1B8,
    0x33C20C, 0x33C25C, 0x33C730, 0x34BE04, 0x353998, 0x355830, 0x35D190, 0x377A04, 0x41DEF0, 0x41E968, 0x41EC50,
    0x42401C, 0x424324, 0x424C20, 0x424F20, 0x425164, 0x4252BC, 0x427CE4, 0x42B9F4, 0x42D0E4, 0x42DA14, 0x42DDA8,
    0x42DF3C, 0x42F5A8, 0x42F9A8, 0x4338EC, 0x433AB4, 0x434C80, 0x438740, 0x4392C8, 0x4456A8, 0x449A38, 0x44E0D4,
    0x45554C, 0x45598C, 0x457318, 0x4596D0, 0x45ACCC, 0x46345C, 0x4676A4, 0x4682A0, 0x469B70, 0x46ACB8, 0x46B114,
    0x46B554, 0x470DF0, 0x4715C0, 0x475CA8, 0x476E1C, 0x47A940, 0x480BD8, 0x4C1044,
};

TEST(WexorNativeUiLifecycleBridgeTest, GuestEntryPointsAreTheContractPcsSorted) {
    const std::vector<std::uint32_t>& entries = WexorNativeGame::WexorNativeUiLifecycleBridge::GuestEntryPoints();
    ASSERT_EQ(entries.size(), 63u);
    EXPECT_EQ(entries.front(), 0x2D7974u);
    EXPECT_EQ(entries.back(), 0x4C1044u);
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), kSortedEntryPcs.begin(), kSortedEntryPcs.end()));
}

}  // namespace
