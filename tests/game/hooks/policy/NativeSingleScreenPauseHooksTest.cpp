// The single-screen pause and input hooks of the block-entry policy over a real guest image: the input
// latch's frame bytes, one-shot flags and edge counters; the pause draw command's composition target with
// the front-end override and the widening; the icon build's arguments; and the pause child suppression
// that the pause UI draw opens and its return closes.

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/hooks/dispatch/TopScreenInputLatch.h"
#include "game/hooks/policy/NativeSingleScreenPauseHooks.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using WexorA32Window::ApplyNativeSingleScreenEntryHooks;
using WexorA32Window::ApplyNativeSingleScreenPauseHooks;
using WexorA32Window::NativeWidescreenProjectionState;
using WexorNativeGame::TopScreenExtendedInputFrame;
using WexorNativeGame::TopScreenInputLatch;
using WexorTestSupport::GuestImageBuilder;

TEST(TopScreenInputLatchTest, FlagBitsAndValueBytesLandInTheirFrameBytes) {
    struct Row {
        unsigned bit;
        std::size_t frameByte;
    };
    const Row rows[] = {{47, 0}, {46, 1}, {42, 6}, {43, 7}, {37, 12}, {36, 13}, {38, 15}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bit);
        TopScreenInputLatch latch;
        latch.flags = std::uint64_t{1} << row.bit;
        const TopScreenExtendedInputFrame frame = LatchTopScreenInput(latch);
        for (std::size_t index = 0; index < frame.flags.size(); ++index) {
            EXPECT_EQ(frame.flags[index], index == row.frameByte ? 1 : 0) << "frame byte " << index;
        }
    }
    // Bits 39 to 41 and 44, 45 reach no frame byte.
    for (const unsigned bit : {39u, 40u, 41u, 44u, 45u}) {
        TopScreenInputLatch latch;
        latch.flags = std::uint64_t{1} << bit;
        EXPECT_EQ(LatchTopScreenInput(latch).flags, (std::array<std::uint8_t, 16>{})) << bit;
    }
    TopScreenInputLatch latch;
    latch.value = 0x44332211;
    latch.bytes = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    const TopScreenExtendedInputFrame frame = LatchTopScreenInput(latch);
    EXPECT_EQ(frame.flags, (std::array<std::uint8_t, 16>{0, 0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0xA0, 0xA1, 0xA2, 0xA3, 0,
                                                         0, 0xA6, 0}));
}

class SingleScreenPauseHooks : public ::testing::Test {
protected:
    SingleScreenPauseHooks() : bridge(image.Memory()) {
        state.memory = &image.Memory();
        state.singleScreen = true;
        state.topScreenInputLatch = &latch;
        state.topScreenInputFrame = &frame;
        state.touchRuntimeSceneLatch = &sceneLatch;
        state.pauseRouteState = &route;
        guest.r[13] = GuestImageBuilder::kStackTop - 0x1000;
    }

    void Entry(std::uint32_t pc) { ApplyNativeSingleScreenEntryHooks(pc, guest, state); }
    void Hook(std::uint32_t pc) { ApplyNativeSingleScreenPauseHooks(pc, guest, image.Memory(), state); }

    // A drawn pause object: visible at + 4, compact at + 0x75.
    std::uint32_t PauseObject(bool visible, bool compact) {
        const std::uint32_t object = image.Allocate(0x100);
        image.Write8(object + 4, visible ? 1 : 0);
        image.Write8(object + 0x75, compact ? 1 : 0);
        return object;
    }

    // The version-choice selector presented: the bridge's native front-end screen shows.
    void ShowFrontEnd() {
        const std::uint32_t actor = image.Allocate(0x500);
        image.Write8(actor + 4, 4);
        image.Write8(actor + 6, 1);
        image.Write32(0x5043F4, 1);
        image.Write32(0x50BB50, actor);
        bridge.BeginHostFrame(1);
        ASSERT_TRUE(bridge.ObserveGuestEntry(0x2D7974).matched);
        ASSERT_TRUE(bridge.NativeFrontendPresentationActive());
    }

    GuestImageBuilder image;
    WexorNativeGame::WexorNativeUiLifecycleBridge bridge;
    NativeWidescreenProjectionState state;
    TopScreenInputLatch latch;
    TopScreenExtendedInputFrame frame;
    WexorNativeGame::TopScreenPauseRouteState route;
    std::uint8_t sceneLatch = 0;
    GuestState guest{};
};

TEST_F(SingleScreenPauseHooks, TheLatchClearsItsOneShotFlagsWithoutABridgeAndCountsEachEdgeOnce) {
    latch.flags = 0xFFFF'0000'1234'5678ull | (std::uint64_t{1} << 47) | (std::uint64_t{1} << 46);
    Entry(0x41E988);
    EXPECT_EQ(latch.flags, 0x1234'5678ull) << "bits 32 to 63 are cleared, the rest kept";
    EXPECT_EQ(frame.flags[0], 1);
    EXPECT_EQ(frame.flags[1], 1);
    Entry(0x41E988);
    EXPECT_EQ(latch.latchCount, 2u);
    EXPECT_EQ(latch.edgeACount, 1u) << "an edge counts on the latch that saw it";
    EXPECT_EQ(latch.edgeBCount, 1u);
    EXPECT_EQ(frame.flags[0], 0);

    state.singleScreen = false;
    latch.flags = std::uint64_t{1} << 47;
    Entry(0x41E988);
    EXPECT_EQ(latch.latchCount, 2u) << "no latch outside the single-screen profile";
}

// While a pause transaction or a song-text capture runs its guest calls from the input update boundary,
// the block is re-entered after each call: those entries are not input updates and latch nothing, and the
// one-shot flags wait for the next real one.
TEST_F(SingleScreenPauseHooks, TheInputBoundaryLatchesNothingWhileATransactionOrASongCaptureIsUnderWay) {
    image.BuildPlayState({3, 2, 0});  // the pause menu can be opened
    image.Write32(0x50AF68, 2);
    WexorNativeGame::TopScreenPauseTransactionRuntime transaction(image.Memory());
    state.pauseTransactionRuntime = &transaction;
    const std::uint64_t edgeA = std::uint64_t{1} << 47;

    // A request that no hook has begun yet does not hold the latch back.
    transaction.RequestOpenLastPage(WexorNativeGame::NativeA32TopScreenPage::Items);
    latch.flags = edgeA;
    Entry(0x41E988);
    EXPECT_EQ(latch.latchCount, 1u);

    GuestState hook = guest;
    hook.r[15] = 0x41E988;
    ExecutionResult result;
    std::uint32_t handled = 0;
    ASSERT_TRUE(transaction.Execute(hook, &result, &handled));
    ASSERT_NE(transaction.StepCount(), 0u) << "the transaction is under way";
    latch.flags = edgeA;
    frame.flags = {};
    Entry(0x41E988);
    EXPECT_EQ(latch.latchCount, 1u);
    EXPECT_EQ(latch.edgeACount, 1u);
    EXPECT_EQ(latch.flags, edgeA) << "the one-shot flags are kept";
    EXPECT_EQ(frame.flags[0], 0);

    transaction.Reset();
    Entry(0x41E988);
    EXPECT_EQ(latch.latchCount, 2u);
    EXPECT_EQ(frame.flags[0], 1);

    // The song text's capture: its first call (the text object's allocation) is out.
    WexorNativeGame::TopScreenVelloruTextRuntime song(image.Memory(), nullptr);
    const std::uint32_t messages = image.Allocate(0x1000);
    image.WriteCodeWord(0x4D5480, 0x00100000);  // song 0's message base
    image.WriteCodeWord(0x3448C8, messages);    // the message system, language at + 3900
    WexorNativeGame::TopScreenVelloruGeometry geometry;
    geometry.valid = geometry.browsing = geometry.known = true;
    ASSERT_TRUE(song.Prepare(geometry, nullptr));
    GuestState songHook = guest;
    songHook.r[15] = 0x41E988;
    ASSERT_TRUE(song.Execute(songHook, &result, &handled));
    ASSERT_TRUE(song.CaptureRunning());
    state.velloruTextRuntime = &song;
    latch.flags = edgeA;
    Entry(0x41E988);
    EXPECT_EQ(latch.latchCount, 2u);
    EXPECT_EQ(latch.flags, edgeA);
}

TEST_F(SingleScreenPauseHooks, TheLatchHandsTheFrameToTheBridge) {
    state.uiBridge = &bridge;
    latch.flags = std::uint64_t{1} << 38;
    image.BuildPlayState({3, 0, 0});
    Entry(0x41E988);
    EXPECT_EQ(latch.latchCount, 1u);
    EXPECT_EQ(frame.flags[15], 1);
}

TEST_F(SingleScreenPauseHooks, ADrawCommandWithoutAnObjectClearsThePendingPlanAndStoresNothing) {
    state.pauseTargetPending = 1;
    state.pauseTargetOwner = 0x08000040;
    guest.r[0] = 0;
    guest.r[1] = 0x400;
    Hook(0x300588);
    EXPECT_EQ(state.pauseTargetPending, 0);
    EXPECT_EQ(state.pauseTargetOwner, 0u);
    EXPECT_EQ(state.pauseTargetsStored, 0u);
}

TEST_F(SingleScreenPauseHooks, WithAFrontEndScreenShownTheScreenRoutesGetTheFrontEndViewports) {
    ShowFrontEnd();
    state.uiBridge = &bridge;
    struct Row {
        std::uint32_t route;
        bool compact;
        std::array<std::uint32_t, 4> arguments;
    };
    const Row rows[] = {
        {0x400, false, {0, 0, 480, 400}},
        {0x400, true, {0, 0, 240, 400}},
        {0x401, false, {0, 40, 480, 320}},
        {0x401, true, {0, 40, 240, 320}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.route + (row.compact ? 1000 : 0));
        const std::uint32_t object = PauseObject(true, row.compact);
        guest.r[0] = object;
        guest.r[1] = row.route;
        Hook(0x300588);
        ASSERT_EQ(state.pauseTargetPending, 1);
        EXPECT_EQ(state.pauseTargetOwner, object);
        EXPECT_EQ(state.pauseTargetPlan.reload_offset, 0x38u);

        // The viewport routine then takes the plan's arguments, once.
        guest.r[0] = guest.r[1] = guest.r[2] = guest.r[3] = 7;
        Hook(0x2FEABC);
        EXPECT_EQ((std::array<std::uint32_t, 4>{guest.r[0], guest.r[1], guest.r[2], guest.r[3]}), row.arguments);
        EXPECT_EQ(state.pauseTargetPending, 0);
        guest.r[0] = 9;
        Hook(0x2FEABC);
        EXPECT_EQ(guest.r[0], 9u);
    }
    EXPECT_EQ(state.pauseTargetsStored, 4u);
    EXPECT_EQ(state.pauseTargetsApplied, 4u);
}

TEST_F(SingleScreenPauseHooks, APlanTheWideningLeavesNotWideIsNotStoredAndTheGameViewportStays) {
    // No page is open: nothing widens the plan.
    guest.r[0] = PauseObject(true, false);
    guest.r[1] = 0x400;
    Hook(0x300588);
    EXPECT_EQ(state.pauseTargetPending, 0);
    EXPECT_EQ(state.pauseTargetsStored, 0u);
    EXPECT_EQ(state.pauseRouteResolutions, 1u);
    EXPECT_EQ(state.pauseDrawInputsValid, 1);
    guest.r[0] = 11;
    Hook(0x2FEABC);
    EXPECT_EQ(guest.r[0], 11u);
}

// The page-redraw target takes the last page-redraw decision together with an open pause page (any of the
// four page owners), not the game's own redraw byte at 0x5C3F65: that byte alone routes nothing.
TEST_F(SingleScreenPauseHooks, TheRedrawTargetNeedsThePageRedrawDecisionAndAnOpenPage) {
    struct Row {
        const char* name;
        std::uint8_t redrawActive;
        std::uint32_t ownerA;  // the word at 0x504484
        std::uint8_t marker;   // the byte at 0x5C3F65
        bool stored;
    };
    const Row rows[] = {
        {"redraw decision with a page open", 1, 2, 0, true},
        {"redraw decision with a page open and the game's redraw byte", 1, 2, 1, true},
        {"no redraw decision", 0, 2, 0, false},
        {"redraw decision and the game's redraw byte without a page", 1, 0, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        image.Write32(0x504484, row.ownerA);
        image.Write8(0x5C3F65, row.marker);
        state.pausePageRedrawActive = row.redrawActive;
        const std::uint64_t storedBefore = state.pauseTargetsStored;
        guest.r[0] = PauseObject(true, false);
        guest.r[1] = 0x400;
        Hook(0x300588);
        EXPECT_EQ(state.pauseTargetsStored - storedBefore, row.stored ? 1u : 0u);
        guest.r[0] = guest.r[1] = guest.r[2] = guest.r[3] = 7;
        Hook(0x2FEABC);
        const std::array<std::uint32_t, 4> arguments{guest.r[0], guest.r[1], guest.r[2], guest.r[3]};
        if (row.stored) {
            EXPECT_EQ(state.pauseTargetPlan.reload_offset, 60u);
            EXPECT_EQ(arguments, (std::array<std::uint32_t, 4>{0, 40, 480, 320}));
        } else {
            EXPECT_EQ(arguments, (std::array<std::uint32_t, 4>{7, 7, 7, 7})) << "the game's own viewport";
        }
    }
}

TEST_F(SingleScreenPauseHooks, AnIconBuildWhoseStackIsNotWritableChangesNothing) {
    guest.r[2] = 10;
    guest.r[3] = 20;
    guest.r[13] = GuestImageBuilder::kCodeBase + 0x100;  // read-only
    Hook(0x2E6CD4);
    EXPECT_EQ(guest.r[2], 10u);
    EXPECT_EQ(guest.r[3], 20u);
    guest.r[13] = 0x00001000;  // unmapped
    Hook(0x2E6CD4);
    EXPECT_EQ(guest.r[2], 10u);
    EXPECT_EQ(guest.r[3], 20u);
}

TEST_F(SingleScreenPauseHooks, ThePauseUiDrawOpensOneSuppressionUntilItsReturnEndsIt) {
    // A pause page open (owner a) with the touch-button word: the page draw set suppresses them.
    image.BuildPlayState({3, 0, 0});
    image.Write32(0x504484, 2);
    image.Write32(0x50AF68, 5);
    image.Write32(0x5C4344, 0xFFFFFFFF);  // no child screen
    guest.r[14] = 0x419830;
    Hook(0x41EC50);
    ASSERT_EQ(state.pauseDrawRedraw, 1);
    ASSERT_EQ(state.pauseChildActive, 1);
    EXPECT_EQ(state.pauseChildSuppressions, 1u);
    EXPECT_EQ(state.pauseSuppressionsRedrawn + state.pauseSuppressionsOther, 1u);
    EXPECT_EQ(image.Read32(0x50AF68), 0u) << "suppressed while open";

    // A second entry while open does nothing.
    Hook(0x41EC50);
    EXPECT_EQ(state.pauseChildSuppressions, 1u);
    EXPECT_EQ(state.pauseDrawRedraws, 1u);

    // The return ends it and puts the words back.
    Entry(0x419830);
    EXPECT_EQ(state.pauseChildActive, 0);
    EXPECT_EQ(image.Read32(0x50AF68), 5u);
    EXPECT_EQ(state.pauseLastChildrenSuppressed, 1) << "the last draw's decision outlives the suppression";
}

TEST_F(SingleScreenPauseHooks, TheReturnEndsTheSuppressionEvenWhenEndingFails) {
    state.pauseChildActive = 1;
    state.pauseChild.mask = 0x01;
    state.pauseChild.saved[0] = 0x1234;
    GuestImageBuilder readOnly(GuestImageBuilder::Regions{true, false, true, true});
    state.memory = &readOnly.Memory();  // the page owner words cannot be written back
    Entry(0x419830);
    EXPECT_EQ(state.pauseChildActive, 0);
}

TEST_F(SingleScreenPauseHooks, APauseUiDrawFromAnotherCallerIsNoPauseHook) {
    image.BuildPlayState({3, 0, 0});
    image.Write32(0x504484, 2);
    guest.r[14] = 0x419834;
    Hook(0x41EC50);
    EXPECT_EQ(state.pauseDrawInputsValid, 0);
    EXPECT_EQ(state.pauseDrawRedraws + state.pauseDrawPassThroughs, 0u);
    EXPECT_EQ(state.pauseChildActive, 0);
}

}  // namespace
