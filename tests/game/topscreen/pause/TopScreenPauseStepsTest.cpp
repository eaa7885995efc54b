// The pause transactions' step lists and the item description's matrices and calls: the words the game's
// functions get, checked against the float values they encode where the words are matrices.
#include "game/topscreen/pause/TopScreenPauseSteps.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenItemDescriptionCalls.h"

namespace {

using WexorNativeGame::TopScreenDescriptionCall;
using WexorNativeGame::TopScreenPauseStep;
using WexorNativeGame::TopScreenPauseStepList;

// Copies just the first count entries, because the step array has a fixed size and what lies
// behind count is not part of the list. Comparing the vectors then checks length, order and
// content at once.
std::vector<TopScreenPauseStep> Steps(const TopScreenPauseStepList& list) {
    return {list.steps.begin(), list.steps.begin() + list.count};
}

constexpr TopScreenPauseStep Call(std::uint32_t function, std::uint32_t r0, std::uint32_t r1) {
    return {true, function, r0, r1};
}
// The first field tells a write (false) from a call (true). A write holds its address and value
// where a call holds the function and r0, and leaves the fourth field 0.
constexpr TopScreenPauseStep Write(std::uint32_t address, std::uint32_t value) {
    return {false, address, value, 0};
}

TEST(TopScreenPauseStepsTest, EachTransactionCallsAndWritesInItsOrder) {
    constexpr std::uint32_t kGate = 0x08123400;
    // Last page and select save share these four steps. The gate address reaches the third call as
    // r0, and the word at 0x005043E8 is set only after the three calls.
    const std::vector<TopScreenPauseStep> lastPagePrefix = {Call(0x0035B164, 0, 0), Call(0x002F43E8, 0, 0),
                                                            Call(0x00374BE8, kGate, 3), Write(0x005043E8, 1)};
    // The touch value does not rise with the page number: page 3 has the lowest, 0x0C.
    for (const auto [page, touch] : {std::pair{1, 0x10u}, std::pair{2, 0x14u}, std::pair{3, 0x0Cu}}) {
        std::vector<TopScreenPauseStep> expected = lastPagePrefix;
        expected.push_back(Write(0x0050AF68, touch));
        expected.push_back(Write(0x0050AF90, 0));
        EXPECT_EQ(Steps(WexorNativeGame::TopScreenLastPageSteps(kGate, static_cast<std::uint8_t>(page))), expected)
            << page;
    }
    // Pages run from 1 to 3, so the values just outside, 0 and 4, give an empty list: no call and
    // no write.
    EXPECT_EQ(WexorNativeGame::TopScreenLastPageSteps(kGate, 0).count, 0u);
    EXPECT_EQ(WexorNativeGame::TopScreenLastPageSteps(kGate, 4).count, 0u);

    std::vector<TopScreenPauseStep> selectSave = lastPagePrefix;
    selectSave.insert(selectSave.end(),
                      {Call(0x002FD84C, 1, 1), Write(0x0050AF68, 0), Write(0x0050AF90, 0), Call(0x0043ACA8, 0, 0)});
    EXPECT_EQ(Steps(WexorNativeGame::TopScreenSelectSaveSteps(kGate)), selectSave);
    EXPECT_EQ(WexorNativeGame::TopScreenSelectSaveSteps(kGate).count, 8u) << "the longest list fills the array";

    EXPECT_EQ(Steps(WexorNativeGame::TopScreenSystemOpenSteps(0x00412340)),
              (std::vector<TopScreenPauseStep>{Call(0x00412340, 0, 0), Write(0x005043E8, 1), Call(0x002FD84C, 1, 0),
                                               Write(0x0050AF68, 0), Call(0x0043ACA8, 0, 0)}));
    EXPECT_EQ(Steps(WexorNativeGame::TopScreenStartCloseSteps(0x00415550)),
              (std::vector<TopScreenPauseStep>{Call(0x00415550, 0, 0), Write(0x0050AF68, 2), Write(0x005043E8, 0),
                                               Call(0x002FD84C, 0, 1)}));
}

TEST(TopScreenPauseStepsTest, DescriptionMatricesEncodeTheirFloatsAndTheCallsPointIntoTheReserve) {
    // Read by rows, the first output is 1 - y/120 and the second 1 - x/200. So y from 0 to 240 and
    // x from 0 to 400 each run from 1 to -1, with the axes swapped.
    const float projection[16] = {0.0f, -1.0f / 120.0f, 0.0f, 1.0f,  -0.005f, -0.0f, -0.0f, 1.0f,
                                  0.0f, 0.0f,           0.5f, -0.5f, 0.0f,    0.0f,  0.0f,  1.0f};
    for (std::size_t index = 0; index < 16; ++index) {
        // The bits are compared, not the floats, since -0.0f equals 0.0f as a float but is the
        // word 0x80000000.
        EXPECT_EQ(WexorNativeGame::kTopScreenItemDescriptionProjection[index],
                  std::bit_cast<std::uint32_t>(projection[index]))
            << index;
        // In a 4x4 matrix stored as 16 words the diagonal is at 0, 5, 10 and 15, the multiples of
        // 5.
        const float identity = index % 5 == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(WexorNativeGame::kTopScreenItemDescriptionIdentity[index], std::bit_cast<std::uint32_t>(identity))
            << index;
    }

    constexpr std::uint32_t kSp = 0x0FFFFF00;
    for (const std::uint32_t offset : {0u, 300u}) {
        const std::array<TopScreenDescriptionCall, 7> calls =
            WexorNativeGame::TopScreenItemDescriptionCalls(kSp, offset);
        // The two stack addresses are 64 bytes apart, the size of one 16-word matrix, so the
        // matrices do not overlap and end at kSp. The offset reaches only the first 0x002FEABC
        // call; the last one passes 0 whatever the offset was.
        const std::array<TopScreenDescriptionCall, 7> expected = {{
            {0x0032471C, 0x005C58D8, 0, 0, 0},
            {0x003246EC, 0x005C58D8, kSp - 128, kSp - 64, 0},
            {0x003246BC, 0x005C58D8, kSp - 64, 0, 0},
            {0x002F9C74, 0x005C58D8, 0, 0, 0},
            {0x002FEABC, offset, 0, 480, 400},
            {0x0042CBCC, 0x005C1878, 0, 0, 0},
            {0x002FEABC, 0, 0, 480, 400},
        }};
        EXPECT_EQ(calls, expected) << offset;
    }
    // Both matrices lie inside the reserve the runtime checks.
    EXPECT_LE(WexorNativeGame::kTopScreenItemDescriptionProjectionBelow,
              WexorNativeGame::kTopScreenItemDescriptionStackReserve);
}

}  // namespace
