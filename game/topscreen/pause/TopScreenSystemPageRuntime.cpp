/*
 * Runs a fixed sequence of guest calls from one hook address, one step for each visit. `mPhase`
 * holds the position in the sequence: a visit does its step, advances the phase and reports the
 * block as handled, so the next visit picks up where the guest call left off. The registers
 * captured after the page routine (`mSaved`) are the base for every later call and for the final
 * resume. The child suppression spans just the page draw, from phase 2 to phase 3.
 */
#include "game/topscreen/pause/TopScreenSystemPageRuntime.h"

#include <array>
#include <stdexcept>

#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;

constexpr std::uint32_t kPageRoutine = 0x004228D4;
constexpr std::uint32_t kViewport = 0x002FEABC;
constexpr std::uint32_t kPageDraw = 0x0041EC50;
constexpr std::array<std::uint32_t, 4> kFullViewport = {0, 0, 480, 400};

}  // namespace

// Disarming in the middle of a draw throws too. The flag survives the end of a draw, so it stays
// in force until the next Prepare, Reset or Cancel.
void TopScreenSystemPageRuntime::Prepare(bool prepared) {
    if (mPhase != 0) {
        throw std::runtime_error("TopScreen System draw crossed a target boundary");
    }
    mPrepared = prepared;
}

// Writes nothing to guest memory and forgets `mChildState`, which ending a suppression needs; use
// Cancel while one is in force.
void TopScreenSystemPageRuntime::Reset() {
    mPrepared = false;
    mSuppressionActive = false;
    mPhase = 0;
    mChildState = {};
    mSaved = {};
}

void TopScreenSystemPageRuntime::Cancel() {
    if (mSuppressionActive && !EndTopScreenPauseChildSuppression(*mMemory, mChildState, nullptr)) {
        throw std::runtime_error("TopScreen System cannot restore its draw state");
    }
    Reset();
}

bool TopScreenSystemPageRuntime::Execute(GuestState& guest, ExecutionResult* result, std::uint32_t* handled) {
    const std::uint32_t hook = kTopScreenSystemPageHookPc;
    switch (mPhase) {
        case 0:
            if (!mPrepared) {
                return false;
            }
            if (!TopScreenCallerStackValid(*mMemory, guest, kStackReserve)) {
                throw std::runtime_error("TopScreen System has no valid caller stack");
            }
            RedirectTopScreenGuestCall(guest, hook, kPageRoutine, result);
            break;
        case 1:
            // r0 holds the page routine's result; the sequence ends as if that call returned.
            mSaved = guest;
            // A call at the hook 0x0030055C would leave 0x00300560 in lr, the next ARM
            // instruction.
            mSaved.r[kRegLr] = kResumePc;
            StartTopScreenGuestCall(guest, mSaved, kStackReserve, hook, kViewport, kFullViewport, result);
            break;
        case 2:
            if (!BeginTopScreenPauseChildSuppression(*mMemory, TopScreenPauseChildSuppressionSet::System, &mChildState,
                                                     nullptr)) {
                Cancel();
                throw std::runtime_error("TopScreen System cannot prepare its draw state");
            }
            // Set once the suppression has begun, so that Cancel knows there is something to
            // restore.
            mSuppressionActive = true;
            StartTopScreenGuestCall(guest, mSaved, kStackReserve, hook, kPageDraw, {}, result);
            break;
        case 3:
            // A failure leaves the flag and the phase as they were, so Cancel can still try the
            // restore.
            if (!EndTopScreenPauseChildSuppression(*mMemory, mChildState, nullptr)) {
                throw std::runtime_error("TopScreen System cannot restore its draw state");
            }
            mSuppressionActive = false;
            StartTopScreenGuestCall(guest, mSaved, kStackReserve, hook, kViewport, kFullViewport, result);
            break;
        default:
            ResumeTopScreenGuestCall(guest, mSaved, kResumePc, hook, result);
            // Returns before the increment below, leaving the runtime idle.
            mPhase = 0;
            if (handled != nullptr) {
                *handled = 1;
            }
            return true;
    }
    ++mPhase;
    if (handled != nullptr) {
        *handled = 1;
    }
    return true;
}

}  // namespace WexorNativeGame
