// The runtime's side of display changes: the renderer's reports, the prompt's answers and the revert
// to the last known good display values. Stores happen when a change ends, never while it is open.
#include <string>
#include <utility>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk::Wexor {

PresentationTransactionStatus GraphicsSettingsRuntime::PresentationStatus() {
    std::lock_guard lock(mMutex);
    return mPresentation.Status(mClock());
}

bool GraphicsSettingsRuntime::AcknowledgePresentationApplied(const GraphicsSettings& settings) {
    std::lock_guard lock(mMutex);
    const uint64_t now = mClock();
    const PresentationTransactionState before = mPresentation.Status(now).state;
    // The countdown waits for the prompt, which may take frames to appear.
    if (!mPresentation.MarkApplied(GetPresentationSettings(settings), now, true)) {
        return false;
    }
    if (before == PresentationTransactionState::Applying) {
        mLastPresentationRejection.clear();
    }
    if (before == PresentationTransactionState::RollingBack ||
        mPresentation.Status(now).state == PresentationTransactionState::Idle) {
        PersistCurrentLocked();
    }
    return true;
}

bool GraphicsSettingsRuntime::RejectPresentationApply(const GraphicsSettings& settings, std::string message) {
    std::lock_guard lock(mMutex);
    const uint64_t now = mClock();
    const PresentationTransactionStatus before = mPresentation.Status(now);
    if (GetPresentationSettings(settings) != GetPresentationSettings(mService.Current()) ||
        before.state == PresentationTransactionState::Idle) {
        return false;
    }
    if (before.state == PresentationTransactionState::RollingBack) {
        // The revert itself failed; it stays open and the renderer keeps trying.
        return true;
    }
    mPresentation.RequestRollback();
    if (!RestoreLastKnownPresentationLocked()) {
        return false;
    }
    mLastPresentationRejection = std::move(message);
    // The renderer never left the known good values, so the revert is over at once. When the restore
    // had to change them, this does not match and the revert ends with the renderer's report instead.
    mPresentation.MarkApplied(before.lastKnownGood, now, false);
    PersistCurrentLocked();
    return true;
}

std::string GraphicsSettingsRuntime::LastPresentationRejection() {
    std::lock_guard lock(mMutex);
    return mLastPresentationRejection;
}

void GraphicsSettingsRuntime::PresentationConfirmationVisible() {
    std::lock_guard lock(mMutex);
    mPresentation.ConfirmationVisible(mClock());
}

bool GraphicsSettingsRuntime::ConfirmPresentation() {
    std::lock_guard lock(mMutex);
    if (!mPresentation.Confirm()) {
        return false;
    }
    PersistCurrentLocked();
    return true;
}

bool GraphicsSettingsRuntime::RollbackPresentation() {
    std::lock_guard lock(mMutex);
    return mPresentation.RequestRollback() && RestoreLastKnownPresentationLocked();
}

bool GraphicsSettingsRuntime::TickPresentation() {
    std::lock_guard lock(mMutex);
    return mPresentation.Advance(mClock()) && RestoreLastKnownPresentationLocked();
}

// Nothing is stored here: the renderer's report that the restored values are in effect stores them.
bool GraphicsSettingsRuntime::RestoreLastKnownPresentationLocked() {
    GraphicsSettings restored = mService.Current();
    SetPresentationSettings(restored, mPresentation.LastKnownGood());
    const GraphicsSettingsValidation validation = mService.Stage(std::move(restored), mCapabilities);
    if (!validation.Accepted() || !mService.ApplyPending()) {
        return false;
    }
    ++mRevision;
    mService.ConfirmCurrent();
    // A capability withdrawn since the values were known good (exclusive full screen, VSync off) makes
    // validation change them; the renderer can only ever acknowledge what it was given.
    const PresentationSettingsValue applied = GetPresentationSettings(mService.Current());
    if (applied != mPresentation.LastKnownGood()) {
        mPresentation.ReplaceLastKnownGood(applied);
    }
    return true;
}

}  // namespace Frelk::Wexor
