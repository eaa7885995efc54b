// The single-screen decisions a guest refresh takes over the game's state: the D-pad actions of the two
// ages, the instrument page read from guest memory, the pause menu's START close, B System-open window
// and top-screen route hold, and the item description box's hold on SELECT.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "game/topscreen/routing/TopScreenDpadActions.h"
#include "game/topscreen/routing/TopScreenGameplayDpad.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/song/TopScreenVelloruState.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using namespace WexorNativeGame;
using Action = TopScreenDpadAction;

// Both ages index their assignment in the order up, down, left, right. An action counts as pressed
// or held when at least one direction assigned to it is, so two directions carrying the same
// action merge into one result.
TEST(TopScreenDpadActionsTest, EachAgeUsesItsOwnAssignmentAndSharedActionsCombine) {
    TopScreenUiConfig config;
    config.dpad_child = {Action::View, Action::Boomerang, Action::Boomerang, Action::None};
    // Here 14 sits under down, which the adult state below both holds and presses. The value
    // therefore reaches the resolver as a real assignment and must still not be reported.
    config.dpad_adult = {Action::Velloru, static_cast<Action>(14), Action::ShieldToggle, Action::ShieldToggle};

    TopScreenDpadPhysicalState child;
    child.is_child = true;
    child.down_held = true;     // Boomerang held from one direction ...
    child.left_pressed = true;  // ... and pressed from the other
    child.up_pressed = true;
    const auto c = ResolveTopScreenDpadActions(config, child);
    EXPECT_TRUE(c.WasPressed(Action::View));
    EXPECT_TRUE(c.WasPressed(Action::Boomerang));
    EXPECT_TRUE(c.IsHeld(Action::Boomerang));
    EXPECT_FALSE(c.WasPressed(Action::ShieldToggle)) << "the adult assignment is not read for the child";

    // The copy keeps up and left pressed and down held, so the same fingers give View and
    // Boomerang for the child but Velloru and ShieldToggle for the adult.
    TopScreenDpadPhysicalState adult = child;
    adult.is_child = false;
    adult.down_pressed = true;
    adult.right_held = true;
    const auto a = ResolveTopScreenDpadActions(config, adult);
    EXPECT_TRUE(a.WasPressed(Action::Velloru));
    EXPECT_TRUE(a.WasPressed(Action::ShieldToggle)) << "from left";
    EXPECT_TRUE(a.IsHeld(Action::ShieldToggle)) << "from right";
    EXPECT_FALSE(a.WasPressed(Action::View));
    // These values are cast from raw config bytes. Asking for one must answer false, even for 14,
    // whose direction is active, and for 200.
    for (std::uint8_t value : {0, 14, 200}) {
        EXPECT_FALSE(a.WasPressed(static_cast<Action>(value))) << int(value);
        EXPECT_FALSE(a.IsHeld(static_cast<Action>(value))) << int(value);
    }
}

// One state and one runtime are carried through the whole sequence, so the order of the calls
// matters: press, release before the item shows, item shown, item put away, then the timeout and
// the cases that refuse.
TEST(TopScreenDpadActionsTest, AHeldItemIsUsedEveryRefreshAndTheSlotClearedOnlyOnceTheHandLetsGo) {
    constexpr std::uint32_t kWrite = kTopScreenDirectItemWrite;
    // The returned word packs two flags with the item value shifted left by 8, so item 0x21
    // contributes 0x2100. A word with the write flag alone writes the empty value, which is how
    // the slot is cleared.
    constexpr std::uint32_t kUseBoomerang = kTopScreenDirectItemUse | kWrite | (0x21u << 8);
    TopScreenDpadActionState held;
    held.held[static_cast<std::size_t>(Action::Boomerang)] = true;
    const TopScreenDpadActionState released;
    TopScreenDirectItemActionState state;
    state.allowed = true;
    state.available_a = true;
    state.value_a = 0x21;
    TopScreenDirectItemRuntime runtime;

    // The first held refresh latches the item and starts the count. The same request comes back on
    // each further refresh while the direction is held, and hold_count goes from 1 to 2.
    EXPECT_EQ(ResolveTopScreenDirectItemAction(held, state, runtime), kUseBoomerang);
    EXPECT_EQ(runtime.latched_action, 14);
    EXPECT_EQ(runtime.hold_count, 1);
    EXPECT_EQ(ResolveTopScreenDirectItemAction(held, state, runtime), kUseBoomerang) << "asked again while held";
    EXPECT_EQ(runtime.hold_count, 2);
    // The resolver only returns a request word, so the test plays the game's part and fills in the
    // slot and the hand itself between calls.
    state.direct_item = 0x21;
    EXPECT_EQ(ResolveTopScreenDirectItemAction(released, state, runtime), 0u) << "too early, the hand never showed it";
    // Seeing the item in hand sets confirmed. Only after that does an empty hand mean the item was
    // put away; before it, an empty hand means the item has not appeared yet.
    state.item_in_hand = 0x21;
    EXPECT_EQ(ResolveTopScreenDirectItemAction(released, state, runtime), 0u) << "the hand shows it: kept";
    EXPECT_TRUE(runtime.confirmed);
    state.item_in_hand = 0;
    EXPECT_EQ(ResolveTopScreenDirectItemAction(released, state, runtime), kWrite) << "shown and put away: cleared";
    EXPECT_EQ(runtime.latched_action, 0);
    state.direct_item = 0;
    // With no latch and an empty slot the answer is 0, not the write flag, so the slot is not
    // rewritten on idle refreshes.
    EXPECT_EQ(ResolveTopScreenDirectItemAction(released, state, runtime), 0u) << "nothing left to clear";

    // A hold the hand never shows ends after 30 refreshes.
    EXPECT_EQ(ResolveTopScreenDirectItemAction(held, state, runtime), kUseBoomerang);
    // Only calls that return 0 are counted. 29 of them plus the call that ends the loop make 30
    // refreshes after the release. The slot is already 0 here, yet ending a latched hold still
    // returns a nonzero word.
    int waited = 0;
    while (ResolveTopScreenDirectItemAction(released, state, runtime) == 0) {
        ++waited;
        // Bounds the loop, so a hold that never ends fails the test instead of hanging it.
        ASSERT_LT(waited, 100);
    }
    EXPECT_EQ(waited, 29);

    // The slingshot takes its value and availability from the b fields and latches as 6, where the
    // boomerang uses the a fields and latches as 14.
    TopScreenDpadActionState slingshot;
    slingshot.held[static_cast<std::size_t>(Action::Slingshot)] = true;
    state.available_b = true;
    state.value_b = 0x33;
    EXPECT_EQ(ResolveTopScreenDirectItemAction(slingshot, state, runtime),
              kTopScreenDirectItemUse | kWrite | (0x33u << 8));
    EXPECT_EQ(runtime.latched_action, 6);
    // Blocking wins over a direction that is still held: the latch is dropped at once, without
    // waiting for the hand or the timeout.
    state.blocked = true;
    EXPECT_EQ(ResolveTopScreenDirectItemAction(slingshot, state, runtime), kWrite) << "blocked: the slot is cleared";
    EXPECT_EQ(runtime.latched_action, 0);
    state.blocked = false;
    state.value_a = 0;
    EXPECT_EQ(ResolveTopScreenDirectItemAction(held, state, runtime), 0u)
        << "no value for the item: nothing to clear either";
    // Availability is tested apart from the value: 0x21 is set again, but a use still needs
    // available_a.
    state.available_a = false;
    state.value_a = 0x21;
    EXPECT_EQ(ResolveTopScreenDirectItemAction(held, state, runtime), 0u) << "not in the inventory";
}

// The guest pages the instrument reader touches, one writable region.
struct GameMemory {
    static constexpr std::uint32_t kContext = 0x00520000;
    static constexpr std::uint32_t kPlayer = 0x00530000;

    // Builds the one state in which the instrument page is active, so that a test can break a
    // single condition at a time. Words not written here are expected to read as zero, among them
    // the player pointer at context + 0x20AC.
    GameMemory() {
        // One region from 0x00500000 up to 0x00600000 holds the globals, the context and the
        // player. A constructor cannot use ASSERT_TRUE, which returns from the function it is in,
        // so a failed mapping is only recorded here.
        EXPECT_TRUE(memory.MapRegion({"game", 0x00500000, 0x100000, true, false, {}}));
        Word(0x005043E0, kContext);
        Byte(kContext + 0x100, 3);
        Half(kContext + 0x2B82, 255);  // the game's song UI is down
        Word(0x005093F8, 4);           // a song view page
    }
    // A failed ASSERT in these helpers leaves only the helper. The test is marked as failed but
    // runs on.
    void Word(std::uint32_t address, std::uint32_t value) { ASSERT_TRUE(memory.Write32(address, value)); }
    void Half(std::uint32_t address, std::uint16_t value) { ASSERT_TRUE(memory.Write16(address, value)); }
    void Byte(std::uint32_t address, std::uint8_t value) { ASSERT_TRUE(memory.Write8(address, value)); }

    NativeA32Memory memory;
};

// Each case makes one change to the active baseline, so a wrong result points to one condition.
// The song action word counts as idle at both 0, the baseline, and 1.
TEST(TopScreenVelloruStateTest, ThePageIsActiveOnlyInTheFieldWithTheGamesSongUiDown) {
    struct Case {
        const char* what;
        void (*change)(GameMemory&);
        bool active;
    };
    const Case cases[] = {
        {"page up in the field", [](GameMemory&) {}, true},
        {"no page", [](GameMemory& g) { g.Word(0x005093F8, 0); }, false},
        {"page busy", [](GameMemory& g) { g.Word(0x0050941C, 1); }, false},
        {"outside the field", [](GameMemory& g) { g.Byte(GameMemory::kContext + 0x100, 2); }, false},
        {"song UI half up", [](GameMemory& g) { g.Half(GameMemory::kContext + 0x2B82, 3); }, false},
        {"song action running", [](GameMemory& g) { g.Half(GameMemory::kContext + 0x2B80, 2); }, false},
        {"song action idle", [](GameMemory& g) { g.Half(GameMemory::kContext + 0x2B80, 1); }, true},
        {"player playing",
         [](GameMemory& g) {
             // The player is reached through a pointer in the context. Bit 24 of the word at
             // 0x1714 marks the playing case; the same pointer with that bit clear leaves the page
             // active.
             g.Word(GameMemory::kContext + 0x20AC, GameMemory::kPlayer);
             g.Word(GameMemory::kPlayer + 0x1714, 1u << 24);
         },
         false},
        {"player idle", [](GameMemory& g) { g.Word(GameMemory::kContext + 0x20AC, GameMemory::kPlayer); }, true},
    };
    for (const Case& c : cases) {
        // A fresh image for each case keeps one change from leaking into the next.
        GameMemory game;
        c.change(game);
        TopScreenVelloruState state;
        // The return value says whether the state could be read, and active carries the answer. An
        // inactive page is still a successful read.
        ASSERT_TRUE(ReadTopScreenVelloruState(game.memory, &state)) << c.what;
        EXPECT_EQ(state.active, c.active) << c.what;
    }
}

// The slot is row * 4 + column: row 2, column 3 gives 2 * 4 + 3 = 11, and row 1, column 1 gives 5.
TEST(TopScreenVelloruStateTest, TheSlotComesFromTheCursorAndReadsFailOnUnmappedState) {
    GameMemory game;
    game.Word(0x005093FC, 3);  // column
    game.Word(0x00509400, 2);  // row
    TopScreenVelloruState state;
    ASSERT_TRUE(ReadTopScreenVelloruState(game.memory, &state));
    EXPECT_EQ(state.slot, 11u);
    EXPECT_EQ(state.page, 4u);
    game.Word(0x005093FC, 1);
    game.Word(0x00509400, 1);
    ASSERT_TRUE(ReadTopScreenVelloruState(game.memory, &state));
    EXPECT_EQ(state.slot, 5u);
    // Plain arithmetic would turn column 4 of row 1 into 1 * 4 + 4 = 8, a cell of the next row.
    // The reader gives 11 instead, and does not keep the 5 from the read before.
    game.Word(0x005093FC, 4);  // off the grid
    ASSERT_TRUE(ReadTopScreenVelloruState(game.memory, &state));
    EXPECT_EQ(state.slot, 11u);

    game.Word(0x005043E0, 0);
    ASSERT_TRUE(ReadTopScreenVelloruState(game.memory, &state)) << "no context is an answer, not a failure";
    EXPECT_FALSE(state.active);
    // A null context means there is nothing to show, while a non-null pointer that cannot be
    // followed is a failed read. Callers can tell the two apart by the return value.
    game.Word(0x005043E0, 0x7000'0000);  // a context pointer into nothing
    EXPECT_FALSE(ReadTopScreenVelloruState(game.memory, &state));
    EXPECT_FALSE(ReadTopScreenVelloruState(game.memory, nullptr));
    NativeA32Memory empty;
    EXPECT_FALSE(ReadTopScreenVelloruState(empty, &state));
}

// Arguments run a, b, c, d. any_page_open is derived from them, so the inputs cannot claim an open
// page while all four owners are zero.
TopScreenPauseDrawInputs Pause(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    TopScreenPauseDrawInputs inputs;
    inputs.pause_owner_a = a;
    inputs.pause_owner_b = b;
    inputs.pause_owner_c = c;
    inputs.pause_owner_d = d;
    inputs.any_page_open = a != 0 || b != 0 || c != 0 || d != 0;
    return inputs;
}

// The order is b, a, c, d, not alphabetical: with all four open the plan is transaction 1 for b,
// and a gets its transaction 2 only once b is closed. Each plan pairs the transaction with the
// guest function address for that page.
TEST(TopScreenPauseRoutingTest, StartClosesTheFirstOpenPageInOwnerOrder) {
    struct Case {
        TopScreenPauseDrawInputs inputs;
        bool start;
        // An empty plan has transaction 0 and stands for nothing to do, which is expected both
        // with no page open and without a START press.
        TopScreenPauseSystemOpenPlan plan;
    };
    const Case cases[] = {
        {Pause(1, 1, 1, 1), true, {1, 0x002EB628}},
        {Pause(1, 0, 1, 1), true, {2, 0x002F8AF4}},
        {Pause(0, 0, 1, 1), true, {3, 0x002F0618}},
        {Pause(0, 0, 0, 1), true, {4, 0x002E9920}},
        {Pause(0, 0, 0, 0), true, {}},
        {Pause(1, 1, 1, 1), false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveTopScreenPauseStartClose(c.inputs, c.start), c.plan) << c.plan.transaction;
    }
}

// A press opens a window that outlives the button, so a B pressed during the page's opening
// animation is not lost. The window is counted in updates and kept in the state between calls.
TEST(TopScreenPauseRoutingTest, ABPressIsHonouredForFiveUpdatesOnceThePageAllowsIt) {
    TopScreenPauseSystemOpenState state;
    // Items page (owner b) still opening: the press waits.
    for (int update = 0; update < 4; ++update) {
        EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Pause(0, 1, 0, 0), update == 0, state).transaction, 0u) << update;
    }
    // No press is passed here. The press from update 0 is still pending, and the owner value 14
    // now allows the opening, which also spends the window.
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Pause(0, 14, 0, 0), false, state),
              (TopScreenPauseSystemOpenPlan{1, 0x002EB628}))
        << "the fifth update still takes the press";
    EXPECT_EQ(state.open_window, 0);
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Pause(0, 14, 0, 0), false, state).transaction, 0u)
        << "one press opens once";

    // Five updates on a page that is not ready use up the whole window, the one with the press
    // included, so the next call finds no press left.
    for (int update = 0; update < 5; ++update) {
        ResolveTopScreenPauseBSystemOpen(Pause(0, 1, 0, 0), update == 0, state);
    }
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Pause(0, 3, 0, 0), false, state).transaction, 0u)
        << "the sixth update is too late";
    EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(Pause(0, 0, 0, 1), true, state).transaction, 0u)
        << "owner d is no page B opens from";

    // Owner a opens at 3 and 10 but not at 2, owner c at 8 and 10 but not at 4. In the last entry
    // a is ready at 10, yet b open at 4 stops it, so a ready page does not win over another open
    // one.
    const std::pair<TopScreenPauseDrawInputs, std::uint32_t> owners[] = {
        {Pause(10, 0, 0, 0), 2}, {Pause(3, 0, 0, 0), 2}, {Pause(2, 0, 0, 0), 0},  {Pause(0, 0, 8, 0), 3},
        {Pause(0, 0, 10, 0), 3}, {Pause(0, 0, 4, 0), 0}, {Pause(10, 4, 0, 0), 0},
    };
    for (const auto& [inputs, transaction] : owners) {
        // A new state for each entry keeps a press left waiting by a refused entry from opening
        // the next one.
        TopScreenPauseSystemOpenState fresh;
        EXPECT_EQ(ResolveTopScreenPauseBSystemOpen(inputs, true, fresh).transaction, transaction)
            << inputs.pause_owner_a << " " << inputs.pause_owner_b << " " << inputs.pause_owner_c;
    }
}

// Scene state 3 with substate 2 is the field. The state object remembers that the pause menu was
// up, so the calls have to run in this order on the same object.
TEST(TopScreenPauseRoutingTest, TheRouteHoldsAfterThePauseMenuUntilTheFieldComesBack) {
    TopScreenPauseRouteState state;
    TopScreenPauseDrawInputs inputs;
    inputs.scene_present = true;
    inputs.scene_state = 3;
    inputs.scene_substate = 2;
    inputs.pause_state = 2;
    // The route is not active during this pause state, but the call arms the hold that the loop
    // below counts down.
    EXPECT_FALSE(ResolveTopScreenPauseRouteActive(inputs, &state));
    inputs.pause_state = 0;
    int held = 0;
    while (ResolveTopScreenPauseRouteActive(inputs, &state)) {
        ++held;
        ASSERT_LT(held, 2000);
    }
    EXPECT_EQ(held, 899) << "the hold counts 900 updates, the last of which releases it";

    // Leaving the field and coming back ends the hold at once.
    inputs.pause_state = 1;
    // Only the effect on the state matters here: seeing the menu again arms a new hold.
    ResolveTopScreenPauseRouteActive(inputs, &state);
    inputs.pause_state = 0;
    inputs.scene_substate = 1;
    // While away from the field the route stays held. The return to substate 2 then releases it on
    // the first update instead of after 900.
    EXPECT_TRUE(ResolveTopScreenPauseRouteActive(inputs, &state));
    EXPECT_TRUE(ResolveTopScreenPauseRouteActive(inputs, &state));
    inputs.scene_substate = 2;
    EXPECT_FALSE(ResolveTopScreenPauseRouteActive(inputs, &state));

    TopScreenPauseDrawInputs sceneFive;
    sceneFive.scene_present = true;
    sceneFive.scene_state = 5;
    // Scene state 5 makes the route active by itself, with no pause menu and no hold left from the
    // steps above.
    EXPECT_TRUE(ResolveTopScreenPauseRouteActive(sceneFive, &state));
    TopScreenPauseDrawInputs alternate;
    alternate.scene_present = true;
    alternate.pause_state = 4;
    alternate.alternate_gate = true;
    alternate.alternate_open = true;
    EXPECT_TRUE(ResolveTopScreenPauseRouteActive(alternate, &state));
    // The same inputs were active one call earlier, so the false comes from the null state alone.
    EXPECT_FALSE(ResolveTopScreenPauseRouteActive(alternate, nullptr));
}

// The return value reports that a SELECT press was used to toggle, while shown carries the
// visibility. A caller needs both, since the box can be hidden by a call that returns false.
TEST(TopScreenItemDescriptionTest, SelectTogglesTheBoxOnlyOnTheItemPages) {
    TopScreenItemDescriptionInputs items;
    items.pause_owner_b = 2;
    bool shown = false;
    EXPECT_TRUE(UpdateTopScreenItemDescription(items, true, shown));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(UpdateTopScreenItemDescription(items, false, shown));
    EXPECT_TRUE(shown) << "no press keeps the box";

    TopScreenItemDescriptionInputs covered = items;
    covered.pause_owner_d = 1;
    EXPECT_FALSE(UpdateTopScreenItemDescription(covered, false, shown));
    EXPECT_FALSE(shown) << "another page over the items hides it";
    // The previous call already hid the box, so this toggle goes from hidden to shown although
    // owner d is still open.
    EXPECT_TRUE(UpdateTopScreenItemDescription(covered, true, shown));
    EXPECT_TRUE(shown) << "a press while covered still toggles";

    TopScreenItemDescriptionInputs elsewhere;
    elsewhere.pause_owner_a = 3;
    EXPECT_FALSE(UpdateTopScreenItemDescription(elsewhere, true, shown));
    EXPECT_FALSE(shown);

    // Ownership of SELECT depends on the inputs and not on whether the box is shown. The value 2
    // is the field value that the gameplay tests write to the same word at 0x0050AF68.
    elsewhere.touch_button_state = 2;
    EXPECT_FALSE(TopScreenItemDescriptionOwnsSelect(elsewhere)) << "in the field SELECT is the game's";
    elsewhere.touch_button_state = 16;
    EXPECT_TRUE(TopScreenItemDescriptionOwnsSelect(elsewhere));
}

// Each address gets a different value, so two swapped fields would show up. The all-ones cursor
// has to come through as the full unsigned word.
TEST(TopScreenItemDescriptionTest, TheInputsAreReadWholeOrNotAtAll) {
    GameMemory game;
    game.Word(0x0050672C, 1);
    game.Word(0x00504484, 2);
    game.Word(0x0050A530, 3);
    game.Word(0x0050AF68, 4);
    game.Word(0x00506774, 0xFFFFFFFF);
    game.Word(0x0050448C, 6);
    TopScreenItemDescriptionInputs inputs;
    ASSERT_TRUE(ReadTopScreenItemDescriptionInputs(game.memory, &inputs));
    EXPECT_EQ(inputs.pause_owner_b, 1u);
    EXPECT_EQ(inputs.pause_owner_a, 2u);
    EXPECT_EQ(inputs.pause_owner_d, 3u);
    EXPECT_EQ(inputs.touch_button_state, 4u);
    EXPECT_EQ(inputs.page_cursor_b, 0xFFFFFFFFu);
    EXPECT_EQ(inputs.page_cursor_a, 6u);
    NativeA32Memory empty;
    TopScreenItemDescriptionInputs untouched;
    // 77 is a marker: it must survive a failed read, which shows that the output is not cleared or
    // partly filled.
    untouched.pause_owner_b = 77;
    EXPECT_FALSE(ReadTopScreenItemDescriptionInputs(empty, &untouched));
    EXPECT_EQ(untouched.pause_owner_b, 77u);
    EXPECT_FALSE(ReadTopScreenItemDescriptionInputs(game.memory, nullptr));
}

// The song takes two steps. Prepare decides whether it is allowed, then the game's own check is
// run and its answer is passed to commit, which writes the transition only if both agree.
TEST(TopScreenGameplayDpadTest, TheSongIsAllowedInTheFieldAndCommittedOnlyWhenTheGameAgrees) {
    GameMemory game;
    game.Byte(GameMemory::kContext + 0x101, 2);
    game.Word(0x0050AF68, 2);
    TopScreenGameplayDpadResult result;
    std::string error;
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(game.memory, {false, true, false, false}, &result, &error));
    EXPECT_TRUE(result.gameplay_in_control);
    EXPECT_TRUE(result.song_allowed);
    ASSERT_TRUE(CommitTopScreenGameplayVelloruGuest(game.memory, 0, &result, &error));
    EXPECT_FALSE(result.song_committed) << "the game's song check said no";
    // The earlier answer of 0 did not use up song_allowed, so the same prepared result can still
    // be committed.
    ASSERT_TRUE(CommitTopScreenGameplayVelloruGuest(game.memory, 1, &result, &error));
    EXPECT_TRUE(result.song_committed);
    std::uint32_t word = 0;
    ASSERT_TRUE(game.memory.Read32(0x0050AF94, &word));
    EXPECT_EQ(word, 1u);
    // The commit moves this word from the field value 2 to 1 and sets 0x0050AF94 to 1.
    ASSERT_TRUE(game.memory.Read32(0x0050AF68, &word));
    EXPECT_EQ(word, 1u);

    GameMemory menu;
    menu.Byte(GameMemory::kContext + 0x101, 2);
    menu.Word(0x0050AF68, 5);  // not the field: no song
    // The result still holds the allowed and committed song from above, so prepare has to
    // overwrite song_allowed for the commit that follows to do nothing. That commit still returns
    // true, since a song that is not allowed is no error.
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(menu.memory, {false, true, false, false}, &result, &error));
    EXPECT_FALSE(result.song_allowed);
    ASSERT_TRUE(CommitTopScreenGameplayVelloruGuest(menu.memory, 1, &result, &error));
    ASSERT_TRUE(menu.memory.Read32(0x0050AF68, &word));
    EXPECT_EQ(word, 5u) << "no transition is written";

    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(game.memory, {false, true, true, true}, &result, &error));
    EXPECT_TRUE(result.both_buttons);
    EXPECT_FALSE(result.song_allowed);

    GameMemory scene;
    scene.Byte(GameMemory::kContext + 0x101, 1);  // a scene the game does not control from the field
    scene.Word(0x0050AF68, 2);
    ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(scene.memory, {false, true, false, false}, &result, &error));
    EXPECT_FALSE(result.gameplay_in_control);
    EXPECT_FALSE(result.song_allowed);

    NativeA32Memory empty;
    EXPECT_FALSE(PrepareTopScreenGameplayDpadGuest(empty, {true, false, false, false}, &result, &error));
    EXPECT_EQ(error, "cannot read TopScreen gameplay scene owner");
    // With no action pressed, prepare succeeds before it touches guest memory, so even an unmapped
    // image is accepted.
    EXPECT_TRUE(PrepareTopScreenGameplayDpadGuest(empty, {}, &result, &error)) << "no press reads nothing";
    EXPECT_FALSE(PrepareTopScreenGameplayDpadGuest(game.memory, {true, false, false, false}, nullptr, &error));
    EXPECT_EQ(error, "TopScreen gameplay D-pad result is null");
}

// Unlike the song, the view is committed inside prepare, with no second call. The input flags are
// view, song and then two buttons, of which the last is R.
TEST(TopScreenGameplayDpadTest, TheViewActionHandsTheCameraOverOnlyWhenTheGameAllowsIt) {
    constexpr std::uint32_t kHero = GameMemory::kPlayer;
    struct Case {
        const char* what;
        void (*change)(GameMemory&);
        TopScreenGameplayDpadInput input;
        bool committed;
        std::uint32_t secondScreen;  // 0x00565660 afterwards
    };
    const Case cases[] = {
        {"first view", [](GameMemory&) {}, {true, false, false, false}, true, 0},
        {"second view variant", [](GameMemory& g) { g.Word(0x0050AFA4, 1); }, {true, false, false, false}, true, 1},
        {"R held", [](GameMemory&) {}, {true, false, false, true}, false, 0},
        {"hero in a special mode",
         [](GameMemory& g) { g.Word(kHero + 0x12B8, 9); },
         {true, false, false, false},
         false,
         0},
        {"no hero",
         [](GameMemory& g) { g.Word(GameMemory::kContext + 0x20AC, 0); },
         {true, false, false, false},
         true,
         0},
        {"button bit 28", [](GameMemory& g) { g.Word(0x0050AF9C, 1u << 28); }, {true, false, false, false}, false, 0},
        {"song gate", [](GameMemory& g) { g.Word(0x005043EC, 1); }, {true, false, false, false}, false, 0},
        {"other view mode", [](GameMemory& g) { g.Word(0x0050AFA4, 2); }, {true, false, false, false}, false, 0},
    };
    // Each case gets the full allowed state first and its change after that, so a change can take
    // back part of the setup, such as the hero pointer. A null hero does not block the view.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameMemory game;
        game.Byte(GameMemory::kContext + 0x101, 2);
        game.Word(0x0050AF68, 2);
        game.Word(GameMemory::kContext + 0x20AC, kHero);
        game.Half(GameMemory::kContext + 11732, 41);
        c.change(game);
        TopScreenGameplayDpadResult result;
        std::string error;
        // A refused view still returns true. The refusal shows only in view_committed and in the
        // words left unwritten.
        ASSERT_TRUE(PrepareTopScreenGameplayDpadGuest(game.memory, c.input, &result, &error)) << error;
        EXPECT_EQ(result.view_committed, c.committed);
        EXPECT_EQ(result.Prepared(), c.committed ? 1u : 0u);
        std::uint32_t word = 0;
        ASSERT_TRUE(game.memory.Read32(0x0050AF68, &word));
        // On commit the state word goes from 2 to 1 and 0x0050AF6C receives 42 from the 41 stored
        // in the context. On refusal both keep their earlier values.
        EXPECT_EQ(word, c.committed ? 1u : 2u);
        ASSERT_TRUE(game.memory.Read32(0x0050AF6C, &word));
        EXPECT_EQ(word, c.committed ? 42u : 0u);
        ASSERT_TRUE(game.memory.Read32(0x00565660, &word));
        EXPECT_EQ(word, c.secondScreen);
    }
}

TEST(TopScreenGameplayDpadTest, TheHerosAgeComesFromItsWord) {
    GameMemory game;
    // Starts as true so that the false expected for a zero age word can only come from the reader
    // having written it.
    bool child = true;
    std::string error;
    ASSERT_TRUE(ReadTopScreenChildTavik(game.memory, &child, &error));
    EXPECT_FALSE(child);
    game.Word(0x0058795C, 1);
    ASSERT_TRUE(ReadTopScreenChildTavik(game.memory, &child, &error));
    EXPECT_TRUE(child);
    NativeA32Memory empty;
    EXPECT_FALSE(ReadTopScreenChildTavik(empty, &child, &error));
    EXPECT_EQ(error, "cannot read native TopScreen Tavik age");
    EXPECT_FALSE(ReadTopScreenChildTavik(game.memory, nullptr, &error));
    EXPECT_EQ(error, "TopScreen Tavik age output is null");
}

}  // namespace
