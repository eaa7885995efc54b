// The window session's guest refresh: the guest input of the refresh, the console services that prepare
// one 60 Hz frame, and the refresh's guest run with the drain of the PICA work it submitted. The work is
// done by the refresh components (app/window/refresh/); the session hands them what they reach.

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

#include "app/input/NativeA32GuestInput.h"
#include "app/window/NativeA32WindowSession.h"
#include "frelk/engine_window/RastelWindow.h"
#include "game/topscreen/routing/TopScreenDpadActions.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using WexorNativeGame::NativeA32InputFrame;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::WexorUiProfile;

// Upper limit on drain passes in one refresh, which keeps a chain of completions that goes on
// triggering more work from holding up the refresh for ever.
constexpr std::uint32_t kMaxDrainPasses = 64;
// Guest address of the word that SampleGuestRefreshInput reads; only the values 0 and 1 are
// accepted there.
constexpr std::uint32_t kGuestWordAddress = 0x588E3C;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Gathers what one drain works on. The submission queue and the process are dereferenced here, so
// both must exist; the host services, memory view, UI bridge and trace go in as plain pointers and
// may be null.
NativePicaDrainContext NativeA32WindowSession::PicaDrainContext() {
    return NativePicaDrainContext{.launch = launch_,
                                  .state = drainState_,
                                  .stats = refreshStats_.drain,
                                  .hostFrameStats = hostFrameStats_,
                                  .queue = *submissionQueue_,
                                  .scheduler = presentation_.State().picaScheduler,
                                  .latestTransfers = presentation_.State().latestTransfers,
                                  .memory = process_->Memory(),
                                  .rawDrawRecorder = rawDrawRecorder_,
                                  .hostServices = hostServices_.get(),
                                  .physicalMemoryView = physicalMemoryView_.get(),
                                  .uiBridge = uiBridge_.get(),
                                  .semanticTrace = semanticTrace_.get()};
}

// Runs the guest until it waits and charges the time. Nested runs, those made between drain
// passes, count in the guest total and in a total of their own.
void NativeA32WindowSession::RunGuestTimed(bool nested) {
    const auto start = Clock::now();
    const auto result = RunUntilGuestWait(*process_, launch_.wholeAotBlockBudget);
    lastGuestRun_ = result;
    const double seconds = SecondsSince(start);
    hostFrameStats_.seconds.guest_seconds += seconds;
    if (nested) {
        hostFrameStats_.seconds.nested_guest_seconds += seconds;
    }
    // Checked last, so the result and its time are already stored if the check throws.
    RequireRunnableGuest(result);
}

// Flushes dependencies left from before, runs the guest once, then alternates drain passes with
// further guest runs until nothing new can happen.
void NativeA32WindowSession::RunGuestRefresh() {
    presentation_.FlushNativeDependencies();
    RunGuestTimed(false);
    // The timer also covers the nested guest runs. A first run of 3 ms and a drain of 5 ms with 2
    // ms of nested guest time give 5 ms of guest time, 2 ms nested and 5 ms of submit time.
    const auto drainStart = Clock::now();
    // Each pass drains what the guest submitted since the last one; the guest runs again after a pass only
    // when something it waits for may have happened: an interrupt raised or native dependencies flushed.
    NativePicaDrain drain(PicaDrainContext());
    while (drain.Passes() < kMaxDrainPasses) {
        // Posted before the pass, so the scene view of the guest run just finished precedes the
        // work that the pass drains.
        presentation_.PublishNativeSceneView();
        if (!drain.DrainPass()) {
            break;
        }
        // Flushed before the interrupt is tested, so the work is done even when an interrupt alone
        // would have let the guest run again.
        const bool flushed = presentation_.FlushNativeDependencies();
        if (!flushed && !drain.InterruptRaised()) {
            break;
        }
        RunGuestTimed(true);
    }
    // Reaching the limit is no error in itself: if the 64th pass left the queue quiescent, the
    // refresh ends normally. Only remaining work throws.
    if (drain.Passes() == kMaxDrainPasses && !submissionQueue_->IsQuiescent()) {
        throw std::runtime_error("native PICA completion chain exceeded the per-refresh drain limit");
    }
    auto& stats = refreshStats_.drain;
    stats.largest_passes_per_refresh = std::max<std::uint64_t>(stats.largest_passes_per_refresh, drain.Passes());
    if (drain.AnyDraws()) {
        ++stats.refreshes_with_draws;
    }
    hostFrameStats_.seconds.pica_submit_seconds += SecondsSince(drainStart);
}

// Turns the polled input into what the guest sees in this refresh. False means that closing was
// requested and the refresh should not go on.
bool NativeA32WindowSession::SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled,
                                                     std::uint32_t& guestWord, bool& gameplayFlag,
                                                     NativeA32InputFrame& polled, NativeA32InputFrame& guest) {
    NativeA32Memory& memory = process_->Memory();
    const bool singleScreen = launch_.uiProfile == WexorUiProfile::TopScreen;
    // On the first refresh of a host frame the caller's touchEnabled, guestWord and gameplayFlag
    // are used as passed in; later refreshes read them again, since the guest has run in between.
    if (refreshIndex != 0) {
        touchEnabled = uiBridge_ && ResolveNativeA32TouchInputEnabled(memory, *uiBridge_, singleScreen);
        // Starts at the largest value, which the range test below rejects. A word of 0 is valid
        // and allows the gameplay flag, 1 is valid but clears it, and 2 or more is invalid and
        // clears it too.
        guestWord = std::numeric_limits<std::uint32_t>::max();
        const bool read = memory.Read32(kGuestWordAddress, &guestWord);
        singleScreenInput_.guestWordValid = read && guestWord < 2;
        gameplayFlag = singleScreenInput_.guestWordValid && uiBridge_ &&
                       uiBridge_->NativeGameplayPresentationActive() && guestWord == 0;
    }
    // Sets the watch again whenever it is found inactive, so it does not have to stay active from
    // one refresh to the next.
    if (!watchedRanges_.empty() && !memory.WatchActive()) {
        memory.SetRangeWatch(watchedRanges_);
    }
    guest = ResolveNativeA32GuestInput(polled, inputTimeline_, hostFrameStats_.guest_refreshes_run,
                                       static_cast<std::uint32_t>(hostFrameStats_.host_frame_index), touchEnabled,
                                       gameplayFlag, singleScreen, singleScreenInput_.startLatch,
                                       singleScreenInput_.startRouting);
    if (singleScreen) {
        // Only ever sets the request. A refresh without one leaves an earlier request and its page
        // standing.
        if (singleScreenInput_.startRouting.open_requested) {
            singleScreenInput_.routing.openLastPageRequested = true;
            singleScreenInput_.routing.openLastPage = singleScreenInput_.startRouting.last_page;
        }
        if (uiBridge_ &&
            WexorNativeGame::ApplyTopScreenVersionChoiceReveal(guest, uiBridge_->NativeVersionChoiceAwaitingReveal(),
                                                               uiBridge_->NativeVersionChoicePrompting(),
                                                               singleScreenInput_.routing.versionChoiceReveal)) {
            uiBridge_->RevealNativeVersionChoice();
        }
    }
    // Comes before the close test, so the input that asks for closing is observed as well.
    inputDiagnostics_.Observe(guest);
    // Stops the refresh even when there is no window to close.
    if (guest.close_requested) {
        if (window_ != nullptr) {
            window_->Close();
        }
        return false;
    }
    return true;
}

// Rebuilt for each refresh, so the optional runtimes are looked up afresh; one that does not exist
// is passed as null. The callback captures the session, so the context must not outlive it.
NativeSingleScreenInputContext NativeA32WindowSession::SingleScreenInputContext() {
    return NativeSingleScreenInputContext{
        .memory = process_->Memory(),
        .process = *process_,
        .config = topScreenConfig_,
        .state = singleScreenInput_,
        .stats = refreshStats_.single_screen,
        .freeCameraAxis = candidateDispatch_.freeCameraAxis,
        .singleScreen = launch_.uiProfile == WexorUiProfile::TopScreen,
        .gameplayMouseOwned = frame_.State().controlPolling.gameplay_mouse_owned,
        .uiBridge = uiBridge_.get(),
        .itemDescription = itemDescriptionRuntime_ ? &*itemDescriptionRuntime_ : nullptr,
        .pauseTransactions = pauseTransactionRuntime_ ? &*pauseTransactionRuntime_ : nullptr,
        .setMinimapVisible = [this](bool visible) { SetTopScreenSessionMinimapVisible(visible); }};
}

// The process and host services must exist, while the scenario and DSP pointers may be null. Guest
// runs started through runGuest count as ordinary guest time, not as nested time.
NativeRefreshServicesContext NativeA32WindowSession::RefreshServicesContext() {
    return NativeRefreshServicesContext{.launch = launch_,
                                        .memory = process_->Memory(),
                                        .process = *process_,
                                        .hostServices = *hostServices_,
                                        .refreshStats = refreshStats_,
                                        .hostFrameStats = hostFrameStats_,
                                        .sceneViewProbe = sceneViewProbe_,
                                        .pcmContinuity = pcmContinuity_,
                                        .audioOutputDiagnostics = audioOutputDiagnostics_,
                                        .refreshSamples = refreshSamples_,
                                        .pcmDump = pcmDump_,
                                        .scenario = scenarioBootstrap_ ? &*scenarioBootstrap_ : nullptr,
                                        .dspHle = dspHle_.get(),
                                        .audioPlayer = audioPlayer_,
                                        .window = window_,
                                        .runGuest = [this] { RunGuestTimed(false); },
                                        .guestExited = [this] { return GuestExited(); },
                                        .updateScenePresentation = [this] { UpdateScenePresentation(); }};
}

bool NativeA32WindowSession::UpdateGuestServicesForRefresh(bool& gameplayFlag, NativeA32InputFrame& guest) {
    // Routing comes first and works on the same guest input that the services receive next, so the
    // order of these two calls matters. The result is that of the services alone.
    NativeSingleScreenInputRouter(SingleScreenInputContext()).Route(gameplayFlag, guest);
    return NativeRefreshServices(RefreshServicesContext()).Update(guest);
}

}  // namespace WexorA32Window
