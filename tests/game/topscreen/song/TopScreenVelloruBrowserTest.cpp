// Browsing the twelve songs on the instrument page: first steps, wrapping, the held-direction repeat, the
// toggle that hides the native song view, and leaving the song list.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/song/TopScreenVelloruBrowser.h"

namespace {

using namespace WexorNativeGame;

TopScreenVelloruState Page(std::uint32_t page, bool active = true) {
    TopScreenVelloruState state;
    state.active = active;
    state.page = page;
    return state;
}

// One update with a direction pressed this update ('L', 'R'), held since earlier ('l', 'r') or none ('.').
void Step(TopScreenVelloruBrowser& browser, char input, const TopScreenVelloruState& state = Page(12)) {
    const bool left = input == 'l' || input == 'L';
    const bool right = input == 'r' || input == 'R';
    browser.Advance(state, left, right, input == 'L', input == 'R', false);
}

TEST(TopScreenVelloruBrowser, FirstStepsPickTheEndsAndStepsWrapAround) {
    const struct {
        const char* inputs;
        std::int32_t selected;
    } cases[] = {
        {"R", 0},    {"L", 11},  {"L.R", 0}, {"R.L", 11}, {"R.R.L", 0},
        {"L.L", 10}, {"R.R", 1}, {"", -2},   {"...", -2}, {"Rl", 11},  // a new direction steps even without its press
    };
    for (const auto& test : cases) {
        TopScreenVelloruBrowser browser;
        for (const char* input = test.inputs; *input != 0; ++input) {
            Step(browser, *input);
        }
        EXPECT_EQ(browser.selected, test.selected) << test.inputs;
    }
}

TEST(TopScreenVelloruBrowser, AHeldDirectionRepeatsAfterTwelveUpdatesThenEveryFifth) {
    TopScreenVelloruBrowser browser;
    Step(browser, 'L');  // song 11
    std::vector<int> steps;
    std::int32_t before = browser.selected;
    Step(browser, 'R');  // from 11 a right step wraps to 0
    EXPECT_EQ(browser.selected, 0);
    before = browser.selected;
    for (int update = 1; update <= 27; ++update) {
        Step(browser, 'r');
        if (browser.selected != before) {
            steps.push_back(update);
            before = browser.selected;
        }
    }
    EXPECT_EQ(steps, (std::vector<int>{12, 17, 22, 27}));
    EXPECT_EQ(browser.selected, 4);
    EXPECT_EQ(browser.lastDirection, 1);

    // A fresh press of the held direction steps at once and starts the wait again.
    Step(browser, 'R');
    EXPECT_EQ(browser.selected, 5);
    EXPECT_EQ(browser.repeat, 0u);
    for (int update = 1; update <= 11; ++update) {
        Step(browser, 'r');
    }
    EXPECT_EQ(browser.selected, 5);
    Step(browser, 'r');
    EXPECT_EQ(browser.selected, 6);
}

TEST(TopScreenVelloruBrowser, TheToggleHidesAndShowsWithItsSoundsAndHiddenItDoesNotMove) {
    TopScreenVelloruBrowser browser;
    Step(browser, 'R');
    browser.Advance(Page(12), false, true, false, true, true);
    EXPECT_TRUE(browser.hidden);
    EXPECT_EQ(browser.soundRequest, 0x01000499u);
    EXPECT_EQ(browser.selected, 0) << "a hidden browser does not step";
    Step(browser, 'R');
    EXPECT_EQ(browser.selected, 0);
    EXPECT_EQ(browser.soundRequest, 0u) << "the sound is asked for once";
    browser.Advance(Page(12), false, false, false, false, true);
    EXPECT_FALSE(browser.hidden);
    EXPECT_EQ(browser.soundRequest, 0x01000498u);
    Step(browser, 'R');
    EXPECT_EQ(browser.selected, 1);

    // An inactive page ignores the toggle and the direction.
    browser.Advance(Page(12, false), false, true, false, true, true);
    EXPECT_FALSE(browser.hidden);
    EXPECT_EQ(browser.selected, 1);
}

TEST(TopScreenVelloruBrowser, LeavingTheSongListDropsTheSelectionAndResetClearsAll) {
    TopScreenVelloruBrowser browser;
    Step(browser, 'R');
    Step(browser, 'r');
    for (const std::uint32_t page : {4u, 0u, 13u}) {
        TopScreenVelloruBrowser copy = browser;
        Step(copy, 'R', Page(page));
        EXPECT_EQ(copy.selected, -2) << page;
        EXPECT_EQ(copy.lastDirection, 0) << page;
        EXPECT_EQ(copy.repeat, 0u) << page;
    }
    browser.Advance(Page(12), false, false, false, false, true);
    browser.Reset();
    EXPECT_EQ(browser.selected, -2);
    EXPECT_FALSE(browser.hidden);
    EXPECT_EQ(browser.lastDirection, 0);
    EXPECT_EQ(browser.soundRequest, 0u);
}

}  // namespace
