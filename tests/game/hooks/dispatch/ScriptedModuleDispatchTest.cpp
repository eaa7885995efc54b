// The native block dispatch over real compiled-code calls: the scripted title module runs the blocks,
// the guest process runs the loop. The module loads once per process, so these cases run in their own
// CTest entry (game_scripted_module) with WEXOR_TITLE_MODULE naming the scripted module.

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/gameplay/TimeContext.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/guest/process/NativeA32HostServices.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/ScriptedModuleHandle.h"
#include "tests/game/support/ScriptedModuleScript.h"
#include "tests/support/Isolated.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using WexorA32Window::ExecuteNativeCandidate;
using WexorA32Window::ExecuteProductTopScreenHook;
using WexorA32Window::NativeCandidateDispatchState;
using WexorNativeGame::NativeA32Memory;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::ScriptedAction;
using WexorTestSupport::ScriptedBlock;
using WexorTestSupport::ScriptedExecuteCall;

constexpr char kEntry[] = "game_scripted_module";

using NoServices = WexorTestSupport::NoHostServices;
using ScriptedModule = WexorTestSupport::ScriptedModuleHandle;

class ScriptedModuleDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED(kEntry);
        module = &ScriptedModule::Loaded();
        ASSERT_NE(module->setBlocks, nullptr) << "the scripted module's exports were not found";
        ASSERT_NE(module->calls, nullptr);
    }

    void Script(std::initializer_list<ScriptedBlock> blocks) {
        ASSERT_TRUE(module->setBlocks(std::data(blocks), static_cast<std::uint32_t>(blocks.size())));
    }

    const ScriptedModule* module = nullptr;
};

// With the touch HUD on, valid anchors and the game in gameplay, the items function publishes the HUD as
// live and places the items before it runs: the game's layout comes back with the icons hidden.
TEST_F(ScriptedModuleDispatch, TheTouchHudFunctionRunsWholeAndStopsAtItsCallersReturn) {
    constexpr std::uint32_t kItemsPc = 0x00200000;
    constexpr std::uint32_t kCaller = 0x00300000;
    constexpr std::uint32_t kItemLayout = 0x00520000;
    Script({{kItemsPc, ScriptedAction::SetR0, 5, 0x00200010},
            {0x00200010, ScriptedAction::AddR0, 1, 0},  // returns
            {kCaller, ScriptedAction::SetR0, 99, 0x00300004}});
    GuestImageBuilder image;
    SolvaneFrontend::NativeTouchHud.configuration = {kItemsPc,   0x00200100, kItemLayout, 0x00524000,
                                                     0x00524001, 0x00524004, 0x00522000,  0};
    for (std::uint32_t i = 0; i < 396; ++i) {
        image.WriteFloat(kItemLayout + 4 * i, 10.0f + static_cast<float>(i % 12));
    }
    SolvaneFrontend::TouchHudActive.store(true);
    {
        std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchHudMutex);
        for (SolvaneFrontend::TouchHudAnchor& anchor : SolvaneFrontend::TouchHudLayout) {
            anchor = {0.5f, 0.5f, true};
        }
    }
    NativeCandidateDispatchState state;
    state.memory = &image.Memory();
    GuestState guest{};
    guest.r[0] = 1;
    guest.r[14] = kCaller;
    ExecutionResult result;
    std::uint32_t executed = 0;

    const bool handled = ExecuteProductTopScreenHook(kItemsPc, guest, image.Memory(), &result, 1000, &executed, &state);
    const bool live = SolvaneFrontend::TouchHudLive.load();
    const bool placed = SolvaneFrontend::NativeTouchHud.itemsValid;
    SolvaneFrontend::NativeTouchHud.Reset();
    SolvaneFrontend::TouchHudActive.store(false);
    SolvaneFrontend::TouchHudLive.store(false);
    {
        std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchHudMutex);
        SolvaneFrontend::TouchHudLayout = {};
    }
    ASSERT_TRUE(handled);
    EXPECT_EQ(result.kind, ExecutionResultKind::Branch);
    EXPECT_EQ(result.pc, kCaller);
    EXPECT_EQ(guest.r[0], 6u);  // both blocks of the function ran, the caller's did not
    EXPECT_EQ(executed, 2u);
    EXPECT_TRUE(live);
    EXPECT_TRUE(placed);
    // Quad 5 (48 bytes from 240) is drawn by the overlay now: its x and y are 0, its z the game's.
    EXPECT_EQ(image.Read32(kItemLayout + 5 * 48), 0u);
    EXPECT_EQ(image.Read32(kItemLayout + 5 * 48 + 4), 0u);
    EXPECT_NE(image.Read32(kItemLayout + 5 * 48 + 8), 0u);
    EXPECT_NE(image.Read32(kItemLayout + 13 * 48), 0u) << "quad 13 is not the HUD's";
    const std::vector<ScriptedExecuteCall> calls = module->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pc, kItemsPc);
    EXPECT_EQ(calls[0].stopPc, kCaller);
    EXPECT_EQ(calls[0].skipFirstEntryCallback, 1);
}

// The block-entry policy as far as the hand-over goes: inside compiled code it marks the entry as
// observed and ends the module's run there, so the process offers the PC to the native-block callback.
struct HandOverPolicy {
    NativeCandidateDispatchState* dispatch = nullptr;
    std::vector<std::uint32_t> pcs;

    static void Observe(std::uint32_t pc, GuestState& guest, MemoryBus&, void* user) {
        HandOverPolicy& policy = *static_cast<HandOverPolicy*>(user);
        policy.pcs.push_back(pc);
        if (WexorNativeGame::WexorWholeAotPluginExecutionActive()) {
            policy.dispatch->observedEntryPc = pc;
            policy.dispatch->observedEntryPending = true;
            WexorNativeGame::WexorWholeAotPluginObservableExit(pc, guest);
        }
    }
};

TEST_F(ScriptedModuleDispatch, ThePolicyRunsExactlyOnceForABlockItHandedOver) {
    constexpr std::uint32_t kEntryPc = 0x00200000;
    constexpr std::uint32_t kObjectBankHook = 0x00164BC8;  // an object-bank hook PC
    Script({{kEntryPc, ScriptedAction::SetR0, 1, kObjectBankHook}, {kObjectBankHook, ScriptedAction::AddR0, 10, 0}});
    NoServices services;
    WexorNativeGame::NativeA32Process process(WexorNativeGame::WexorNativeA32Registry(), services);
    GuestImageBuilder image(process.Memory());
    WexorNativeGame::ObjectBankExtension objectBank(process.Memory());
    const std::array<std::uint32_t, 1> filter = {kObjectBankHook};

    NativeCandidateDispatchState state;
    HandOverPolicy policy{&state, {}};
    state.memory = &process.Memory();
    state.objectBank = &objectBank;
    state.blockEntryCallback = HandOverPolicy::Observe;
    state.blockEntryUser = &policy;
    state.nativeHookFilter = filter;
    process.SetBlockEntryCallback(HandOverPolicy::Observe, &policy, {kObjectBankHook});
    process.SetNativeBlockCallback(ExecuteProductTopScreenHook, &state);

    std::uint32_t r0 = 0;
    std::string error;
    ASSERT_TRUE(process.InvokeFunctionWithResult(kEntryPc, {}, 0xFFFF0000, &r0, &error, 1000000, 1024)) << error;
    EXPECT_EQ(r0, 11u);
    EXPECT_EQ(policy.pcs, (std::vector<std::uint32_t>{kObjectBankHook}));
    EXPECT_FALSE(state.observedEntryPending);
    // The hook ran the handed-over block through compiled code without observing it a second time.
    const std::vector<ScriptedExecuteCall> calls = module->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].pc, kObjectBankHook);
    EXPECT_EQ(calls[1].skipFirstEntryCallback, 1);
    EXPECT_EQ(calls[1].stopPc, 0u);
}

// The typed tier runs only where the general candidate chain is the native-block callback: installed in a
// live process, it replaces the record initializer's two pieces around the guest's fill routine, which
// the title module runs.
TEST_F(ScriptedModuleDispatch, TheTypedTierRunsTheRecordInitializerInALiveProcess) {
    constexpr std::uint32_t kFill = 0x00343280;  // the guest's fill routine
    Script({{kFill, ScriptedAction::AddR0, 0, 0}});
    NoServices services;
    WexorNativeGame::NativeA32Process process(WexorNativeGame::WexorNativeA32Registry(), services);
    GuestImageBuilder image(process.Memory());
    const std::uint32_t record = GuestImageBuilder::kHeapBase + 0x100;
    image.Write32(record + 0x48, 0xAAAAAAAA);
    image.Write32(record + 0x4C, 0xBBBBBBBB);

    NativeCandidateDispatchState state;
    state.memory = &process.Memory();
    state.typedGameplayDispatchActive = true;
    state.typedGameplayContext.update_rate = 1.0f;
    state.compiledFunctions = true;
    state.wholeAotEnabled = true;
    process.SetNativeBlockCallback(ExecuteNativeCandidate, &state);
    WexorNativeGame::ResetWexorTypedGameplayStats();

    GuestState guest{};
    guest.r[0] = record;
    guest.r[4] = 0x4444;
    guest.r[13] = GuestImageBuilder::kStackTop - 0x100;
    std::string error;
    ASSERT_TRUE(process.InvokeFunctionWithState(0x002FFA20, guest, 0xFFFF0000, &error, 1000000, 1024)) << error;
    EXPECT_EQ(guest.r[0], record);
    EXPECT_EQ(guest.r[4], 0x4444u);
    EXPECT_EQ(guest.r[13], GuestImageBuilder::kStackTop - 0x100);
    EXPECT_EQ(image.Read32(record + 0x48), 0u);
    EXPECT_EQ(image.Read32(record + 0x4C), 0u);
    const auto stats = WexorNativeGame::GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.record_initializer_memzero_dispatches, 1u);
    EXPECT_EQ(stats.record_initializer_returns, 1u);
    const std::vector<ScriptedExecuteCall> calls = module->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().pc, kFill);
}

TEST_F(ScriptedModuleDispatch, TheQuakeCallbackChainsThroughTheShakeFunctionInALiveProcess) {
    // The shake function returns at once; the callback's tail at 0x478904 returns to the caller.
    constexpr std::uint32_t kCaller = 0xFFFF0000;
    Script({{0x00369D44, ScriptedAction::None, 0, 0}, {0x00478904, ScriptedAction::None, 0, kCaller}});
    NoServices services;
    WexorNativeGame::NativeA32Process process(WexorNativeGame::WexorNativeA32Registry(), services);
    GuestImageBuilder image(process.Memory());
    const std::uint32_t request = 0x005A543C + 36;  // slot 1: type 2, countdown 4
    image.Write8(request + 8, 2);
    image.Write16(request + 2, 8);
    image.Write16(request + 28, 4);
    const std::uint32_t output = image.Allocate(32);

    wexor::gameplay::TimeContext time;
    time.current_logical_frame = 11.0;
    time.crossed_logical_frame = true;
    NativeCandidateDispatchState state;
    state.memory = &process.Memory();
    state.typedGameplayDispatchActive = true;
    state.typedGameplayContext.update_rate = 2.0f;
    state.typedGameplayContext.time = &time;
    state.compiledFunctions = true;
    state.wholeAotEnabled = true;
    process.SetNativeBlockCallback(ExecuteNativeCandidate, &state);
    WexorNativeGame::ResetWexorTypedGameplayStats();

    GuestState guest{};
    guest.r[0] = request;
    guest.r[1] = output;
    guest.r[13] = GuestImageBuilder::kStackTop - 0x100;
    std::string error;
    ASSERT_TRUE(process.InvokeFunctionWithState(0x00144EE8, guest, kCaller, &error, 1000000, 1024)) << error;
    EXPECT_EQ(guest.r[0], 3u);  // the callback's result: the countdown after the tick
    EXPECT_EQ(image.Read32(request + 28) & 0xFFFF, 3u);
    EXPECT_NE(image.Read32(0x0050C0C4), 0u);  // the game's seed advanced
    const auto stats = WexorNativeGame::GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.camera_quake_callback_calls, 1u);
    EXPECT_EQ(stats.camera_quake_helper_dispatches, 1u);
    EXPECT_EQ(stats.camera_quake_return_dispatches, 1u);
    EXPECT_EQ(stats.camera_quake_random_samples, 2u);
    std::vector<std::uint32_t> pcs;
    for (const ScriptedExecuteCall& call : module->Calls()) {
        pcs.push_back(call.pc);
    }
    EXPECT_NE(std::find(pcs.begin(), pcs.end(), 0x00369D44u), pcs.end());
    EXPECT_NE(std::find(pcs.begin(), pcs.end(), 0x00478904u), pcs.end());
}

// The block-entry policy as the object bank's gate makes it: a hand-over only where the extension
// observes the PC.
struct ObjectBankPolicy {
    NativeCandidateDispatchState* dispatch = nullptr;
    WexorNativeGame::ObjectBankExtension* bank = nullptr;
    std::vector<std::uint32_t> handedOver;

    static void Observe(std::uint32_t pc, GuestState& guest, MemoryBus&, void* user) {
        ObjectBankPolicy& policy = *static_cast<ObjectBankPolicy*>(user);
        if (WexorNativeGame::WexorWholeAotPluginExecutionActive() && policy.bank->ShouldObserve(pc)) {
            policy.handedOver.push_back(pc);
            policy.dispatch->observedEntryPc = pc;
            policy.dispatch->observedEntryPending = true;
            WexorNativeGame::WexorWholeAotPluginObservableExit(pc, guest);
        }
    }
};

TEST_F(ScriptedModuleDispatch, TheObjectBankTeardownLeavesTheModuleAndFreesTheExtension) {
    constexpr std::uint32_t kEntryPc = 0x00200000;
    constexpr std::uint32_t kTeardown = 0x0044E778;
    constexpr std::uint32_t kFree = 0x0034FC6C;
    constexpr std::uint32_t kContinuation = 0x0046053C;
    constexpr std::uint32_t kAfterFree = 0x0044E784;
    Script({{kEntryPc, ScriptedAction::SetR0, 1, kTeardown},
            {kTeardown, ScriptedAction::SetR0, 0xBAD, 0},  // the game's own teardown must not run
            {kFree, ScriptedAction::None, 0, 0},
            {kContinuation, ScriptedAction::SetR0, 70, 0},
            {kAfterFree, ScriptedAction::AddR0, 7, 0xFFFF0000}});
    NoServices services;
    WexorNativeGame::NativeA32Process process(WexorNativeGame::WexorNativeA32Registry(), services);
    GuestImageBuilder image(process.Memory());
    WexorNativeGame::ObjectBankExtension objectBank(process.Memory());
    std::string error;
    ASSERT_TRUE(objectBank.EnsureRegion(&error)) << error;
    image.Write8(0x06200000, 1);            // one extension entry,
    image.Write16(0x06200004, 10);          // object 10,
    image.Write32(0x06200008, 0x08001000);  // in this allocation
    const std::array<std::uint32_t, 1> filter = {kTeardown};

    NativeCandidateDispatchState state;
    ObjectBankPolicy policy{&state, &objectBank, {}};
    state.memory = &process.Memory();
    state.objectBank = &objectBank;
    state.blockEntryCallback = ObjectBankPolicy::Observe;
    state.blockEntryUser = &policy;
    state.nativeHookFilter = filter;
    process.SetBlockEntryCallback(ObjectBankPolicy::Observe, &policy, {kTeardown});
    process.SetNativeBlockCallback(ExecuteProductTopScreenHook, &state);

    GuestState guest{};
    guest.r[13] = GuestImageBuilder::kStackTop - 0x100;
    ASSERT_TRUE(process.InvokeFunctionWithState(kEntryPc, guest, 0xFFFF0000, &error, 1000000, 1024)) << error;
    EXPECT_EQ(guest.r[0], 77u);
    EXPECT_EQ(guest.r[13], GuestImageBuilder::kStackTop - 0x100);
    // Once on arrival, once when the free routine returns there with the teardown still pending.
    EXPECT_EQ(policy.handedOver, (std::vector<std::uint32_t>{kTeardown, kTeardown}));
    EXPECT_EQ(image.Read32(0x06200000), 0u);  // count and mark cleared
    EXPECT_EQ(image.Read32(0x06200004) & 0xFFFF, 0u);
    EXPECT_EQ(objectBank.Stats().frees, 1u);
    EXPECT_FALSE(objectBank.Pending());
    std::vector<std::uint32_t> ran;
    for (const ScriptedExecuteCall& call : module->Calls()) {
        ran.push_back(call.pc);
    }
    EXPECT_EQ(std::count(ran.begin(), ran.end(), kFree), 1);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), kContinuation), 1);
}

}  // namespace
