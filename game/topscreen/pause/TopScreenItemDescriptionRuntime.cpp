/*
 * Draws the description by steering the guest through a list of calls, one per visit to the hook.
 * A visit with due set checks the sample and the stack, saves the guest, writes the matrices and
 * starts the first call; each later visit starts the next one. The visit after the last call
 * restores the saved guest and returns false. A nonzero mQueuedCalls marks a running sequence, and
 * mCursor is the entry to start next.
 */
#include "game/topscreen/pause/TopScreenItemDescriptionRuntime.h"

#include <cstddef>
#include <stdexcept>

#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegSp;

// Row by row from `address`; false at the first failed write.
bool WriteMatrix(NativeA32Memory& memory, std::uint32_t address, const std::array<std::uint32_t, 16>& words) {
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (!memory.Write32(address + 4 * static_cast<std::uint32_t>(index), words[index])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Drops a running sequence without copying mSaved back into a guest. The old mSaved can stay,
// because Execute overwrites it before it starts another sequence.
void TopScreenItemDescriptionRuntime::Reset() {
    shown = false;
    due = false;
    mCalls = {};
    mQueuedCalls = 0;
    mCursor = 0;
}

bool TopScreenItemDescriptionRuntime::StartNextCall(GuestState& guest, ExecutionResult* result,
                                                    std::uint32_t* handled) {
    // The cursor moves on before the call starts, so the next visit finds the following entry;
    // after the seventh start it is 7 and that visit ends the sequence.
    const TopScreenDescriptionCall& call = mCalls[mCursor++];
    const std::array<std::uint32_t, 4> arguments = {call.r0, call.r1, call.r2, call.r3};
    StartTopScreenGuestCall(guest, mSaved, kTopScreenItemDescriptionStackReserve, kTopScreenItemDescriptionHookPc,
                            call.function, arguments, result);
    if (handled != nullptr) {
        *handled = 1;
    }
    return true;
}

bool TopScreenItemDescriptionRuntime::Execute(GuestState& guest, ExecutionResult* result, std::uint32_t* handled) {
    // A running sequence comes before due, so a request made meanwhile stays pending until a visit
    // after the sequence has ended.
    if (mQueuedCalls != 0) {
        if (mCursor < mQueuedCalls) {
            return StartNextCall(guest, result, handled);
        }
        guest = mSaved;
        mCalls = {};
        mQueuedCalls = 0;
        mCursor = 0;
        return false;
    }
    if (!due) {
        return false;
    }
    // Cleared before the checks, so a request gives one attempt: a visit that turns out not
    // eligible uses it up as well.
    due = false;
    TopScreenItemDescriptionInputs inputs;
    if (!ReadTopScreenItemDescriptionInputs(*mMemory, &inputs)) {
        throw std::runtime_error("TopScreen item description cannot read the native pause pages");
    }
    if (!TopScreenItemDescriptionDrawEligible(inputs, shown)) {
        return false;
    }
    // Must come before the matrix writes, which go below sp; the 160 bytes checked for include the
    // projection's start at sp - 128.
    if (!TopScreenCallerStackValid(*mMemory, guest, kTopScreenItemDescriptionStackReserve)) {
        throw std::runtime_error("TopScreen item description has no valid caller stack");
    }
    mSaved = guest;
    const std::uint32_t sp = guest.r[kRegSp];
    if (!WriteMatrix(*mMemory, sp - kTopScreenItemDescriptionProjectionBelow, kTopScreenItemDescriptionProjection) ||
        !WriteMatrix(*mMemory, sp - kTopScreenItemDescriptionIdentityBelow, kTopScreenItemDescriptionIdentity)) {
        throw std::runtime_error("TopScreen item description matrices cannot be written");
    }
    mCalls = TopScreenItemDescriptionCalls(sp, ResolveTopScreenItemDescriptionOffset(inputs));
    mQueuedCalls = static_cast<std::uint32_t>(mCalls.size());
    mCursor = 0;
    ++redraws;
    return StartNextCall(guest, result, handled);
}

}  // namespace WexorNativeGame
