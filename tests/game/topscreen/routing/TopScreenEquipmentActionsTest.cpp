// The D-pad's equipment actions: the owned-value search, the boots, tunic and shield cycles, the two
// boots toggles and the sword toggle, which decides alone when pressed.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/routing/TopScreenDpadActions.h"

namespace {

using namespace WexorNativeGame;
using Action = TopScreenDpadAction;

// Sets the pressed flags only and leaves the held ones at their defaults, a difference the last
// test of the file depends on.
TopScreenDpadActionState Pressed(std::initializer_list<Action> actions) {
    TopScreenDpadActionState state;
    for (const Action action : actions) {
        state.pressed[static_cast<std::size_t>(action)] = true;
    }
    return state;
}

// Packs the equipped values one per four bits, with the sword lowest and the boots highest: sword
// 1, shield 2, tunic 1 and boots 3 give 0x3121. The owned word is divided the same way, but there
// each value has its own bit, value v at bit v - 1 of its group. So 0x6000 means boots 2 and 3.
TopScreenEquipmentActionState Equipment(std::uint16_t owned, unsigned sword, unsigned shield, unsigned tunic,
                                        unsigned boots) {
    return {true, owned, static_cast<std::uint16_t>(sword | shield << 4 | tunic << 8 | boots << 12)};
}

// The change expected when a press succeeds. The slot has the same order as the packed groups: 0
// sword, 1 shield, 2 tunic, 3 boots. A default-constructed change stands for nothing to do.
TopScreenEquipmentChange Change(std::uint32_t slot, std::uint32_t value) {
    TopScreenEquipmentChange change;
    change.apply = change.valid = change.refresh = true;
    change.slot = slot;
    change.value = value;
    return change;
}

// The result carries 0x100 when something was found, with the value in the low byte, so 0 means
// none. A value v counts if bit v - 1 survives both owned and mask. From 1 with 0b101 the search
// tries 2, finds its bit clear, and stops at 3, giving 0x103. The current value is tried last, so
// a caller must compare it with the result to notice that nothing would change.
TEST(TopScreenEquipmentActionsTest, NextOwnedValueSearchesFromTheValueAfterTheCurrentAndWraps) {
    struct Case {
        std::uint8_t current, owned, mask;
        std::uint16_t expected;
    };
    for (const Case& c : std::vector<Case>{
             {1, 0b111, 7, 0x102},  // after 1 comes 2
             {2, 0b111, 7, 0x103},
             {3, 0b111, 7, 0x101},  // wraps
             {1, 0b101, 7, 0x103},  // 2 not owned: skipped
             {3, 0b100, 7, 0x103},  // only the current one: itself
             {0, 0b010, 7, 0x102},  // nothing equipped: the search starts at 1
             {2, 0b001, 6, 0x000},  // masked away: none
             {1, 0b000, 7, 0x000},
         }) {
        SCOPED_TRACE(testing::Message() << int(c.current) << " " << int(c.owned) << " " << int(c.mask));
        EXPECT_EQ(NextOwnedValue(c.current, c.owned, c.mask), c.expected);
    }
}

// Each result is fed back as the equipped boots, which walks the full circle from 1 through 2 and
// 3 to 1. The owned word 0x6000 has no bit for the normal boots, yet the cycle returns to them, so
// they count as owned regardless. With 0x0000 the search comes back to the boots already worn,
// which is no change.
TEST(TopScreenEquipmentActionsTest, AllBootsCycleNormalHeavyFloatingAndOnlyNormalBootsChangeNothing) {
    const TopScreenDpadActionState press = Pressed({Action::AllBootsToggle});
    unsigned boots = 1;
    for (const unsigned expected : {2u, 3u, 1u}) {
        const TopScreenEquipmentChange change =
            ResolveTopScreenEquipmentAction(press, Equipment(0x6000, 1, 1, 1, boots));
        EXPECT_EQ(change, Change(3, expected));
        boots = change.value;
    }
    EXPECT_EQ(ResolveTopScreenEquipmentAction(press, Equipment(0x0000, 1, 1, 1, 1)), TopScreenEquipmentChange{});
    EXPECT_EQ(ResolveTopScreenEquipmentAction(press, Equipment(0x4000, 1, 1, 1, 1)), Change(3, 3))
        << "heavy boots missing: straight to floating";
}

// The first shield can be left but not reached: from 1 the toggle goes to 2, and from 3 it goes
// back to 2 although 0x0070 owns all three. Tunics have no such exception, and 0x0500 lacks the
// second, so the step from 1 lands on 3.
TEST(TopScreenEquipmentActionsTest, ShieldTogglesOnlyBetweenTheSecondAndThirdShieldsAndTunicsCycle) {
    const TopScreenDpadActionState shield = Pressed({Action::ShieldToggle});
    EXPECT_EQ(ResolveTopScreenEquipmentAction(shield, Equipment(0x0070, 1, 2, 1, 1)), Change(1, 3));
    EXPECT_EQ(ResolveTopScreenEquipmentAction(shield, Equipment(0x0070, 1, 3, 1, 1)), Change(1, 2));
    EXPECT_EQ(ResolveTopScreenEquipmentAction(shield, Equipment(0x0070, 1, 1, 1, 1)), Change(1, 2));
    EXPECT_EQ(ResolveTopScreenEquipmentAction(shield, Equipment(0x0030, 1, 2, 1, 1)), TopScreenEquipmentChange{})
        << "the first shield never takes part";
    const TopScreenDpadActionState tunic = Pressed({Action::TunicToggle});
    EXPECT_EQ(ResolveTopScreenEquipmentAction(tunic, Equipment(0x0500, 1, 1, 1, 1)), Change(2, 3));
    EXPECT_EQ(ResolveTopScreenEquipmentAction(tunic, Equipment(0x0100, 1, 1, 1, 1)), TopScreenEquipmentChange{});
}

// A toggle looks at its own boots: worn, it returns to 1, and otherwise it puts them on, even
// directly from the other special pair, as in the step from 2 to 3.
TEST(TopScreenEquipmentActionsTest, TheBootsTogglesSwitchBetweenTheirBootsAndNormalWhenOwned) {
    const TopScreenDpadActionState heavy = Pressed({Action::DrummetBoots});
    const TopScreenDpadActionState floating = Pressed({Action::SkiffelBoots});
    EXPECT_EQ(ResolveTopScreenEquipmentAction(heavy, Equipment(0x2000, 1, 1, 1, 1)), Change(3, 2));
    EXPECT_EQ(ResolveTopScreenEquipmentAction(heavy, Equipment(0x2000, 1, 1, 1, 2)), Change(3, 1));
    EXPECT_EQ(ResolveTopScreenEquipmentAction(heavy, Equipment(0x4000, 1, 1, 1, 1)), TopScreenEquipmentChange{});
    EXPECT_EQ(ResolveTopScreenEquipmentAction(floating, Equipment(0x4000, 1, 1, 1, 2)), Change(3, 3));
    EXPECT_EQ(ResolveTopScreenEquipmentAction(floating, Equipment(0x4000, 1, 1, 1, 3)), Change(3, 1));
    // A press that cannot apply gives way to the next pressed action.
    EXPECT_EQ(ResolveTopScreenEquipmentAction(Pressed({Action::DrummetBoots, Action::TunicToggle}),
                                              Equipment(0x0300, 1, 1, 1, 1)),
              Change(2, 2));
    TopScreenEquipmentActionState notReady = Equipment(0x2000, 1, 1, 1, 1);
    // The boots are owned and pressed here, so readiness alone holds the change back.
    notReady.ready = false;
    EXPECT_EQ(ResolveTopScreenEquipmentAction(heavy, notReady), TopScreenEquipmentChange{});
}

// The boots are pressed along with the sword in every case and are owned as well, so they would
// give a change if they were looked at. The sword's answer stands alone even when it is a refusal,
// unlike the boots toggles above. A successful swap also names the item for the sword button, 0x3D
// with sword 3 and 0x3C with sword 2.
TEST(TopScreenEquipmentActionsTest, SwordToggleSwapsTheLaterSwordsAndBlocksTheOtherPressesWhenRefused) {
    const TopScreenDpadActionState sword = Pressed({Action::SwordToggle, Action::DrummetBoots});
    TopScreenEquipmentChange toThird = Change(0, 3);
    toThird.sword_button_item = 0x3D;
    toThird.set_sword_button_item = true;
    EXPECT_EQ(ResolveTopScreenEquipmentAction(sword, Equipment(0x2006, 2, 1, 1, 1)), toThird);
    TopScreenEquipmentChange toSecond = Change(0, 2);
    toSecond.sword_button_item = 0x3C;
    toSecond.set_sword_button_item = true;
    EXPECT_EQ(ResolveTopScreenEquipmentAction(sword, Equipment(0x2006, 3, 1, 1, 1)), toSecond);
    EXPECT_EQ(ResolveTopScreenEquipmentAction(sword, Equipment(0x2007, 1, 1, 1, 1)), TopScreenEquipmentChange{})
        << "the first sword equipped: no change, and the boots press of the same refresh is not looked at";
    EXPECT_EQ(ResolveTopScreenEquipmentAction(sword, Equipment(0x2002, 2, 1, 1, 1)), TopScreenEquipmentChange{})
        << "the third sword not owned";
}

// Equipment actions are recognised by their pressed flag and direct items by their held flag, so
// the two tests read different arrays of the same state.
TEST(TopScreenEquipmentActionsTest, TheInputTestsNameTheirActions) {
    for (const Action action : {Action::DrummetBoots, Action::SkiffelBoots, Action::SwordToggle, Action::AllBootsToggle,
                                Action::TunicToggle, Action::ShieldToggle}) {
        EXPECT_TRUE(HasTopScreenEquipmentActionInput(Pressed({action}))) << int(action);
    }
    for (const Action action : {Action::View, Action::Velloru, Action::ItemZr, Action::ItemZl, Action::MinimapToggle,
                                Action::Boomerang, Action::Slingshot}) {
        EXPECT_FALSE(HasTopScreenEquipmentActionInput(Pressed({action}))) << int(action);
    }
    TopScreenDpadActionState held;
    EXPECT_FALSE(HasTopScreenDirectItemActionInput(held));
    held.held[static_cast<std::size_t>(Action::Slingshot)] = true;
    EXPECT_TRUE(HasTopScreenDirectItemActionInput(held));
    EXPECT_FALSE(HasTopScreenDirectItemActionInput(Pressed({Action::Boomerang}))) << "pressed is not held";
}

}  // namespace
