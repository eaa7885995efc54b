/*
 * Carries one guest refresh from polled host input to drained graphics work. Input sampling turns
 * the host's polled frame into the one the guest sees, the service update routes that frame and
 * passes it on to the refresh services, and the refresh itself alternates guest runs with drain
 * passes until nothing more can wake the guest. Every guest run goes through one timed function,
 * which charges the host-frame statistics and keeps the last result for the exit test. The bound
 * session objects are read at the time of use, so Bind must have supplied the process, the
 * submission queue and the host services first.
 */
#include "app/window/refresh/NativeGuestRefresh.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

#include "app/input/NativeA32GuestInput.h"
#include "app/launch/WexorNativeGameLaunch.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/SessionStats.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/refresh/NativeGuestRun.h"
#include "app/window/refresh/NativePicaDrain.h"
#include "app/window/refresh/NativeRefreshServices.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "frelk/engine_window/RastelWindow.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/routing/TopScreenDpadActions.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "tools/automation/NativeScenarioBootstrap.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"
#include "tools/diagnostics/CpuPhaseProbe.h"

namespace WexorA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using WexorNativeGame::NativeA32InputFrame;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeA32RunStatus;
using WexorNativeGame::WexorUiProfile;

// Bounds the exchange between guest and drain within one refresh, so that work which keeps
// producing more work ends in an error instead of a hang.
constexpr std::uint32_t kMaxDrainPasses = 64;
constexpr std::uint32_t kGuestWordAddress = 0x588E3C;

// The steady clock never runs backwards, so a change of the system time cannot yield a negative
// duration.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Built anew for every refresh, so a later Bind takes effect at the next one. The queue and the
// process are dereferenced here and must not be null, while the host services, UI bridge and trace
// are passed as pointers. The scheduler and the latest transfers belong to the presentation's
// state, which is how drained work reaches the code that presents it.
NativePicaDrainContext PicaDrainContext(const NativeGuestRefreshContext& c, const NativeSessionObjects& o,
                                        NativeGuestRefreshStats& stats) {
    return NativePicaDrainContext{.launch = c.launch,
                                  .stats = stats.drain,
                                  .hostFrameStats = c.hostFrameStats,
                                  .queue = *o.submissionQueue,
                                  .scheduler = c.presentation.State().picaScheduler,
                                  .latestTransfers = c.presentation.State().latestTransfers,
                                  .memory = o.process->Memory(),
                                  .hostServices = o.hostServices,
                                  .physicalMemoryView = o.physicalMemoryView,
                                  .uiBridge = o.uiBridge,
                                  .semanticTrace = o.semanticTrace};
}

// Needs a bound process. The routing state comes from the session context rather than from this
// object, so what input sampling stored there, such as a pending page request, is visible to the
// router built from it.
NativeSingleScreenInputContext SingleScreenInputContext(const NativeGuestRefreshContext& c,
                                                        const NativeSessionObjects& o, NativeGuestRefreshStats& stats) {
    return NativeSingleScreenInputContext{.memory = o.process->Memory(),
                                          .process = *o.process,
                                          .config = c.topScreenConfig,
                                          .state = c.singleScreenInput,
                                          .stats = stats.single_screen,
                                          .freeCameraAxis = c.candidateDispatch.freeCameraAxis,
                                          .singleScreen = c.launch.uiProfile == WexorUiProfile::TopScreen,
                                          .gameplayMouseOwned = c.gameplayMouseOwned,
                                          .uiBridge = o.uiBridge,
                                          .itemDescription = o.itemDescriptionRuntime,
                                          .pauseTransactions = o.pauseTransactionRuntime,
                                          .appliers = c.appliers};
}

}  // namespace

NativeGuestRefresh::NativeGuestRefresh(NativeGuestRefreshContext context) : context_(std::move(context)) {}

NativeGuestRefresh::~NativeGuestRefresh() = default;

void NativeGuestRefresh::Bind(const NativeSessionObjects& objects) {
    objects_ = objects;
}

// Nested means that the run happens inside the drain's own timed span. Its time then counts both
// as guest time and within that span, and the nested total lets a reader separate them: a 5 ms
// drain holding a 2 ms guest run adds 5 ms to the submit time and 2 ms to both guest totals.
void NativeGuestRefresh::RunGuestTimed(bool nested) {
    const auto start = Clock::now();
    // The lambda ends the CPU phase scope as soon as the guest returns, so the bookkeeping below
    // is not charged to the guest's phase.
    const auto result = [&] {
        const WexorNativeGame::CpuPhaseScope cpuPhase(WexorNativeGame::CpuPhaseProbe::Phase("guest_scheduler"));
        return RunNativeA32GuestUntilWait(*objects_.process, context_.launch.wholeAotBlockBudget,
                                          NativeA32GuestWaitLimit(context_.guestWaitLimit));
    }();
    // Result and time are recorded before the check at the end, so they are kept even when that
    // check ends the run.
    state_.lastGuestRun = result;
    const double seconds = SecondsSince(start);
    context_.hostFrameStats.seconds.guest_seconds += seconds;
    if (nested) {
        context_.hostFrameStats.seconds.nested_guest_seconds += seconds;
    }
    RequireRunnableNativeA32Guest(result);
}

// False until the guest has run once, since there is no result to look at yet.
bool NativeGuestRefresh::GuestExited() const {
    return state_.lastGuestRun &&
           state_.lastGuestRun->status == static_cast<std::uint8_t>(NativeA32RunStatus::AllExited);
}

// Requires the process and the queue to be bound. The guest runs at least once; further runs
// depend on what the passes bring about.
void NativeGuestRefresh::RunGuestRefresh() {
    NativeVisualPresentation& presentation = context_.presentation;
    // The result is ignored here because the guest runs next in any case; inside the loop the same
    // call decides whether it runs again.
    presentation.FlushNativeDependencies();
    RunGuestTimed(false);
    const auto drainStart = Clock::now();
    // The guest runs between passes are the guest's phase again.
    const WexorNativeGame::CpuPhaseScope cpuPhase(WexorNativeGame::CpuPhaseProbe::Phase("pica_queue"));
    // Each pass drains what the guest submitted since the last one; the guest runs again after a pass only
    // when something it waits for may have happened: an interrupt raised or native dependencies flushed.
    NativePicaDrain& drain = context_.drain;
    drain.BeginRefresh(PicaDrainContext(context_, objects_, state_.refreshStats));
    while (drain.Passes() < kMaxDrainPasses) {
        // Repeated before each pass because a guest run in between may have changed the memory the
        // view is copied from.
        presentation.PublishNativeSceneView();
        if (!drain.DrainPass()) {
            break;
        }
        // Flushed into a variable ahead of the test, so that a raised interrupt cannot
        // short-circuit the flush away.
        const bool flushed = presentation.FlushNativeDependencies();
        if (!flushed && !drain.InterruptRaised()) {
            break;
        }
        // For example, a pass that raises an interrupt leads to this run; if the next pass then
        // finds nothing to drain, the loop ends there.
        RunGuestTimed(true);
    }
    // Reaching the limit is not an error by itself: if the queue has settled by the 64th pass, the
    // refresh counts as complete.
    if (drain.Passes() == kMaxDrainPasses && !objects_.submissionQueue->IsQuiescent()) {
        throw std::runtime_error("native PICA completion chain exceeded the per-refresh drain limit");
    }
    auto& stats = state_.refreshStats.drain;
    stats.largest_passes_per_refresh = std::max<std::uint64_t>(stats.largest_passes_per_refresh, drain.Passes());
    if (drain.AnyDraws()) {
        ++stats.refreshes_with_draws;
    }
    // The span covers the guest runs made between passes as well, which is why those are also
    // totalled as nested.
    context_.hostFrameStats.seconds.pica_submit_seconds += SecondsSince(drainStart);
}

// Returns false when the input asks to close, and the caller must then stop. The reference
// parameters carry values from one refresh to the next: refresh 0 uses the touch setting, guest
// word and gameplay flag as the caller passed them, and later refreshes sample them again because
// the guest may have changed them meanwhile.
bool NativeGuestRefresh::SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled,
                                                 std::uint32_t& guestWord, bool& gameplayFlag,
                                                 NativeA32InputFrame& polled, NativeA32InputFrame& guest) {
    NativeA32Memory& memory = objects_.process->Memory();
    WexorNativeGame::WexorNativeUiLifecycleBridge* uiBridge = objects_.uiBridge;
    NativeSingleScreenInputState& input = context_.singleScreenInput;
    const NativeHostFrameStats& frameStats = context_.hostFrameStats;
    const bool singleScreen = context_.launch.uiProfile == WexorUiProfile::TopScreen;
    if (refreshIndex != 0) {
        touchEnabled = uiBridge != nullptr && ResolveNativeA32TouchInputEnabled(memory, *uiBridge, singleScreen);
        // Starts outside the accepted values 0 and 1, so the word does not keep the previous
        // refresh's value as if it were fresh.
        guestWord = std::numeric_limits<std::uint32_t>::max();
        const bool read = memory.Read32(kGuestWordAddress, &guestWord);
        // A word of 0 is valid and allows the gameplay flag, 1 is valid but leaves the flag false,
        // and 2 or more, or a failed read, is invalid and also leaves it false.
        input.guestWordValid = read && guestWord < 2;
        gameplayFlag = input.guestWordValid && uiBridge != nullptr && uiBridge->NativeGameplayPresentationActive() &&
                       guestWord == 0;
    }
    // Sets the watch again whenever it is found inactive, and does nothing when no ranges were
    // asked for.
    if (!state_.watchedRanges.empty() && !memory.WatchActive()) {
        memory.SetRangeWatch(state_.watchedRanges);
    }
    // Must follow the sampling above, since both the touch setting and the gameplay flag shape the
    // resolved frame. It also fills the start routing that the next block reads.
    guest = ResolveNativeA32GuestInput(polled, context_.inputTimeline, frameStats.guest_refreshes_run,
                                       static_cast<std::uint32_t>(frameStats.host_frame_index), touchEnabled,
                                       gameplayFlag, singleScreen, input.routing.startLatch, input.startRouting);
    if (singleScreen) {
        // The request is only ever set here, never cleared, so a refresh without a new one leaves
        // an earlier request and its page choice pending.
        if (input.startRouting.open_requested) {
            input.routing.openLastPageRequested = true;
            input.routing.openLastPage = input.startRouting.last_page;
        }
        if (uiBridge != nullptr && WexorNativeGame::ApplyTopScreenVersionChoiceReveal(
                                       guest, uiBridge->NativeVersionChoiceAwaitingReveal(),
                                       uiBridge->NativeVersionChoicePrompting(), input.routing.versionChoiceReveal)) {
            uiBridge->RevealNativeVersionChoice();
        }
    }
    // Observed before the close test, so the frame that asks to close is included in the
    // diagnostics.
    state_.inputDiagnostics.Observe(guest);
    if (guest.close_requested) {
        // There may be no window; the false result alone then carries the request to the caller.
        if (objects_.window != nullptr) {
            objects_.window->Close();
        }
        return false;
    }
    return true;
}

// Routing goes first because it takes the frame and the gameplay flag by reference, and the
// services then work from the frame as routing left it.
bool NativeGuestRefresh::UpdateGuestServicesForRefresh(bool& gameplayFlag, NativeA32InputFrame& guest) {
    NativeSingleScreenInputRouter(SingleScreenInputContext(context_, objects_, state_.refreshStats))
        .Route(gameplayFlag, guest);
    const NativeGuestRefreshContext& c = context_;
    const NativeSessionObjects& o = objects_;
    // The services object lives for this call only, so whatever must last across refreshes, such
    // as audio continuity and samples, is held in this object's state. Guest runs it asks for
    // through the callback are charged as not nested, because they happen outside the drain's
    // span.
    return NativeRefreshServices(NativeRefreshServicesContext{.launch = c.launch,
                                                              .memory = o.process->Memory(),
                                                              .process = *o.process,
                                                              .hostServices = *o.hostServices,
                                                              .refreshStats = state_.refreshStats,
                                                              .hostFrameStats = c.hostFrameStats,
                                                              .sceneViewProbe = c.sceneViewProbe,
                                                              .pcmContinuity = state_.pcmContinuity,
                                                              .audioOutputDiagnostics = state_.audioOutputDiagnostics,
                                                              .refreshSamples = state_.refreshSamples,
                                                              .pcmDump = state_.pcmDump,
                                                              .scenario = o.scenarioBootstrap,
                                                              .dspHle = o.dspHle,
                                                              .audioPlayer = o.audioPlayer,
                                                              .window = o.window,
                                                              .runGuest = [this] { RunGuestTimed(false); },
                                                              .guestExited = [this] { return GuestExited(); },
                                                              .appliers = c.appliers})
        .Update(guest);
}

}  // namespace WexorA32Window
