#pragma once

// The step lists of the four pause transactions: guest calls (r0 and r1 given) and guest word writes, in
// the order the pause transaction runtime performs them at its hook.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

// One step: a call of `target` with r0 = `first` and r1 = `second`, or a write of `first` to `target`.
struct TopScreenPauseStep {
    bool is_call = false;
    std::uint32_t target = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    bool operator==(const TopScreenPauseStep&) const = default;
};

struct TopScreenPauseStepList {
    std::array<TopScreenPauseStep, 8> steps{};
    std::uint32_t count = 0;
};

// The touch-button value that re-opens pause page 1, 2 or 3 (0x10, 0x14, 0x0C); 0 for any other page.
std::uint32_t TopScreenLastPageTouchValue(std::uint8_t page);

// Re-open the last page; `gate` is the scene record the transaction began with. Empty for a page the
// touch-button word cannot name.
TopScreenPauseStepList TopScreenLastPageSteps(std::uint32_t gate, std::uint8_t page);
TopScreenPauseStepList TopScreenSelectSaveSteps(std::uint32_t gate);
// Open the System page from the page whose close routine is `entryPc`.
TopScreenPauseStepList TopScreenSystemOpenSteps(std::uint32_t entryPc);
// Close the pause menu through the open page's close routine `entryPc`.
TopScreenPauseStepList TopScreenStartCloseSteps(std::uint32_t entryPc);

}  // namespace WexorNativeGame
