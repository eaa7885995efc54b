#pragma once
// The one process-wide owner of the graphics settings. Panels, the window session, savestates, the
// scene-environment code and the renderer read copies from it and hand changes back to it; nothing is
// handed out by reference. It loads the stored settings once, when first used, through the installed
// persistence port (unless environment variables control the run), and stores every applied change
// back through it unless a display change is still open. One mutex guards everything, held for the
// whole of every public operation, file writes through the port included; callers run on the main and
// the render thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/wexor/settings/presentation/PresentationSettingsTransaction.h"
#include "frelk/wexor/settings/presets/GraphicsPresetLibrary.h"
#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/runtime/GraphicsEnvironmentOverrides.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsPersistencePort.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"

namespace Frelk::Wexor {

enum class GraphicsSettingsSaveState : uint8_t {
    Saved = 0,
    Unsaved = 1,
    // A store was asked for while a display change was open; it waits for the change to end.
    AwaitingDisplayConfirmation = 2,
    // Environment-controlled, or no port: the settings live for this run only.
    SessionOnly = 3,
    Failed = 4,
};

// A snapshot for the renderer and the window session.
struct VersionedGraphicsSettings {
    GraphicsSettings settings;
    uint64_t revision = 0;
    // Default unless the snapshot was taken for rendering with modern surface lighting.
    Frelk::RendererDuomar::PicaEnvironmentLighting environment;
};

// Published by the renderer once per frame.
struct GraphicsDisplayMetrics {
    uint32_t outputWidth = 0;  // the presented image
    uint32_t outputHeight = 0;
    uint32_t sceneWidth = 0;  // the rendered scene image, also published on its own
    uint32_t sceneHeight = 0;
    float renderScale = 1.0f;
    WindowMode windowMode = WindowMode::Windowed;  // the mode actually in effect
};

struct GlobalIlluminationProviderStatus {
    GlobalIlluminationMode mode = GlobalIlluminationMode::Off;
    bool ready = false;
    std::string reason;  // why the provider is not ready
};

// The outcome of a change to the user presets, with the text shown to the user.
struct UserPresetResult {
    bool ok = false;
    std::string message;
};

class GraphicsSettingsRuntime {
public:
    using MillisecondClock = std::function<uint64_t()>;

    // The process-wide runtime, built on first use from getenv, the steady clock and the port
    // installed at that moment; destroyed at exit.
    static GraphicsSettingsRuntime& Instance();

    // Builds a runtime from the given environment, clock and port (which may be null): loads the
    // stored settings and presets, applies the environment overrides and the safe-presentation reset,
    // and stores the result back when loading or the reset asked for it.
    GraphicsSettingsRuntime(GraphicsEnvironmentLookup environment, MillisecondClock clock,
                            std::shared_ptr<GraphicsSettingsPersistencePort> port);
    GraphicsSettingsRuntime(const GraphicsSettingsRuntime&) = delete;
    GraphicsSettingsRuntime& operator=(const GraphicsSettingsRuntime&) = delete;

    GraphicsSettings Snapshot();
    VersionedGraphicsSettings SnapshotWithRevision();
    // What the renderer draws with: the native look while the override is on, modes whose capability
    // is missing switched off, and the scene environment where modern surface lighting uses it. The
    // stored settings are not changed.
    VersionedGraphicsSettings SnapshotForRendering();

    // Validates against the reported capabilities and, when accepted, makes the settings current and
    // stores them (now, or later through SavePending when `persistNow` is false). The validation is
    // returned whether or not anything changed.
    GraphicsSettingsValidation Apply(GraphicsSettings settings, bool persistNow);
    // The same for settings restored from a savestate: validated as if every capability were
    // available (rendering snapshots still switch off what is missing), and the texture-pack options
    // stay as they are, because a state file may come from someone else.
    GraphicsSettingsValidation RestorePreferences(GraphicsSettings settings, bool persistNow);

    GraphicsCapabilities Capabilities();
    void SetCapability(GraphicsCapability capability, bool available, std::string reason);
    GraphicsDisplayMetrics DisplayMetrics();
    // Keeps the published scene extent while output size and render scale stay the same.
    void PublishDisplayMetrics(GraphicsDisplayMetrics metrics);
    void PublishSceneExtent(uint32_t width, uint32_t height);
    GlobalIlluminationProviderStatus GlobalIlluminationStatus();
    void PublishGlobalIlluminationStatus(GlobalIlluminationProviderStatus status);
    void PublishSceneEnvironment(const Frelk::RendererDuomar::PicaEnvironmentLighting& environment);

    bool NativePresentationOverrideActive();
    void ToggleNativePresentationOverride();

    GraphicsSettingsSaveState SaveState();
    // Stores settings applied without persisting; called every frame in which no widget is held.
    void SavePending();
    bool RetrySave();

    // Display changes. The renderer ticks once per frame, presents the value the status asks for and
    // reports the outcome with the snapshot it presented; the prompt reports when it is on screen and
    // passes on the user's answer. Reverting restores the last known good display values over the
    // current settings; a value that validation changes on the way is the one the revert ends at.
    PresentationTransactionStatus PresentationStatus();
    // False when the display value is not the one expected. Stores the settings when the change ends.
    bool AcknowledgePresentationApplied(const GraphicsSettings& settings);
    // Reverts to the last known good display values and keeps the message; false for a report about
    // display values that are no longer current, or when nothing is open.
    bool RejectPresentationApply(const GraphicsSettings& settings, std::string message);
    // The message of the last display change the renderer failed to apply; empty once a later change
    // was applied.
    std::string LastPresentationRejection();
    // Starts the countdown the first time it is called for a change awaiting confirmation.
    void PresentationConfirmationVisible();
    bool ConfirmPresentation();
    bool RollbackPresentation();
    // Reverts a change whose countdown has run out.
    bool TickPresentation();

    // The user presets in library order, without those kept only to be written back.
    std::vector<std::string> UserPresetNames();
    bool HasUserPreset(std::string_view name);
    // The name of the user preset the current settings equal, host-owned options aside; empty if none.
    std::string ActiveUserPreset();
    // Why the preset library may not be changed; empty when it may.
    std::string UserPresetsReadOnlyReason();
    // Saving and deleting store the whole library at once and put it back when that fails; loading
    // applies the preset over the current host-owned options and stores the settings.
    UserPresetResult SaveUserPreset(std::string_view name);
    UserPresetResult LoadUserPreset(std::string_view name);
    UserPresetResult DeleteUserPreset(std::string_view name);

private:
    void LoadStored(GraphicsSettings& candidate, GraphicsStartupDecision& decision);
    GraphicsSettingsValidation ApplyLocked(GraphicsSettings settings, const GraphicsCapabilities& capabilities,
                                           bool persistNow);
    bool PersistCurrentLocked();
    bool RestoreLastKnownPresentationLocked();
    UserPresetResult PersistUserPresetsLocked(GraphicsPresetLibrary previous, std::string message);

    std::mutex mMutex;
    GraphicsSettingsService mService;
    GraphicsCapabilities mCapabilities;
    GraphicsDisplayMetrics mDisplayMetrics;
    GlobalIlluminationProviderStatus mGlobalIlluminationStatus;
    Frelk::RendererDuomar::PicaEnvironmentLighting mSceneEnvironment;
    PresentationSettingsTransaction mPresentation;
    std::shared_ptr<GraphicsSettingsPersistencePort> mPersistencePort;
    uint64_t mRevision = 1;
    bool mNativePresentationOverride = false;
    bool mEnvironmentControlled = false;
    GraphicsSettingsSaveState mSaveState = GraphicsSettingsSaveState::Saved;
    std::string mLastPresentationRejection;
    GraphicsPresetLibrary mPresets;
    uint64_t mPresetsRevision = 1;
    // The active preset's name as computed for these settings and presets revisions.
    uint64_t mActivePresetSettingsRevision = 0;
    uint64_t mActivePresetPresetsRevision = 0;
    std::string mActivePresetName;
    MillisecondClock mClock;
};

}  // namespace Frelk::Wexor
