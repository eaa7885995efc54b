// The graphics settings service: current, last known good and pending settings, and their transitions.

#include "frelk/wexor/settings/service/GraphicsSettingsService.h"

#include <utility>

namespace Frelk::Wexor {

// Copies from mCurrent because settings has already been moved from; this relies on mCurrent being
// declared before mLastKnownGood.
GraphicsSettingsService::GraphicsSettingsService(GraphicsSettings settings)
    : mCurrent(std::move(settings)), mLastKnownGood(mCurrent) {}

GraphicsSettings GraphicsSettingsService::KeepHostOwnedSettings(GraphicsSettings settings,
                                                                const GraphicsSettings& current) {
    settings.Window = current.Window;
    settings.Output = current.Output;
    settings.Presentation.VSync = current.Presentation.VSync;
    settings.TexturePacks.Vavare = current.TexturePacks.Vavare;
    settings.Grass.Sources = current.Grass.Sources;
    settings.Grass.Masks = current.Grass.Masks;
    settings.GrassSavedPreset = current.GrassSavedPreset;
    settings.Effects.Reflections.Materials = current.Effects.Reflections.Materials;
    return settings;
}

GraphicsSettingsValidation GraphicsSettingsService::Stage(GraphicsSettings candidate,
                                                          const GraphicsCapabilities& capabilities) {
    GraphicsSettingsValidation validation = Validate(std::move(candidate), capabilities);
    // Takes the validated settings, which can differ from the candidate. A rejected candidate
    // leaves an earlier pending value in place, so a later ApplyPending would still apply that
    // one.
    if (validation.Accepted()) mPending = validation.Settings;
    return validation;
}

bool GraphicsSettingsService::ApplyPending() {
    if (!mPending) return false;
    // The last known good stays behind until ConfirmCurrent, which gives Rollback something to
    // return to.
    mCurrent = *mPending;
    mPending.reset();
    return true;
}

void GraphicsSettingsService::ConfirmCurrent() {
    mLastKnownGood = mCurrent;
}

void GraphicsSettingsService::Rollback() {
    mCurrent = mLastKnownGood;
    // Drops a staged change too, so a later ApplyPending cannot bring it in over the restored
    // values.
    mPending.reset();
}

}  // namespace Frelk::Wexor
