/*
 * Drains the guest's submitted PICA work in passes, turning draws into plans and handing transfers
 * and fills to the presentation scheduler. BeginRefresh has to come first, because the passes and
 * their callbacks use the context it stores. A pass takes one batch, settles which canvases show a
 * backdrop that must be hidden, and then lets the stream call back for each kind of submission.
 * The callbacks raise the interrupts the guest is waiting for and keep the statistics, traces and
 * diagnostic records. The stream, plan memo, caches and records live in a state that outlasts the
 * refresh, while the pass flags start anew.
 */
#include "app/window/refresh/NativePicaDrain.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/SessionStats.h"
#include "game/topscreen/runtimes/TopScreenFrontendBackdrop.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/memory/WexorPicaMemoryOperations.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/presentation/WexorPicaPresentationScheduler.h"
#include "runtime/pica/recording/WexorPicaRawDrawRecorder.h"
#include "runtime/pica/trace/WexorPicaDrainRecords.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tools/diagnostics/CpuPhaseProbe.h"

namespace WexorA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using WexorNativeGame::WexorPicaCompletionSubmission;
using WexorNativeGame::WexorPicaDecodedDrawState;
using WexorNativeGame::WexorPicaDisplayTransferSubmission;
using WexorNativeGame::WexorPicaDrawSubmission;
using WexorNativeGame::WexorPicaInterruptId;
using WexorNativeGame::WexorPicaMemoryFillSubmission;

constexpr const char* kDrawCompletionFailure = "native PICA draw completion could not enter the GSP relay queue";

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A draw that fills its whole target with one opaque colour and depth: what the game draws to clear a
// canvas before composing a front-end screen on it.
bool IsCanvasInitialisation(const WexorPicaDecodedDrawState& state) {
    const bool anyTexture = state.textures[0].enabled || state.textures[1].enabled || state.textures[2].enabled;
    // Every condition has to hold at once: a quad with one texture unit enabled, a fifth vertex or
    // a colour mask of 0x7 is treated as an ordinary draw.
    return !anyTexture && state.indexed && state.vertex_count == 4 && state.color_write_mask == 0xF &&
           state.logic_operation == 3 && state.blend_enabled && state.blend_source_color == 1 &&
           state.blend_destination_color == 0 && state.blend_source_alpha == 1 && state.blend_destination_alpha == 0 &&
           state.depth_test_enabled && state.depth_write_enabled && state.depth_compare == 1;
}

// Only enabled units count, since an address left in a disabled unit is not read. The match is on
// the texture's exact start address, and an empty entry matches nothing, so two empty addresses
// give false.
bool ReadsAddress(const WexorPicaDecodedDrawState& state,
                  const std::array<std::optional<std::uint32_t>, 2>& addresses) {
    for (const auto& texture : state.textures) {
        if (!texture.enabled) {
            continue;
        }
        for (const auto& address : addresses) {
            if (address && texture.physical_address == *address) {
                return true;
            }
        }
    }
    return false;
}

// CollectBackdropCanvases and OnDraw both build their canvas here, so SameTarget compares values
// filled from the same fields. A field added to the canvas has to be copied here to take part.
WexorNativeGame::TopScreenFrontendCanvas CanvasOf(const WexorPicaDecodedDrawState& state) {
    WexorNativeGame::TopScreenFrontendCanvas canvas;
    canvas.color_address = state.color_physical_address;
    canvas.half_width = state.half_width;
    canvas.half_height = state.half_height;
    canvas.depth_range = state.depth_range;
    canvas.near_plane = state.near_plane;
    canvas.corner_x = state.corner_x;
    canvas.corner_y = state.corner_y;
    canvas.z_buffering = state.z_buffering;
    return canvas;
}

// Drops the oldest record to make room, so with a limit of 3 the list a, b, c becomes b, c, d. One
// call removes at most one record, and the limit must be at least 1 because the erase needs an
// element.
void AppendBounded(nlohmann::json& list, nlohmann::json record, std::size_t limit) {
    if (list.size() >= limit) {
        list.erase(list.begin());
    }
    list.push_back(std::move(record));
}

// A plan captured in place for one draw, withdrawn again unless the draw keeps it (also when building or
// tracing it throws), so that only drawn plans stay in the scheduler.
class PlanCapture {
public:
    // The plan reference is taken through the parameter and not through scheduler_, because
    // members are initialised in the order they are declared and scheduler_ comes later.
    explicit PlanCapture(WexorNativeGame::WexorPicaPresentationScheduler& scheduler)
        : plan(scheduler.CaptureInPlace()), scheduler_(scheduler) {}
    // Two copies would both withdraw in their destructors, although only one capture was made.
    PlanCapture(const PlanCapture&) = delete;
    PlanCapture& operator=(const PlanCapture&) = delete;
    ~PlanCapture() {
        if (!kept) {
            scheduler_.WithdrawCapture();
        }
    }

    WexorNativeGame::WexorPicaVulkanDrawPlan& plan;
    // Starts false so that a return or exception on the way withdraws the plan without any further
    // code; only the end of OnDraw sets it.
    bool kept = false;

private:
    WexorNativeGame::WexorPicaPresentationScheduler& scheduler_;
};

}  // namespace

struct NativePicaDrainState::Records {
    // Made as an array because a default json value is null, and a run without draws would then
    // give null in place of an empty list.
    nlohmann::json draws = nlohmann::json::array();
    nlohmann::json transfers = nlohmann::json::array();
};

NativePicaDrainState::NativePicaDrainState() : records_(std::make_unique<Records>()) {}
// Defined here, where Records is complete: the owning pointer cannot destroy a type that is only
// declared.
NativePicaDrainState::~NativePicaDrainState() = default;

const nlohmann::json& NativePicaDrainState::DrawRecords() const {
    return records_->draws;
}

const nlohmann::json& NativePicaDrainState::TransferRecords() const {
    return records_->transfers;
}

// Writes through this reference skip the limit AppendDrawRecord keeps. A list overfilled this way
// stays overfull, since each later append removes one record and adds one.
nlohmann::json& NativePicaDrainState::DrawRecords() {
    return records_->draws;
}

nlohmann::json& NativePicaDrainState::TransferRecords() {
    return records_->transfers;
}

void NativePicaDrainState::AppendDrawRecord(nlohmann::json record) {
    AppendBounded(records_->draws, std::move(record), kMaxDrawRecords);
}

void NativePicaDrainState::AppendTransferRecord(nlohmann::json record) {
    AppendBounded(records_->transfers, std::move(record), kMaxTransferRecords);
}

// The stream visits its batch's draws in order, so the draw after this one is planned next: the bytes its
// kept head is compared with are asked of the caches while this one is planned and recorded.
void NativePicaDrain::PrefetchFollowingDraw(const WexorPicaDrawSubmission& draw) const {
    const auto& draws = state_.stream.Batch().draws;
    // std::less gives a defined order even for pointers into different arrays, which the built-in
    // comparison does not, so a draw from outside the batch can be tested too.
    const std::less<const WexorPicaDrawSubmission*> before;
    // The draw must lie in the batch and before its last element, or the address after it would
    // not be a draw. Of three draws, the first two prefetch their successor and the third does
    // nothing.
    if (draws.size() >= 2 && !before(&draw, draws.data()) && before(&draw, &draws.back())) {
        WexorNativeGame::PrefetchWexorPicaPlanHeadInputs(*(&draw + 1), draw);
    }
}

NativePicaDrain::NativePicaDrain() = default;
NativePicaDrain::~NativePicaDrain() = default;

// Resets what belongs to one refresh and starts a new drain in the plan memo. The stream, the
// shader source cache, the refusals already reported and the diagnostic records carry over.
void NativePicaDrain::BeginRefresh(const NativePicaDrainContext& context) {
    context_.reset();
    context_.emplace(context);
    state_.planHeadMemo.BeginDrain();
    passes_ = 0;
    anyDraws_ = false;
    interruptRaised_ = false;
    suppressionActive_ = false;
    backdrops_ = {};
    canvases_.clear();
}

// Returns false when the queue gave no work, and then leaves every flag as the pass before set it.
// The caller should read interruptRaised_ only after a pass that returned true.
bool NativePicaDrain::DrainPass() {
    auto& stream = state_.stream;
    if (!stream.Take(context_->queue)) {
        return false;
    }
    ++context_->stats.passes_with_work;
    const bool frontendActive = context_->uiBridge && context_->uiBridge->NativeFrontendPresentationActive();
    suppressionActive_ =
        WexorNativeGame::ShouldSuppressTopScreenFrontendBackdrop(context_->launch.uiProfile, frontendActive);
    // Has to scan the whole batch before the visit: the draw that initialises a canvas can come
    // ahead of the one that samples the backdrop on it, and OnDraw could not yet know to hide it.
    CollectBackdropCanvases();
    anyDraws_ = anyDraws_ || !stream.Batch().draws.empty();
    // Cleared just before the visit, whose callbacks set it again through Signal. It speaks for
    // this pass alone, whereas anyDraws_ adds up over the refresh.
    interruptRaised_ = false;
    ++passes_;
    stream.Visit(state_.lastDrainedDrawId, *this);
    return true;
}

// While the suppression is active, the canvases that draws sampling a backdrop target: a draw that
// initialises or samples the backdrop on one of them is not presented.
void NativePicaDrain::CollectBackdropCanvases() {
    // Cleared ahead of the early return, because OnDraw searches canvases_ even when nothing is
    // suppressed and must not find those of an earlier pass.
    canvases_.clear();
    backdrops_ = {};
    if (!suppressionActive_) {
        return;
    }
    backdrops_ = BackdropPhysicalAddresses();
    for (const auto& draw : state_.stream.Batch().draws) {
        const auto& state = draw.decoded_state;
        if (state.color_physical_address == 0 || !ReadsAddress(state, backdrops_)) {
            continue;
        }
        const auto canvas = CanvasOf(state);
        // Several draws often sample a backdrop on one target; listing it once keeps the search
        // OnDraw makes for each draw short.
        if (std::none_of(canvases_.begin(), canvases_.end(),
                         [&](const auto& listed) { return listed.SameTarget(canvas); })) {
            canvases_.push_back(canvas);
        }
    }
}

// Missing host services count as a failure like a refused interrupt, and the throw comes before
// any counter moves. Kinds other than the two named below raise only the totals, so
// completions_signalled can exceed the sum of the two.
void NativePicaDrain::Signal(WexorPicaInterruptId id, const char* failure) {
    if (!context_->hostServices || !context_->hostServices->SignalPicaInterrupt(context_->memory, id)) {
        throw std::runtime_error(failure);
    }
    ++context_->stats.completions_signalled;
    ++context_->hostFrameStats.pica_interrupts;
    if (id == WexorPicaInterruptId::DisplayTransfer) {
        ++context_->stats.display_transfer_completions;
    } else if (id == WexorPicaInterruptId::CommandList) {
        ++context_->stats.command_list_completions;
    }
    interruptRaised_ = true;
}

void NativePicaDrain::OnDisplayTransfer(const WexorPicaDisplayTransferSubmission& transfer) {
    const auto top = context_->hostServices ? context_->hostServices->TopFramebuffer() : std::nullopt;
    const std::uint32_t output = transfer.transfer.output_address;
    // Used only for the trace and the records. The transfer reaches the scheduler whichever buffer
    // it writes, and without a known top framebuffer this is false.
    const bool selectedForTop = top && (output == top->address_left || output == top->address_right);
    const std::uint64_t presentationFrame = context_->hostFrameStats.host_frame_index;
    const std::uint32_t guestFrame = context_->hostFrameStats.guest_refreshes_run;
    if (context_->semanticTrace) {
        context_->semanticTrace->RecordDisplayTransfer(presentationFrame, guestFrame, transfer, selectedForTop,
                                                       suppressionActive_);
    }
    if (context_->launch.extendedDiagnostics) {
        const auto start = Clock::now();
        state_.AppendTransferRecord(
            WexorNativeGame::BuildWexorPicaTransferRecord(transfer, selectedForTop, suppressionActive_));
        if (transfer.transfer.texture_copy_bytes != 0) {
            WatchTextureCopy(transfer);
        }
        context_->hostFrameStats.seconds.pica_diagnostics_seconds += SecondsSince(start);
    }
    context_->scheduler.Capture(transfer);
    // A texture copy's completion is the GPU's to raise when it runs; only a display transfer is due now.
    if (transfer.signal_interrupt && transfer.transfer.texture_copy_bytes == 0) {
        Signal(WexorPicaInterruptId::DisplayTransfer,
               "native PICA display transfer completion could not enter the GSP relay queue");
    }
    // Keyed by output address, so a second transfer to the same buffer replaces the first. A
    // failed signal throws above and leaves both this entry and the counter untouched.
    context_->latestTransfers[output] = transfer;
    ++context_->stats.display_transfers_executed;
}

// The guest range a texture copy writes joins the memory's range watch, so the extended diagnostics see
// host access to it.
void NativePicaDrain::WatchTextureCopy(const WexorPicaDisplayTransferSubmission& transfer) {
    if (!context_->physicalMemoryView) {
        return;
    }
    const auto range = WexorNativeGame::TextureCopyOutputGuestRange(transfer.transfer, transfer.output_physical_address,
                                                                    *context_->physicalMemoryView);
    if (!range) {
        return;
    }
    auto& watch = state_.textureCopyWatch;
    // The watch is always set with the full list, as a new range must not push out the earlier
    // ones. For copies to A, B and A again, it is set with A, then with A and B, and the third
    // copy sets it again only if the watch has gone off meanwhile.
    if (std::find(watch.begin(), watch.end(), *range) == watch.end()) {
        watch.push_back(*range);
        context_->memory.SetRangeWatch(watch);
    } else if (!context_->memory.WatchActive()) {
        context_->memory.SetRangeWatch(watch);
    }
}

void NativePicaDrain::OnMemoryFill(const WexorPicaMemoryFillSubmission& fill) {
    if (context_->semanticTrace) {
        context_->semanticTrace->RecordMemoryFill(context_->hostFrameStats.host_frame_index,
                                                  context_->hostFrameStats.guest_refreshes_run, fill);
    }
    context_->scheduler.Capture(fill);
    // An id of 0 means the guest expects no completion. Any other id needs an interrupt to raise,
    // and one without it ends the run, since the guest would wait for a signal that never comes.
    if (fill.completion_id != 0) {
        constexpr const char* kFailure = "native PICA memory fill completion could not enter the GSP relay queue";
        if (!fill.interrupt) {
            throw std::runtime_error(kFailure);
        }
        Signal(*fill.interrupt, kFailure);
    }
    ++context_->stats.memory_fills_executed;
}

// Draws carry physical texture addresses, so the bridge's guest addresses are translated before
// ReadsAddress can compare them. An entry stays empty without a bridge, a guest address or a
// memory view, and then hides nothing.
std::array<std::optional<std::uint32_t>, 2> NativePicaDrain::BackdropPhysicalAddresses() const {
    std::array<std::optional<std::uint32_t>, 2> guest{};
    if (context_->uiBridge) {
        guest[0] = context_->uiBridge->NativePauseSharedTextureGuestAddress(0);
        guest[1] = context_->uiBridge->NativeVersionChoiceBackdropGuestAddress();
    }
    std::array<std::optional<std::uint32_t>, 2> physical{};
    for (std::size_t i = 0; i < guest.size(); ++i) {
        if (guest[i] && context_->physicalMemoryView) {
            physical[i] = context_->physicalMemoryView->TranslateGuest(*guest[i], 1);
        }
    }
    return physical;
}

void NativePicaDrain::OnCompletion(const WexorPicaCompletionSubmission& completion) {
    Signal(completion.interrupt, kDrawCompletionFailure);
}

// The guest asked for an interrupt after work an earlier pass already finished (a list without draws, or
// draws the queue skipped): the console would raise it, so it is raised now.
void NativePicaDrain::OnLateCompletion(const WexorPicaCompletionSubmission& completion) {
    Signal(completion.interrupt, kDrawCompletionFailure);
    // The post-increment lets only the first late completion print; later ones are just counted.
    if (context_->stats.late_completions_signalled++ == 0) {
        std::fprintf(stderr,
                     "wexor_native_game: PICA completion %llu after draw %llu drained earlier; signalled at the "
                     "next drain pass\n",
                     static_cast<unsigned long long>(completion.completion_id),
                     static_cast<unsigned long long>(completion.after_draw_submission_id));
    }
}

// Classifies the draw against the pass's backdrop and canvases, builds its plan in the scheduler,
// and reports it to the recorder, trace and records. Only then is it decided whether the plan
// stays, so hidden draws still appear in the diagnostics.
void NativePicaDrain::OnDraw(WexorPicaDrawSubmission& draw) {
    PrefetchFollowingDraw(draw);
    const auto& state = draw.decoded_state;
    const bool samplesBackdrop = suppressionActive_ && ReadsAddress(state, backdrops_);
    const auto canvas = CanvasOf(state);
    const bool targetsCanvas =
        std::any_of(canvases_.begin(), canvases_.end(), [&](const auto& listed) { return listed.SameTarget(canvas); });
    const bool canvasInitialisation = IsCanvasInitialisation(state);

    // The plan is built where the scheduler keeps it: moving a plan copies kilobytes of shader records.
    const auto buildStart = Clock::now();
    PlanCapture capture(context_->scheduler);
    WexorNativeGame::WexorPicaVulkanDrawPlan& plan = capture.plan;
    std::string message;
    // Taken once per draw before the outcome is known, so a refused draw uses up its step in the
    // memo as well.
    WexorNativeGame::WexorPicaKeptPlanHead& kept = state_.planHeadMemo.Next();
    // The lambda closes the CPU phase as soon as the plan is built, keeping the tracing below out
    // of pica_plan.
    const WexorNativeGame::WexorPicaDrainedPlanOutcome outcome = [&] {
        const WexorNativeGame::CpuPhaseScope cpuPhase(WexorNativeGame::CpuPhaseProbe::Phase("pica_plan"));
        return WexorNativeGame::BuildWexorPicaDrainedDrawPlan(draw, plan, &state_.shaderSourceCache,
                                                              state_.planRefusals, message, &kept,
                                                              WexorNativeGame::WexorPicaPlanStart::New);
    }();
    context_->hostFrameStats.seconds.pica_plan_seconds += SecondsSince(buildStart);
    // A refused draw is skipped without ending the run, and its capture is withdrawn on return.
    // Only a message not seen before is printed, so a draw refused in every frame does not flood
    // the log.
    if (outcome != WexorNativeGame::WexorPicaDrainedPlanOutcome::Built) {
        if (outcome == WexorNativeGame::WexorPicaDrainedPlanOutcome::RefusedNewMessage) {
            std::fprintf(stderr, "wexor_native_game: native PICA Vulkan plan failed: %s\n", message.c_str());
        }
        ++context_->stats.draws_without_plan;
        ++context_->stats.draws_drained;
        return;
    }

    // Each pipeline is recorded once per run; the recorder keeps the ones it has written.
    if (rawDrawRecorder_.Active()) {
        const WexorNativeGame::WexorPicaRawDrawWitness witness{plan.vertexShader.key, plan.fragmentShader.state_key,
                                                               plan.vertexShader.source_identity,
                                                               plan.fragmentShader.source_identity};
        rawDrawRecorder_.Observe(plan.canonicalIdentity.pipeline, draw.packet, witness);
    }
    // All three parts matter. A clearing quad on a listed canvas is hidden, the same quad on
    // another canvas is presented, and so is a draw with other textures on a listed canvas.
    const bool suppressed = suppressionActive_ && targetsCanvas && (samplesBackdrop || canvasInitialisation);
    if (context_->semanticTrace) {
        context_->semanticTrace->RecordDraw(context_->hostFrameStats.host_frame_index,
                                            context_->hostFrameStats.guest_refreshes_run, draw, plan, suppressed,
                                            samplesBackdrop, canvasInitialisation);
    }
    if (suppressed) {
        context_->stats.backdrop_draws_suppressed += samplesBackdrop ? 1 : 0;
        context_->stats.canvas_initialisations_suppressed += canvasInitialisation ? 1 : 0;
    }
    if (context_->launch.extendedDiagnostics) {
        const auto start = Clock::now();
        state_.AppendDrawRecord(
            WexorNativeGame::BuildWexorPicaDrawRecord(context_->hostFrameStats.guest_refreshes_run, draw, plan,
                                                      {suppressed, samplesBackdrop, canvasInitialisation}));
        context_->hostFrameStats.seconds.pica_diagnostics_seconds += SecondsSince(start);
    }
    // A suppressed draw produces no plan in any visual frame.
    capture.kept = !suppressed;
    // Counts refused and suppressed draws too: with 10 drained, 2 without a plan and 3 suppressed,
    // 5 plans stay in the scheduler.
    ++context_->stats.draws_drained;
}

}  // namespace WexorA32Window
