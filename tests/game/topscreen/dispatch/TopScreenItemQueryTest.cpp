// The item buttons' rules of the single-screen layout as tables: the query answer from the game's answer,
// the extended input and the button word; the compatibility overrides; the slot item id; the begin and
// completion of an items-page selection.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include <gtest/gtest.h>

#include "game/topscreen/dispatch/TopScreenItemQuery.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"

namespace {

using namespace WexorNativeGame;

// Flags that are not listed keep the frame's default, which the tables below read as clear.
// Nothing checks the indexes here, so each one must lie inside the array; the highest in use is
// 11.
TopScreenExtendedInputFrame Frame(std::initializer_list<int> flags) {
    TopScreenExtendedInputFrame frame;
    for (const int flag : flags) {
        frame.flags[static_cast<std::size_t>(flag)] = 1;
    }
    return frame;
}

TEST(TopScreenItemQueryContractsTest, TheFourSitesAreTheDispatchEntriesOfTheirQueries) {
    const auto contracts = TopScreenVerifiedItemQueryContracts();
    ASSERT_EQ(contracts.size(), 4u);
    const std::uint32_t pcs[] = {0x00349504, 0x003494F4, 0x002C3960, 0x002C3950};
    const std::uint32_t offsets[] = {0x3C, 0x40, 0x44, 0x48};
    const std::uint32_t masks[] = {0x04000000, 0x02000000, 0x04000000, 0x02000000};
    const auto entries = TopScreenItemDispatchEntries();
    for (std::size_t q = 0; q < 4; ++q) {
        EXPECT_EQ(static_cast<std::size_t>(contracts[q].query), q);
        EXPECT_EQ(contracts[q].pc, pcs[q]);
        EXPECT_EQ(contracts[q].native_offset, offsets[q]);
        EXPECT_EQ(contracts[q].button_mask, masks[q]);
        // std::binary_search needs ascending input, so a dispatch entry added out of order can
        // make this lookup miss an address that is in the list.
        EXPECT_TRUE(std::binary_search(entries.begin(), entries.end(), contracts[q].pc)) << contracts[q].name;
    }
}

TEST(TopScreenItemQueryTest, TheAnswerCombinesTheGamesAnswerTheLaneInputAndTheButtonBit) {
    struct Case {
        const char* what;
        TopScreenItemQuery query;
        TopScreenExtendedInputFrame input;
        bool native;
        bool forced;
        std::uint32_t buttons;
        bool answer;
    };
    const auto q0 = TopScreenItemQuery::ItemIPressed;
    const auto q1 = TopScreenItemQuery::ItemIIPressed;
    const auto q2 = TopScreenItemQuery::ItemIHeld;
    const auto q3 = TopScreenItemQuery::ItemIIHeld;
    const Case cases[] = {
        {"input off, button bit clear: the game's no", q0, Frame({}), false, false, 0, false},
        {"input off: the game's yes", q0, Frame({}), true, false, 0x04000000, true},
        {"input on, button bit clear", q0, Frame({0}), false, false, 0, true},
        {"input on, the game already holds the button", q0, Frame({0}), false, false, 0x04000000, false},
        {"the other button's bit does not matter", q1, Frame({1}), false, false, 0x04000000, true},
        {"a forced answer", q3, Frame({}), false, true, 0xFFFFFFFF, true},
        {"another query's input", q2, Frame({0, 1, 3}), false, false, 0, false},
        // The first mode maps its own inputs onto the lanes.
        {"first mode: held with 6 presses item I", q0, Frame({10, 2, 6}), false, false, 0, true},
        {"first mode: pressed with 8 presses item I", q0, Frame({10, 0, 8}), false, false, 0, true},
        {"first mode: flag 0 alone", q0, Frame({10, 0}), false, false, 0, false},
        {"first mode: held with 7 presses item II", q1, Frame({10, 2, 7}), false, false, 0, true},
        {"first mode: pressed with 9 presses item II", q1, Frame({10, 0, 9}), false, false, 0, true},
        {"first mode: held with 8 holds item I", q2, Frame({10, 2, 8}), false, false, 0, true},
        {"first mode: held with 9 holds item II", q3, Frame({10, 2, 9}), false, false, 0, true},
        {"first mode: the held lanes need flag 2", q2, Frame({10, 0, 6, 7, 8, 9}), false, false, 0, false},
        {"first mode: no flag 2, item II held", q3, Frame({10, 0, 3, 8, 9}), false, false, 0, false},
        {"first mode ignores the plain held flag", q3, Frame({10, 3}), false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TopScreenItemQueryState state;
        const auto q = static_cast<std::size_t>(c.query);
        state.native[q] = c.native;
        state.forced[q] = c.forced;
        state.input = c.input;
        state.buttons = c.buttons;
        EXPECT_EQ(ResolveTopScreenItemQuery(c.query, state), c.answer);
        // Outside the first mode a lane is requested by the flag with the query's own number. The
        // first mode's pairs are not worked out again here, so its rows skip the second check.
        const bool requested = c.input.flags[10] == 0 && c.input.flags[q] != 0;
        if (c.input.flags[10] == 0) {
            EXPECT_EQ(ResolveTopScreenItemLane({c.native, requested, c.forced, c.buttons,
                                                TopScreenVerifiedItemQueryContracts()[q].button_mask}),
                      c.answer)
                << "the lane rule is the query rule's last step";
        }
    }
}

TEST(TopScreenItemQueryTest, OverridesAndOverrideInputsFollowTheModes) {
    struct Case {
        const char* what;
        TopScreenExtendedInputFrame input;
        std::uint8_t slotI;
        std::uint8_t slotII;
        std::array<bool, 4> forced;
        bool slotOverride;
        bool queryOverride;
    };
    const Case cases[] = {
        {"nothing", Frame({}), 69, 70, {}, false, false},
        {"slot I on its item", Frame({4}), 69, 70, {true, false, true, false}, true, true},
        {"slot II on its item", Frame({5}), 69, 70, {false, true, false, true}, true, true},
        {"slot inputs over other items", Frame({4, 5}), 70, 69, {}, true, true},
        {"the second mode turns the overrides off", Frame({11, 4, 5}), 69, 70, {}, false, false},
        {"the first mode turns them off", Frame({10, 4, 5}), 69, 70, {}, false, false},
        {"second mode with an item input", Frame({11, 3}), 0, 0, {}, false, true},
        {"no mode, an item input", Frame({1}), 0, 0, {}, false, true},
        {"first mode: held with 7", Frame({10, 2, 7}), 0, 0, {}, false, true},
        {"first mode: held alone", Frame({10, 2}), 0, 0, {}, false, false},
        {"first mode: pressed with 9", Frame({10, 0, 9}), 0, 0, {}, false, true},
        {"first mode: pressed with 6", Frame({10, 0, 6}), 0, 0, {}, false, false},
        {"first mode: plain item inputs", Frame({10, 1, 3}), 0, 0, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BuildTopScreenItemCompatibilityOverrides(c.input, c.slotI, c.slotII), c.forced);
        EXPECT_EQ(HasTopScreenSlotItemOverrideInput(c.input), c.slotOverride);
        // Flags 10 and 11 both silence the slot inputs but treat the item inputs differently. With
        // 11, flag 3 still counts; with 10, flags 1 and 3 do not, and a full pair such as 2 with 7
        // is needed.
        EXPECT_EQ(HasTopScreenItemQueryOverrideInput(c.input), c.queryOverride);
    }
}

TEST(TopScreenItemQueryTest, SlotItemIdsAndTheItemsSelection) {
    // Slot 3 turns into 69 and slot 4 into 70, each under its own override flag. Slot 5 keeps its
    // id even with both flags set.
    EXPECT_EQ(ResolveTopScreenSlotItemId({3, 255, true, false, 0}), 69);
    EXPECT_EQ(ResolveTopScreenSlotItemId({4, 255, true, true, 0}), 70);
    EXPECT_EQ(ResolveTopScreenSlotItemId({4, 255, true, false, 0}), 255) << "slot II needs its own override";
    EXPECT_EQ(ResolveTopScreenSlotItemId({3, 12, true, true, 1}), 12) << "keep reports the item unchanged";
    EXPECT_EQ(ResolveTopScreenSlotItemId({5, 255, true, true, 0}), 255);

    // A selection begins when the number is 2, and not at 1 or 11. The first flag gives selection
    // 5 and wins when both are set; the second alone gives 23. A refused begin returns 0.
    struct Begin {
        TopScreenItemsSelectionBegin in;
        bool begin;
        std::uint32_t selection;
    };
    const Begin begins[] = {
        {{true, true, 2}, true, 5},  {{false, true, 2}, true, 23},  {{false, false, 2}, false, 0},
        {{true, true, 1}, false, 0}, {{true, false, 11}, false, 0},
    };
    for (const Begin& b : begins) {
        const TopScreenItemsSelectionBeginResult result = ResolveTopScreenItemsSelectionBegin(b.in);
        EXPECT_EQ(result.begin, b.begin);
        EXPECT_EQ(result.selection, b.selection);
    }

    // No completion in this test produces 99, so an output that still holds it was not written.
    std::uint32_t selection = 99;
    std::uint16_t code = 99;
    // Completion needs 11 as its second value. It hands the selection back unchanged and derives
    // the code from it: 23 gives 191 and 5 gives 7.
    ASSERT_TRUE(CompleteTopScreenItemsSelection(23, 11, &selection, &code));
    EXPECT_EQ(selection, 23u);
    EXPECT_EQ(code, 191);
    ASSERT_TRUE(CompleteTopScreenItemsSelection(5, 11, &selection, &code));
    EXPECT_EQ(code, 7);
    // Both outputs are optional: null pointers are skipped and the completion still succeeds.
    EXPECT_TRUE(CompleteTopScreenItemsSelection(5, 11, nullptr, nullptr));
    selection = 99;
    code = 99;
    EXPECT_FALSE(CompleteTopScreenItemsSelection(5, 10, &selection, &code));
    // Selection 0 is refused even at 11; it is what a refused begin returns, so it never counts as
    // a running selection.
    EXPECT_FALSE(CompleteTopScreenItemsSelection(0, 11, &selection, &code));
    EXPECT_EQ(selection, 99u) << "a failed completion leaves the outputs alone";
    EXPECT_EQ(code, 99);
}

}  // namespace
