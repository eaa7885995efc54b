/*
 * Runs one pause transaction at a time as a resumable script: a request is posted, and each
 * arrival at the hook goes through Execute, which begins the request or carries on from the
 * cursor. A guest call ends the visit, so the steps, the cursor and a copy of the guest state are
 * kept between visits. The last-page and SELECT save transactions also re-read the game's gates
 * after their first three calls and can be abandoned there; the other two make no such check. Both
 * finishing and giving up put the saved guest state back.
 */
#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"

#include <array>
#include <stdexcept>

#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"
#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kSceneRecordWord = 0x005043E0;
constexpr std::uint32_t kTouchButtonWord = 0x0050AF68;
constexpr std::uint32_t kButtonWord = 0x0050AF9C;
constexpr std::uint32_t kStartModeHalf = 0x00588ED8;
constexpr std::uint32_t kStartBit = 1u << 29;

// The page owner word that System-open transaction `transaction` closes (0 for any other value).
std::uint32_t SystemOpenOwner(const TopScreenPauseDrawInputs& inputs, std::uint32_t transaction) {
    switch (transaction) {
        case 1:
            return inputs.pause_owner_b;
        case 2:
            return inputs.pause_owner_a;
        case 3:
            return inputs.pause_owner_c;
        case 4:
            return inputs.pause_owner_d;
        default:
            return 0;
    }
}

TopScreenPauseDrawInputs ReadPauseState(NativeA32Memory& memory) {
    TopScreenPauseDrawInputs inputs;
    if (!ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr)) {
        throw std::runtime_error("TopScreen pause transaction cannot read native pause state");
    }
    return inputs;
}

}  // namespace

void TopScreenPauseTransactionRuntime::Post(TopScreenPauseRequest request) {
    mRequest = request;
    mRequestAge = 0;
}

void TopScreenPauseTransactionRuntime::RequestStartClose() {
    Post(TopScreenPauseRequest::StartClose);
}

void TopScreenPauseTransactionRuntime::RequestOpenLastPage(NativeA32TopScreenPage page) {
    if (mRequest != TopScreenPauseRequest::None || mSteps.count != 0) {
        return;
    }
    Post(TopScreenPauseRequest::OpenLastPage);
    mLastPage = page;
}

void TopScreenPauseTransactionRuntime::RequestSelectSave() {
    if (mRequest != TopScreenPauseRequest::None || mSteps.count != 0) {
        return;
    }
    Post(TopScreenPauseRequest::SelectSave);
}

void TopScreenPauseTransactionRuntime::RequestSystemOpen(const TopScreenPauseSystemOpenPlan& plan) {
    // A System open is accepted even while another transaction runs its steps; it then stays
    // pending and ages like any other request.
    if (mRequest == TopScreenPauseRequest::StartClose) {
        return;
    }
    Post(TopScreenPauseRequest::SystemOpen);
    mSystemPlan = plan;
}

void TopScreenPauseTransactionRuntime::AgeUndelivered() {
    if (mRequest == TopScreenPauseRequest::None) {
        return;
    }
    if (++mRequestAge > kUndeliveredLimit) {
        mRequest = TopScreenPauseRequest::None;
        mRequestAge = 0;
        ++mStats.retired_transactions;
    }
}

void TopScreenPauseTransactionRuntime::Reset() {
    mRequest = TopScreenPauseRequest::None;
    mRequestAge = 0;
    mSystemPlan = {};
    mLastPage = NativeA32TopScreenPage::None;
    mGate = 0;
    ClearTransaction();
}

void TopScreenPauseTransactionRuntime::ClearTransaction() {
    // mGate may keep its old value, since it is compared only for a gated transaction and Begin
    // sets it before raising mGated.
    mGated = false;
    mSelectSave = false;
    mStartObserved = false;
    mSteps = {};
    mCursor = 0;
}

bool TopScreenPauseTransactionRuntime::ReadOpenGates(std::uint32_t* gate, bool checkStart) {
    std::uint32_t scene = 0;
    std::uint32_t touch = 0;
    std::uint32_t buttons = 0;
    std::uint16_t startMode = 0;
    if (!mMemory->Read32(kSceneRecordWord, &scene) || !mMemory->Read32(kTouchButtonWord, &touch) ||
        !mMemory->Read32(kButtonWord, &buttons) || !mMemory->Read16(kStartModeHalf, &startMode)) {
        throw std::runtime_error("TopScreen START open cannot read native gates");
    }
    *gate = scene;
    // Without a scene record there are no state bytes to read at +0x100 and +0x101.
    if (scene == 0) {
        return false;
    }
    std::uint8_t state = 0;
    std::uint8_t substate = 0;
    if (!mMemory->Read8(scene + 0x100, &state) || !mMemory->Read8(scene + 0x101, &substate)) {
        throw std::runtime_error("TopScreen START open cannot read native gates");
    }
    if (state != 3 || substate != 2 || touch != 2) {
        return false;
    }
    // Masking bit 0 lets start modes 8 and 9 pass alike. In any other mode a set bit 29 passes
    // only if the first guest call returned non-zero.
    if (checkStart && (buttons & kStartBit) != 0 && (startMode & ~1u) != 8) {
        return mStartObserved;
    }
    return true;
}

bool TopScreenPauseTransactionRuntime::Begin() {
    const TopScreenPauseRequest request = mRequest;
    // The request is consumed before its conditions are tested, so a refused one is not tried
    // again at the next visit.
    mRequest = TopScreenPauseRequest::None;
    mRequestAge = 0;
    ClearTransaction();
    std::uint32_t gate = 0;
    switch (request) {
        case TopScreenPauseRequest::OpenLastPage: {
            const auto page = static_cast<std::uint8_t>(mLastPage);
            if (page >= 1 && page <= 3 && ReadOpenGates(&gate, false)) {
                mGate = gate;
                mSteps = TopScreenLastPageSteps(gate, page);
                mGated = true;
            }
            break;
        }
        case TopScreenPauseRequest::SelectSave:
            if (ReadOpenGates(&gate, false)) {
                mGate = gate;
                mSteps = TopScreenSelectSaveSteps(gate);
                mGated = true;
                mSelectSave = true;
            }
            break;
        case TopScreenPauseRequest::SystemOpen: {
            const TopScreenPauseDrawInputs inputs = ReadPauseState(*mMemory);
            const TopScreenPauseSystemOpenPlan& plan = mSystemPlan;
            // The plan dates from the request, so the owner word is read afresh here, and a zero
            // refuses the plan.
            if (plan.entry_pc != 0 && SystemOpenOwner(inputs, plan.transaction) != 0) {
                mSteps = TopScreenSystemOpenSteps(plan.entry_pc);
                ++mStats.system_open_calls;
                mStats.system_source_page = static_cast<std::uint8_t>(plan.transaction);
            }
            break;
        }
        case TopScreenPauseRequest::StartClose: {
            // START close carries no stored plan: it is resolved here from the pause state at the
            // moment of the hook.
            const TopScreenPauseSystemOpenPlan plan = ResolveTopScreenPauseStartClose(ReadPauseState(*mMemory), true);
            if (plan.transaction != 0 && plan.entry_pc != 0) {
                mSteps = TopScreenStartCloseSteps(plan.entry_pc);
                ++mStats.start_close_calls;
                mStats.last_closed_page = static_cast<std::uint8_t>(plan.transaction);
            }
            break;
        }
        case TopScreenPauseRequest::None:
            break;
    }
    if (mSteps.count == 0) {
        ++mStats.retired_transactions;
        return false;
    }
    return true;
}

bool TopScreenPauseTransactionRuntime::GatesStillOpen(const GuestState& guest) {
    // The cursor was advanced before the call, so 1 means the first call has just returned. Its r0
    // is kept as an observation; a non-zero r0 from the second or third call ends the transaction.
    if (mCursor == 1) {
        mStartObserved = guest.r[0] != 0;
    } else if (mCursor >= 2 && guest.r[0] != 0) {
        return false;
    }
    const bool checkStart = (mCursor == 2 || mCursor == 3) && !mSelectSave;
    std::uint32_t gate = 0;
    // The address must also match the one at the beginning: another scene record could pass the
    // same gates, but the queued steps carry the old address.
    return ReadOpenGates(&gate, checkStart) && gate == mGate && mRequest != TopScreenPauseRequest::StartClose;
}

bool TopScreenPauseTransactionRuntime::Execute(GuestState& guest, ExecutionResult* result, std::uint32_t* handled) {
    if (mSteps.count != 0 && mGated && mCursor <= 3 && !GatesStillOpen(guest)) {
        // The restore comes first because a pending START close can begin in this same visit, and
        // it copies the guest as its own saved state.
        guest = mSaved;
        ClearTransaction();
        ++mStats.retired_transactions;
    }
    if (mSteps.count == 0) {
        if (mRequest == TopScreenPauseRequest::None || !Begin()) {
            return false;
        }
        if (!TopScreenCallerStackValid(*mMemory, guest, kStackReserve)) {
            // The queued steps are dropped before throwing so that Busy does not go on reporting a
            // transaction that made no call.
            ClearTransaction();
            throw std::runtime_error("TopScreen pause transaction has no valid caller stack");
        }
        mSaved = guest;
    }
    return RunSteps(guest, result, handled);
}

bool TopScreenPauseTransactionRuntime::RunSteps(GuestState& guest, ExecutionResult* result, std::uint32_t* handled) {
    while (mCursor < mSteps.count) {
        // The cursor moves on before the step runs, so the next visit resumes behind the call.
        // Writes do not end the visit: after the third last-page call, all three writes are done
        // in one go.
        const TopScreenPauseStep step = mSteps.steps[mCursor++];
        if (!step.is_call) {
            if (!mMemory->Write32(step.target, step.first)) {
                throw std::runtime_error("TopScreen pause transaction state write failed");
            }
            continue;
        }
        const std::array<std::uint32_t, 2> arguments = {step.first, step.second};
        StartTopScreenGuestCall(guest, mSaved, kStackReserve, kTopScreenPauseTransactionHookPc, step.target, arguments,
                                result);
        if (handled != nullptr) {
            *handled = 1;
        }
        return true;
    }
    guest = mSaved;
    // These two count on completion, whereas START close and System open were counted in Begin.
    if (mGated) {
        ++(mSelectSave ? mStats.select_save_calls : mStats.last_page_opens);
    }
    ClearTransaction();
    return false;
}

}  // namespace WexorNativeGame
