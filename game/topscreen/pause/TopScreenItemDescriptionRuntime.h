#pragma once

// Draws the selected item's description after the game drew the items page: at its hook, right after the
// game's page draw call, the runtime writes a projection and an identity matrix onto the guest stack and
// runs seven guest calls that load them and draw the description, then lets the game's block run.
//
// Every failure throws std::runtime_error, which ends the run.

#include <array>
#include <cstdint>

#include "game/topscreen/pause/TopScreenItemDescriptionCalls.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

inline constexpr std::uint32_t kTopScreenItemDescriptionHookPc = 0x00419830;

class TopScreenItemDescriptionRuntime {
public:
    explicit TopScreenItemDescriptionRuntime(NativeA32Memory& memory) : mMemory(&memory) {}

    // The player's description toggle, kept by the window session.
    bool shown = false;
    // The pause page was redrawn on the top screen: the description is due at the next hook visit.
    bool due = false;
    std::uint64_t toggles = 0;  // counted by the window session
    std::uint64_t redraws = 0;

    // Inside its guest call sequence: the guest must not be saved now.
    bool Busy() const { return mQueuedCalls != 0; }
    // Clears the toggle, the due flag and the call sequence; the counters keep their values.
    void Reset();
    // True when the guest was redirected into the next call (`*handled` then 1); false lets the game's
    // block run, after the last call with the registers the hook had.
    bool Execute(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                 std::uint32_t* handled);

    std::uint32_t QueuedCalls() const { return mQueuedCalls; }
    std::uint32_t Cursor() const { return mCursor; }

private:
    bool StartNextCall(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                       std::uint32_t* handled);

    NativeA32Memory* mMemory;
    std::array<TopScreenDescriptionCall, 7> mCalls{};
    std::uint32_t mQueuedCalls = 0;
    std::uint32_t mCursor = 0;
    wexor::recomp::a32::GuestState mSaved{};
};

}  // namespace WexorNativeGame
