// The shortcut column's update over synthetic item-page memory, run at the items-update hook through the
// guest-call driver: entering with the slot-icon call and the cursor words, the consume masks cleared in
// both pad copies, leaving, the touch rows, the order callback after a completed swap, the picker
// changing an assignment, and the setters' validation and picker clearing.
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using WexorTestSupport::GuestRoutineDriver;
using Action = TopScreenDpadAction;
using Sequence = TopScreenWideItemsRuntime::Sequence;

// The stack pointer sits 0x100 bytes below the end of the mapped stack region (0x0FF00000 +
// 0x100000 = 0x10000000), so pushes below it and stack arguments above it both stay in mapped
// memory.
constexpr std::uint32_t kSp = 0x0FFFFF00;
constexpr std::uint32_t kIconGroup = 0x00560000;

constexpr std::uint32_t kPadHeld = 0x0050AF10;
constexpr std::uint32_t kPadPressed = 0x0050AF14;
// The pressed and repeat words exist twice, and an update that consumes buttons has to clear them
// in both places. The held word has one address here and is left as it was.
constexpr std::uint32_t kPadPressedCopy = 0x0050AF18;
constexpr std::uint32_t kPadRepeat = 0x0050AF2C;
constexpr std::uint32_t kPadRepeatCopy = 0x0050AF30;

// The game's calls the column makes, as {function, r0, r1, r2, r3}.
using CallWords = std::array<std::uint32_t, 5>;
constexpr CallWords kClearPreview = {0x002E9B00, 0xFFFFFFFF, 0, 0, 0};
constexpr CallWords kDescription = {0x002E9A1C, 0x005C1878, 0, 0, 0};
// The sound number travels in r0 and the other three arguments are fixed, so expecting a sound
// also checks the rest of its argument set.
CallWords Sound(std::uint32_t sound) {
    return {0x0037547C, sound, 0, 4, 0x0054AC20};
}

// Guest memory, the runtime under test and the registers for one test. The runtime is built over
// memory, so memory has to stay declared before it: members are constructed in declaration order
// and destroyed in reverse.
struct Rig {
    NativeA32Memory memory;
    TopScreenWideItemsRuntime runtime{memory};
    GuestState guest{};

    Rig() {
        EXPECT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
        // Covers 0x004F0000 up to 0x005EFFFF, which takes in the fixed game addresses written
        // through the rig. 0x00700000 lies outside and serves the stream test as an unmapped
        // pointer.
        EXPECT_TRUE(memory.MapRegion({"game", 0x004F0000, 0x100000, true, false, {}}));
        for (std::uint32_t index = 0; index < 16; ++index) {
            // Distinct values, r4 for example 0x204, make a swapped or overwritten register
            // visible when the state is compared after the hook.
            guest.r[index] = 0x200 + index;
        }
        guest.r[13] = kSp;
        guest.thread_pointer = 0x1FF82000;
        Put(0x0050672C, 2);  // the item grid takes input
        Put(0x00506734, kIconGroup);
        // Zero is a real slot number, so a table of zeros would put the items in slot 0. Not owned
        // has to be written as 0xFF.
        for (std::uint32_t item = 0; item < 256; ++item) {
            Put8(0x0053CC44 + item, 0xFF);  // no item in any slot
        }
        // One hex digit per kind of equipment, sword lowest, then shield, tunic and boots. 0x2111
        // changes just the boots to the second pair; 0x3232 reads as sword 2, shield 3, tunic 2,
        // boots 3.
        Put16(0x005879E2, 0x1111);  // first sword, shield, tunic, boots
    }
    void Put(std::uint32_t address, std::uint32_t value) { EXPECT_TRUE(memory.Write32(address, value)); }
    void Put16(std::uint32_t address, std::uint16_t value) { EXPECT_TRUE(memory.Write16(address, value)); }
    void Put8(std::uint32_t address, std::uint8_t value) { EXPECT_TRUE(memory.Write8(address, value)); }
    // The seed 0xEEEEEEEE keeps a failed read from passing as an expected 0.
    std::uint32_t Get(std::uint32_t address) {
        std::uint32_t value = 0xEEEEEEEE;
        EXPECT_TRUE(memory.Read32(address, &value));
        return value;
    }
    // The words stay in memory between updates. A test that calls Update again without Pad runs on
    // what the last update left: consumed bits are gone, while a held button is still down.
    void Pad(std::uint32_t repeat, std::uint32_t pressed, std::uint32_t held) {
        Put(kPadRepeat, repeat);
        Put(kPadRepeatCopy, repeat);
        Put(kPadPressed, pressed);
        Put(kPadPressedCopy, pressed);
        Put(kPadHeld, held);
    }
    // Sets the game's own cursor. A test that puts the shortcut cursor on a row must also place
    // this one at column 0 of the same row, or the next update treats the difference as the game
    // moving away and leaves the column.
    void Cursor(std::uint32_t column, std::uint32_t row) {
        Put(0x00506770, column);
        Put(0x00506774, row);
    }
    // Ownership is stored in two directions, slot by item and item by slot, and both entries have
    // to agree.
    void Own(std::uint8_t item, std::uint8_t slot) {
        Put8(0x0053CC44 + item, slot);
        Put8(0x005879E4 + slot, item);
    }
    // One pass of the game's pause update through the hook.
    std::vector<CallWords> Update(GuestRoutineDriver::GuestCallRun* out = nullptr) {
        GuestRoutineDriver driver(memory);
        GuestRoutineDriver::GuestCallScript script;
        // Records two stack words per call, enough for the slot-icon call, which passes its fifth
        // and sixth arguments on the stack.
        script.stackWords = 2;
        const GuestRoutineDriver::GuestCallRun run = driver.RunGuestCalls(
            [&](GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
                return runtime.ExecuteItemsUpdate(state, result, blocks);
            },
            0x0041E9A4, guest, script);
        // The streamed front() is evaluated only when the expectation fails, that is when faults
        // has an entry, so it is not called on an empty list.
        EXPECT_TRUE(run.faults.empty()) << run.faults.front();
        EXPECT_TRUE(run.resumed);
        // Checked on each update whatever the column did: the hook must still end in the game's
        // own call, or the pause update would lose that step.
        EXPECT_EQ(run.resumePc, 0x0042DF3Cu);
        std::vector<CallWords> calls;
        for (const auto& call : run.calls) {
            // Keeps the function and r0 to r3 so that whole call lists can be compared in order.
            // Stack words are reachable only through the out parameter.
            calls.push_back({call.function, call.args[0], call.args[1], call.args[2], call.args[3]});
        }
        if (out != nullptr) {
            *out = run;
        }
        return calls;
    }
};

// Left from grid column 0 on row 1 enters the column at position 1. The item in slot 4 is at x =
// 11 + 4 * 48 = 203, y = 7, which are the icon call's last two register arguments.
TEST(TopScreenItemsShortcutUpdateTest, EnteringDrawsTheSlotIconWritesTheCursorWordsAndEndsAsTheGamesCall) {
    Rig rig;
    rig.Put(0x00506760, 4);
    rig.Cursor(0, 1);
    rig.Pad(kTopScreenPadLeft | kTopScreenPadR, 0, kTopScreenPadLeft);
    // Taken before the update, because the run changes the guest registers that the final
    // comparison starts from.
    const GuestState atHook = rig.guest;
    GuestRoutineDriver::GuestCallRun run;
    const std::vector<CallWords> calls = rig.Update(&run);
    // The order matters as well as the content: icon, cleared preview, new description, then the
    // sound for entering.
    EXPECT_EQ(calls, (std::vector<CallWords>{
                         {0x002F8D40, kIconGroup, 4, 203, 7}, kClearPreview, kDescription, Sound(0x0100048E)}));
    EXPECT_EQ(run.calls[0].stack, (std::vector<std::uint32_t>{42, 42}));
    EXPECT_EQ(rig.runtime.shortcuts.cursor, 1);
    for (const std::uint32_t address : {kPadRepeat, kPadRepeatCopy}) {
        EXPECT_EQ(rig.Get(address), kTopScreenPadR) << "the directions are consumed in both copies";
    }
    EXPECT_EQ(rig.Get(0x00506770), 0u);
    EXPECT_EQ(rig.Get(0x00506774), 1u);
    EXPECT_EQ(rig.Get(0x0050678C), 0u);
    // The shortcut words at 0x0050678C and 0x00506790 mirror column 0, row 1, and the flag at
    // 0x005067A4 is raised to mark the cursor as being in the column.
    EXPECT_EQ(rig.Get(0x00506790), 1u);
    EXPECT_EQ(rig.Get(0x005067A4), 1u);
    // The block ends as the game's call of 0x0042DF3C with r0 = r4, returning to 0x0041E9AC.
    GuestState expected = atHook;
    expected.r[0] = atHook.r[4];
    expected.r[14] = 0x0041E9AC;
    expected.r[15] = 0x0042DF3C;
    // Apart from r0, r14 and r15 the registers must come back as they were at the hook, although
    // four guest calls ran in between.
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, expected), "");
    EXPECT_FALSE(rig.runtime.Busy());
}

// Grid slots lie 48 apart in rows of six, starting at (11, 7): slot 14 is column 2, row 2, so (11
// + 96, 7 + 96) = (107, 103). Slots 5, 11, 17 and 23 would be the sixth column and have positions
// of their own instead.
TEST(TopScreenItemsShortcutUpdateTest, TheSlotIconCallUsesTheGridAndTheFourSlotsOffIt) {
    const std::vector<std::pair<std::uint32_t, std::array<std::uint32_t, 2>>> slots = {
        {0, {11, 7}},     {5, {271, 7}},    {11, {275, 73}}, {17, {263, 125}},
        {23, {271, 191}}, {14, {107, 103}}, {24, {0, 0}}};
    for (const auto& [slot, position] : slots) {
        SCOPED_TRACE(slot);
        Rig rig;
        rig.Put(0x00506760, slot);
        rig.Cursor(5, 0);
        rig.Pad(kTopScreenPadRight, 0, 0);
        Sequence sequence;
        // Begin and UpdateShortcuts are called directly, without the driver, so the queued calls
        // can be inspected without being run.
        rig.runtime.Begin(sequence, 0x0041E9A4, rig.guest, 32);
        rig.runtime.UpdateShortcuts(sequence);
        ASSERT_FALSE(sequence.calls.empty());
        const auto& first = sequence.calls.front();
        // Slot 24 is the first value past the last slot. The icon call is left out and the queue
        // starts with the cleared preview.
        if (slot > 23) {
            EXPECT_EQ(first.pc, 0x002E9B00u) << "no slot: no icon call";
            continue;
        }
        EXPECT_EQ(first.pc, 0x002F8D40u);
        EXPECT_EQ(first.r, (std::array<std::uint32_t, 4>{kIconGroup, slot, position[0], position[1]}));
        EXPECT_TRUE(first.hasStackArgs);
        EXPECT_EQ(first.stack0, 42u);
        EXPECT_EQ(first.stack1, 42u);
    }
}

// With nothing picked, B is not the column's to use and stays for the game, as R does. The second
// half covers the two ways out: a direction press and the game moving its cursor.
TEST(TopScreenItemsShortcutUpdateTest, InTheColumnThePressesAreConsumedAndLeavingWritesTheCursorWords) {
    Rig rig;
    rig.runtime.shortcuts.cursor = 2;
    rig.Cursor(0, 2);
    rig.Pad(0, 0x0C03 | kTopScreenPadR, 0);
    rig.Update();
    for (const std::uint32_t address : {kPadPressed, kPadPressedCopy}) {
        EXPECT_EQ(rig.Get(address), kTopScreenPadB | kTopScreenPadR) << "A, X and Y consumed, B and R left";
    }
    rig.runtime.shortcuts.holdCount = -1;  // the A press started a hold; no tap wanted here
    // Right leaves towards the grid: the game's cursor goes to column 5 and its own step completes the move.
    rig.Pad(kTopScreenPadRight | kTopScreenPadUp, 0, 0);
    // The flag is set by hand so that the later check can tell an untouched word from one the
    // update cleared.
    rig.Put(0x005067A4, 1);
    rig.Update();
    EXPECT_EQ(rig.runtime.shortcuts.cursor, -1);
    EXPECT_EQ(rig.Get(0x00506770), 5u);
    // Up was pressed together with Right but does not change the row. It is consumed, while Right
    // stays in the repeat word for the game's own step from column 5.
    EXPECT_EQ(rig.Get(0x00506774), 2u);
    EXPECT_EQ(rig.Get(kPadRepeat), kTopScreenPadRight);
    EXPECT_EQ(rig.Get(0x005067A4), 1u) << "a move leaves the shortcut words to the game";
    // The game moving its own cursor away: the shortcut words take the game's cursor and the flag drops.
    rig.runtime.shortcuts.cursor = 1;
    // The shortcut cursor expects the game's cursor at (0, 1). Finding it at (3, 2) ends the stay
    // in the column without a button press.
    rig.Cursor(3, 2);
    rig.Pad(0, 0, 0);
    rig.Update();
    EXPECT_EQ(rig.Get(0x0050678C), 3u);
    EXPECT_EQ(rig.Get(0x00506790), 2u);
    EXPECT_EQ(rig.Get(0x005067A4), 0u);
}

// A touch on the cursor's own row acts like the A button: contact starts the hold count at 0, and
// lifting before the hold completes is the tap that picks the row.
TEST(TopScreenItemsShortcutUpdateTest, ATouchOnTheCursorsRowTapsItAndOnAnotherRowMovesThere) {
    Rig rig;
    rig.runtime.shortcuts.cursor = 1;
    rig.Cursor(0, 1);
    rig.Pad(0, 0, 0);
    rig.Put16(0x0050BB40, 1);
    rig.Put16(0x0050BB3A, 20);
    rig.Put16(0x0050BB3C, 60);  // row 1
    rig.Update();
    EXPECT_EQ(rig.runtime.shortcuts.holdCount, 0);
    rig.Put16(0x0050BB40, 0);
    EXPECT_EQ(rig.Update(), (std::vector<CallWords>{Sound(0x0100048D)}));
    EXPECT_EQ(rig.runtime.shortcuts.picked, 1);

    rig.Put16(0x0050BB40, 1);
    rig.Put16(0x0050BB3C, 160);  // row 3
    rig.Update();
    EXPECT_EQ(rig.runtime.shortcuts.cursor, 3);
    EXPECT_EQ(rig.Get(0x00506774), 3u);
    // Outside the column's strip, or between rows, nothing is touched.
    for (const auto& [x, y] : {std::pair{50, 60}, std::pair{20, 52}, std::pair{20, 200}}) {
        // The touch flag is still 1 from the row 3 touch, so these points are live. The first
        // misses by x; the second and third are level with the strip but fall between rows 0 and 1
        // and below row 3.
        rig.Put16(0x0050BB3A, static_cast<std::uint16_t>(x));
        rig.Put16(0x0050BB3C, static_cast<std::uint16_t>(y));
        rig.Cursor(0, 3);
        rig.Update();
        EXPECT_EQ(rig.runtime.shortcuts.cursor, 3) << x << " " << y;
    }
}

TEST(TopScreenItemsShortcutUpdateTest, ACompletedSwapReportsTheNewOrderWithTheRowsDescription) {
    Rig rig;
    std::vector<std::array<std::uint8_t, 4>> reported;
    rig.runtime.onShortcutOrderChanged = [&](const std::array<std::uint8_t, 4>& order) { reported.push_back(order); };
    TopScreenItemsShortcutState& state = rig.runtime.shortcuts;
    state.cursor = 3;
    state.picked = 0;
    state.swapTarget = 3;
    // Step 6 is the state after the six sliding updates, so the single update below performs the
    // exchange. Order {0, 1, 2, 3} becomes {3, 1, 2, 0}.
    state.swapStep = 6;
    rig.Cursor(0, 3);
    rig.Pad(0, 0, 0);
    // The cursor does not move, but its row now carries another action, so preview and description
    // are refreshed with no sound.
    EXPECT_EQ(rig.Update(), (std::vector<CallWords>{kClearPreview, kDescription}));
    EXPECT_EQ(reported, (std::vector<std::array<std::uint8_t, 4>>{{3, 1, 2, 0}}));
}

TEST(TopScreenItemsShortcutUpdateTest, HoldingAOpensThePickerAndADirectionReportsTheChangedAssignment) {
    Rig rig;
    std::vector<std::pair<bool, TopScreenDpadAssignment>> reported;
    rig.runtime.onDpadAssignmentsChanged = [&](bool child, const TopScreenDpadAssignment& actions) {
        reported.emplace_back(child, actions);
    };
    rig.runtime.shortcuts.cursor = 1;  // view
    rig.Cursor(0, 1);
    rig.Pad(0, kTopScreenPadA, kTopScreenPadA);
    rig.Update();
    rig.Pad(0, 0, kTopScreenPadA);
    // The press counted as 0 and these are held updates 1 to 14. The picker must still be idle;
    // the next update, the fifteenth, opens it.
    for (int update = 1; update < 15; ++update) {
        rig.Update();
    }
    ASSERT_EQ(rig.runtime.picker.phase, kTopScreenPickerIdle);
    EXPECT_EQ(rig.Update(), (std::vector<CallWords>{Sound(0x01000497)}));
    const TopScreenDpadPickerState& picker = rig.runtime.picker;
    ASSERT_EQ(picker.phase, kTopScreenPickerOpening);
    EXPECT_EQ(picker.action, Action::View);
    EXPECT_FALSE(picker.isChild);
    EXPECT_EQ(picker.slots, rig.runtime.dpadAdult);
    EXPECT_EQ(rig.runtime.pickerDraw.items[static_cast<std::size_t>(Action::Velloru)], 0xFF);
    for (const std::uint32_t address : {kPadPressed, kPadPressedCopy, kPadRepeat, kPadRepeatCopy}) {
        EXPECT_EQ(rig.Get(address), 0u);
    }
    rig.Pad(0, 0, 0);
    // The update that opened the picker was already the first of its eight opening updates, so
    // seven more bring it to choosing.
    for (int update = 0; update < 7; ++update) {
        rig.Update();
    }
    ASSERT_EQ(picker.phase, kTopScreenPickerChoosing);
    // Right is set in the held word alone. The picker finds fresh presses by comparing the held
    // buttons with those of the update before, so the pressed and repeat words can stay 0.
    rig.Pad(0, 0, kTopScreenPadRight);
    EXPECT_EQ(rig.Update(), (std::vector<CallWords>{Sound(0x0100048D)}));
    // Slots run up, down, left, right. View moves from slot 0 to slot 3, and the boots it
    // displaces there take slot 0, so no action is lost.
    const TopScreenDpadAssignment expected = {Action::SkiffelBoots, Action::Velloru, Action::DrummetBoots,
                                              Action::View};
    EXPECT_EQ(reported, (std::vector<std::pair<bool, TopScreenDpadAssignment>>{{false, expected}}));
    EXPECT_EQ(rig.runtime.dpadAdult, expected);
    EXPECT_EQ(rig.Get(kPadHeld), kTopScreenPadRight) << "the held word is the game's own";
    EXPECT_EQ(rig.Get(kPadPressed), 0u);
}

TEST(TopScreenItemsShortcutUpdateTest, DisabledRowsNeverOpenThePicker) {
    struct Case {
        std::int32_t position;  // velloru or all-boots in the default order
        bool child;
        bool instrument;
    };
    // The first case lacks the instrument and the second owns both boots but is a child. The third
    // is the counterpart that does open, which shows the hold itself was long enough.
    for (const Case& c : std::vector<Case>{{2, false, false}, {3, true, false}, {2, false, true}}) {
        SCOPED_TRACE(c.position);
        Rig rig;
        rig.Put(0x0058795C, c.child ? 1 : 0);
        rig.Put16(0x00587A0E, 0x6000);  // both boots
        if (c.instrument) {
            rig.Own(8, 2);
        }
        rig.runtime.shortcuts.cursor = c.position;
        rig.Cursor(0, static_cast<std::uint32_t>(c.position));
        rig.Pad(0, kTopScreenPadA, kTopScreenPadA);
        rig.Update();
        rig.Pad(0, 0, kTopScreenPadA);
        for (int update = 0; update < 15; ++update) {
            rig.Update();
        }
        EXPECT_EQ(rig.runtime.picker.phase, c.instrument ? kTopScreenPickerOpening : kTopScreenPickerIdle);
        EXPECT_EQ(rig.runtime.shortcuts.holdCount, -1);
        if (c.instrument) {
            // Either instrument serves the velloru action: item 8 here, item 7 in the test of the
            // picker's items.
            EXPECT_EQ(rig.runtime.pickerDraw.items[static_cast<std::size_t>(Action::Velloru)], 8);
        }
    }
}

TEST(TopScreenItemsShortcutUpdateTest, TheSettersValidateTheOrderAndCloseAPickerWhoseAssignmentChanged) {
    Rig rig;
    // The duplicate 0 makes this order invalid, so it is replaced by the default, which is already
    // in place. No description refresh is requested.
    rig.runtime.SetShortcutOrder({0, 0, 1, 2});
    EXPECT_EQ(rig.runtime.shortcuts.order, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
    EXPECT_FALSE(rig.runtime.shortcutDescriptionPending) << "the same order: nothing changes";
    rig.runtime.picker.phase = kTopScreenPickerChoosing;
    rig.runtime.shortcuts.picked = 2;
    rig.runtime.shortcuts.cursor = 2;
    // A real change drops the picked row and the picker, since both refer to rows of the old
    // order. The cursor is a position and stays meaningful.
    rig.runtime.SetShortcutOrder({3, 2, 1, 0});
    EXPECT_EQ(rig.runtime.shortcuts.order, (std::array<std::uint8_t, 4>{3, 2, 1, 0}));
    EXPECT_EQ(rig.runtime.shortcuts.picked, -1);
    EXPECT_EQ(rig.runtime.shortcuts.cursor, 2) << "the cursor stays";
    EXPECT_TRUE(rig.runtime.shortcutDescriptionPending);
    EXPECT_EQ(rig.runtime.picker.phase, kTopScreenPickerIdle);

    rig.runtime.picker.phase = kTopScreenPickerChoosing;
    rig.runtime.picker.isChild = true;
    rig.runtime.picker.slots = rig.runtime.dpadChild;
    const TopScreenDpadAssignment adult = {Action::None, Action::None, Action::None, Action::MinimapToggle};
    // The child's assignment comes first and is passed back unchanged, so a picker open for the
    // child has no reason to close.
    rig.runtime.SetDpadAssignments(rig.runtime.dpadChild, adult);
    EXPECT_EQ(rig.runtime.picker.phase, kTopScreenPickerChoosing) << "the other age's change keeps the picker";
    EXPECT_EQ(rig.runtime.dpadAdult, adult);
    rig.runtime.SetDpadAssignments(adult, adult);
    EXPECT_EQ(rig.runtime.picker.phase, kTopScreenPickerIdle);
    EXPECT_EQ(rig.runtime.dpadChild, adult);
}

TEST(TopScreenItemsShortcutUpdateTest, AFailedReadThrowsItsMessageAndLeavesTheSequenceIdle) {
    NativeA32Memory memory;
    ASSERT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
    // This region ends at 0x0050AFFF. It holds the pad and cursor words but not the equipment word
    // at 0x005879E2, which makes the equipment read the one that fails.
    ASSERT_TRUE(memory.MapRegion({"pause", 0x00504000, 0x7000, true, false, {}}));
    TopScreenWideItemsRuntime runtime(memory);
    GuestState guest{};
    guest.r[13] = kSp;
    guest.r[15] = 0x0041E9A4;
    const GuestState before = guest;
    ExecutionResult result;
    std::uint32_t blocks = 0;
    try {
        // Called without the driver so that the exception reaches this test's own handler.
        runtime.ExecuteItemsUpdate(guest, &result, &blocks);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SingleScreen Items cannot read shortcut equipment");
    }
    EXPECT_FALSE(runtime.Busy());
    // The registers must be as before the call, so a failed update leaves no half-finished guest
    // call behind.
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(guest, before), "");
}

// Entering on the all-boots row adds a call between the description and the sound. With the heavy
// boots on it carries item 69 plus 0x700, and the selector byte 13 bytes into the description
// object becomes 1.
TEST(TopScreenItemsShortcutUpdateTest, TheAllBootsRowSelectsTheBootsDescriptionWhenBothBootsAreOwned) {
    Rig rig;
    rig.Put16(0x00587A0E, 0x6000);
    rig.Put16(0x005879E2, 0x2111);  // heavy boots on
    rig.Cursor(0, 3);               // position 3 carries the all-boots toggle in the default order
    rig.Pad(kTopScreenPadLeft, 0, 0);
    EXPECT_EQ(rig.Update(), (std::vector<CallWords>{{0x002F8D40, kIconGroup, 0, 11, 7},
                                                    kClearPreview,
                                                    kDescription,
                                                    {0x002E9A3C, 0x005C1878, 69 + 0x700, 1, 0},
                                                    Sound(0x0100048E)}));
    std::uint8_t selector = 0;
    ASSERT_TRUE(rig.memory.Read8(0x005C1885, &selector));
    EXPECT_EQ(selector, 1);
}

TEST(TopScreenItemsShortcutUpdateTest, ThePickerShowsTheItemsOfEveryActionAndTheViewModelItsItem) {
    Rig rig;
    // Ownership uses the same digit order as the equipment word, one bit per piece: 0x6000 is both
    // special boots, 0x0006 the second and third swords.
    rig.Put16(0x00587A0E, 0x6000 | 0x0300 | 0x0060 | 0x0006);
    rig.Put16(0x005879E2, 0x3232);  // sword 2, shield 3, tunic 2, floating boots
    rig.Put8(0x005879DB, 40);       // ZR
    rig.Put8(0x005879DC, 62);       // ZL, beyond the viewable items
    rig.Own(14, 3);
    rig.Own(6, 4);
    rig.Own(7, 5);
    rig.Put(0x004FC67C, 0x00560100);  // the view model's object
    rig.runtime.picker.phase = kTopScreenPickerChoosing;
    rig.runtime.picker.action = Action::SwordToggle;
    rig.runtime.ReadShortcutDrawState();
    rig.runtime.ReadDpadPickerDrawState();
    // Indexed by action, 0xFF meaning no picture. Worn equipment becomes an item as a base plus
    // its digit: sword 58 + 2 = 60, shield 61 + 3 = 64, tunic 64 + 2 = 66, boots 67 + 3 = 70.
    EXPECT_EQ(rig.runtime.pickerDraw.items,
              (std::array<std::uint8_t, 15>{0xFF, 0xFF, 7, 69, 70, 40, 62, 60, 70, 0xFF, 14, 6, 0x42, 64, 1}));
    // The view model is stricter than the pictures: item 62 on ZL is drawn in the picker but
    // yields -1 here.
    const std::vector<std::pair<Action, std::int32_t>> viewItems = {
        {Action::None, -1},           {Action::View, -1},          {Action::Velloru, 7},    {Action::DrummetBoots, 69},
        {Action::SkiffelBoots, 70},   {Action::ItemZr, 40},        {Action::ItemZl, -1},    {Action::SwordToggle, 60},
        {Action::AllBootsToggle, 70}, {Action::MinimapToggle, -1}, {Action::Boomerang, 14}, {Action::Slingshot, 6},
        {Action::TunicToggle, 66},    {Action::ShieldToggle, 64}};
    for (const auto& [action, item] : viewItems) {
        rig.runtime.picker.action = action;
        EXPECT_EQ(rig.runtime.PickerViewItem(), item) << int(action);
    }
    // The third sword shows its long variant, else its broken one, else itself; plain boots show nothing.
    rig.runtime.picker.action = Action::SwordToggle;
    rig.Put16(0x005879E2, 0x0003);
    // PickerViewItem follows the changed guest words without the two draw-state reads being
    // repeated. 61 is the sword itself, 85 the broken one and 123 the long one.
    EXPECT_EQ(rig.runtime.PickerViewItem(), 61);
    rig.Put16(0x00587A0E, 0x0008);
    EXPECT_EQ(rig.runtime.PickerViewItem(), 85);
    rig.Put8(0x005879AA, 1);
    EXPECT_EQ(rig.runtime.PickerViewItem(), 123);
    rig.runtime.picker.action = Action::AllBootsToggle;
    EXPECT_EQ(rig.runtime.PickerViewItem(), -1);
}

// The chain is object + 8 to a pointer, pointer + 4 to the mesh, mesh + 292 to a stream index, and
// mesh + 416 + 4 * index to the vertices. A null, misaligned or out-of-range link gives true with
// 0; false is kept for a failed guest read.
TEST(TopScreenItemsShortcutUpdateTest, AStreamResolvesOnlyThroughAlignedPointersAndAValidStreamIndex) {
    constexpr std::uint32_t kObject = 0x00550000;
    constexpr std::uint32_t kPointer = 0x00550100;
    constexpr std::uint32_t kMesh = 0x00550200;
    struct Case {
        std::uint32_t pointer, mesh, stream, vertices, expected;
    };
    for (const Case& c : std::vector<Case>{{kPointer, kMesh, 2, 0x00570000, 0x00570000},
                                           {0, kMesh, 2, 0x00570000, 0},
                                           {kPointer + 2, kMesh, 2, 0x00570000, 0},
                                           {kPointer, 0, 2, 0x00570000, 0},
                                           {kPointer, kMesh + 1, 2, 0x00570000, 0},
                                           {kPointer, kMesh, 4, 0x00570000, 0},
                                           {kPointer, kMesh, 3, 0x00570002, 0}}) {
        Rig rig;
        rig.Put(kObject + 8, c.pointer);
        rig.Put(kPointer + 4, c.mesh);
        rig.Put(kMesh + 292, c.stream);
        // Index 4 is masked to entry 0 when the vertices are stored, so code that wrapped the
        // index instead of rejecting it would return 0x00570000 and fail the case.
        rig.Put(kMesh + 416 + 4 * (c.stream & 3), c.vertices);
        std::uint32_t out = 0xEEEEEEEE;
        EXPECT_TRUE(ResolveStream(rig.memory, kObject, 8, &out));
        EXPECT_EQ(out, c.expected) << c.pointer << " " << c.mesh << " " << c.stream;
    }
    Rig rig;
    std::uint32_t out = 0xEEEEEEEE;
    EXPECT_FALSE(ResolveStream(rig.memory, 0x00700000, 8, &out));
    EXPECT_EQ(out, 0u);
    rig.Put(0x00550000, 0x00700000);  // a mesh pointer into unmapped memory
    EXPECT_FALSE(ResolveStream(rig.memory, 0x00550000, 0, &out));
    // In 32 bits 0xFFFFFFF8 + 16 would come out as 0x00000008, so the sum has to be rejected
    // before it is used as an address.
    EXPECT_FALSE(ResolveStream(rig.memory, 0xFFFFFFF8, 16, &out)) << "the address sum does not wrap";
}

}  // namespace
