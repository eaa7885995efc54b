#pragma once

// Draws the System page into the top screen. At the hook the game calls its page routine 0x004228D4; the
// runtime runs that call and then four more guest calls around it (viewport, the page draw with the pause
// child words set aside, viewport), then lets the guest go on after the replaced call as if it had
// returned. The composition target decision arms it for the next visit (`Prepare`).
//
// Every failure throws std::runtime_error, which ends the run; a failure to begin the child suppression
// cancels the runtime first, so the pause child words are never left set aside.

#include <cstdint>

#include "game/topscreen/pause/TopScreenPauseChildSuppression.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

inline constexpr std::uint32_t kTopScreenSystemPageHookPc = 0x0030055C;

class TopScreenSystemPageRuntime {
public:
    static constexpr std::uint32_t kStackReserve = 32;
    // Where the guest goes on after the replaced call.
    static constexpr std::uint32_t kResumePc = 0x00300560;

    explicit TopScreenSystemPageRuntime(NativeA32Memory& memory) : mMemory(&memory) {}

    // Arms (or disarms) the draw for the next visit of the hook; throws inside a draw (phases 1 to 4).
    void Prepare(bool prepared);
    void Reset();
    // Ends a suppression in force (throws when the words cannot be put back), then back to idle.
    void Cancel();
    // True when the guest was redirected (`*handled` then 1); false lets the game's block run.
    bool Execute(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                 std::uint32_t* handled);

    // Inside a page draw (phases 1 to 4): the guest must not be saved now.
    bool Busy() const { return mPhase != 0; }
    std::uint8_t Phase() const { return mPhase; }
    bool Prepared() const { return mPrepared; }
    bool SuppressionActive() const { return mSuppressionActive; }
    const TopScreenPauseChildState& ChildState() const { return mChildState; }

private:
    NativeA32Memory* mMemory;
    bool mPrepared = false;
    bool mSuppressionActive = false;
    std::uint8_t mPhase = 0;
    TopScreenPauseChildState mChildState;
    wexor::recomp::a32::GuestState mSaved{};
};

}  // namespace WexorNativeGame
