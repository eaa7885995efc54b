#pragma once

// The block-entry policy state: one record owned by the window session for the whole run and handed to the
// guest's block-entry hub as its context. The session and its setup fill the inputs (host frame, switches,
// pointers, the single-screen and camera configuration); the hub reads them at every observed block entry
// and keeps its working state and diagnostics here. It also holds the A32 block trace: the latest 65,536
// block-entry records, oldest first, with a count of every entry observed. Main thread only; the pointers
// are non-owning and may be null.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/timing/NativeActorVisibilityState.h"
#include "game/timing/NativeSceneProjectionState.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/pause/TopScreenPauseChildSuppression.h"
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"
#include "game/topscreen/pause/TopScreenPauseDrawRouting.h"
#include "game/topscreen/pause/TopScreenPauseTargetPlans.h"
#include "runtime/guest/common/BoxedJson.h"

namespace WexorNativeGame {
class NativeA32Memory;
class NativeA32PlayerTemporalBridge;
class NativeA32PlayerTimingProbe;
class NativeA32SceneViewProbe;
class NativeFrameRatePolicy;
class NativeHdFontRuntime;
class NativeTemporalEventLedger;
class ObjectBankExtension;
class TopScreenGameplayRuntime;
class TopScreenItemDescriptionRuntime;
class TopScreenItemDispatchRuntime;
class TopScreenPauseTransactionRuntime;
class TopScreenRainAdapter;
class TopScreenSystemPageRuntime;
class TopScreenVelloruTextRuntime;
class TopScreenWideItemsRuntime;
class WexorNativePicaCompositionTracker;
class WexorNativeUiLifecycleBridge;
struct DevFreeCamera;
struct TopScreenExtendedInputFrame;
struct TopScreenInputLatch;
struct TopScreenPauseRouteState;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeCandidateDispatchState;

struct NativeWidescreenProjectionState {
    // The guest's CPU state at one block entry, with the guest memory's write and mismatch counters.
    struct A32BlockTraceRecord {
        uint32_t hostFrame = 0;
        uint32_t pc = 0;
        uint64_t memoryWriteGeneration = 0;
        uint64_t memoryWriteFingerprint = 0;
        uint64_t fastReadMismatchCount = 0;
        uint32_t lastFastReadMismatchAddress = 0;
        uint64_t lastFastReadMismatchValue = 0;
        uint64_t lastCheckedReadMismatchValue = 0;
        std::array<uint32_t, 16> r{};
        uint32_t cpsr = 0;
        uint32_t fpscr = 0;
        uint32_t threadPointer = 0;
        std::array<uint32_t, 32> vfp{};  // s0 to s31 as bits
        uint32_t exclusiveAddress = 0;
        uint64_t exclusiveToken = 0;
        uint8_t exclusiveSize = 0;
        bool exclusiveValid = false;
    };

    // The game-state fields the game-state trace compares to skip a repeated record.
    struct GameStateSnapshot {
        bool valid = false;
        uint32_t state = 0;
        uint32_t main = 0;
        uint32_t nextInit = 0;
        uint32_t nativeGameMode = 0;
        uint8_t running = 0;
        uint8_t transitionTrigger = 0;
        uint8_t transitionType = 0;
        uint8_t transitionState = 0;
    };

    static constexpr std::size_t kBlockTraceCapacity = 65536;

    NativeWidescreenProjectionState();

    // Counts one observed block entry and retains its record, dropping the oldest (and marking the trace
    // truncated) when the trace already holds its capacity. The hub calls it while the trace flag is set.
    void RecordBlockEntry(const A32BlockTraceRecord& record);

    // 1. Scene projection, kept current by the session's scene presentation update.
    NativeSceneProjectionState sceneProjection;
    // 2. The actor-visibility hook's state.
    WexorNativeGame::NativeActorVisibilityState actorVisibility;

    // 3. The hub's working state and diagnostics.
    uint32_t enMagInitCalls = 0;
    uint32_t enMagUpdateCalls = 0;
    uint32_t enMagDrawCalls = 0;
    WexorNativeGame::BoxedJson enMagTrace = WexorNativeGame::BoxedJson::Array();
    std::map<std::string, uint64_t> uiLifecycleCallCounts;
    WexorNativeGame::BoxedJson uiLifecycleTrace = WexorNativeGame::BoxedJson::Array();
    WexorNativeGame::BoxedJson gameStateTrace = WexorNativeGame::BoxedJson::Array();
    uint64_t gameStateUpdates = 0;
    GameStateSnapshot lastGameState;
    WexorNativeGame::BoxedJson rendererQueueEvents = WexorNativeGame::BoxedJson::Array();
    std::map<std::string, uint64_t> rendererQueueCallCounts;
    uint64_t blockProfileEntries = 0;
    uint32_t blockProfileRandom = 0x6D2B79F5u;
    std::unordered_map<uint32_t, uint64_t> blockProfileSamples;  // maximum load factor 1.0

    // 4. The low 32 bits of the session's host frame index, copied at the start of every host frame.
    uint32_t hostFrame = 0;

    // 5. Switches set by the session's setup from the launch settings.
    bool blockTraceEnabled = false;  // a block trace path was given
    bool extendedDiagnostics = false;
    bool blockProfileEnabled = false;
    bool actorVisibilityDiagnostics = false;  // WEXOR_ACTOR_VISIBILITY_DIAGNOSTICS is set
    bool singleScreen = false;                // the single-screen (TopScreen) profile

    // 6. The block trace.
    bool blockTraceTruncated = false;
    uint64_t blockTraceObserved = 0;
    std::deque<A32BlockTraceRecord> blockTrace;

    // 7. Set by the session's setup; null until then.
    WexorNativeGame::NativeA32Memory* memory = nullptr;
    WexorNativeGame::WexorNativeUiLifecycleBridge* uiBridge = nullptr;
    WexorNativeGame::TopScreenVelloruTextRuntime* velloruTextRuntime = nullptr;
    WexorNativeGame::TopScreenPauseTransactionRuntime* pauseTransactionRuntime = nullptr;
    WexorNativeGame::TopScreenSystemPageRuntime* systemPageRuntime = nullptr;
    WexorNativeGame::TopScreenItemDescriptionRuntime* itemDescriptionRuntime = nullptr;
    WexorNativeGame::TopScreenWideItemsRuntime* wideItemsRuntime = nullptr;
    uint8_t* lowerCompositionMarker = nullptr;  // the session's lower-screen composition byte
    WexorNativeGame::WexorNativePicaCompositionTracker* compositionTracker = nullptr;
    // The dispatch state's single-screen input frame and input latch, and its item-dispatch runtime.
    WexorNativeGame::TopScreenExtendedInputFrame* topScreenInputFrame = nullptr;
    WexorNativeGame::TopScreenInputLatch* topScreenInputLatch = nullptr;
    WexorNativeGame::TopScreenItemDispatchRuntime* itemDispatchRuntime = nullptr;
    // The dispatch state's touch runtime scene latch, read by the Quest page draw gate and the pause hooks;
    // while it is null that gate never exits.
    const std::uint8_t* touchRuntimeSceneLatch = nullptr;
    // The dispatch state's pause route.
    WexorNativeGame::TopScreenPauseRouteState* pauseRouteState = nullptr;
    WexorNativeGame::TopScreenGameplayRuntime* gameplayRuntime = nullptr;
    WexorNativeGame::ObjectBankExtension* objectBank = nullptr;
    WexorNativeGame::TopScreenRainAdapter* rainAdapter = nullptr;
    WexorNativeGame::DevFreeCamera* devFreeCamera = nullptr;  // the dispatch state's developer free camera
    WexorNativeGame::NativeHdFontRuntime* hdFonts = nullptr;
    WexorNativeGame::NativeFrameRatePolicy* frameRatePolicy = nullptr;
    WexorNativeGame::NativeA32SceneViewProbe* sceneViewProbe = nullptr;
    WexorNativeGame::NativeA32PlayerTimingProbe* playerTimingProbe = nullptr;
    WexorNativeGame::NativeTemporalEventLedger* temporalLedger = nullptr;
    WexorNativeGame::NativeA32PlayerTemporalBridge* temporalBridge = nullptr;  // only in the enhanced60 mode
    // The observed-entry marker pair an observable exit writes lives in the dispatch state.
    NativeCandidateDispatchState* candidateDispatch = nullptr;
    // The PCs at which title-module code may take an observable exit; sorted, owned by the session.
    std::span<const uint32_t> blockEntryNativeSites;

    // 8. Copies of the single-screen configuration and of the graphics settings' camera block.
    WexorNativeGame::TopScreenUiConfig topScreenConfig;
    Frelk::Wexor::CameraSettings camera;

    // 9. Further hub diagnostics.
    uint64_t pauseProjectionCalls = 0;
    uint64_t pauseProjectionFailures = 0;
    WexorNativeGame::BoxedJson pauseProjectionTrace = WexorNativeGame::BoxedJson::Array();
    WexorNativeGame::BoxedJson playerTimingTrace = WexorNativeGame::BoxedJson::Array();
    bool playerTimingTruncated = false;

    // 10. The single-screen pause hooks: the composition target stored at the pause draw command until the
    // viewport call consumes it, the last pause sample and decisions, the page-redraw and routing state and
    // the pause child suppression open between the pause UI draw and its return.
    WexorNativeGame::TopScreenPauseTargetPlan pauseTargetPlan;
    uint8_t pauseTargetPending = 0;
    uint32_t pauseTargetOwner = 0;  // r0 of the draw command that stored the plan
    uint64_t pauseRouteResolutions = 0;
    uint64_t pauseTargetsStored = 0;
    uint64_t pauseTargetsApplied = 0;
    uint64_t pauseChildSuppressions = 0;
    uint64_t pauseDrawPassThroughs = 0;
    uint8_t pauseDrawInputsValid = 0;
    uint8_t pauseRouteActive = 0;
    uint8_t pauseDrawRedraw = 0;
    WexorNativeGame::TopScreenPauseDrawInputs pauseDrawInputs;
    WexorNativeGame::TopScreenPausePageRedrawState pausePageRedraw;
    uint8_t pausePageRedrawActive = 0;
    uint64_t pauseDrawRedraws = 0;
    uint64_t pauseSuppressionsRedrawn = 0;
    uint64_t pauseSuppressionsOther = 0;
    WexorNativeGame::TopScreenPauseDrawRoutingState pauseRouting;  // `blocked` holds the wide items view flag
    WexorNativeGame::TopScreenPauseChildState pauseChild;
    uint8_t pauseChildActive = 0;
    uint8_t pauseLastChildrenSuppressed = 0;  // whether the last pause UI draw suppressed the children
};

}  // namespace WexorA32Window
