// The product hook's routing: which owner a PC reaches under which enabled tables, what the hook returns
// and writes, and when a declined hook PC runs through compiled code (and with which stop PC); the
// block-entry observation with its one-shot marker; the touch HUD path.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/RecordingDispatchOwners.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using WexorA32Window::ExecuteProductTopScreenHook;
using WexorA32Window::NativeCandidateDispatchState;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::RecordingDispatchOwners;

// What the hook wrote is compared against this.
const ExecutionResult kUntouched = ExecutionResult::Make(ExecutionResultKind::Wait, 0xDEAD0000);

// The PCs for which the block-entry policy ran, in call order. An empty list after a call is how
// the tests see that the hook skipped the observation.
struct PolicyLog {
    std::vector<std::uint32_t> pcs;
};

// The hook hands back blockEntryUser as a plain pointer, so the cast holds only while the fixture
// registers a PolicyLog next to this callback. It only records and leaves the guest alone, so
// routing goes on as if no policy were there.
void RecordPolicy(std::uint32_t pc, GuestState&, MemoryBus&, void* user) {
    static_cast<PolicyLog*>(user)->pcs.push_back(pc);
}

// Starts with all of the hook's tables enabled, and each test takes away or changes what it is
// about. The bridge is built but not handed to the state; only the composition test does that.
class ProductTopScreenHook : public ::testing::Test {
protected:
    ProductTopScreenHook() : objectBank(image.Memory()), rain(image.Memory()), bridge(image.Memory()) {
        state.memory = &image.Memory();
        state.owners = &owners;
        state.blockEntryCallback = RecordPolicy;
        state.blockEntryUser = &policy;
        state.objectBank = &objectBank;
        state.rainAdapter = &rain;
        state.topScreen = true;
        // A few of the source-port PCs, sorted.
        state.dispatchSites = {0x1DADCC, 0x23A930, 0x2E278C, 0x427A3C, 0x478EB8};
    }

    bool Call(std::uint32_t pc) {
        result = kUntouched;
        executed = 0;
        // The guest's own PC register is kept equal to the argument, as it would be on entry to
        // the block.
        guest.r[15] = pc;
        return ExecuteProductTopScreenHook(pc, guest, image.Memory(), &result, 1000, &executed, &state);
    }

    GuestImageBuilder image;
    WexorNativeGame::ObjectBankExtension objectBank;
    WexorNativeGame::TopScreenRainAdapter rain;
    WexorNativeGame::WexorNativeUiLifecycleBridge bridge;
    RecordingDispatchOwners owners;
    PolicyLog policy;
    NativeCandidateDispatchState state;
    GuestState guest{};
    ExecutionResult result;
    std::uint32_t executed = 0;
};

// Who produced the result after a call. Untouched also covers a compiled run that was tried and
// refused: the hook must then leave the caller's result as it was.
enum class Written { Untouched, Owner, Compiled };

struct RoutingCase {
    const char* name;
    std::uint32_t pc;
    bool objectBank;
    bool rain;
    bool topScreen;
    bool memory;
    bool ownerAnswer;
    bool compiledAnswer;
    // Expected:
    bool returned;
    Written written;
    // Null means that the hook gave up before asking anyone, which also rules out a compiled run.
    const char* owner;                    // the owner asked, or null
    // An empty value means that no compiled run was tried, which is different from 0, a run tried
    // with stop PC 0. It is set even when the run is refused, because the attempt is recorded
    // either way.
    std::optional<std::uint32_t> stopPc;  // the compiled run's stop PC, when there is one
};

TEST_F(ProductTopScreenHook, RoutesEachTableToItsOwnerAndRunsADeclinedHookPcThroughCompiledCode) {
    // Two kinds of "no" are kept apart here. An owner that was asked and declined sends the PC on
    // to compiled code, while a table that is off, a missing memory or an unlisted PC makes the
    // hook return false with no compiled run, although compiledAnswer is true in those rows.
    // 0x1DADD0 lies just 4 bytes after the listed 0x1DADCC and is refused, so sites match exactly
    // and not by range.
    const RoutingCase cases[] = {
        {"in no table", 0x00100000, true, true, true, true, true, true, false, Written::Untouched, nullptr, {}},
        {"object bank handled", 0x164BC8, true, true, true, true, true, true, true, Written::Owner, "object_bank", {}},
        {"last object bank PC",
         0x4849F0,
         true,
         false,
         false,
         true,
         true,
         true,
         true,
         Written::Owner,
         "object_bank",
         {}},
        {"object bank declined", 0x22DEC4, true, true, true, true, false, true, true, Written::Compiled, "object_bank",
         0},
        {"object bank declined, no compiled code", 0x22DEC4, true, true, true, true, false, false, false,
         Written::Untouched, "object_bank", 0},
        {"object bank not built",
         0x164BC8,
         false,
         true,
         true,
         true,
         true,
         true,
         false,
         Written::Untouched,
         nullptr,
         {}},
        {"no guest memory", 0x164BC8, true, true, true, false, true, true, false, Written::Untouched, nullptr, {}},
        {"rain handled", 0x463ADC, true, true, true, true, true, true, true, Written::Owner, "rain", {}},
        {"rain declined", 0x2E2CC0, true, true, true, true, false, true, true, Written::Compiled, "rain", 0},
        {"rain not built", 0x371F1C, true, false, true, true, true, true, false, Written::Untouched, nullptr, {}},
        {"source port handled", 0x1DADCC, true, true, true, true, true, true, true, Written::Owner, "source_port", {}},
        {"source port declined", 0x478EB8, true, true, true, true, false, true, true, Written::Compiled, "source_port",
         0},
        {"source port off", 0x1DADCC, true, true, false, true, true, true, false, Written::Untouched, nullptr, {}},
        {"not a source-port PC", 0x1DADD0, true, true, true, true, true, true, false, Written::Untouched, nullptr, {}},
    };
    for (const RoutingCase& test : cases) {
        SCOPED_TRACE(test.name);
        owners = RecordingDispatchOwners{};
        // All three owners give the same answer, so a PC routed to the wrong one is not hidden by
        // a refusal; it shows up as a wrong name in the call list.
        owners.objectBankAnswer = owners.rainAnswer = owners.sourcePortAnswer = test.ownerAnswer;
        owners.compiledAnswer = test.compiledAnswer;
        state.objectBank = test.objectBank ? &objectBank : nullptr;
        state.rainAdapter = test.rain ? &rain : nullptr;
        state.topScreen = test.topScreen;
        // Call still passes the image's memory as an argument, so the "no guest memory" row shows
        // that the hook goes by the state's pointer.
        state.memory = test.memory ? &image.Memory() : nullptr;

        EXPECT_EQ(Call(test.pc), test.returned);
        switch (test.written) {
            case Written::Untouched:
                EXPECT_EQ(result, kUntouched);
                break;
            case Written::Owner:
                EXPECT_EQ(result.pc, owners.ownerResult.pc);
                // The recording owner puts the PC it was asked about into detail, which proves
                // that the hook passed the PC on unchanged.
                EXPECT_EQ(result.detail, test.pc);
                break;
            case Written::Compiled:
                EXPECT_EQ(result, owners.compiledResult);
                break;
        }
        std::vector<std::string> expectedCalls;
        if (test.owner != nullptr) {
            expectedCalls.emplace_back(test.owner);
        }
        if (test.stopPc) {
            expectedCalls.emplace_back("compiled");
            // Stops the test before the indexing below if no compiled run was recorded.
            ASSERT_EQ(owners.compiledCalls.size(), 1u);
            const RecordingDispatchOwners::CompiledCall& compiled = owners.compiledCalls[0];
            EXPECT_EQ(compiled.pc, test.pc);
            EXPECT_EQ(compiled.stopPc, *test.stopPc);
            EXPECT_TRUE(compiled.firstFlag && compiled.manual && compiled.wholeProgram);
        }
        // Comparing the whole list checks the order, owner before compiled, and also that no
        // second owner was asked.
        EXPECT_EQ(owners.calls, expectedCalls);
    }
}

TEST_F(ProductTopScreenHook, TheCompositionBlockMarksTheLowerScreenAndTellsTheBridge) {
    std::uint8_t marker = 0;
    owners.sourcePortAnswer = true;
    state.lowerCompositionMarker = &marker;
    state.uiBridge = &bridge;

    // A source-port block that is not the composition block: it counts as a call but leaves the
    // skip counter, the marker and the bridge alone.
    ASSERT_TRUE(Call(0x23A930));
    EXPECT_EQ(state.sourcePortCalls, 1u);
    EXPECT_EQ(state.lowerCompositionSkips, 0u);
    EXPECT_EQ(marker, 0);

    ASSERT_TRUE(Call(0x2E278C));
    EXPECT_EQ(state.sourcePortCalls, 2u);
    EXPECT_EQ(state.lowerCompositionSkips, 1u);
    EXPECT_EQ(marker, 2);
    // The bridge is told after the source port has taken the block, and only for the second PC.
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"source_port", "source_port", "composition"}));

    // Without the marker and the bridge only the counters move.
    state.lowerCompositionMarker = nullptr;
    state.uiBridge = nullptr;
    // Clears the log alone. Replacing the owners, as other tests do, would also lose
    // sourcePortAnswer, which this step still needs.
    owners.calls.clear();
    ASSERT_TRUE(Call(0x2E278C));
    EXPECT_EQ(state.lowerCompositionSkips, 2u);
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"source_port"}));

    // A declined composition block counts nothing.
    owners.sourcePortAnswer = false;
    // Still true, because the declined block runs through compiled code; the return value alone
    // would not show that the source port refused it.
    ASSERT_TRUE(Call(0x2E278C));
    EXPECT_EQ(state.sourcePortCalls, 3u);
    EXPECT_EQ(state.lowerCompositionSkips, 2u);
}

TEST_F(ProductTopScreenHook, TheObservationMarkerSkipsThePolicyOnceForItsOwnPcAndIsConsumedByAnyCall) {
    owners.objectBankAnswer = true;

    // Marked for A, called at B: the policy runs for B and the marker is gone.
    state.observedEntryPc = 0x164BC8;
    // The marker is a PC plus a pending flag. Whoever has already observed an entry sets both, so
    // that the hook does not observe the same entry twice.
    state.observedEntryPending = true;
    ASSERT_TRUE(Call(0x167DA4));
    EXPECT_EQ(policy.pcs, (std::vector<std::uint32_t>{0x167DA4}));
    EXPECT_FALSE(state.observedEntryPending);

    // Marked for A, called at A: skipped once, then observed again.
    policy.pcs.clear();
    state.observedEntryPc = 0x164BC8;
    state.observedEntryPending = true;
    ASSERT_TRUE(Call(0x164BC8));
    EXPECT_TRUE(policy.pcs.empty());
    EXPECT_FALSE(state.observedEntryPending);
    ASSERT_TRUE(Call(0x164BC8));
    EXPECT_EQ(policy.pcs, (std::vector<std::uint32_t>{0x164BC8}));

    // A PC in no table consumes the marker too, and runs no policy.
    policy.pcs.clear();
    // observedEntryPc still holds 0x164BC8 from the step before. If the call outside the tables
    // left the flag set, the later call at 0x164BC8 would be skipped and the last check would find
    // an empty list.
    state.observedEntryPending = true;
    EXPECT_FALSE(Call(0x00100000));
    EXPECT_FALSE(state.observedEntryPending);
    ASSERT_TRUE(Call(0x164BC8));
    EXPECT_EQ(policy.pcs, (std::vector<std::uint32_t>{0x164BC8}));

    // With a filter, only its PCs reach the policy; a declined PC is observed before its compiled run.
    policy.pcs.clear();
    const std::array<std::uint32_t, 1> filter = {0x167DA4};
    state.nativeHookFilter = filter;
    // Outside the filter, yet the call still succeeds: the filter limits what the policy sees, not
    // what the hook routes.
    ASSERT_TRUE(Call(0x164BC8));
    owners.objectBankAnswer = false;
    ASSERT_TRUE(Call(0x167DA4));
    EXPECT_EQ(policy.pcs, (std::vector<std::uint32_t>{0x167DA4}));
    ASSERT_FALSE(owners.compiledCalls.empty());
    // The filter goes along with the compiled run, so the blocks reached inside it can be held to
    // the same set.
    EXPECT_EQ(owners.compiledCalls.back().filterCount, 1u);
}

// Binds the touch HUD bridge to two made-up function addresses outside the hook's tables. The
// configuration, the live flag and the anchors are process-wide, so the destructor has to put them
// back or later tests in the same process would see a bound HUD.
class ProductTopScreenHookTouchHud : public ProductTopScreenHook {
protected:
    static constexpr std::uint32_t kItemsPc = 0x00200000;
    static constexpr std::uint32_t kActionPc = 0x00200100;
    static constexpr std::uint32_t kCaller = 0x00300004;

    ProductTopScreenHookTouchHud() {
        SolvaneFrontend::TouchHudBridge::Configuration& hud = SolvaneFrontend::NativeTouchHud.configuration;
        hud = {kItemsPc, kActionPc, 0x00510000, 0x00510100, 0x00510104, 0x00510108, 0x00510200, 0};
        SolvaneFrontend::TouchHudLive.store(true);
        SetAnchors(true);
        // r14 is the ARM link register. The hook takes the function's return address from it and
        // uses that as the compiled run's stop PC.
        guest.r[14] = kCaller;
    }
    ~ProductTopScreenHookTouchHud() override {
        SolvaneFrontend::NativeTouchHud.Reset();
        SolvaneFrontend::TouchHudLive.store(false);
        SetAnchors(false);
    }

    // Gives all anchors the same centred position, so only their valid flag differs between cases.
    // The layout is shared, hence the lock.
    static void SetAnchors(bool valid) {
        std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchHudMutex);
        for (SolvaneFrontend::TouchHudAnchor& anchor : SolvaneFrontend::TouchHudLayout) {
            anchor = {0.5f, 0.5f, valid};
        }
    }
};

TEST_F(ProductTopScreenHookTouchHud, TheItemsFunctionPublishesLivenessPlacesTheItemsAndRunsToItsCaller) {
    struct Case {
        const char* name;
        std::uint32_t r0;
        bool gameplay;
        bool validAnchors;
        bool live;
        std::vector<std::string> calls;
    };
    // Gameplay is queried and the items are placed whenever r0 is not 0, even if the HUD ends up
    // not live. Live needs all three: r0 set, a gameplay screen and valid anchors. With r0 at 0
    // the function just runs, and the flag is still cleared.
    const Case cases[] = {
        {"gameplay, valid anchors", 1, true, true, true, {"touch_gameplay", "place_items", "compiled"}},
        {"invalid anchors", 1, true, false, false, {"touch_gameplay", "place_items", "compiled"}},
        {"no gameplay screen", 1, false, true, false, {"touch_gameplay", "place_items", "compiled"}},
        {"r0 is 0", 0, true, true, false, {"compiled"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        owners = RecordingDispatchOwners{};
        owners.touchHudGameplay = test.gameplay;
        SetAnchors(test.validAnchors);
        // Starts from the opposite of the expected value, so a hook that forgot to publish the
        // flag would fail in each case.
        SolvaneFrontend::TouchHudLive.store(!test.live);
        guest.r[0] = test.r0;
        policy.pcs.clear();

        ASSERT_TRUE(Call(kItemsPc));
        EXPECT_EQ(SolvaneFrontend::TouchHudLive.load(), test.live);
        EXPECT_EQ(owners.calls, test.calls);
        ASSERT_EQ(owners.compiledCalls.size(), 1u);
        // Stopping at the caller makes the run cover the whole function, unlike the table hooks'
        // declined PCs, which run with stop PC 0.
        EXPECT_EQ(owners.compiledCalls[0].stopPc, kCaller);
        // The function is observed exactly once, although its PC is in none of the hook's tables.
        EXPECT_EQ(policy.pcs, (std::vector<std::uint32_t>{kItemsPc}));
    }
}

// The order is the reverse of the items function: there the placement comes before the run, here
// after it, and only if the run's result stands at the address in r14.
TEST_F(ProductTopScreenHookTouchHud, TheActionButtonIsPlacedOnlyOnceTheFunctionReturnedToItsCaller) {
    owners.compiledResult.pc = kCaller;
    ASSERT_TRUE(Call(kActionPc));
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"compiled", "place_action"}));

    // The run stopped elsewhere (a supervisor call inside the function): no placement.
    owners = RecordingDispatchOwners{};
    owners.compiledResult = ExecutionResult::Make(ExecutionResultKind::SupervisorCall, 0x00200120, 0x32);
    // The call is still handled, because the compiled code did run; only the placement is left
    // out.
    ASSERT_TRUE(Call(kActionPc));
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"compiled"}));

    // No compiled code for the function: the hook declines.
    owners = RecordingDispatchOwners{};
    owners.compiledAnswer = false;
    // A refused compiled run makes the hook return false, and nothing is placed.
    EXPECT_FALSE(Call(kActionPc));
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"compiled"}));
}

TEST_F(ProductTopScreenHookTouchHud, AnUnboundBridgeRoutesNothing) {
    // Both function PCs are still configured, so one zero address is enough to make the bridge
    // count as unbound.
    SolvaneFrontend::NativeTouchHud.configuration.uvTable = 0;
    EXPECT_FALSE(Call(kItemsPc));
    EXPECT_EQ(result, kUntouched);
    EXPECT_TRUE(owners.calls.empty());
}

// With the product's owners the rain PCs reach the adapter itself: at density 200 the weather call site
// becomes the game's weather call with the doubled count, and a streak the model refuses (the game's
// weather says no 3D rain) returns to its caller at once.
TEST_F(ProductTopScreenHook, TheProductOwnersHandTheRainPcsToTheAdapter) {
    // With no owners in the state the hook uses the product's own, so this test runs the real
    // adapter in place of the recording one.
    state.owners = nullptr;
    // The second value is the density in percent: at 200 the count of 3 written below becomes 6.
    rain.config = {0, 200};
    constexpr std::uint32_t kContext = 0x08001000;
    const std::uint32_t sp = GuestImageBuilder::kStackTop - 0x1000;
    image.Write8(kContext + 12911, 3);  // the game's rain count
    image.Write32(sp + 492, 0x1234);
    guest.r[4] = kContext;
    guest.r[13] = sp;
    ASSERT_TRUE(Call(0x2E2CC0));
    // The hook does not run the weather function itself. It returns a branch to it, with the
    // hooked PC in detail, and the guest loop carries on from there.
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, 0x463544, 0x2E2CC0));
    // The return address is set as a call would set it: the weather function comes back 16 bytes
    // after the hooked PC, past the replaced call sequence.
    EXPECT_EQ(guest.r[14], 0x2E2CD0u);
    // The word placed at sp + 492 has been loaded into r2 for the weather call.
    EXPECT_EQ(guest.r[2], 0x1234u);
    std::uint8_t count = 0;
    ASSERT_TRUE(image.Memory().Read8(kContext + 12911, &count));
    EXPECT_EQ(count, 6);
    // The adapter stays busy after handing out the branch, so the streak call below arrives while
    // the weather pass is still open.
    EXPECT_TRUE(rain.Busy());

    guest.r[14] = 0x4638C8;  // the streak caller
    guest.r[2] = 0x08002000;
    ASSERT_TRUE(Call(0x371F1C));
    // The branch goes straight to the address in r14, so for the guest the streak function looks
    // as if it had returned at once.
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, 0x4638C8, 0x371F1C));
    EXPECT_EQ(rain.Statistics().streaksDropped, 1u);
}

}  // namespace
