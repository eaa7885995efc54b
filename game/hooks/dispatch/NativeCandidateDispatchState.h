#pragma once

// The user record of the native-block callbacks (ExecuteProductTopScreenHook, ExecuteNativeCandidate):
// what they need to decide, per guest PC, whether a native replacement runs instead of the title module,
// the phases of their multi-step hooks and their counters. The window session builds a fresh one at setup,
// move-assigns it and keeps it for the whole run; the pointers are non-owning and may be null. The session
// also keeps its per-refresh single-screen input state behind `singleScreenRouting`; the callbacks do not
// read it. Main thread only.
//
// Every switch is a bool: on exactly when it is true.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/gameplay/WexorTypedGameplayContext.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/dispatch/TopScreenInputLatch.h"
#include "game/input/model/AxisInputAccumulator.h"
#include "game/topscreen/TopScreenExtendedInputFrame.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/dispatch/TopScreenItemDispatch.h"
#include "game/topscreen/pause/TopScreenAlternateRenderers.h"
#include "game/topscreen/pause/TopScreenPauseController.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/pause/TopScreenGameOverDraw.h"
#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "runtime/guest/process/GuestCallbacks.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace WexorNativeGame {
class NativeA32Memory;
class ObjectBankExtension;
class TopScreenItemDescriptionRuntime;
class TopScreenPauseTransactionRuntime;
class TopScreenSystemPageRuntime;
class TopScreenVelloruTextRuntime;
class WexorNativeUiLifecycleBridge;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeSingleScreenRouting;
class NativeDispatchOwners;

// The initial state of the sampling generator.
inline constexpr std::uint32_t kCandidateSamplingSeed = 0xA32C0DE1;

struct NativeCandidateDispatchState {
    // The block-entry policy, which the callbacks run themselves for a block they replace (the title
    // module runs it for the blocks it executes), and the PCs it wants; an empty filter means every block.
    wexor::recomp::a32::BlockEntryCallback blockEntryCallback = nullptr;
    void* blockEntryUser = nullptr;
    std::span<const std::uint32_t> nativeHookFilter;  // sorted; owned by the session
    WexorNativeGame::WexorMassAotPcFilter massAotHookFilter;
    WexorNativeGame::WexorMassAotPcFilter massAotNativeSiteFilter;

    WexorNativeGame::NativeA32Memory* memory = nullptr;
    // The typed gameplay tier's context: the contract's native update rate and the gameplay clock's time.
    WexorNativeGame::WexorTypedGameplayContext typedGameplayContext;

    // Execution tiers and switches.
    bool typedGameplayDispatchActive = false;  // the typed tier runs (typed gameplay and no --disable-typed-gameplay)
    bool massAot = false;
    bool typedGameplay = false;  // the product's typed-gameplay switch
    bool compiledFunctions = false;
    bool wholeAotEnabled = false;
    bool manualCompiledFunctions = false;
    bool trueAot = false;
    bool runtimeProfiling = false;  // timing samples (--profile-a32-runtime)
    bool topScreen = false;         // the single-screen source-port blocks are routed

    // The developer free camera (shared with the block-entry policy; may be null), the single-screen free
    // camera's runtime and the c-stick of every guest refresh, consumed when the game's camera update runs.
    std::shared_ptr<WexorNativeGame::DevFreeCamera> freeCamera = std::make_shared<WexorNativeGame::DevFreeCamera>();
    WexorNativeGame::TopScreenFreeCameraState freeCameraState;
    DuomarRecomp::Input::AxisInputAccumulator freeCameraAxis;
    bool freeCameraActive = false;        // the last free-camera update started
    bool devFreeCameraAnnounced = false;  // the developer camera's line was printed
    std::string freeCameraError;          // why the last free-camera update stopped early; empty if none
    // The field-of-view override of the camera update being run, and the guest address of its FOV word.
    struct FovOwnership {
        bool active = false;
        std::uint32_t address = 0;
    } fovOwnership;

    // The phases of the single-screen source-port blocks (0 idle; a sequence spans several visits of its
    // block) and what they keep between visits: r0 of the pause viewport draw, the alternate renderers'
    // visibility while they are hidden, the pause controller's fade and the renderers prepared for it.
    std::uint8_t viewportDrawPhase = 0;  // 0x419850
    std::uint32_t savedViewportR0 = 0;
    std::uint8_t overlayViewportDrawPhase = 0;    // 0x419838
    std::uint8_t touchCoordinateUpdatePhase = 0;  // 0x41E984
    WexorNativeGame::TopScreenAlternateRendererState alternateRendererState;
    bool alternateRendererRestore = false;  // the suppression begun at 0x300538 must be ended
    WexorNativeGame::TopScreenPauseControllerState pauseControllerState;
    std::uint8_t pauseControllerDrawPhase = 0;             // 0x41988C
    std::array<std::uint32_t, 2> alternateRendererPair{};  // 0 = none
    // The pause route of the native hooks (the block-entry policy points at it); the session keeps one
    // of its own for its input routing.
    WexorNativeGame::TopScreenPauseRouteState pauseRouteState;
    // The same route for the AOT-compiled pause blocks, and whether the pause controller's draw was routed
    // at its last visit.
    WexorNativeGame::TopScreenPauseRouteState aotRouteState;
    bool pauseControllerRoutedLatch = false;

    // The single-screen input: the latch its producer fills, the frame the block-entry policy latches
    // from it at the input update boundary, and the item dispatch that reads that frame.
    WexorNativeGame::TopScreenInputLatch topScreenInputLatch;
    WexorNativeGame::TopScreenExtendedInputFrame topScreenInputFrame;
    WexorNativeGame::TopScreenItemDispatchRuntime itemDispatchRuntime;

    // The last PC at which the block-entry policy already ran, and the one-shot marker saying so; written
    // by the policy, consumed by the next callback call.
    std::uint32_t observedEntryPc = 0;
    bool observedEntryPending = false;

    std::uint8_t* pauseRouteLatch = nullptr;                   // a pause-routing byte of the session
    NativeSingleScreenRouting* singleScreenRouting = nullptr;  // the session's single-screen input state

    WexorNativeGame::TopScreenPauseTransactionRuntime* pauseTransaction = nullptr;
    WexorNativeGame::TopScreenSystemPageRuntime* systemPage = nullptr;
    WexorNativeGame::TopScreenItemDescriptionRuntime* itemDescription = nullptr;
    WexorNativeGame::TopScreenWideItemsRuntime* wideItems = nullptr;
    WexorNativeGame::TopScreenGameplayRuntime* gameplay = nullptr;
    WexorNativeGame::ObjectBankExtension* objectBank = nullptr;
    WexorNativeGame::TopScreenRainAdapter* rainAdapter = nullptr;

    std::vector<std::uint32_t> dispatchSites;  // the source-port PCs, sorted

    // The Game Over auxiliary draw at 0x00427A3C: its phase, the registers it set aside, the pause child
    // words it suppresses, the fade whose step 24 asks for it, and the touch runtime's scene latch.
    std::uint32_t gameOverPhase = 0;
    std::array<std::uint32_t, 4> gameOverSavedArgs{};
    std::uint32_t gameOverSavedLr = 0;
    WexorNativeGame::TopScreenPauseChildState pauseChild;
    WexorNativeGame::TopScreenRendererVisibilityRouteState rendererVisibilityRoute;
    std::uint8_t touchRuntimeSceneLatch = 0;

    std::uint32_t samplerState = kCandidateSamplingSeed;
    std::uint8_t samplingPercent = 100;

    // Counters; the timing sums are nanoseconds of the host's steady clock over the sampled calls.
    std::uint64_t candidateCalls = 0;
    std::uint64_t candidateHits = 0;
    std::uint64_t candidateSamples = 0;
    std::uint64_t typedGameplaySamples = 0;
    std::uint64_t typedGameplayNanoseconds = 0;
    std::uint64_t compiledSamples = 0;
    std::uint64_t compiledNanoseconds = 0;
    std::uint64_t trueAotSamples = 0;
    std::uint64_t trueAotNanoseconds = 0;
    std::uint64_t unhandledSamples = 0;
    std::uint64_t unhandledNanoseconds = 0;
    std::uint64_t sourcePortCalls = 0;
    std::uint64_t titleLogoFadeHoldCalls = 0;
    std::uint64_t lowerCompositionSkips = 0;
    std::uint64_t cameraNormal1Calls = 0;
    std::uint64_t cameraUpdateCalls = 0;
    std::uint64_t cameraActiveCalls = 0;
    // The single-screen controls' gameplay actions (projectile cycling while aiming, the D-pad, the
    // companion's view, the instrument) and the extended input's updates, reported by the run summary.
    std::uint64_t aimProjectileCycleAttempts = 0;
    std::uint64_t aimProjectileCycleUpdates = 0;
    std::uint64_t aimProjectileCycleSoundCalls = 0;
    std::uint64_t gameplayDpadAttempts = 0;
    std::uint64_t lumoViewActivations = 0;
    std::uint64_t velloruQueries = 0;
    std::uint64_t velloruActivations = 0;
    std::uint64_t inputNativeUpdates = 0;
    std::uint64_t inputZrPressUpdates = 0;
    std::uint64_t inputZlPressUpdates = 0;

    WexorNativeGame::WexorNativeUiLifecycleBridge* uiBridge = nullptr;
    WexorNativeGame::TopScreenVelloruTextRuntime* velloruTextRuntime = nullptr;
    std::uint8_t* lowerCompositionMarker = nullptr;  // the session's lower-screen composition byte
    WexorNativeGame::TopScreenPauseProjectionState* pauseProjection = nullptr;
    const WexorNativeGame::TopScreenUiConfig* topScreenConfig = nullptr;
    bool extendedDiagnostics = false;

    // Who the callbacks hand a PC to; null means the product's owners (ProductDispatchOwners()).
    NativeDispatchOwners* owners = nullptr;
};

// One value of the run summary: a count, or seconds estimated from the sampled nanoseconds (× 64).
struct NativeDispatchSummaryValue {
    std::string_view key;
    std::variant<std::uint64_t, double> value;
};

// The sixteen counters under their run-summary keys, in the order of the counters above.
std::array<NativeDispatchSummaryValue, 16> NativeCandidateDispatchSummary(const NativeCandidateDispatchState& state);

// After a savestate load: the Game Over phase, its saved registers and the fade, the source-port phases
// and the alternate-renderer pair go back to idle; the counters and the sampling generator keep their
// values. The free camera is the session's to reset (it needs the configuration).
void ResetNativeCandidateDispatchAfterStateLoad(NativeCandidateDispatchState& state);

}  // namespace WexorA32Window
