// The pause drawing decisions update by update: the scene predicates, the swapped screen targets, the
// child latch of the touch-coordinate and draw decisions, the target hold counted from a child screen's
// close, the System page redraw hold, the touch buttons and the item description box.
#include "game/topscreen/pause/TopScreenPauseDrawRouting.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using namespace WexorNativeGame;

// A play scene (state 3) in substate 2 with the items page open.
TopScreenPauseDrawInputs PageOpen() {
    // The baseline lets the page be drawn: no child screen, phase 0, and no title demo or
    // alternate viewport. Tests change a field or two from here, so the changed result can be put
    // down to that edit. The reader normally derives any_page_open; here it is set by hand.
    TopScreenPauseDrawInputs inputs;
    inputs.scene_present = true;
    inputs.scene_state = 3;
    inputs.scene_substate = 2;
    inputs.any_page_open = true;
    inputs.pause_owner_b = 2;
    return inputs;
}

TEST(TopScreenPausePredicatesTest, EachPredicateNeedsAllItsConditions) {
    struct Row {
        const char* name;
        void (*edit)(TopScreenPauseDrawInputs&);
        bool titleDemo, gameOver, sceneFive, alternate;
    };
    // Title demo needs pause state 1 or 2, the marker 0xFFF3 and scene state 3. Game Over needs
    // substate 2, no child screen and a fitting phase; 3 and 6 pass and 7 does not. The other rows
    // take away one condition at a time.
    const Row rows[] = {
        {"page", [](TopScreenPauseDrawInputs&) {}, false, false, false, false},
        {"demo_1",
         [](TopScreenPauseDrawInputs& i) {
             i.pause_state = 1;
             i.pause_marker = 0xFFF3;
         },
         true, false, false, false},
        {"demo_2",
         [](TopScreenPauseDrawInputs& i) {
             i.pause_state = 2;
             i.pause_marker = 0xFFF3;
         },
         true, false, false, false},
        {"demo_without_marker", [](TopScreenPauseDrawInputs& i) { i.pause_state = 2; }, false, false, false, false},
        {"demo_outside_play",
         [](TopScreenPauseDrawInputs& i) {
             i.pause_state = 1;
             i.pause_marker = 0xFFF3;
             // The demo's pause state and marker stay in place, so the scene state alone turns the
             // predicate off.
             i.scene_state = 4;
         },
         false, false, false, false},
        {"game_over_3", [](TopScreenPauseDrawInputs& i) { i.scene_phase = 3; }, false, true, false, false},
        {"game_over_6", [](TopScreenPauseDrawInputs& i) { i.scene_phase = 6; }, false, true, false, false},
        {"phase_7", [](TopScreenPauseDrawInputs& i) { i.scene_phase = 7; }, false, false, false, false},
        {"game_over_with_child",
         [](TopScreenPauseDrawInputs& i) {
             i.scene_phase = 4;
             // Phase 4 with substate 2 would be Game Over by itself; the running child screen
             // overrules it.
             i.child_screen_active = true;
         },
         false, false, false, false},
        {"game_over_other_substate",
         [](TopScreenPauseDrawInputs& i) {
             i.scene_phase = 4;
             i.scene_substate = 1;
         },
         false, false, false, false},
        {"scene_five", [](TopScreenPauseDrawInputs& i) { i.scene_state = 5; }, false, false, true, false},
        {"scene_five_absent",
         [](TopScreenPauseDrawInputs& i) {
             i.scene_state = 5;
             // A state of 5 means nothing without a scene record, so presence has to be tested as
             // well.
             i.scene_present = false;
         },
         false, false, false, false},
        {"alternate",
         [](TopScreenPauseDrawInputs& i) {
             i.pause_state = 4;
             i.alternate_gate = true;
             i.alternate_open = true;
         },
         false, false, false, true},
        {"alternate_half",
         [](TopScreenPauseDrawInputs& i) {
             i.pause_state = 4;
             // One of the two alternate flags is not enough, even with pause state 4.
             i.alternate_gate = true;
         },
         false, false, false, false},
    };
    for (const Row& row : rows) {
        // A fresh copy per row keeps edits from adding up. The four predicates are checked on each
        // row, which also shows that no edit turns on a second one.
        TopScreenPauseDrawInputs inputs = PageOpen();
        row.edit(inputs);
        EXPECT_EQ(IsTopScreenTitleDemoRuntime(inputs), row.titleDemo) << row.name;
        EXPECT_EQ(IsTopScreenGameOverPresentation(inputs), row.gameOver) << row.name;
        EXPECT_EQ(UseTopScreenSceneFiveViewport(inputs), row.sceneFive) << row.name;
        EXPECT_EQ(UseTopScreenAlternatePauseViewport(inputs), row.alternate) << row.name;
    }
}

TEST(TopScreenPauseRoutingTest, TheActiveRouteSwapsOnlyTheTwoScreenTargets) {
    struct Row {
        std::uint32_t command;
        bool active;
        std::uint32_t routed;
    };
    // With the route active, 1024 becomes 1025 and 1025 becomes 1024, so routing twice gives back
    // the first command. The neighbour 1026 and 0 pass through, and an inactive route changes
    // nothing.
    const Row rows[] = {{1024, true, 1025}, {1025, true, 1024},  {1026, true, 1026},
                        {0, true, 0},       {1024, false, 1024}, {1025, false, 1025}};
    for (const Row& row : rows) {
        EXPECT_EQ(ResolveTopScreenPauseRoutedCommand(row.command, row.active), row.routed)
            << row.command << " " << row.active;
    }
}

// A child screen of the pause menu latches both decisions; the latch holds inside the play scene after the
// child closes and clears outside it.
TEST(TopScreenPauseChildLatchTest, TheLatchOutlivesTheChildScreenUntilThePlaySceneEnds) {
    // The two decisions keep separate latches, so each must be called while the child screen runs
    // to set its own.
    TopScreenPauseDrawRoutingState draw;
    TopScreenTouchCoordinateRouteState touch;
    TopScreenPauseDrawInputs inputs = PageOpen();
    EXPECT_TRUE(ResolveTopScreenPauseDrawAction(inputs, &draw));

    inputs.child_screen_active = true;
    EXPECT_FALSE(ResolveTopScreenPauseDrawAction(inputs, &draw));
    // The touch decision would also be false here without a child screen, so the latch checks
    // below are what prove that it was set.
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(inputs, false, false, false, &touch));
    EXPECT_EQ(draw.child_latch, 1);
    EXPECT_EQ(touch.child_latch, 1);

    // The child closes on a Game Over phase: the latch still holds, so neither decision sees Game Over.
    inputs.child_screen_active = false;
    inputs.scene_phase = 4;
    // Without the latch these inputs are Game Over, which would make this call return true.
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(inputs, false, false, false, &touch));
    // Phase 4 would block the drawing by itself. Going back to 0 leaves the latch as the one thing
    // that can hold the page.
    inputs.scene_phase = 0;
    EXPECT_FALSE(ResolveTopScreenPauseDrawAction(inputs, &draw));
    EXPECT_EQ(draw.child_latch, 1);

    // Leaving the play scene clears it.
    inputs.scene_state = 4;
    // The latch is cleared before the decision is made, so the page is drawn in the same call that
    // sees the scene change, not one update later.
    EXPECT_TRUE(ResolveTopScreenPauseDrawAction(inputs, &draw));
    EXPECT_EQ(draw.child_latch, 0);
    inputs.scene_state = 3;
    inputs.scene_phase = 4;
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(inputs, false, false, false, &touch))
        << "the touch latch is its own: still set until its own decision sees the scene change";
    EXPECT_EQ(touch.child_latch, 1);
    inputs.scene_state = 4;
    // The result does not matter; the call is made so that the touch decision sees a scene state
    // other than 3 once and drops its latch.
    ResolveTopScreenTouchCoordinateSuppression(inputs, false, false, false, &touch);
    inputs.scene_state = 3;
    EXPECT_TRUE(ResolveTopScreenTouchCoordinateSuppression(inputs, false, false, false, &touch)) << "Game Over";

    EXPECT_FALSE(ResolveTopScreenPauseDrawAction(inputs, nullptr));
    // Without a state object the answer is false, even though the three flags would otherwise
    // suppress the coordinates.
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(inputs, true, true, true, nullptr));
}

TEST(TopScreenPauseChildLatchTest, EachSuppressionReasonAndEachDrawBlock) {
    TopScreenTouchCoordinateRouteState touch;
    const TopScreenPauseDrawInputs page = PageOpen();
    // The first flag suppresses by itself. The second and third work just as a pair: either one
    // alone leaves the coordinates in use.
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(page, false, false, false, &touch));
    EXPECT_TRUE(ResolveTopScreenTouchCoordinateSuppression(page, true, false, false, &touch));
    EXPECT_TRUE(ResolveTopScreenTouchCoordinateSuppression(page, false, true, true, &touch));
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(page, false, true, false, &touch));
    EXPECT_FALSE(ResolveTopScreenTouchCoordinateSuppression(page, false, false, true, &touch));
    TopScreenPauseDrawInputs demo = page;
    demo.pause_state = 1;
    demo.pause_marker = 0xFFF3;
    EXPECT_TRUE(ResolveTopScreenTouchCoordinateSuppression(demo, false, false, false, &touch));

    struct Row {
        const char* name;
        void (*edit)(TopScreenPauseDrawInputs&, TopScreenPauseDrawRoutingState&);
    };
    // The baseline draws, as the latch test shows, and each row adds one reason that must stop it.
    // A target hold of 1 still blocks, so the last count has to run out before the page may be
    // drawn.
    const Row blocks[] = {
        {"no_page", [](TopScreenPauseDrawInputs& i, TopScreenPauseDrawRoutingState&) { i.any_page_open = false; }},
        {"blocked", [](TopScreenPauseDrawInputs&, TopScreenPauseDrawRoutingState& s) { s.blocked = 1; }},
        {"target_hold", [](TopScreenPauseDrawInputs&, TopScreenPauseDrawRoutingState& s) { s.target_hold = 1; }},
        {"title_demo",
         [](TopScreenPauseDrawInputs& i, TopScreenPauseDrawRoutingState&) {
             i.pause_state = 2;
             i.pause_marker = 0xFFF3;
         }},
        {"game_over", [](TopScreenPauseDrawInputs& i, TopScreenPauseDrawRoutingState&) { i.scene_phase = 5; }},
        {"alternate",
         [](TopScreenPauseDrawInputs& i, TopScreenPauseDrawRoutingState&) {
             i.pause_state = 4;
             i.alternate_gate = i.alternate_open = true;
         }},
    };
    for (const Row& row : blocks) {
        // Inputs and state are both new for each row, so a block set in one row cannot carry over
        // into the next.
        TopScreenPauseDrawInputs inputs = PageOpen();
        TopScreenPauseDrawRoutingState state;
        row.edit(inputs, state);
        EXPECT_FALSE(ResolveTopScreenPauseDrawAction(inputs, &state)) << row.name;
    }
}

// The page was drawn while a child screen ran: the native route waits 180 updates from the child's close.
TEST(TopScreenPauseTargetHoldTest, TheHoldCountsFromTheChildScreensClose) {
    TopScreenPauseDrawRoutingState state;
    TopScreenPauseDrawInputs inputs = PageOpen();
    inputs.child_screen_active = true;
    // The redraw marker means that the page is being drawn under the child screen. This sets
    // page_seen, without which the later updates would have no reason to arm the hold.
    inputs.page_redraw_marker = true;
    ObserveTopScreenPauseTargetCommand(inputs, 1024, &state);
    EXPECT_EQ(state.page_seen, 1);
    EXPECT_EQ(state.target_hold, 0) << "the page is still being drawn";

    inputs.page_redraw_marker = false;
    for (int update = 0; update < 50; ++update) {
        ObserveTopScreenPauseTargetCommand(inputs, 1024, &state);
        // The hold is set to 180 and this same update takes one off, which leaves 179. It is set
        // anew while the child runs, so 50 updates do not bring it down.
        ASSERT_EQ(state.target_hold, 179) << "re-armed while the child screen runs";
    }
    // Just command 1024 drives the hold; 1025 and 7 neither count it down nor arm it again, even
    // with the child screen active.
    ObserveTopScreenPauseTargetCommand(inputs, 1025, &state);
    ObserveTopScreenPauseTargetCommand(inputs, 7, &state);
    EXPECT_EQ(state.target_hold, 179) << "other commands leave the state alone";

    // The child closes (leaving the play scene, which also clears the latch).
    inputs.child_screen_active = false;
    inputs.scene_state = 4;
    // The limit of 400 keeps the loop finite if the hold should not run out; waited would then be
    // 400 and fail the check.
    int waited = 0;
    for (; waited < 400; ++waited) {
        // Observing comes first because it does the counting, and the draw decision just tests the
        // result. Pass 1 lowers 179 to 178, and pass 179 reaches 0 with waited at 178.
        ObserveTopScreenPauseTargetCommand(inputs, 1024, &state);
        if (ResolveTopScreenPauseDrawAction(inputs, &state)) {
            break;
        }
    }
    EXPECT_EQ(waited, 178) << "the 179th update after the close draws: 180 counted from the child's last update";
    // The seen mark is gone once the hold has run out, so the same child screen does not arm a
    // second hold.
    EXPECT_EQ(state.page_seen, 0);

    // The alternate viewport ends a hold at once.
    state.target_hold = 100;
    inputs.pause_state = 4;
    inputs.alternate_gate = inputs.alternate_open = true;
    ObserveTopScreenPauseTargetCommand(inputs, 1024, &state);
    EXPECT_EQ(state.target_hold, 0);
    // A null state is accepted and ignored.
    ObserveTopScreenPauseTargetCommand(inputs, 1024, nullptr);
}

// The baseline for the redraw tests: a positive gate is open and no owner is set, so the first
// call redraws at once.
TopScreenPausePageRedrawInputs RedrawOpen() {
    TopScreenPausePageRedrawInputs inputs;
    inputs.draw = PageOpen();
    inputs.redraw_gate = 1;
    return inputs;
}

TEST(TopScreenPausePageRedrawTest, AClosedGateReArmsTheHoldEveryTimeAndNeverRedraws) {
    TopScreenPausePageRedrawState state;
    TopScreenPausePageRedrawInputs inputs = RedrawOpen();
    // A new state holds nothing, so no wait comes before the first redraw.
    EXPECT_TRUE(ResolveTopScreenPausePageRedraw(inputs, &state));
    inputs.redraw_gate = 0;
    for (int update = 0; update < 200; ++update) {
        ASSERT_FALSE(ResolveTopScreenPausePageRedraw(inputs, &state));
        // The hold goes back to 90 in each of these calls, so its length counts from the last
        // closed update and not from the first.
        ASSERT_EQ(state.redraw_hold, 90);
    }
    inputs.redraw_gate = 1;
    int waited = 0;
    // A call lowers the hold and then tests it. The first 89 calls leave 89 down to 1 and return
    // false; the 90th reaches 0 and redraws, so waited stops at 89.
    while (!ResolveTopScreenPausePageRedraw(inputs, &state) && waited < 200) {
        ++waited;
    }
    EXPECT_EQ(waited, 89) << "the 90th update after the gate opened redraws";

    // A Game Over phase in the play scene re-arms it too; a negative gate is closed.
    inputs.draw.scene_phase = 1;
    EXPECT_FALSE(ResolveTopScreenPausePageRedraw(inputs, &state));
    EXPECT_EQ(state.redraw_hold, 90);
    // The hold is emptied by hand; otherwise the leftover 90 would explain the next result in
    // place of the negative gate.
    state.redraw_hold = 0;
    inputs.draw.scene_phase = 0;
    inputs.redraw_gate = -5;
    EXPECT_FALSE(ResolveTopScreenPausePageRedraw(inputs, &state));
    EXPECT_EQ(state.redraw_hold, 90);
    // Outside the play scene the phase does not matter.
    state.redraw_hold = 0;
    inputs.redraw_gate = 1;
    // The same phase 4 would arm the hold in scene state 3. In state 7 it is ignored and the page
    // redraws straight away.
    inputs.draw.scene_state = 7;
    inputs.draw.scene_phase = 4;
    EXPECT_TRUE(ResolveTopScreenPausePageRedraw(inputs, &state));
    // There is nowhere to keep the hold without a state, so the answer is false.
    EXPECT_FALSE(ResolveTopScreenPausePageRedraw(inputs, nullptr));
}

TEST(TopScreenPausePageRedrawTest, WhatBlocksARedrawWithoutTouchingTheHold) {
    struct Row {
        const char* name;
        void (*edit)(TopScreenPausePageRedrawInputs&);
        bool redraws;
    };
    // The redraw marker lifts two of the blocks, the child screen and the alternate viewport, as
    // the paired rows show. The System page, the title demo, an owner and a closed page block here
    // without the marker.
    const Row rows[] = {
        {"open", [](TopScreenPausePageRedrawInputs&) {}, true},
        {"system_page", [](TopScreenPausePageRedrawInputs& i) { i.system_page_active = true; }, false},
        {"system_page_elsewhere",
         [](TopScreenPausePageRedrawInputs& i) {
             i.system_page_active = true;
             // The System page must block outside scene state 3 as well, so the state is changed
             // along with it.
             i.draw.scene_state = 5;
         },
         false},
        {"title_demo",
         [](TopScreenPausePageRedrawInputs& i) {
             i.draw.pause_state = 1;
             i.draw.pause_marker = 0xFFF3;
         },
         false},
        {"owner", [](TopScreenPausePageRedrawInputs& i) { i.redraw_owner = 1; }, false},
        {"no_page", [](TopScreenPausePageRedrawInputs& i) { i.draw.any_page_open = false; }, false},
        {"child", [](TopScreenPausePageRedrawInputs& i) { i.draw.child_screen_active = true; }, false},
        {"child_with_marker",
         [](TopScreenPausePageRedrawInputs& i) {
             i.draw.child_screen_active = true;
             i.draw.page_redraw_marker = true;
         },
         true},
        {"alternate",
         [](TopScreenPausePageRedrawInputs& i) {
             i.draw.pause_state = 4;
             i.draw.alternate_gate = i.draw.alternate_open = true;
         },
         false},
        {"alternate_with_marker",
         [](TopScreenPausePageRedrawInputs& i) {
             i.draw.pause_state = 4;
             i.draw.alternate_gate = i.draw.alternate_open = true;
             i.draw.page_redraw_marker = true;
         },
         true},
    };
    for (const Row& row : rows) {
        TopScreenPausePageRedrawInputs inputs = RedrawOpen();
        row.edit(inputs);
        TopScreenPausePageRedrawState state;
        EXPECT_EQ(ResolveTopScreenPausePageRedraw(inputs, &state), row.redraws) << row.name;
        // A blocked call leaves the hold at 0. The redraw can therefore resume on the next update
        // after the block ends, with no wait of 90.
        EXPECT_EQ(state.redraw_hold, 0) << row.name;
    }
}

TEST(TopScreenPausePageRedrawTest, TheReaderTakesTheGateAndOwnerAfterTheDrawInputs) {
    WexorTestSupport::GuestImageBuilder image;
    const std::uint32_t scene = image.BuildPlayState({3, 2, 0});
    image.Write32(0x00504484, 10);
    // The gate is a signed 16-bit value: 0xFFFE must come out as -2, which counts as closed, and
    // not as 65534.
    image.Write16(0x0058799C, 0xFFFE);
    image.Write32(0x005093F8, 77);
    TopScreenPausePageRedrawInputs inputs;
    std::string error;
    ASSERT_TRUE(ReadTopScreenPausePageRedrawInputs(image.Memory(), true, &inputs, &error)) << error;
    EXPECT_NE(scene, 0u);
    EXPECT_TRUE(inputs.draw.scene_present);
    EXPECT_EQ(inputs.draw.pause_owner_a, 10u);
    // The owner word of 10 written above is what opens the page; the reader works this flag out
    // from the owners.
    EXPECT_TRUE(inputs.draw.any_page_open);
    EXPECT_EQ(inputs.redraw_gate, -2);
    EXPECT_EQ(inputs.redraw_owner, 77u);
    // This flag is not read from guest memory; it is the argument of the call passed on.
    EXPECT_TRUE(inputs.system_page_active);
    EXPECT_FALSE(ReadTopScreenPausePageRedrawInputs(image.Memory(), false, nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen pause page-redraw output");

    struct Row {
        std::uint32_t page;
        const char* error;
    };
    // The first page holds the redraw owner and has a message of its own. The others fail inside
    // the draw inputs, whose message is passed on. Page 0x00587000 holds both the marker at
    // 0x00587960 and the gate at 0x0058799C, and the routing message shows that the draw inputs
    // are read first.
    const Row rows[] = {{0x00509000, "cannot read TopScreen pause page-redraw state"},
                        {0x00587000, "cannot read TopScreen pause routing state"},
                        {0x005C3000, "cannot read TopScreen pause byte state"},
                        {0x0050A000, "cannot read TopScreen pause page gates"}};
    for (const Row& row : rows) {
        WexorTestSupport::GuestImageBuilder holed({}, {row.page});
        TopScreenPausePageRedrawInputs kept;
        // The value 5 and the unset page flag stand for the caller's old data. The call passes
        // true for the flag, so a change to it before the reads succeed would be noticed.
        kept.redraw_owner = 5;
        EXPECT_FALSE(ReadTopScreenPausePageRedrawInputs(holed.Memory(), true, &kept, &error)) << std::hex << row.page;
        EXPECT_EQ(error, row.error) << std::hex << row.page;
        EXPECT_EQ(kept.redraw_owner, 5u);
        EXPECT_FALSE(kept.system_page_active) << "the output is left alone";
        EXPECT_FALSE(ReadTopScreenPausePageRedrawInputs(holed.Memory(), true, &kept, nullptr));
    }
}

TEST(TopScreenTouchButtonsTest, ThePageButtonsAreHiddenAndEveryButtonWhileAPageIsOpen) {
    const TopScreenPauseDrawInputs closed;
    // Buttons 11 and 20 sit just outside the hidden range of 12 to 19, and the largest value must
    // not wrap round into it.
    for (const std::uint32_t button : {0u, 11u, 20u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(SuppressTopScreenTouchButtonDraw(button)) << button;
        EXPECT_FALSE(SuppressTopScreenTouchButtonPageDraw(button, closed)) << button;
    }
    // Both ends and the middle of the range are hidden even with no page open.
    for (const std::uint32_t button : {12u, 15u, 19u}) {
        EXPECT_TRUE(SuppressTopScreenTouchButtonDraw(button)) << button;
        EXPECT_TRUE(SuppressTopScreenTouchButtonPageDraw(button, closed)) << button;
    }
    // The loop sets one owner at a time through a member pointer. It leaves any_page_open false,
    // so the decision must come from the four owner words themselves.
    for (std::uint32_t TopScreenPauseDrawInputs::*owner :
         {&TopScreenPauseDrawInputs::pause_owner_a, &TopScreenPauseDrawInputs::pause_owner_b,
          &TopScreenPauseDrawInputs::pause_owner_c, &TopScreenPauseDrawInputs::pause_owner_d}) {
        TopScreenPauseDrawInputs open;
        open.*owner = 1;
        // Button 11 is outside the hidden range, so the open page is what hides it here. The other
        // function takes no page state and still lets it through.
        EXPECT_TRUE(SuppressTopScreenTouchButtonPageDraw(11, open));
        EXPECT_FALSE(SuppressTopScreenTouchButtonDraw(11));
    }
}

TEST(TopScreenItemDescriptionTest, TheBoxIsDrawnOnTheItemPagesAndLowersForTheBottomRows) {
    struct Row {
        std::uint32_t owner_b, owner_a, owner_d, cursor_b, cursor_a;
        bool requested, eligible;
        std::uint32_t offset;
    };
    // With owner b set, cursor b from 2 up gives 300: row 2 and row 5 do, row 1 does not. With
    // owner a instead, cursor a gives 300 from 19 to 25, and 18 and 26 mark the edges. With
    // neither owner set the offset is 0, whatever the cursors hold.
    const Row rows[] = {
        {2, 0, 0, 0, 0, true, true, 0},          {2, 0, 0, 2, 0, true, true, 300},
        {2, 0, 0, 0xFFFFFFFF, 0, true, true, 0},  // cursor b is signed: -1 is above no row
        {2, 0, 1, 2, 0, true, false, 300},       {2, 0, 0, 1, 0, false, false, 0},
        {3, 0, 0, 5, 0, true, false, 300},       {0, 2, 0, 0, 19, true, true, 300},
        {0, 2, 0, 0, 25, true, true, 300},       {0, 2, 0, 0, 26, true, true, 0},
        {0, 2, 0, 0, 18, true, true, 0},         {0, 4, 0, 0, 20, true, false, 300},
        {0, 0, 0, 9, 20, true, false, 0},
    };
    for (const Row& row : rows) {
        TopScreenItemDescriptionInputs inputs;
        inputs.pause_owner_b = row.owner_b;
        inputs.pause_owner_a = row.owner_a;
        inputs.pause_owner_d = row.owner_d;
        inputs.page_cursor_b = row.cursor_b;
        inputs.page_cursor_a = row.cursor_a;
        // Drawing needs owner b or a at 2, owner d at 0 and a request. The offset does not depend
        // on this: owner b = 3 with cursor 5 still gives 300 although no box is drawn.
        EXPECT_EQ(TopScreenItemDescriptionDrawEligible(inputs, row.requested), row.eligible)
            << row.owner_b << " " << row.owner_a << " " << row.owner_d;
        EXPECT_EQ(ResolveTopScreenItemDescriptionOffset(inputs), row.offset)
            << row.owner_b << " " << row.owner_a << " " << row.cursor_b << " " << row.cursor_a;
    }
}

}  // namespace
