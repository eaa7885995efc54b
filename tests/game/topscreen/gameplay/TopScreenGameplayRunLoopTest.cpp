// The landing roll inside the guest process's dispatch loop over real compiled code: the scripted title
// module holds blocks at the hook, at the animation function the roll calls and at the landing end it
// resumes at, each storing the registers it was entered with. The block-entry callback hands the hook
// over (an observable exit out of the module) and the process offers it to the native-block callback,
// which runs the runtime's Execute there, or, when the runtime declines, the game's block through compiled
// code. So a wrong return address or resume PC shows up as a block that runs with the wrong registers, or
// not at all. The module loads once per process, so these cases run in their own CTest entry
// (game_scripted_gameplay_runtime) with WEXOR_TITLE_MODULE naming the scripted module.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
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
using WexorNativeGame::TopScreenGameplayRuntime;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::ScriptedAction;
using WexorTestSupport::ScriptedBlock;
using WexorTestSupport::ScriptedModuleHandle;
using WexorTestSupport::ScriptedStoredCall;

constexpr char kEntry[] = "game_scripted_gameplay_runtime";
constexpr std::uint32_t kCaller = 0x00200000;
constexpr std::uint32_t kLandingHook = 0x004BBE10;
constexpr std::uint32_t kLandingEnd = 0x004BBCFC;
constexpr std::uint32_t kRollFunction = 0x00360190;
constexpr std::uint32_t kReturn = 0xFFFF0000;
constexpr std::uint32_t kSp = GuestImageBuilder::kStackTop - 0x400;
constexpr std::uint32_t kLog = GuestImageBuilder::kHeapBase + 0x10000;
constexpr std::array<std::uint32_t, 1> kHookPcs = {kLandingHook};

struct GameplayHooks {
    TopScreenGameplayRuntime* runtime = nullptr;
    std::vector<std::uint32_t> declined;

    static void HandOver(std::uint32_t pc, GuestState& guest, MemoryBus&, void*) {
        if (WexorNativeGame::WexorWholeAotPluginExecutionActive()) {
            WexorNativeGame::WexorWholeAotPluginObservableExit(pc, guest);
        }
    }

    static bool Offer(std::uint32_t pc, GuestState& guest, MemoryBus& bus, ExecutionResult* result,
                      std::uint32_t remaining, std::uint32_t* used, void* user) {
        GameplayHooks& hooks = *static_cast<GameplayHooks*>(user);
        if (pc != kLandingHook) {
            return false;
        }
        std::uint32_t handled = 0;
        if (hooks.runtime->Execute(pc, guest, result, &handled)) {
            EXPECT_EQ(handled, 1u);
            *used = 1;
            return true;
        }
        hooks.declined.push_back(pc);
        return WexorNativeGame::ExecuteWexorCompiledFunction(pc, guest, static_cast<NativeA32Memory&>(bus), result,
                                                             remaining, used, HandOver, nullptr, kHookPcs.data(),
                                                             kHookPcs.size(), true, true, true, 0);
    }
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

class ScriptedModuleGameplayRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED(kEntry);
        ASSERT_NE(ScriptedModuleHandle::Loaded().setBlocks, nullptr) << "the scripted module's exports were not found";
        hooks.runtime = &runtime;
        process.SetBlockEntryCallback(GameplayHooks::HandOver, nullptr, {kHookPcs.begin(), kHookPcs.end()});
        process.SetNativeBlockCallback(GameplayHooks::Offer, &hooks);
        image.Write32(kLog, 0);
        runtime.config.quick_put_away = false;
        runtime.config.roll_dash = false;
        runtime.config.aiming_reticle = false;
        runtime.config.landing_roll_fix = true;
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
    TopScreenGameplayRuntime runtime{process.Memory(), {}};
    GameplayHooks hooks;
};

TEST_F(ScriptedModuleGameplayRuntime, TheLandingRollReturnsToTheHookAndResumesAtTheLandingEnd) {
    const std::uint32_t hero = image.Allocate(1024);
    const std::uint32_t landing = image.Allocate(128);
    const std::uint32_t table = image.Allocate(512);
    image.Write8(hero + 435, 1);
    image.Write32(table + 408 + 4, 0x0000ABCD);
    image.Write32(kSp + 48, 0x00001234);
    const std::vector<ScriptedBlock> blocks = {
        {kCaller, ScriptedAction::None, 0, kLandingHook},
        {kLandingHook, ScriptedAction::StoreArguments, kLog, 0},
        {kRollFunction, ScriptedAction::StoreArguments, kLog, kRollFunction + 4},
        {kRollFunction + 4, ScriptedAction::SetR0, 0x55, 0},
        {kLandingEnd, ScriptedAction::StoreArguments, kLog, 0},
    };
    ASSERT_TRUE(ScriptedModuleHandle::Loaded().Script(blocks));

    GuestState guest{};
    for (std::uint32_t reg = 0; reg < 13; ++reg) {
        guest.r[reg] = 0xA0 + reg;
    }
    guest.r[4] = hero;
    guest.r[6] = landing;
    guest.r[11] = table;
    guest.r[13] = kSp;
    guest.thread_pointer = 0x1FF82000;
    std::string error;
    ASSERT_TRUE(process.InvokeFunctionWithState(kCaller, guest, kReturn, &error, 100000, 64)) << error;

    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "%08X(%X, 1234, ABCD, 2) sp=%08X lr=%08X\n"
                  // The landing end with the caller's registers, r0 the roll's answer, returning to the caller.
                  "%08X(FFFFFFFF, A1, A2, A3) sp=%08X lr=%08X\n",
                  kRollFunction, hero + 596, kSp, kLandingHook, kLandingEnd, kSp, kReturn);
    EXPECT_EQ(Describe(Log()), expected);
    EXPECT_TRUE(hooks.declined.empty()) << "the game's block at the hook never runs";
    EXPECT_EQ(image.Read32(landing + 56) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(guest.r[4], hero);
    EXPECT_EQ(guest.r[11], table);
    EXPECT_EQ(guest.r[13], kSp);
    EXPECT_EQ(runtime.Stats().landing_rolls, 1u);
    EXPECT_EQ(runtime.Stats().landing_roll_returns, 1u);
    EXPECT_FALSE(runtime.Busy());

    // With the option off the hook declines and only the game's block runs.
    runtime.config.landing_roll_fix = false;
    image.Write32(kLog, 0);
    guest = GuestState{};
    guest.r[13] = kSp;
    ASSERT_TRUE(process.InvokeFunctionWithState(kCaller, guest, kReturn, &error, 100000, 64)) << error;
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log().at(0).pc, kLandingHook);
}

}  // namespace
