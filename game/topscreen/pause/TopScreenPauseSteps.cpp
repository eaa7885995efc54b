/*
 * Builds, as plain data, the ordered guest calls and word writes of each pause transaction;
 * nothing here touches the guest. The runtime plays a list from its cursor and reads the results
 * of the opening calls, so the position of a step matters as much as its content.
 */
#include "game/topscreen/pause/TopScreenPauseSteps.h"

#include <initializer_list>

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kWord005043E8 = 0x005043E8;
constexpr std::uint32_t kTouchButtonWord = 0x0050AF68;
constexpr std::uint32_t kWord0050AF90 = 0x0050AF90;
// The guest functions called are named by their addresses: what they do is the game's business.

constexpr TopScreenPauseStep Call(std::uint32_t function, std::uint32_t r0, std::uint32_t r1) {
    return {true, function, r0, r1};
}
constexpr TopScreenPauseStep Write(std::uint32_t address, std::uint32_t value) {
    return {false, address, value, 0};
}

TopScreenPauseStepList List(std::initializer_list<TopScreenPauseStep> steps) {
    TopScreenPauseStepList list;
    for (const TopScreenPauseStep& step : steps) {
        // The SELECT save list already fills all eight slots, so a longer list needs a larger
        // array first.
        list.steps[list.count++] = step;
    }
    return list;
}

}  // namespace

std::uint32_t TopScreenLastPageTouchValue(std::uint8_t page) {
    switch (page) {
        case 1:
            return 0x10;
        case 2:
            return 0x14;
        case 3:
            return 0x0C;
        default:
            return 0;
    }
}

TopScreenPauseStepList TopScreenLastPageSteps(std::uint32_t gate, std::uint8_t page) {
    const std::uint32_t touch = TopScreenLastPageTouchValue(page);
    if (touch == 0) {
        return {};
    }
    // The three calls must stay first: the runtime checks r0 and the open gates while its cursor
    // is 1 to 3, and the touch word written after them no longer holds the 2 those gates demand.
    return List({Call(0x0035B164, 0, 0), Call(0x002F43E8, 0, 0), Call(0x00374BE8, gate, 3), Write(kWord005043E8, 1),
                 Write(kTouchButtonWord, touch), Write(kWord0050AF90, 0)});
}

TopScreenPauseStepList TopScreenSelectSaveSteps(std::uint32_t gate) {
    return List({Call(0x0035B164, 0, 0), Call(0x002F43E8, 0, 0), Call(0x00374BE8, gate, 3), Write(kWord005043E8, 1),
                 Call(0x002FD84C, 1, 1), Write(kTouchButtonWord, 0), Write(kWord0050AF90, 0), Call(0x0043ACA8, 0, 0)});
}

TopScreenPauseStepList TopScreenSystemOpenSteps(std::uint32_t entryPc) {
    return List({Call(entryPc, 0, 0), Write(kWord005043E8, 1), Call(0x002FD84C, 1, 0), Write(kTouchButtonWord, 0),
                 Call(0x0043ACA8, 0, 0)});
}

TopScreenPauseStepList TopScreenStartCloseSteps(std::uint32_t entryPc) {
    // The 2 left in the touch word is the value the open gates require before a page can be opened
    // again.
    return List({Call(entryPc, 0, 0), Write(kTouchButtonWord, 2), Write(kWord005043E8, 0), Call(0x002FD84C, 0, 1)});
}

}  // namespace WexorNativeGame
