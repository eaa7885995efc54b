#pragma once
// The graphics settings of the running program in three copies: current (in effect), last known good
// (last confirmed) and pending (validated, not yet applied). Every candidate passes `Validate`, the
// single gate that repairs a value against the renderer's capabilities and never refuses one. The
// service has no lock, no persistence and no renderer: its owner (the settings runtime) serialises
// every call and decides when to confirm.
#include <optional>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"

namespace Frelk::Wexor {

class GraphicsSettingsService {
public:
    // The settings become current and last known good; nothing is pending. They are taken as they are:
    // callers pass settings that already went through validation or decoding.
    explicit GraphicsSettingsService(GraphicsSettings settings);

    // Clamps, snaps and resets every value into range, repairs the rule lists and switches off or
    // downgrades every mode the capabilities cannot run, then applies the Authentic preset's
    // overrides. Pure: reads nothing but its arguments, may run on any thread, never throws except
    // for lack of memory.
    static GraphicsSettingsValidation Validate(GraphicsSettings settings, const GraphicsCapabilities& capabilities);

    // `settings` with the settings that belong to the host rather than to a preset taken from
    // `current`: window mode and display, output size and refresh rate, VSync, the texture-pack
    // options, the grass rule lists (live and saved), the whole saved grass block and the reflection
    // materials. Everything else, render scale included, comes from `settings`.
    static GraphicsSettings KeepHostOwnedSettings(GraphicsSettings settings, const GraphicsSettings& current);

    // The settings of a built-in preset, not validated: the defaults with `Preset` set for Authentic
    // (validation enforces its look) and Custom, the decoded built-in document for Enhanced, a few
    // values over the defaults for Toon. Pure; may run on any thread.
    static GraphicsSettings Preset(GraphicsPreset preset);
    // What selecting a preset does to the current settings: Custom keeps them and only marks them
    // Custom; any other preset replaces them but for the host-owned settings. A candidate, not yet
    // validated.
    static GraphicsSettings PresetForCurrent(GraphicsPreset preset, const GraphicsSettings& current);

    const GraphicsSettings& Current() const { return mCurrent; }
    const GraphicsSettings& LastKnownGood() const { return mLastKnownGood; }
    const std::optional<GraphicsSettings>& Pending() const { return mPending; }

    // Validates the candidate; an accepted result's settings become pending (replacing any pending
    // ones). The validation is returned in every case; a rejected one leaves the pending settings alone.
    GraphicsSettingsValidation Stage(GraphicsSettings candidate, const GraphicsCapabilities& capabilities);
    // Pending settings become current; false, with nothing changed, when nothing is pending.
    bool ApplyPending();
    void ConfirmCurrent();
    // The last known good settings become current again; pending settings are dropped.
    void Rollback();

private:
    GraphicsSettings mCurrent;
    GraphicsSettings mLastKnownGood;
    std::optional<GraphicsSettings> mPending;
};

}  // namespace Frelk::Wexor
