// The pause guest-call runtimes inside the guest process's dispatch loop over real compiled code: the
// scripted title module holds blocks at the hook PCs and at every function the runtimes call, each storing
// the registers it was entered with and returning to LR. The block-entry callback hands each hook PC over
// (an observable exit out of the module), the process offers it to the native-block callback, which runs
// the runtime's Execute there, or, when the runtime declines, the game's block through compiled code.
// So a wrong return address, stack pointer or resume PC shows up as a block that runs with the wrong
// registers, or not at all. The module loads once per process, so these cases run in their own CTest
// entry (game_scripted_pause_runtimes) with WEXOR_TITLE_MODULE naming the scripted module.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenSystemPageRuntime.h"
#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/ScriptedModuleHandle.h"
#include "tests/support/Isolated.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeA32Process;
using WexorNativeGame::NativeA32TopScreenPage;
using WexorNativeGame::TopScreenPauseTransactionRuntime;
using WexorNativeGame::TopScreenSystemPageRuntime;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::ScriptedAction;
using WexorTestSupport::ScriptedBlock;
using WexorTestSupport::ScriptedModuleHandle;
using WexorTestSupport::ScriptedStoredCall;

constexpr char kEntry[] = "game_scripted_pause_runtimes";
constexpr std::uint32_t kCaller = 0x00200000;
constexpr std::uint32_t kTransactionHook = 0x0041E988;
constexpr std::uint32_t kSystemHook = 0x0030055C;
constexpr std::uint32_t kSystemResume = 0x00300560;
constexpr std::uint32_t kReturn = 0xFFFF0000;
constexpr std::uint32_t kSp = GuestImageBuilder::kStackTop - 0x400;
constexpr std::uint32_t kLog = GuestImageBuilder::kHeapBase + 0x10000;
// Sorted: the module looks its entry list up by binary search.
constexpr std::array<std::uint32_t, 2> kHookPcs = {kSystemHook, kTransactionHook};

// The native-block callback of these cases: the two hooks, nothing else.
struct PauseHooks {
    TopScreenPauseTransactionRuntime* transaction = nullptr;
    TopScreenSystemPageRuntime* system = nullptr;
    std::vector<std::uint32_t> declined;

    // Inside compiled code a hook PC leaves the module, so that the process offers it to Offer.
    static void HandOver(std::uint32_t pc, GuestState& guest, MemoryBus&, void*) {
        if (WexorNativeGame::WexorWholeAotPluginExecutionActive()) {
            WexorNativeGame::WexorWholeAotPluginObservableExit(pc, guest);
        }
    }

    static bool Offer(std::uint32_t pc, GuestState& guest, MemoryBus& bus, ExecutionResult* result,
                      std::uint32_t remaining, std::uint32_t* used, void* user) {
        PauseHooks& hooks = *static_cast<PauseHooks*>(user);
        std::uint32_t handled = 0;
        bool redirected = false;
        if (pc == kTransactionHook) {
            redirected = hooks.transaction->Execute(guest, result, &handled);
        } else if (pc == kSystemHook) {
            redirected = hooks.system->Execute(guest, result, &handled);
        } else {
            return false;
        }
        if (redirected) {
            EXPECT_EQ(handled, 1u);
            *used = 1;
            return true;
        }
        // Declined: the game's own block at the hook runs, without being handed over a second time.
        hooks.declined.push_back(pc);
        return WexorNativeGame::ExecuteWexorCompiledFunction(pc, guest, static_cast<NativeA32Memory&>(bus), result,
                                                             remaining, used, HandOver, nullptr, kHookPcs.data(),
                                                             kHookPcs.size(), true, true, true, 0);
    }
};

// A function of the game that logs its entry registers and returns 0 (a second block) to LR.
std::array<ScriptedBlock, 2> LoggingFunction(std::uint32_t pc) {
    return {ScriptedBlock{pc, ScriptedAction::StoreArguments, kLog, pc + 4},
            ScriptedBlock{pc + 4, ScriptedAction::SetR0, 0, 0}};
}

class ScriptedModulePauseRuntimes : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED(kEntry);
        ASSERT_NE(ScriptedModuleHandle::Loaded().setBlocks, nullptr) << "the scripted module's exports were not found";
        hooks.transaction = &transaction;
        hooks.system = &system;
        process.SetBlockEntryCallback(PauseHooks::HandOver, nullptr, {kHookPcs.begin(), kHookPcs.end()});
        process.SetNativeBlockCallback(PauseHooks::Offer, &hooks);
        image.Write32(kLog, 0);
    }

    void Script(const std::vector<std::uint32_t>& functions, std::vector<ScriptedBlock> blocks) {
        for (const std::uint32_t function : functions) {
            for (const ScriptedBlock& block : LoggingFunction(function)) {
                blocks.push_back(block);
            }
        }
        ASSERT_TRUE(ScriptedModuleHandle::Loaded().Script(blocks));
    }

    // Calls the caller block with r0..r3 = 0xA0..0xA3 and r4 = 0xA4 on the stack at kSp.
    bool Invoke(std::string* error) {
        GuestState guest{};
        for (std::uint32_t reg = 0; reg < 13; ++reg) {
            guest.r[reg] = 0xA0 + reg;
        }
        guest.r[13] = kSp;
        guest.thread_pointer = 0x1FF82000;
        const bool done = process.InvokeFunctionWithState(kCaller, guest, kReturn, error, 100000, 64);
        returned = guest;
        return done;
    }

    std::vector<ScriptedStoredCall> Log() {
        std::vector<ScriptedStoredCall> log(image.Read32(kLog));
        for (std::size_t index = 0; index < log.size(); ++index) {
            const std::uint32_t entry = kLog + 4 + static_cast<std::uint32_t>(index * sizeof(ScriptedStoredCall));
            log[index] = {
                image.Read32(entry),
                {image.Read32(entry + 4), image.Read32(entry + 8), image.Read32(entry + 12), image.Read32(entry + 16)},
                image.Read32(entry + 20),
                image.Read32(entry + 24)};
        }
        return log;
    }

    WexorTestSupport::NoHostServices services;
    NativeA32Process process{WexorNativeGame::WexorNativeA32Registry(), services};
    GuestImageBuilder image{process.Memory()};
    TopScreenPauseTransactionRuntime transaction{process.Memory()};
    TopScreenSystemPageRuntime system{process.Memory()};
    PauseHooks hooks;
    GuestState returned{};
};

std::string Describe(const std::vector<ScriptedStoredCall>& log) {
    std::string text;
    char line[128];
    for (const ScriptedStoredCall& call : log) {
        std::snprintf(line, sizeof(line), "%08X(%X, %X, %X, %X) sp=%08X lr=%08X\n", call.pc, call.r[0], call.r[1],
                      call.r[2], call.r[3], call.sp, call.lr);
        text += line;
    }
    return text;
}

// The expected log as rows of {pc, r0, r1, r2, r3, sp, lr}.
std::string Expected(const std::vector<std::array<std::uint32_t, 7>>& log) {
    std::vector<ScriptedStoredCall> calls;
    for (const auto& call : log) {
        calls.push_back({call[0], {call[1], call[2], call[3], call[4]}, call[5], call[6]});
    }
    return Describe(calls);
}

TEST_F(ScriptedModulePauseRuntimes, ALastPageTransactionCallsFromTheHookAndTheGamesBlockRunsAfterIt) {
    const GuestImageBuilder::SceneRecord scene = image.BuildSceneRecord(3, 2);
    image.Write32(0x0050AF68, 2);
    Script({0x0035B164, 0x002F43E8, 0x00374BE8}, {{kCaller, ScriptedAction::None, 0, kTransactionHook},
                                                  {kTransactionHook, ScriptedAction::StoreArguments, kLog, 0}});
    transaction.RequestOpenLastPage(NativeA32TopScreenPage::Map);

    std::string error;
    ASSERT_TRUE(Invoke(&error)) << error;
    const std::uint32_t callSp = kSp - 32;
    EXPECT_EQ(Describe(Log()), Expected({
                                   {0x0035B164, 0, 0, 0xA2, 0xA3, callSp, kTransactionHook},
                                   {0x002F43E8, 0, 0, 0xA2, 0xA3, callSp, kTransactionHook},
                                   {0x00374BE8, scene.scene, 3, 0xA2, 0xA3, callSp, kTransactionHook},
                                   // The game's block with the caller's registers, returning to the caller.
                                   {kTransactionHook, 0xA0, 0xA1, 0xA2, 0xA3, kSp, kReturn},
                               }));
    EXPECT_EQ(hooks.declined, (std::vector<std::uint32_t>{kTransactionHook}));
    EXPECT_EQ(image.Read32(0x005043E8), 1u);
    EXPECT_EQ(image.Read32(0x0050AF68), 0x14u);
    EXPECT_EQ(transaction.Stats().last_page_opens, 1u);
    EXPECT_FALSE(transaction.Busy());
    EXPECT_EQ(returned.r[4], 0xA4u);
    EXPECT_EQ(returned.r[13], kSp);

    // Without a request the hook declines at once and only the game's block runs.
    image.Write32(kLog, 0);
    ASSERT_TRUE(Invoke(&error)) << error;
    EXPECT_EQ(Describe(Log()), Expected({{kTransactionHook, 0xA0, 0xA1, 0xA2, 0xA3, kSp, kReturn}}));
}

TEST_F(ScriptedModulePauseRuntimes, TheSystemPageReplacesTheGamesCallAndResumesAfterIt) {
    image.Write32(0x005043F4, 7);
    image.Write32(0x0050AF68, 9);
    // The game's call at the hook returns 0x77; the block after it ends the caller.
    Script({0x002FEABC, 0x0041EC50}, {{kCaller, ScriptedAction::None, 0, kSystemHook},
                                      {kSystemHook, ScriptedAction::StoreArguments, kLog, 0},
                                      {0x004228D4, ScriptedAction::StoreArguments, kLog, 0x004228D8},
                                      {0x004228D8, ScriptedAction::SetR0, 0x77, 0},
                                      {kSystemResume, ScriptedAction::StoreArguments, kLog, kReturn}});
    system.Prepare(true);

    std::string error;
    ASSERT_TRUE(Invoke(&error)) << error;
    const std::uint32_t callSp = kSp - 32;
    EXPECT_EQ(Describe(Log()), Expected({
                                   {0x004228D4, 0xA0, 0xA1, 0xA2, 0xA3, kSp, kSystemHook},
                                   {0x002FEABC, 0, 0, 480, 400, callSp, kSystemHook},
                                   {0x0041EC50, 0x77, 0xA1, 0xA2, 0xA3, callSp, kSystemHook},
                                   {0x002FEABC, 0, 0, 480, 400, callSp, kSystemHook},
                                   // After the replaced call, as if it had returned there.
                                   {kSystemResume, 0x77, 0xA1, 0xA2, 0xA3, kSp, kSystemResume},
                               }));
    EXPECT_TRUE(hooks.declined.empty()) << "the game's block at the hook never runs";
    EXPECT_EQ(image.Read32(0x005043F4), 7u);
    EXPECT_EQ(image.Read32(0x0050AF68), 9u);
    EXPECT_FALSE(system.Busy());
    EXPECT_EQ(returned.r[13], kSp);
}

}  // namespace
