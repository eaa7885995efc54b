/*
 * Carries a display mode change through applying, confirming and, if needed, rolling back to the
 * last values known to work. Begin records the request, the host switches the display and reports
 * back through MarkApplied, and a change that needs approval then waits for Confirm until Advance
 * sees the deadline pass. A deadline of 0 means that no countdown is running. The transaction
 * itself never touches the display: ResolveRendererPresentationRequest turns its status into what
 * the renderer should do next.
 */
#include "frelk/wexor/settings/presentation/PresentationSettingsTransaction.h"

#include <algorithm>
#include <limits>

namespace Frelk::Wexor {

// Exclusive fullscreen needs approval even if the mode stays the same and only another value
// changes.
bool RequiresPresentationConfirmation(const PresentationSettingsValue& current,
                                      const PresentationSettingsValue& requested) {
    return requested.mode != current.mode || requested.mode == WindowMode::ExclusiveFullscreen;
}

// A timeout of 0 is raised to 1, so a computed deadline is at least 1 and can't be mistaken for
// the 0 of a stopped countdown.
PresentationSettingsTransaction::PresentationSettingsTransaction(uint32_t timeoutMilliseconds)
    : mTimeout(std::max<uint32_t>(timeoutMilliseconds, 1)), mPending(), mLastKnownGood() {}

bool PresentationSettingsTransaction::Begin(const PresentationSettingsValue& current,
                                            const PresentationSettingsValue& requested) {
    // The fallback is taken only when leaving Idle. A second request during a running transaction
    // keeps the first fallback, because the values current at that point may still be unconfirmed.
    if (mState == PresentationTransactionState::Idle) {
        if (current == requested) {
            return false;
        }
        mLastKnownGood = current;
    }
    mPending = requested;
    mDeadline = 0;
    // Asking for the fallback itself in mid-transaction amounts to a rollback, so it skips
    // confirmation.
    mState = requested == mLastKnownGood ? PresentationTransactionState::RollingBack
                                         : PresentationTransactionState::Applying;
    return true;
}

bool PresentationSettingsTransaction::MarkApplied(const PresentationSettingsValue& applied, uint64_t nowMilliseconds,
                                                  bool deferCountdown) {
    // A report counts only if it matches the value being waited for; a late report of an earlier
    // request returns false and changes nothing.
    if (mState == PresentationTransactionState::Applying && applied == mPending) {
        if (!RequiresPresentationConfirmation(mLastKnownGood, applied)) {
            Finish(mPending);
            return true;
        }
        mState = PresentationTransactionState::AwaitingConfirmation;
        // A deferred countdown stays at 0 until ConfirmationVisible starts it, so time spent
        // before the prompt appears is not taken from the user.
        mDeadline = deferCountdown ? 0 : DeadlineFrom(nowMilliseconds);
        return true;
    }
    if (mState == PresentationTransactionState::RollingBack && applied == mLastKnownGood) {
        Finish(mLastKnownGood);
        return true;
    }
    return false;
}

bool PresentationSettingsTransaction::ConfirmationVisible(uint64_t nowMilliseconds) {
    // A running countdown is left alone, so repeated calls can't extend it.
    if (mState != PresentationTransactionState::AwaitingConfirmation || mDeadline != 0) {
        return false;
    }
    mDeadline = DeadlineFrom(nowMilliseconds);
    return true;
}

bool PresentationSettingsTransaction::Confirm() {
    if (mState != PresentationTransactionState::AwaitingConfirmation) {
        return false;
    }
    Finish(mPending);
    return true;
}

// Works while applying as well as while awaiting confirmation. It only changes the state; the
// rollback ends with MarkApplied or CompleteRollback.
bool PresentationSettingsTransaction::RequestRollback() {
    if (mState == PresentationTransactionState::Idle || mState == PresentationTransactionState::RollingBack) {
        return false;
    }
    mState = PresentationTransactionState::RollingBack;
    mDeadline = 0;
    return true;
}

bool PresentationSettingsTransaction::Advance(uint64_t nowMilliseconds) {
    // The deadline itself counts as expired: started at 5000 with a timeout of 10000, the rollback
    // begins at 15000.
    if (mState != PresentationTransactionState::AwaitingConfirmation || mDeadline == 0 || mDeadline > nowMilliseconds) {
        return false;
    }
    mState = PresentationTransactionState::RollingBack;
    mDeadline = 0;
    return true;
}

void PresentationSettingsTransaction::CompleteRollback() {
    Finish(mLastKnownGood);
}

// Swaps the rollback target, and MarkApplied then waits for the new value instead of the old one.
bool PresentationSettingsTransaction::ReplaceLastKnownGood(const PresentationSettingsValue& restored) {
    if (mState != PresentationTransactionState::RollingBack) {
        return false;
    }
    mLastKnownGood = restored;
    return true;
}

PresentationTransactionStatus PresentationSettingsTransaction::Status(uint64_t nowMilliseconds) const {
    PresentationTransactionStatus status{mState, mPending, mLastKnownGood, 0};
    if (mState == PresentationTransactionState::AwaitingConfirmation) {
        if (mDeadline == 0) {
            // Before the countdown starts, the full timeout is reported.
            status.millisecondsLeft = mTimeout;
        } else if (nowMilliseconds < mDeadline) {
            // The difference is limited before narrowing, as a 64-bit gap could otherwise wrap to
            // a small number. Past the deadline the result stays 0.
            status.millisecondsLeft = static_cast<uint32_t>(
                std::min<uint64_t>(mDeadline - nowMilliseconds, std::numeric_limits<uint32_t>::max()));
        }
    }
    return status;
}

// Each completed path ends here, leaving pending and fallback equal and no deadline running.
void PresentationSettingsTransaction::Finish(const PresentationSettingsValue& value) {
    mLastKnownGood = value;
    mPending = value;
    mState = PresentationTransactionState::Idle;
    mDeadline = 0;
}

uint64_t PresentationSettingsTransaction::DeadlineFrom(uint64_t nowMilliseconds) const {
    constexpr uint64_t kLatest = std::numeric_limits<uint64_t>::max();
    // Compares by subtraction because the sum could wrap round to an early time; near the top of
    // the range the deadline sticks at the maximum.
    return nowMilliseconds > kLatest - mTimeout ? kLatest : nowMilliseconds + mTimeout;
}

RendererPresentationRequest ResolveRendererPresentationRequest(const GraphicsSettings& settings,
                                                               const PresentationTransactionStatus& status,
                                                               bool presentationKnown) {
    // While applying or rolling back, each call returns the same request until the transaction
    // moves on.
    switch (status.state) {
        case PresentationTransactionState::RollingBack:
            return {status.lastKnownGood, RendererPresentationRequestKind::Rollback, true};
        case PresentationTransactionState::Applying:
            return {status.pending, RendererPresentationRequestKind::Apply, true};
        case PresentationTransactionState::Idle:
        case PresentationTransactionState::AwaitingConfirmation:
            break;
    }
    // With no switch under way, the saved settings are requested only if the actual presentation
    // is not yet known.
    if (presentationKnown) {
        return {};
    }
    return {GetPresentationSettings(settings), RendererPresentationRequestKind::Current, true};
}

}  // namespace Frelk::Wexor
