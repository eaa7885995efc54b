#pragma once
// Confirm-or-revert of display changes (window mode, output size, VSync). A change begins from the
// value in force; the renderer reports it applied; a change that enters exclusive full screen or
// switches the window mode then waits for the user's confirmation, which must come before a timeout or
// the change rolls back to the last known good value. Pure: times are steady-clock milliseconds the
// caller passes in, and no call blocks, logs or fails. The owner serialises access.
#include <cstdint>

#include "frelk/wexor/settings/records/PresentationSettingsValue.h"

namespace Frelk::Wexor {

enum class PresentationTransactionState : uint8_t {
    Idle = 0,
    Applying = 1,
    AwaitingConfirmation = 2,
    RollingBack = 3,
};

struct PresentationTransactionStatus {
    PresentationTransactionState state = PresentationTransactionState::Idle;
    PresentationSettingsValue pending;
    PresentationSettingsValue lastKnownGood;
    // The time left to confirm: non-zero only while awaiting confirmation, the whole timeout while
    // the countdown has not started.
    uint32_t millisecondsLeft = 0;
};

// A change needs the user's confirmation when it switches the window mode or enters exclusive full
// screen (even from exclusive full screen); size-only and VSync-only changes do not.
bool RequiresPresentationConfirmation(const PresentationSettingsValue& current,
                                      const PresentationSettingsValue& requested);

class PresentationSettingsTransaction {
public:
    // A timeout of 0 becomes 1. Starts idle at the default value (windowed 1280 x 720 with VSync on).
    explicit PresentationSettingsTransaction(uint32_t timeoutMilliseconds);

    // Starts applying `requested`, or rolling back when it is the last known good value. When idle,
    // `current` first becomes the last known good value, and an unchanged value begins nothing (false).
    bool Begin(const PresentationSettingsValue& current, const PresentationSettingsValue& requested);
    // The renderer applied `applied`. A change being applied that needs confirmation starts waiting
    // for it (with the countdown unless `deferCountdown`); any other change being applied, or a
    // finished rollback, ends the transaction. False, changing nothing, for a value that is not the one
    // expected.
    bool MarkApplied(const PresentationSettingsValue& applied, uint64_t nowMilliseconds, bool deferCountdown);
    // The confirmation prompt is on screen: starts a deferred countdown. False when there is none.
    bool ConfirmationVisible(uint64_t nowMilliseconds);
    // The user kept the change: it becomes the last known good value.
    bool Confirm();
    // Returns to the last known good value; false when idle or already rolling back.
    bool RequestRollback();
    // Rolls back an unconfirmed change whose deadline has come.
    bool Advance(uint64_t nowMilliseconds);
    // Ends the transaction at the last known good value, whatever state it was in.
    void CompleteRollback();
    // While rolling back: the value actually restored becomes the last known good value, for when the
    // old one can no longer be put into effect (a capability was withdrawn meanwhile) and would
    // otherwise never be acknowledged. False, changing nothing, in any other state.
    bool ReplaceLastKnownGood(const PresentationSettingsValue& restored);

    PresentationTransactionStatus Status(uint64_t nowMilliseconds) const;
    const PresentationSettingsValue& LastKnownGood() const { return mLastKnownGood; }
    // The value the renderer should show: the last known good one while rolling back, else the pending one.
    const PresentationSettingsValue& Target() const {
        return mState == PresentationTransactionState::RollingBack ? mLastKnownGood : mPending;
    }

private:
    void Finish(const PresentationSettingsValue& value);
    uint64_t DeadlineFrom(uint64_t nowMilliseconds) const;

    uint32_t mTimeout;
    PresentationTransactionState mState = PresentationTransactionState::Idle;
    PresentationSettingsValue mPending;
    PresentationSettingsValue mLastKnownGood;
    uint64_t mDeadline = 0;  // 0: no countdown running
};

// What the renderer is asked to show at a frame start: the configured value when it does not know
// yet what is shown, the value being applied, or the last known good value while rolling back.
enum class RendererPresentationRequestKind : uint8_t {
    Current = 0,
    Apply = 1,
    Rollback = 2,
};

struct RendererPresentationRequest {
    PresentationSettingsValue value;
    RendererPresentationRequestKind kind = RendererPresentationRequestKind::Current;
    bool present = false;
};

// One request per frame start: a rollback or an apply follows the transaction; otherwise only a
// renderer that does not know its display state yet gets the display value of `settings`.
RendererPresentationRequest ResolveRendererPresentationRequest(const GraphicsSettings& settings,
                                                               const PresentationTransactionStatus& status,
                                                               bool presentationKnown);

}  // namespace Frelk::Wexor
