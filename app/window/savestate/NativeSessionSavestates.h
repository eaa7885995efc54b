#pragma once

// The window session's side of savestates: when the game may be saved, the session's section of a state
// (timing, the single-screen HUD state, the guest framebuffers the renderer holds, the settings block), the
// one restore of every runtime after a load, used by a load while the game runs and by the state loaded at
// start, and the requests the GUI and the hot keys post to the savestate library. States are files: a save
// writes one through a temporary, a load restores the five emulation objects from one all or nothing.
//
// A save drains the render stream first; it writes nothing and says nothing while a native operation is
// half done (the caller retries at a later frame), and a load request waits the same way. A failed save,
// a capture that throws included, is reported on standard error and kept as the note; the game goes on.
// Every restore step after the guest was replaced throws std::runtime_error naming the part that did not
// restore, and so does a load whose rollback fails: both leave a half-restored machine and end the run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/NativeSessionObjects.h"
#include "app/window/SessionStats.h"
#include "game/savestate/NativeA32Savestate.h"

namespace WexorA32Window {

// What one save or load adds to the run's counts: the state record it wrote or read and the file's
// sizes and phase times. The caller counts the wall time and, for a save, the colour targets whose pixels
// travel in the guest memory overlays.
// The pixel bytes a colour target snapshot holds: colour, depth and stencil.
std::uint64_t PicaColorTargetBytes(const Frelk::RendererDuomar::PicaRenderTargetColorSnapshot& target);
void ChargeSavestateSave(NativeSavestateStats& stats, const WexorNativeGame::NativeA32SavestateRuntimeState& state,
                         const WexorNativeGame::NativeA32SavestateIoResult& io);
void ChargeSavestateLoad(NativeSavestateStats& stats, const WexorNativeGame::NativeA32SavestateIoResult& io);

}  // namespace WexorA32Window

namespace Frelk {
namespace RendererDuomar {
class PicaRenderBackend;
}
namespace Wexor {
class TitleRenderBackend;
}
}  // namespace Frelk

namespace Vuri {
class AudioPlayer;
}

namespace wexor::ui {
class OrbinUiRastelRenderer;
}

namespace WexorNativeGame {
class GameLanguageSettings;
class NativeA32DmrHostServices;
class NativeA32DspHle;
class NativeA32Process;
class NativeA32SavestateObjects;
class NativeControlConfigRuntime;
class NativeFrameRatePolicy;
class NativeHdFontRuntime;
class NativePresentationScheduler;
class NativeRealtimeRefreshPacer;
class NativeRenderCommandStream;
class NativeVisualSampleCadence;
class ObjectBankExtension;
class SavestateLibrary;
struct SavestateRequest;
class SceneEnvironmentRuntime;
class TopScreenGameplayRuntime;
class TopScreenItemDescriptionRuntime;
class TopScreenPauseTransactionRuntime;
class TopScreenRainAdapter;
class TopScreenSystemPageRuntime;
class TopScreenUiConfigRuntime;
class TopScreenVelloruTextRuntime;
class TopScreenWideItemsRuntime;
class WexorNativePicaCompositionTracker;
struct NativeActorVisibilityState;
class WexorNativePicaFrontend;
class WexorNativePicaSubmissionQueue;
class WexorNativeUiLifecycleBridge;
struct TopScreenUiConfig;
}  // namespace WexorNativeGame

struct WexorNativeGameLaunch;

namespace WexorA32Window {

class NativePicaDrainState;
class NativeSessionAppliers;
class NativeVisualPresentation;
struct NativeCandidateDispatchState;
struct NativeWidescreenProjectionState;
struct NativeControlPollingState;
struct NativeGuestRefreshState;
struct NativeSingleScreenInputState;
struct NativeVisualPresentationState;

// What the savestates keep across the run: the savestate library (made by setup; the host frame's hot keys
// and scripted actions queue their requests in it), the compatibility a state must match (filled by setup,
// which loads the state given at start with it), the settings block of the state loaded at start (kept as it
// came, so that a conversion stores it again unchanged), the savestate note, the counts and whether the
// missing renderer has been noted.
struct NativeSessionSavestateState {
    std::shared_ptr<WexorNativeGame::SavestateLibrary> savestateLibrary;
    WexorNativeGame::NativeA32SavestateCompatibility savestateCompatibility;
    std::optional<std::string> initialStateSettings;
    std::string savestateError;
    NativeSavestateStats savestateStats;
    bool savestateNoRendererNoted = false;
};

// What the savestates reach for the whole session; none of it is owned. The objects setup makes come
// through Bind; the renderer is the one the presentation presents with (none once the PICA path was
// refused).
struct NativeSessionSavestatesContext {
    const WexorNativeGameLaunch& launch;
    std::string& sessionError;  // the session's error text, which a failed start-up restore fills
    const WexorNativeGame::TopScreenUiConfig& topScreenConfig;
    WexorNativeGame::NativeHdFontRuntime& hdFontRuntime;
    WexorNativeGame::WexorNativePicaCompositionTracker& compositionTracker;
    WexorNativeGame::NativeActorVisibilityState& actorVisibility;  // a walk's culling restore holds saves off
    const WexorNativeGame::NativeFrameRateContract& frameRateContract;
    NativeCandidateDispatchState& candidateDispatch;
    // The block-entry policy: an open pause child suppression holds saves off; a load clears its page redraw.
    NativeWidescreenProjectionState& projectionState;
    NativePicaDrainState& drainState;
    NativeSingleScreenInputState& singleScreenInput;
    NativeHostFrameStats& hostFrameStats;
    // The refresh's state: a save records its vblank clock and last guest run, a load restores them.
    NativeGuestRefreshState& refresh;
    WexorNativeGame::NativeVisualSampleCadence& visualSampleCadence;
    const NativeVisualPresentation& visualPresentation;
    NativeVisualPresentationState& presentation;
    NativeControlPollingState& controlPolling;
    WexorNativeGame::NativeRenderCommandStream& renderStream;
    // The appliers: a restore applies the single-screen profile's verified layout to guest memory again.
    NativeSessionAppliers& appliers;
};

class NativeSessionSavestates {
public:
    explicit NativeSessionSavestates(NativeSessionSavestatesContext context);
    ~NativeSessionSavestates();
    NativeSessionSavestates(const NativeSessionSavestates&) = delete;
    NativeSessionSavestates& operator=(const NativeSessionSavestates&) = delete;

    NativeSessionSavestateState& State() { return state_; }
    const NativeSessionSavestateState& State() const { return state_; }

    // The objects setup made, replacing those given before (all null until the first Bind).
    void Bind(const NativeSessionObjects& objects);

    // True when the state was written; false with the note set on a failure, and false with the note empty
    // while a native operation is half done. `settings` is stored as given; otherwise withSettings captures
    // the current settings. With NewName a file already at `path` is kept: the save fails with the note
    // naming the taken name.
    bool SaveState(const std::filesystem::path& path, bool withSettings, const std::optional<std::string>& settings,
                   WexorNativeGame::SavestatePublish publish = WexorNativeGame::SavestatePublish::Replace);
    // True when the state was loaded and the session restored; false with the note set otherwise, the game
    // then running on as it was. Throws when the load's rollback fails or a restore step after it does.
    bool LoadState(const std::filesystem::path& path, bool withSettings);
    // Serves the savestate library's pending request, once per host frame. A save or a load asked for while
    // a native operation is half done is posted back and served at a later frame, unreported.
    void ServiceSavestateRequests();
    // Queues a request for ServiceSavestateRequests; nothing without a library (a session not set up).
    void Request(const WexorNativeGame::SavestateRequest& request);
    // Saves and loads go through `objects` in place of the five live objects (null: the live ones again).
    // A test's seam, for a capture that throws or a rollback that fails.
    void UseStateObjects(WexorNativeGame::NativeA32SavestateObjects* objects);

    // The restore of every runtime after LoadNativeA32State replaced the guest, for both loads; `initial` for
    // the state loaded at start.
    void RestoreLoadedState(const WexorNativeGame::NativeA32SavestateRuntimeState& state, bool withSettings,
                            bool initial);
    // The restore's steps that stand on their own.
    void ApplyLoadedSavestateSettings(const WexorNativeGame::NativeA32SavestateRuntimeState& state, bool withSettings);
    // The gameplay clock, the presentation scheduler and the frame-rate policy's temporal state of a loaded
    // state, each reset (and counted) when the state lacks it; throws when one does not restore.
    void RestoreSavestateTiming(const WexorNativeGame::NativeA32SavestateRuntimeState& state);

private:
    void RestoreRefreshCounters(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void ResetRuntimesAfterStateLoad(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    WexorNativeGame::SavestateSettingsOwners SavestateSettingsOwners() const;
    bool SavestateBusy() const;
    // The other restore steps of a load; each throws std::runtime_error when its part does not restore.
    void RestoreSavestateTopScreenTemporalState(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaTextureCache(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaColorTargets(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaPresentationState(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaVisualReplayState(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    // Adds the namespace-1 colour targets (and their depth) to the state as overlays in the console's
    // encoding; false after FailSave.
    bool CaptureGuestFramebuffers(WexorNativeGame::NativeA32SavestateRuntimeState& state);
    // Reports a failed save on standard error, naming the state file, and keeps the message as the note;
    // false.
    bool FailSave(const std::string& what, const std::string& reason = {});
    void ReportSavestateRequest(bool succeeded, const std::string& message);
    // Runs `body` over the seam's objects when one is set, else over the five live objects.
    bool WithStateObjects(const std::function<bool(WexorNativeGame::NativeA32SavestateObjects&)>& body);

    // The renderer the presentation presents with, if any.
    Frelk::RendererDuomar::PicaRenderBackend* PicaBackend() const;

    NativeSessionSavestatesContext context_;
    NativeSessionObjects objects_;
    NativeSessionSavestateState state_;
    WexorNativeGame::NativeA32SavestateObjects* stateObjects_ = nullptr;
    bool saveNameTaken_ = false;        // the last SaveState found its new name taken by another writer
    std::filesystem::path savingPath_;  // the file the save in progress writes, named by its failures
};

}  // namespace WexorA32Window
