// The block-entry hub hands each frame-rate site to the policy with the register the site carries, and
// turns a policy refusal into the exception that ends the guest run, naming the site's policy.

#include "app/window/NativeA32BlockEntryHub.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/timing/NativeFrameRatePolicy.h"
#include "app/timing/NativeWidescreenProjectionState.h"
#include "runtime/guest/cpu/GuestState.h"
#include "tests/app/support/FakeMemoryBus.h"

namespace {

using WexorA32Window::ApplyNativeWidescreenProjectionPolicy;
using WexorNativeGame::GameplayTimingMode;
using WexorNativeGame::NativeFrameRatePolicy;

// The timing state is reached through one indirection: the guest word at the first address holds
// the second, and the test has to write that word before the policy can follow it. The game state
// instead arrives in a register.
constexpr std::uint32_t kTimingStatePointer = 0x51B2F4;
constexpr std::uint32_t kTimingState = 0x00600000;
constexpr std::uint32_t kGameState = 0x00400000;

TEST(NativeA32BlockEntryHub, TheGameStateSiteAdvancesThePolicysClockOnlyWhenAPolicyIsAttached) {
    NativeFrameRatePolicy policy(
        WexorNativeGame::ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, 0));
    wexor::test::FakeMemoryBus bus;
    bus.Poke32(kTimingStatePointer, kTimingState);
    bus.Poke16(kTimingState + 0x110, 2);
    WexorA32Window::NativeWidescreenProjectionState state;
    wexor::recomp::a32::GuestState guest{};
    // The hub takes the game state for this site from r0, so the register must be filled before
    // the call.
    guest.r[0] = kGameState;

    // The state's policy pointer is still unset. The call must then do nothing, since the hub also
    // runs in sessions without a frame-rate policy.
    ApplyNativeWidescreenProjectionPolicy(WexorNativeGame::kNativeGameStateUpdatePc, guest, bus, &state);
    EXPECT_EQ(policy.GameplayClock().Context().simulation_tick, 0u);  // no policy attached yet

    state.frameRatePolicy = &policy;
    // Only the exact PC is a site. Four bytes further on, the attached policy must not be called,
    // or one update of the game state could advance the tick twice.
    ApplyNativeWidescreenProjectionPolicy(WexorNativeGame::kNativeGameStateUpdatePc + 4, guest, bus, &state);
    EXPECT_EQ(policy.GameplayClock().Context().simulation_tick, 0u);  // not a site
    ApplyNativeWidescreenProjectionPolicy(WexorNativeGame::kNativeGameStateUpdatePc, guest, bus, &state);
    EXPECT_EQ(policy.GameplayClock().Context().simulation_tick, 1u);
}

TEST(NativeA32BlockEntryHub, ARefusalAtAFrameRateSiteEndsTheRunWithThatSitesPolicyAndReason) {
    const struct {
        std::uint32_t pc;
        const char* prefix;
    } sites[] = {
        {WexorNativeGame::kNativeGameStateUpdatePc, "native frame-rate policy failed: "},
        {WexorNativeGame::kNativeFramePacingIntervalPc, "native frame-pacing policy failed: "},
        {WexorNativeGame::kNativeFramePacingDeadlinePc, "native frame-pacing deadline policy failed: "},
    };
    for (const auto& site : sites) {
        SCOPED_TRACE(site.prefix);
        // A new policy for each site, so that LastError below can only come from this site's
        // refusal and not from the round before.
        NativeFrameRatePolicy policy(
            WexorNativeGame::ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
        wexor::test::FakeMemoryBus bus;
        bus.RefuseRead(1);  // the policy's first read fails
        WexorA32Window::NativeWidescreenProjectionState state;
        state.frameRatePolicy = &policy;
        wexor::recomp::a32::GuestState guest{};
        guest.r[0] = 0;  // a null game state
        // One guest state serves all three sites, so r0 and r4 are both set whichever PC the round
        // uses.
        guest.r[4] = 0x00700000;
        try {
            ApplyNativeWidescreenProjectionPolicy(site.pc, guest, bus, &state);
            // Records the failure without leaving the test, so the remaining sites are still
            // tried.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a check for the prefix.
            EXPECT_EQ(text.rfind(site.prefix, 0), 0u) << text;
            // What follows the prefix must be the policy's own reason, unchanged. The check after
            // it is needed because an empty reason would also compare equal, with a message that
            // is nothing but the prefix.
            EXPECT_EQ(text.substr(std::string(site.prefix).size()), policy.LastError());
            EXPECT_FALSE(policy.LastError().empty());
        }
    }
}

}  // namespace
