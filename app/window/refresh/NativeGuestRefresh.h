#pragma once

// The window session's guest refresh, the host frame's per-refresh steps: the refresh's guest input, the
// console services that prepare one 60 Hz frame, and the refresh's guest run with the drain of the PICA
// work it submitted (at most 64 drain passes; the guest runs again after a pass only when an interrupt was
// raised or native dependencies were flushed). The work of each step is done by the refresh units beside
// this one (the single-screen input routing and the services, built for each refresh from what they
// reach, and the session's PICA drain); this component keeps only the diagnostics and the sample storage
// no other component reads (NativeGuestRefreshState). Failures that end the run throw std::runtime_error.
//
// Every guest run goes through the session's guards (NativeGuestRun.h) with the session's own limit.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/session/NativeAudioOutputDiagnostics.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/NativeSessionObjects.h"
#include "game/input/model/InputFrames.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"

namespace Frelk {
class RastelWindow;
}

namespace Vuri {
class AudioPlayer;
}

namespace WexorNativeGame {
class NativeA32DmrHostServices;
class NativeA32DspHle;
class NativeA32InputTimeline;
class NativeA32Process;
class NativeA32SceneViewProbe;
class NativeScenarioBootstrap;
class TopScreenItemDescriptionRuntime;
class TopScreenPauseTransactionRuntime;
class WexorNativePicaSubmissionQueue;
class WexorNativeUiLifecycleBridge;
class WexorPicaPhysicalMemoryView;
class WexorPicaSemanticTraceWriter;
struct TopScreenUiConfig;
}  // namespace WexorNativeGame

struct WexorNativeGameLaunch;

namespace WexorA32Window {

class NativePicaDrain;
class NativeSessionAppliers;
class NativeVisualPresentation;
struct NativeCandidateDispatchState;
struct NativeHostFrameStats;
struct NativeSingleScreenInputState;

// What the refresh keeps across refreshes: the refresh statistics (the savestates keep and restore the
// vblank clock in them), the last guest run's result (setup's boot run and a savestate load set it too),
// the guest input diagnostics, the audio output and PCM continuity diagnostics, the refresh's mixed samples (the
// storage is kept), every sample mixed so far (which the session's exit writes to the launch's PCM dump) and the guest
// ranges the launch asked to watch (filled by setup; a refresh watches them again whenever the guest memory's watch is
// off).
struct NativeGuestRefreshState {
    NativeGuestRefreshStats refreshStats;
    std::optional<WexorNativeGame::NativeA32ProcessRunResult> lastGuestRun;
    WexorNativeGame::NativeA32InputDiagnostics inputDiagnostics;
    NativeAudioOutputDiagnostics audioOutputDiagnostics;
    WexorNativeGame::NativePcmContinuityDiagnostics pcmContinuity;
    std::vector<std::int16_t> refreshSamples;
    std::vector<std::int16_t> pcmDump;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> watchedRanges;  // [start, end) guest ranges
};

// What the refresh reaches for the whole session; none of it is owned. The objects setup makes come through
// Bind: each step needs the guest process, the console services, the UI bridge where it reads one, and the
// submission queue for the drain.
struct NativeGuestRefreshContext {
    const WexorNativeGameLaunch& launch;
    const WexorNativeGame::TopScreenUiConfig& topScreenConfig;
    WexorNativeGame::NativeA32SceneViewProbe& sceneViewProbe;
    NativeCandidateDispatchState& candidateDispatch;
    NativePicaDrain& drain;
    WexorNativeGame::NativeA32InputTimeline& inputTimeline;
    NativeSingleScreenInputState& singleScreenInput;
    NativeHostFrameStats& hostFrameStats;
    NativeVisualPresentation& presentation;
    const bool& gameplayMouseOwned;  // the host frame's input polling state
    // The session's own guest wait limit: the refresh runs the guest behind the session's guards
    // (NativeGuestRun.h).
    std::chrono::milliseconds guestWaitLimit;
    // The appliers built before the refresh: the minimap toggle and the scene presentation after a switch
    // of the game's screens.
    NativeSessionAppliers& appliers;
};

class NativeGuestRefresh {
public:
    explicit NativeGuestRefresh(NativeGuestRefreshContext context);
    ~NativeGuestRefresh();
    NativeGuestRefresh(const NativeGuestRefresh&) = delete;
    NativeGuestRefresh& operator=(const NativeGuestRefresh&) = delete;

    NativeGuestRefreshState& State() { return state_; }
    const NativeGuestRefreshState& State() const { return state_; }

    // The objects setup made, replacing those given before (all null until the first Bind).
    void Bind(const NativeSessionObjects& objects);

    // The refresh's guest input; false when the guest asked to quit (the window is closed).
    bool SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled, std::uint32_t& guestWord,
                                 bool& gameplayFlag, WexorNativeGame::NativeA32InputFrame& polled,
                                 WexorNativeGame::NativeA32InputFrame& guest);
    // The single-screen input routing, then the console services of one 60 Hz frame; false when a
    // scenario ended the run.
    bool UpdateGuestServicesForRefresh(bool& gameplayFlag, WexorNativeGame::NativeA32InputFrame& guest);
    // The refresh's guest run and the drain of its PICA work.
    void RunGuestRefresh();
    // Runs the guest until it waits, keeps the result and charges guest_seconds (and nested_guest_seconds
    // between drain passes); throws on a fault.
    void RunGuestTimed(bool nested);
    // True when the last guest run ended with every guest thread exited.
    bool GuestExited() const;

private:
    NativeGuestRefreshContext context_;
    NativeSessionObjects objects_;
    NativeGuestRefreshState state_;
};

}  // namespace WexorA32Window
