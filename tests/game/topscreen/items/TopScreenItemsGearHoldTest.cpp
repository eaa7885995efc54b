// The gear page's A hold and legend counters over synthetic gear-page memory: the tap given back to the
// game on release, the picker opened on the 15th held update, the cancellations, the slot actions by
// age, owned equipment and the game's shift and mask tables, and the legend's stable count.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "tests/game/topscreen/items/TopScreenItemsUpdateRig.h"

namespace {

using namespace WexorNativeGame;
using Rig = WexorTestSupport::TopScreenItemsUpdateRig;

constexpr std::uint32_t kChildWord = 0x0058795C;
constexpr std::uint32_t kOwned = 0x00587A0E;

// The game's tables as it ships them in this rig: row shifts 1, 4, 8 and column masks 1, 2, 4, so sword
// slots own bits 0x2/0x4/0x8, shields 0x10/0x20/0x40 and tunics 0x100/0x200/0x400.
void Equipment(Rig& rig, bool child, std::uint16_t owned) {
    // Any case in this file picks the age through this word: 1 for a child, 0 for an adult.
    rig.Put(kChildWord, child ? 1 : 0);
    rig.Put16(kOwned, owned);
    const std::uint8_t shifts[] = {1, 4, 8};
    // One loop fills both tables because each has three entries: a byte per row for the shift and
    // a 32-bit word per column for the mask. Slot 4 is row 1, column 1, so its bit is 2 << 4 =
    // 0x20.
    for (std::uint32_t row = 0; row < 3; ++row) {
        rig.Put8(0x0053CB08 + row, shifts[row]);
        rig.Put(0x0053CB24 + 4 * row, 1u << row);
    }
}

// An A press could be a tap or the start of a hold, so it is withheld until that is known. The
// release after a short hold delivers it for exactly one update.
TEST(TopScreenItemsGearHoldTest, ATapReachesTheGameAsOneAPressOnTheUpdateItIsReleased) {
    Rig rig;
    Equipment(rig, false, 0x0006);
    rig.Put(Rig::kGearCursor, 1);
    // The first argument is the buttons newly pressed, the second those held down. Later updates
    // of a hold pass 0 and A.
    rig.Pad(kTopScreenPadA, kTopScreenPadA);
    rig.Update();
    EXPECT_EQ(rig.runtime.gearHoldSlot, 1);
    // The press must vanish from both words, or the game would act on it before the hold is
    // decided.
    EXPECT_EQ(rig.Get(Rig::kPadPressed) & kTopScreenPadA, 0u) << "the press is held back";
    EXPECT_EQ(rig.Get(Rig::kPadPressedCopy) & kTopScreenPadA, 0u);
    for (int update = 0; update < 5; ++update) {
        rig.Pad(0, kTopScreenPadA);
        rig.Update();
        EXPECT_EQ(rig.Get(Rig::kPadPressedCopy) & kTopScreenPadA, 0u);
    }
    rig.Pad(0, 0);
    rig.Update();
    // The whole word is compared, so the tap comes back with no other button beside it.
    EXPECT_EQ(rig.Get(Rig::kPadPressedCopy), kTopScreenPadA) << "given back on release";
    EXPECT_EQ(rig.runtime.gearHoldSlot, -1);
    EXPECT_EQ(rig.runtime.picker.phase, kTopScreenPickerIdle);
    rig.Pad(0, 0);
    rig.Update();
    EXPECT_EQ(rig.Get(Rig::kPadPressedCopy), 0u) << "once";
}

TEST(TopScreenItemsGearHoldTest, TheFifteenthHeldUpdateOpensThePickerFromTheGearPage) {
    Rig rig;
    Equipment(rig, false, 0x0030 | 0x0040);
    rig.Put(Rig::kGearCursor, 5);
    rig.Pad(kTopScreenPadA, kTopScreenPadA);
    // The update of the press itself leaves the count at 0. The 14 updates in the loop bring it to
    // 14, and the next one opens the picker, 16 updates after the start in all, counting the
    // press.
    rig.Update();
    for (int update = 1; update <= 14; ++update) {
        rig.Pad(0, kTopScreenPadA);
        rig.Update();
        ASSERT_EQ(rig.runtime.picker.phase, kTopScreenPickerIdle) << update;
        EXPECT_EQ(rig.runtime.gearHoldCount, static_cast<std::uint32_t>(update));
    }
    rig.Pad(0, kTopScreenPadA);
    const std::vector<Rig::CallWords> calls = rig.Update();
    EXPECT_NE(rig.runtime.picker.phase, kTopScreenPickerIdle);
    EXPECT_TRUE(rig.runtime.picker.fromGearPage);
    EXPECT_EQ(rig.runtime.picker.action, TopScreenDpadAction::ShieldToggle);
    EXPECT_FALSE(rig.runtime.picker.isChild);
    // An adult's picker starts from the adult assignment, so the choices already made are kept.
    EXPECT_EQ(rig.runtime.picker.slots, rig.runtime.dpadAdult);
    // Opening the picker ends the hold, so the later release finds no hold to turn into a tap.
    EXPECT_EQ(rig.runtime.gearHoldSlot, -1);
    // This must be an ASSERT, since front() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), Rig::Sound(0x01000497));
    EXPECT_EQ(rig.Get(Rig::kPadPressedCopy) & kTopScreenPadA, 0u) << "no tap after a completed hold";
}

TEST(TopScreenItemsGearHoldTest, AMovedCursorALeftPageOrAnOpenViewerCancelsTheHoldWithoutATap) {
    enum class Cancel { Move, Page, Viewer };
    for (const Cancel cancel : {Cancel::Move, Cancel::Page, Cancel::Viewer}) {
        SCOPED_TRACE(static_cast<int>(cancel));
        Rig rig;
        Equipment(rig, false, 0x0006);
        rig.Put(Rig::kGearCursor, 0);
        rig.Pad(kTopScreenPadA, kTopScreenPadA);
        rig.Update();
        ASSERT_EQ(rig.runtime.gearHoldSlot, 0);
        // Slot 1 has an action too with 0x0006 owned. The hold must still end at -1, which shows
        // that a button merely kept down does not start a new hold on the slot moved to.
        if (cancel == Cancel::Move) {
            rig.Put(Rig::kGearCursor, 1);
        } else if (cancel == Cancel::Page) {
            rig.Put(Rig::kGearPageMode, 1);
        } else {
            rig.runtime.viewModelActive = true;
            rig.runtime.viewModelMode = 1;  // left to the picker's step: nothing else happens here
        }
        rig.Pad(0, kTopScreenPadA);
        rig.Update();
        EXPECT_EQ(rig.runtime.gearHoldSlot, -1);
        // Releasing after a cancelled hold must not look like a tap, though the hold lasted less
        // than 15 updates.
        rig.Pad(0, 0);
        rig.Update();
        EXPECT_EQ(rig.Get(Rig::kPadPressedCopy), 0u);
        EXPECT_EQ(rig.runtime.picker.phase, kTopScreenPickerIdle);
    }
}

// With no action on the slot there is nothing to wait for, so the press stays in both words on the
// same update and the game sees it without delay.
TEST(TopScreenItemsGearHoldTest, AnAPressOnASlotWithoutAnActionIsLeftToTheGame) {
    Rig rig;
    Equipment(rig, true, 0x0006);
    rig.Put(Rig::kGearCursor, 0);  // a child's sword slot
    rig.Pad(kTopScreenPadA, kTopScreenPadA);
    rig.Update();
    EXPECT_EQ(rig.runtime.gearHoldSlot, -1);
    EXPECT_EQ(rig.Get(Rig::kPadPressed), kTopScreenPadA);
    EXPECT_EQ(rig.Get(Rig::kPadPressedCopy), kTopScreenPadA);
}

// An action needs the slot's own bit and a real choice in its row. Swords give 7 and tunics 12,
// both for adults with at least two owned; shields give 13 once the pair for the age is owned.
TEST(TopScreenItemsGearHoldTest, SlotActionsFollowAgeOwnedEquipmentAndTheGamesTables) {
    struct Case {
        bool child;
        std::uint16_t owned;
        int slot;
        int action;
    };
    // With 0x0600 slot 6 has no action although two tunics are owned, because its own bit 0x100 is
    // clear. With all three shields a child's slot 5 still answers 13: the pair decides whether
    // there is a choice, not which shield slot may offer it.
    const std::vector<Case> cases = {
        {false, 0x0006, 0, 7},   {false, 0x0006, 1, 7},   {false, 0x0006, 2, -1},  // the third sword is not owned
        {false, 0x0002, 0, -1},  {true, 0x000E, 0, -1},                            // one sword; a child
        {false, 0x0300, 7, 12},  {false, 0x0300, 8, -1},  {false, 0x0100, 6, -1},
        {false, 0x0600, 6, -1},                                                    // one tunic is no choice
        {true, 0x0700, 7, -1},                                                     // a child has no tunics
        {true, 0x0030, 3, 13},   {true, 0x0030, 4, 13},   {true, 0x0060, 4, -1},   // a child: the first two
        {true, 0x0070, 5, 13},   {false, 0x0060, 5, 13},  {false, 0x0030, 4, -1},  // an adult: the last two
        {false, 0x0070, 3, 13},  {false, 0xFFFF, 9, -1},  {false, 0xFFFF, 17, -1},
        {false, 0xFFFF, 19, -1}, {false, 0xFFFF, -1, -1}, {false, 0xFFFF, 26, -1},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(::testing::Message() << entry.child << " " << entry.owned << " slot " << entry.slot);
        // Each case gets a fresh rig, so no table or word carries over from the one before.
        Rig rig;
        Equipment(rig, entry.child, entry.owned);
        EXPECT_EQ(rig.runtime.GearSlotAction(entry.slot), entry.action);
    }
}

// Items 7 and 8 are each looked up in a byte table that names their inventory slot, and that slot
// must hold the same item. The third case swaps the two items and gets -1, so a filled slot is not
// enough.
TEST(TopScreenItemsGearHoldTest, TheInstrumentSlotNeedsEitherInstrumentInItsInventorySlot) {
    struct Case {
        std::uint8_t slot7, byte7, slot8, byte8;
        int action;
    };
    const std::vector<Case> cases = {{3, 7, 0xFF, 0, 2}, {0xFF, 0, 4, 8, 2}, {3, 8, 4, 7, -1}, {0xFF, 0, 0xFF, 0, -1}};
    for (const Case& entry : cases) {
        Rig rig;
        // No equipment is owned and the age is child, so the action must come from the inventory
        // alone.
        Equipment(rig, true, 0);
        rig.Put8(0x0053CC4B, entry.slot7);
        rig.Put8(0x0053CC4C, entry.slot8);
        // 0xFF stands for no inventory slot, so there is no inventory byte to write for it.
        if (entry.slot7 != 0xFF) {
            rig.Put8(0x005879E4 + entry.slot7, entry.byte7);
        }
        if (entry.slot8 != 0xFF) {
            rig.Put8(0x005879E4 + entry.slot8, entry.byte8);
        }
        EXPECT_EQ(rig.runtime.GearSlotAction(18), entry.action);
    }
}

TEST(TopScreenItemsGearHoldTest, UnreadableEquipmentThrowsAndASlotWithoutActionReadsNothing) {
    NativeA32Memory memory;
    TopScreenWideItemsRuntime runtime(memory);
    // Slot 9 has no action at any age, so it answers before touching memory; with nothing mapped,
    // a read would have thrown.
    EXPECT_EQ(runtime.GearSlotAction(9), -1);
    // The exception is caught by hand so that its text can be compared as well as its type.
    // ADD_FAILURE runs only if the call returns.
    try {
        runtime.GearSlotAction(0);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "SingleScreen Gear hold cannot read the equipment");
    }
}

TEST(TopScreenItemsGearHoldTest, TheLegendStableCountGrowsOnOneSlotToAtMost102) {
    Rig rig;
    rig.Put(Rig::kGearCursor, 4);
    // The first update on a slot records it with a count of 0, and each later update on the same
    // slot adds one.
    rig.runtime.UpdateGearLegend();
    EXPECT_EQ(rig.runtime.legendSlot, 4);
    EXPECT_EQ(rig.runtime.legendStableCount, 0u);
    for (int update = 0; update < 150; ++update) {
        rig.runtime.UpdateGearLegend();
    }
    // After 150 more updates the count has stopped at 102, while legendUpdates goes on to 1 + 150
    // = 151. It never resets here: the two slot 5 updates and the one off the page bring it to
    // 154.
    EXPECT_EQ(rig.runtime.legendStableCount, 102u);
    EXPECT_EQ(rig.runtime.legendUpdates, 151u);
    rig.Put(Rig::kGearCursor, 5);
    rig.runtime.UpdateGearLegend();
    EXPECT_EQ(rig.runtime.legendSlot, 5);
    EXPECT_EQ(rig.runtime.legendStableCount, 0u);
    rig.runtime.UpdateGearLegend();
    EXPECT_EQ(rig.runtime.legendStableCount, 1u);
    // Leaving the gear page forgets the slot, so coming back starts the rest delay from the
    // beginning.
    rig.Put(Rig::kGearPageMode, 0);
    rig.runtime.UpdateGearLegend();
    EXPECT_EQ(rig.runtime.legendSlot, -1);
    EXPECT_EQ(rig.runtime.legendStableCount, 0u);
    EXPECT_EQ(rig.runtime.legendUpdates, 154u);
}

}  // namespace
