/*
 * Runs a window session from setup to its closing reports by passing most calls on to subsystems
 * held in one shared member object. What is written out here are the steps that span several
 * subsystems and depend on order. Setup makes the guest first, then the rest, and connects the
 * renderer to guest memory in between and afterwards. Finish merges the render timings, writes the
 * traces and the summary and checks the scenario last. The destructor cuts the links between
 * renderer and guest before the members go, and does not call Finish, so a caller who wants the
 * reports has to do so.
 */
#include "app/window/NativeA32WindowSession.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/window/NativeSessionMembers.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "app/window/NativeA32WindowMemoryAccess.h"
#include "app/window/refresh/NativeGuestRun.h"
#include "app/window/refresh/NativeRefreshServices.h"
#include "app/window/setup/NativeSessionSetup.h"
#include "game/savestate/SavestateLibrary.h"
#include "tools/diagnostics/CpuPhaseProbe.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"
#include "tools/summary/NativeSkippedDrawLines.h"

namespace WexorA32Window {

namespace {

using WexorNativeGame::NativeA32Process;
using WexorNativeGame::NativeA32ProcessRunResult;
using WexorNativeGame::NativeRenderCommandStream;

}  // namespace

NativeA32WindowSession::NativeA32WindowSession(const WexorNativeGameLaunch& launch,
                                               std::chrono::milliseconds guestWaitLimit)
    : members_(std::make_unique<NativeSessionMembers>(launch, guestWaitLimit)) {}

NativeA32WindowSession::~NativeA32WindowSession() {
    // SDL may call the gate's watch from another thread until the watch is removed.
    std::optional<SolvaneFrontend::MobileLifecycleGate>& lifecycleGate = members_->frame_.State().lifecycleGate;
    // The watch holds the address of the gate inside this optional. Resetting the optional first
    // would leave the watch with a pointer to a destroyed object.
    if (lifecycleGate) {
        SolvaneFrontend::RemoveMobileLifecycleGateWatch(&*lifecycleGate);
        lifecycleGate.reset();
    }
    NativeRendererLinks& links = members_->links_;
    // The GUI's routes lead into the render stream, so they are withdrawn while the stream is
    // still in working order.
    links.WithdrawRendererRouting();
    members_->savestates_.State().initialStateSettings.reset();
    links.ReleaseStreamMode();
    // From here on no render command runs; the renderer loses its way into guest memory before the memory
    // goes. The remaining members go in reverse declaration order.
    links.ReleasePhysicalMemoryAccess();
}

// The setup is split so that guest writes can be observed before its second part runs. Moving the
// installation behind RunRest would let writes made during that part go by without the observer.
void NativeA32WindowSession::Setup() {
    NativeSessionSetup setup(members_->SetupContext());
    setup.RunGuestAndPicaPath();
    // The links are given the guest, its memory view and the queue the first run made.
    members_->links_.Bind(members_->Objects());
    InstallGuestWriteObservation(WexorNativeGame::WexorWholeAotPluginObservesMemoryWrites());
    setup.RunRest();
    // The second Bind hands over the objects as they stand after RunRest, since the first one
    // could pass on just what existed by then.
    members_->links_.Bind(members_->Objects());
    // Having no backend is not an error: the memory callbacks are left out and the setup goes on.
    if (Frelk::RendererDuomar::PicaRenderBackend* backend = members_->presentation_.PicaBackend()) {
        InstallPhysicalMemoryAccess(*backend);
    }
    // The stream is configured last, when the write observer and the memory callbacks are already
    // installed, so render commands that run under the new configuration find them in place.
    members_->links_.ConfigureRenderCommandStream(members_->engineGui_.get());
}

void NativeA32WindowSession::InstallGuestWriteObservation(bool moduleObservesWrites) {
    members_->links_.InstallGuestWriteObservation(moduleObservesWrites);
}

void NativeA32WindowSession::InstallPhysicalMemoryAccess(Frelk::RendererDuomar::PicaRenderBackend& backend) {
    members_->links_.InstallPhysicalMemoryAccess(backend);
}

void NativeA32WindowSession::InstallRendererRouting(Frelk::RastelGui& gui) {
    members_->links_.InstallRendererRouting(gui);
}

// The reference points into the member object. It is valid as long as the session, and its text
// can change with later calls, so copy it to keep it.
const std::string& NativeA32WindowSession::ErrorText() const {
    return members_->error_;
}

bool NativeA32WindowSession::SaveState(const std::filesystem::path& path, bool withSettings,
                                       const std::optional<std::string>& settings) {
    return members_->savestates_.SaveState(path, withSettings, settings);
}

bool NativeA32WindowSession::LoadState(const std::filesystem::path& path, bool withSettings) {
    return members_->savestates_.LoadState(path, withSettings);
}

void NativeA32WindowSession::ServiceSavestateRequests() {
    members_->savestates_.ServiceSavestateRequests();
}

void NativeA32WindowSession::UpdateScenePresentation(std::uint32_t width, std::uint32_t height, float fovMultiplier,
                                                     bool extendedDrawDistance) {
    members_->appliers_.UpdateScenePresentation(width, height, fovMultiplier, extendedDrawDistance);
}

// Unlike the overload with arguments, this one leaves the size, the field of view and the draw
// distance to the applier.
void NativeA32WindowSession::UpdateScenePresentation() {
    members_->appliers_.UpdateScenePresentation();
}

void NativeA32WindowSession::SetTopScreenSessionMinimapVisible(bool visible) {
    members_->appliers_.SetTopScreenSessionMinimapVisible(visible);
}

void NativeA32WindowSession::ApplySelectedUiProfile() {
    members_->appliers_.ApplySelectedUiProfile();
}

void NativeA32WindowSession::ApplyTopScreenConfigSnapshot() {
    members_->appliers_.ApplyTopScreenConfigSnapshot();
}

void NativeA32WindowSession::ApplyTopScreenRainConfig() {
    members_->appliers_.ApplyTopScreenRainConfig();
}

Frelk::RendererDuomar::PicaFrameCompositionPolicy NativeA32WindowSession::ResolveFrameCompositionPolicy(
    const Frelk::Wexor::PresentationPacingPolicy& policy) const {
    return members_->appliers_.ResolveFrameCompositionPolicy(policy);
}

void NativeA32WindowSession::InstallUiTextureSources() {
    members_->appliers_.InstallUiTextureSources();
}

void NativeA32WindowSession::InstallQueueTextureHooks() {
    members_->appliers_.InstallQueueTextureHooks();
}

void NativeA32WindowSession::InstallWideItemsCallbacks() {
    members_->appliers_.InstallWideItemsCallbacks();
}

bool NativeA32WindowSession::RunFrame() {
    return members_->frame_.RunFrame();
}

void NativeA32WindowSession::PresentVisualFrame(const double& delta, const float& alpha) {
    members_->presentation_.PresentVisualFrame(delta, alpha);
}

// Runs the process given as argument, which this method does not compare with the one the members
// hold.
NativeA32ProcessRunResult NativeA32WindowSession::RunUntilGuestWait(NativeA32Process& process,
                                                                    std::uint32_t blockBudget) {
    return members_->RunUntilGuestWait(process, blockBudget);
}

// Uses no session state; the outcome depends on the run result alone.
void NativeA32WindowSession::RequireRunnableGuest(const NativeA32ProcessRunResult& result) {
    RequireRunnableNativeA32Guest(result);
}

bool NativeA32WindowSession::GuestExited() const {
    return members_->refresh_.GuestExited();
}

// The non-const references carry results back to the caller. The gameplay flag and the guest input
// frame are also parameters of UpdateGuestServicesForRefresh, so values sampled here can be handed
// on to it.
bool NativeA32WindowSession::SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled,
                                                     std::uint32_t& guestWord, bool& gameplayFlag,
                                                     WexorNativeGame::NativeA32InputFrame& polled,
                                                     WexorNativeGame::NativeA32InputFrame& guest) {
    return members_->refresh_.SampleGuestRefreshInput(refreshIndex, touchEnabled, guestWord, gameplayFlag, polled,
                                                      guest);
}

bool NativeA32WindowSession::UpdateGuestServicesForRefresh(bool& gameplayFlag,
                                                           WexorNativeGame::NativeA32InputFrame& guest) {
    return members_->refresh_.UpdateGuestServicesForRefresh(gameplayFlag, guest);
}

void NativeA32WindowSession::RunGuestRefresh() {
    members_->refresh_.RunGuestRefresh();
}

void NativeA32WindowSession::RequireStoppedGuest(const char* context) const {
    // The namespace qualifier is required: inside the class the plain name finds this one-argument
    // member, which hides the free function.
    WexorA32Window::RequireStoppedGuest(members_->renderStream_, context);
}

// The order matters. The stream goes inline before any statistics are read, so that a render
// worker is not filling them meanwhile. The scenario check comes last because it can throw, and an
// incomplete scenario should still leave its dump, traces and summary behind.
void NativeA32WindowSession::Finish() {
    members_->renderStream_.SetMode(NativeRenderCommandStream::Mode::Inline);
    // This is a reference to the pointer itself, so the assignment at the end of the block
    // redirects the presentation state and not just a local copy.
    NativeHostFrameStats*& renderChargedStats = members_->presentation_.State().renderChargedStats;
    // Different addresses mean that render time was charged to a separate block. With 2.0 backend
    // seconds in the main block and 3.5 in the other, the total becomes 5.5. The pointer then
    // moves to the main block, so a second Finish does not add the same time again.
    if (renderChargedStats != &members_->hostFrameStats_) {
        NativeHostFrameSeconds& main = members_->hostFrameStats_.seconds;
        const NativeHostFrameSeconds& render = renderChargedStats->seconds;
        // The merge covers these three fields. Another field charged on the render side would be
        // missing from the summary until it gets its own line here.
        main.pica_backend_seconds += render.pica_backend_seconds;
        main.visual_replay_seconds += render.visual_replay_seconds;
        main.pacing_wait_seconds += render.pacing_wait_seconds;
        renderChargedStats = &members_->hostFrameStats_;
    }
    WexorNativeGame::CpuPhaseProbe::Thread().active = false;
    WriteExitPcmDump();
    if (members_->blockTraceWriter_) {
        members_->blockTraceWriter_->Write();
    }
    if (members_->semanticTrace_) {
        members_->semanticTrace_->Finish();
    }
    // An exception from the summary leaves Finish at this point, so the raw-copy line and the
    // scenario check are then skipped.
    WriteRunSummary();
    PrintRawCopyHostAccess();
    RequireStrictScenario();
}

// Although const, this method changes session data: the constness does not extend through the
// member pointer, and the writer moves logs and event lists out. It should therefore run once,
// after everything else that reads those lists.
void NativeA32WindowSession::WriteRunSummary() const {
    // The quick state is the one "--quick-state" names, else the library's folder holds the states.
    std::filesystem::path quickStatePath = members_->launch_.quickStatePath;
    const std::shared_ptr<WexorNativeGame::SavestateLibrary>& savestateLibrary =
        members_->savestates_.State().savestateLibrary;
    // A path named at launch wins over the library's folder. With neither, the path stays empty
    // and is passed on that way.
    if (quickStatePath.empty() && savestateLibrary) {
        quickStatePath = savestateLibrary->Directory();
    }
    NativeHostFrameState& hostFrame = members_->frame_.State();
    // These stay empty unless an automated save took place, which keeps "no save" distinct from a
    // save at frame 0.
    std::optional<std::uint32_t> automatedSaveRunFrame;
    std::optional<std::uint32_t> automatedSaveGuestFrame;
    if (hostFrame.saveStateDone) {
        automatedSaveRunFrame = hostFrame.saveStateHostFrame;
        automatedSaveGuestFrame = hostFrame.saveStateRefreshes;
    }
    NativeVisualPresentationState& visual = members_->presentation_.State();
    NativeGuestRefreshState& refresh = members_->refresh_.State();
    const NativeExecutionTiers& tiers = members_->hookSitePlan_.tiers;
    // In the record's order; the writer moves the audio output's event lists, the input consumer's
    // transitions, the block-entry hub's traces and the three logs.
    NativeA32WindowSummaryInputs inputs;
    // The record holds pointers and not copies of the state. Some of them point at locals of this
    // function, such as the quick-state path and the save frames, so it must not be kept after the
    // writer returns.
    inputs.launch = &members_->launch_;
    inputs.control_config_runtime = &members_->controlConfigRuntime_;
    inputs.topscreen_ui_config = &members_->topScreenConfig_;
    inputs.scenario_bootstrap = &members_->scenarioBootstrap_;
    inputs.hd_font_runtime = &members_->hdFontRuntime_;
    inputs.hd_font_pack_loaded = &members_->hdFontsLoaded_;
    inputs.quick_state_path = &quickStatePath;
    // Owning pointers are passed through get(): the members keep ownership, and a part that was
    // not made arrives as null.
    inputs.host_services = members_->hostServices_.get();
    inputs.frame_rate_policy = members_->frameRatePolicy_.get();
    inputs.scene_view_probe = &members_->sceneViewProbe_;
    inputs.player_timing_probe = &members_->playerTimingProbe_;
    inputs.temporal_event_ledger = &members_->temporalEventLedger_;
    inputs.player_temporal_bridge = &members_->playerTemporalBridge_;
    inputs.projection_state = &members_->projectionState_;
    inputs.compiled_functions_enabled = &tiers.compiledFunctions;
    inputs.whole_aot_available = &members_->hookSitePlan_.wholeAotAvailable;
    inputs.whole_aot_enabled = &tiers.wholeAot;
    inputs.manual_compiled_functions_enabled = &tiers.manualCompiledFunctions;
    inputs.process = members_->process_.get();
    // The integrated UI runtimes the setup made (none in a session that stopped early or has no window).
    inputs.ui_lifecycle_bridge = members_->uiBridge_.get();
    // The record's input state is the candidate-dispatch state; there is no separate object behind
    // this entry.
    inputs.input_state = &members_->candidateDispatch_;
    inputs.submission_queue = members_->submissionQueue_.get();
    // This is the same launch object that the first entry points at, handed over under a second
    // name.
    inputs.run_args = &members_->launch_;
    inputs.window = members_->window_;
    inputs.render_backend = members_->renderingApi_;
    inputs.ui_texture_provider = members_->appliers_.UiTextureProvider();
    // The test has to come before the dereference, since an empty holder has no object to point
    // at. Without a runtime the entry keeps its default.
    if (members_->velloruTextRuntime_) {
        inputs.song_text_runtime = &*members_->velloruTextRuntime_;
    }
    if (members_->uiRenderer_) {
        inputs.orbin_ui_renderer = &*members_->uiRenderer_;
    }
    inputs.input_timeline = &members_->inputTimeline_;
    // These are the totals after the merge in Finish. Writing the summary earlier would leave out
    // seconds charged to the render side.
    inputs.phase_timing = &members_->hostFrameStats_.seconds;
    inputs.input_diagnostics = &refresh.inputDiagnostics;
    inputs.input_consumer_diagnostics = &hostFrame.inputConsumerDiagnostics;
    inputs.control_polling_state = &hostFrame.controlPolling;
    inputs.shader_source_cache = &members_->drain_.State().shaderSourceCache;
    inputs.audio_player = members_->audioPlayer_;
    inputs.process_run_kind =
        members_->refresh_.State().lastGuestRun ? &*members_->refresh_.State().lastGuestRun : nullptr;
    // Three separate counters follow: guest refreshes run, host frames completed and the host
    // frame index. The presentation entry takes the index, so it can differ from the completed
    // count.
    inputs.guest_refresh_frames = &members_->hostFrameStats_.guest_refreshes_run;
    inputs.run_frames = &members_->hostFrameStats_.host_frames_completed;
    inputs.presentation_frames = &members_->hostFrameStats_.host_frame_index;
    inputs.next_vblank_tick = &members_->refresh_.State().refreshStats.clock.tick_target;
    inputs.late_vblank_deadlines = &members_->refresh_.State().refreshStats.clock.overshoots;
    inputs.maximum_vblank_deadline_overshoot_ticks = &members_->refresh_.State().refreshStats.clock.largest_overshoot;
    inputs.savestate_stats = &members_->savestates_.State().savestateStats;
    inputs.presentation_scheduler = members_->frame_.State().presentationScheduler.get();
    inputs.visual_sample_cadence = &members_->visualSampleCadence_;
    inputs.visual_continuity_epoch = &visual.visualContinuityEpoch;
    inputs.frame_composition_stats = &members_->refresh_.State().refreshStats.drain;
    inputs.visual_interpolation_stats = &visual.visualCounters;
    inputs.visual_interpolation_timing = &visual.interpolationTiming;
    // This points into the same audio statistics that the next entry passes as a whole, so the two
    // cannot disagree on the number of vblanks.
    inputs.vblanks = &members_->refresh_.State().refreshStats.audio.vblanks_signalled;
    inputs.dsp_mix_stats = &members_->refresh_.State().refreshStats.audio;
    // Taking the address works because the accessor returns a reference to records kept elsewhere,
    // not a temporary. The draw records depend on the same.
    inputs.display_transfer_events = &members_->drain_.State().TransferRecords();
    inputs.draw_events = &members_->drain_.State().DrawRecords();
    inputs.recent_visual_transitions = visual.visualTransitionRecords.get();
    inputs.demo_timing_state = &hostFrame.windowTiming;
    inputs.frame_composition_policy = &visual.activeCompositionPolicy;
    inputs.refresh_pacer = members_->frame_.State().refreshPacer.get();
    inputs.visual_interpolation_active = &visual.visualInterpolation;
    inputs.audio_stream_stats = &refresh.audioOutputDiagnostics;
    inputs.pcm_continuity = &refresh.pcmContinuity;
    inputs.pcm_samples = &members_->refresh_.State().pcmDump;
    inputs.screenshot_written = &hostFrame.screenshotState.written;
    // The count lives inside the visual counters already passed above, so both entries show the
    // same number.
    inputs.scene_views_published = &visual.visualCounters.published_scene_views;
    // The pointer is set even when no save happened, so the reader has to test the optional behind
    // it and not the pointer.
    inputs.automated_save_actual_run_frame = &automatedSaveRunFrame;
    inputs.automated_save_actual_guest_frame = &automatedSaveGuestFrame;
    inputs.benchmark_window = &hostFrame.benchmarkStats;
    inputs.frame_time_distribution = &hostFrame.benchmarkStats.frame_time_distribution;
    inputs.thread_cpu_ledger_requested = &hostFrame.cpuLedgerRequested;
    inputs.thread_cpu_ledger = &hostFrame.cpuLedger;
    inputs.composition_tracker = &members_->compositionTracker_;
    inputs.texture_override_pack = &members_->textureOverridePack_;
    inputs.texture_override_runtime = &members_->textureOverrideRuntime_;
    inputs.preparation_screen = &hostFrame.preparationScreen;
    inputs.topscreen_presentations = &hostFrame.uiPlanePrimitives;
    inputs.pica_presentation_scheduler = &visual.picaScheduler;
    inputs.parallel_presentation = &members_->links_.ParallelPresentation();
    // The skipped draws have no member in the document; their lines go beside the file-system request line.
    std::optional<WexorNativeGame::WexorPicaDrawSkipCounts> queueSkips;
    // The counts are copied into a local that outlives the call below. Without a queue a null
    // pointer is passed, which differs from a queue that skipped nothing.
    if (members_->submissionQueue_) {
        queueSkips = members_->submissionQueue_->SkipCounts();
    }
    // These lines go to stderr before the summary is written, so they appear even when the summary
    // fails with an exception.
    WriteNativeSkippedDrawLines(stderr, queueSkips ? &*queueSkips : nullptr, &members_->drain_.State().planRefusals);
    // A summary that cannot be written ends the run with its error: a scripted run that asked for one must
    // not look successful without it.
    WriteNativeA32WindowRuntimeSummary(inputs);
}

// Tests nothing itself: the launch options and the collected samples both go to the writer.
void NativeA32WindowSession::WriteExitPcmDump() {
    WriteNativeExitPcmDump(members_->launch_, members_->refresh_.State().pcmDump);
}

void NativeA32WindowSession::PrintRawCopyHostAccess() const {
    // The process is tested here because the next statement dereferences it; a session that has
    // none prints nothing.
    if (!members_->launch_.extendedDiagnostics || !members_->process_) {
        return;
    }
    const WexorNativeGame::NativeA32Memory& memory = members_->process_->Memory();
    const bool active = memory.WatchActive();
    // An inactive watch alone does not silence the line. If raw-copy host access was used earlier
    // in the run, the counters are still printed, with active=0; with neither, nothing is.
    if (!active && !members_->hostFrameStats_.raw_copy_host_access_used) {
        return;
    }
    // Variadic arguments are not converted to match the format. A 64-bit counter may be unsigned
    // long on one platform and unsigned long long on another, so the casts make it fit %llu. The
    // arguments must stay in the order of the format string.
    std::fprintf(
        stderr,
        "KESTROWE_RAW_COPY_HOST_ACCESS active=%d ranges=%zu typed_reads=%llu typed_writes=%llu "
        "byte_reads=%llu pointer_reads=%llu pointer_writes=%llu byte_writes=%llu host_byte_writes=%llu "
        "fills=%llu suppressed_byte_writes=%llu first_read=0x%08X first_size=%u first_write=0x%08X "
        "first_write_size=%u\n",
        active ? 1 : 0, memory.WatchRangeCount(), static_cast<unsigned long long>(memory.typed_reads),
        static_cast<unsigned long long>(memory.typed_writes), static_cast<unsigned long long>(memory.byte_reads),
        static_cast<unsigned long long>(memory.pointer_reads), static_cast<unsigned long long>(memory.pointer_writes),
        static_cast<unsigned long long>(memory.byte_writes), static_cast<unsigned long long>(memory.host_byte_writes),
        static_cast<unsigned long long>(memory.fills), static_cast<unsigned long long>(memory.suppressed_byte_writes),
        memory.first_read, static_cast<unsigned>(memory.first_size), memory.first_write,
        static_cast<unsigned>(memory.first_write_size));
}

// Turns an unfinished scenario into an exception that leaves Finish, so a strict run cannot end as
// a success. Without the strict option the scenario is not looked at.
void NativeA32WindowSession::RequireStrictScenario() const {
    if (!members_->launch_.scenarioStrict) {
        return;
    }
    // A bootstrap that was never made counts as a failure too, just like one that did not
    // complete.
    if (members_->scenarioBootstrap_ && members_->scenarioBootstrap_->Complete()) {
        return;
    }
    // Without a bootstrap the final text reads "structural scenario did not complete capture:
    // structural scenario bootstrap is unavailable".
    const std::string reason = members_->scenarioBootstrap_ ? members_->scenarioBootstrap_->Stats().error
                                                            : "structural scenario bootstrap is unavailable";
    std::string message = "structural scenario did not complete capture";
    // A bootstrap can be incomplete without having recorded an error; the message then ends
    // without a colon and an empty reason.
    if (!reason.empty()) {
        message += ": " + reason;
    }
    throw std::runtime_error(message);
}

}  // namespace WexorA32Window
