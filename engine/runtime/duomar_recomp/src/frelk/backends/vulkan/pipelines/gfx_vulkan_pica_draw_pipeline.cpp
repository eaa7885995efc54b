// The pipeline phase of a native PICA draw, the pipelines part's: the draw's own program when its preparation has
// finished, else, in the modes that keep always-available programs, an uber program whose owned pipeline is ready, and
// only when neither serves a wait for the draw's own program. The exact program is never waited for while an uber
// program can stand in, and in the uber mode it is not even tried.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "frelk/backends/vulkan/RendererCacheFiles.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/wexor/device/VulkanAdapterSelection.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"

namespace Frelk {

namespace {

using Clock = std::chrono::steady_clock;

// Fills one selection in place for a draw: the pipeline view takes the resolved shaders, then up
// to three sources are tried in turn, and each later one runs only while the chosen pipeline is
// still null. They differ in how they acquire a pipeline: in the background when there is a queue,
// only if owned, or synchronously. The uber attempt borrows the same pipeline view and must hand
// it back unchanged when it fails, because the blocking attempt builds from it. Counters for each
// outcome are shared across draws.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// On when the value starts with "1"; read once per process.
bool UberNoPairLineEnabled() {
    // The static is set on the first call, so later changes to the environment go unseen. The
    // values "1" and "10" turn the line on, "true" does not.
    static const bool enabled = [] {
        const char* value = std::getenv("KESTROWE_UBER_DIAGNOSTICS");
        return value != nullptr && value[0] == '1';
    }();
    return enabled;
}

// Keeps a running sum and a peak together: 4 ms and then 2 ms, from zero, leave a sum of 6 and a
// maximum of 4.
void AddTiming(double milliseconds, double& sum, double& maximum) {
    sum += milliseconds;
    maximum = std::max(maximum, milliseconds);
}

}  // namespace

// In the other modes the selection goes from the draw's own program straight to the blocking wait.
bool KeepsAlwaysAvailablePrograms(Wexor::ShaderPreparationMode mode) {
    return mode == Wexor::ShaderPreparationMode::Hybrid || mode == Wexor::ShaderPreparationMode::Uber;
}

void NativePicaPipelines::SelectNativePicaDrawPipelineInto(const NativePicaPipelineFrame& frame,
                                                           Wexor::ShaderPreparationMode mode,
                                                           const RendererDuomar::PicaDrawView& view,
                                                           const NativePicaDrawShaders& shaders,
                                                           const NativePicaDrawShaderInputs& inputs,
                                                           std::optional<NativePicaDrawPipeline>& selection) {
    if (shaders.result == nullptr || shaders.program == nullptr) {
        // The caller's optional may still hold an earlier draw's selection, so it is replaced by
        // an empty one before the throw.
        selection.emplace();
        throw std::logic_error("native PICA pipeline selection without a resolved program");
    }
    // Made from the draw's view, which the pipeline view then takes the result's shaders into.
    NativePicaDrawPipeline& chosen = selection.emplace(view);
    // The selection's time is one of the draw's CPU timings, kept only while the diagnostics sink is
    // enabled; the wait of a blocking choice is counted always.
    const bool timed = diagnostics_->Enabled();
    const Clock::time_point started = timed ? Clock::now() : Clock::time_point{};
    const Wexor::PicaShaderPipelineResult& result = *shaders.result;
    NativePicaShaderProgram& program = *shaders.program;
    // Both totals are remembered here and compared at the end, to tell whether this selection
    // added anything.
    const std::uint64_t vulkanPipelinesBefore = totals_.pipelinesCreated;
    const std::size_t recordsBefore = nativePicaPipelines_.size();
    const bool queued = frame.preparationQueue != nullptr;
    const bool reactive = result.reactive_mask_written != 0;
    chosen.view.TakeShaders(result);

    // The mode is tested first, so in uber mode the program is not even adopted at this point. The
    // false asks for adoption without waiting, and a program that is not ready skips the block.
    if (mode != Wexor::ShaderPreparationMode::Uber && AdoptNativePicaProgram(program, false, frame.preparationQueue)) {
        bool deferred = false;
        const RendererDuomar::PicaDevicePipelineRecord* record = GetOrCreateNativePicaPipeline(
            frame, chosen.view, program, reactive, shaders.domain, result.requested_instrumentation_features,
            result.applied_instrumentation_features, true, false, false,
            queued ? NativePicaPipelineAcquisition::Background : NativePicaPipelineAcquisition::Synchronous, &deferred);
        // A deferred answer leaves the selection untouched, and the null pipeline then leads on to
        // the next source. In hybrid mode, with the program ready but its pipeline deferred, a
        // ready uber pipeline is chosen and exactPipelines does not rise.
        if (!deferred) {
            chosen.pipeline = record;
            chosen.program = &program;
            chosen.choice = NativePicaPipelineChoice::Exact;
            ++drawProgramCounters_.exactPipelines;
        }
    }
    // The return value is not needed, since success shows in chosen.pipeline.
    if (chosen.pipeline == nullptr && KeepsAlwaysAvailablePrograms(mode)) {
        SelectUberNativePicaDrawPipeline(frame, view, shaders, inputs, chosen);
    }
    if (chosen.pipeline == nullptr) {
        const Clock::time_point waitStarted = Clock::now();
        // The true makes this adoption wait for the preparation. It must come before the pipeline
        // request, which needs the finished program. By now the view holds the draw's own fragment
        // shader again, also after a failed uber attempt.
        AdoptNativePicaProgram(program, true, frame.preparationQueue);
        chosen.pipeline = GetOrCreateNativePicaPipeline(frame, chosen.view, program, reactive, shaders.domain,
                                                        result.requested_instrumentation_features,
                                                        result.applied_instrumentation_features, true, false, false,
                                                        NativePicaPipelineAcquisition::Synchronous, nullptr);
        chosen.program = &program;
        chosen.choice = NativePicaPipelineChoice::Blocking;
        chosen.waitedMs = MillisecondsSince(waitStarted);
        // Without a queue, synchronous work is the normal path and not a fallback, so it is left
        // out of the counters. The wait is still stored in the selection.
        if (queued) {
            ++drawProgramCounters_.blockingFallbacks;
            AddTiming(chosen.waitedMs, drawProgramCounters_.blockingWaitMsSum, drawProgramCounters_.blockingWaitMsMax);
        }
    }
    if (diagnostics_->FrameOpen()) {
        diagnostics_->RecordNriPicaShaderContract(chosen.program->nriFragmentReady,
                                                  pipelineBridge_.DescriptorLayoutOwnedByNri());
    }
    // A record can be added before its Vulkan pipeline exists, so either change counts: going from
    // 40 records to 41 reports true even if pipelinesCreated stayed the same.
    chosen.pipelinesCreated =
        totals_.pipelinesCreated != vulkanPipelinesBefore || nativePicaPipelines_.size() != recordsBefore;
    if (timed) {
        chosen.selectionFinished = Clock::now();
        chosen.selectionMs = std::chrono::duration<double, std::milli>(chosen.selectionFinished - started).count();
    } else {
        chosen.selectionMs = 0.0;
    }
}

// Returns true only after pipeline, program and choice have all been set. On false those three are
// as they were and the view shows the draw's own fragment shader.
bool NativePicaPipelines::SelectUberNativePicaDrawPipeline(const NativePicaPipelineFrame& frame,
                                                           const RendererDuomar::PicaDrawView& view,
                                                           const NativePicaDrawShaders& shaders,
                                                           const NativePicaDrawShaderInputs& inputs,
                                                           NativePicaDrawPipeline& chosen) {
    const Wexor::PicaShaderPipelineResult& result = *shaders.result;
    // None is also what remains when the draw carries no uber fragment source, since nothing below
    // sets a reason then.
    NativePicaUberUnavailable reason = NativePicaUberUnavailable::None;
    if (!view.uberFragmentSource.empty()) {
        NativePicaShaderProgram* uber = ResolveUberNativePicaProgram(result, chosen.view.View(), reason);
        if (uber != nullptr) {
            // The pipeline view takes the uber fragment shader, and gives it back when its pipeline is
            // not ready.
            chosen.view.TakeUberFragment(true);
            const Clock::time_point started = Clock::now();
            const RendererDuomar::PicaDevicePipelineRecord* record = GetOrCreateNativePicaPipeline(
                frame, chosen.view, *uber, result.reactive_mask_written != 0, shaders.domain,
                result.requested_instrumentation_features, result.applied_instrumentation_features, false, false, false,
                NativePicaPipelineAcquisition::OwnedOnly, nullptr);
            // The time is added whether or not the pipeline turns out to be ready, so the sum
            // covers refused attempts too.
            AddTiming(MillisecondsSince(started), drawProgramCounters_.uberCreationMsSum,
                      drawProgramCounters_.uberCreationMsMax);
            // A record alone is not enough, because its owned pipeline may still be in the making.
            if (record != nullptr && pipelineBridge_.OwnedPipelineReady(record->id)) {
                ++drawProgramCounters_.uberPipelines;
                const std::uint32_t decisions = result.effect_decisions.flags;
                // Picks four bits out of the flags and counts each in its own slot. Flags of 0x41
                // have bits 0 and 6 set, so slots 0 and 2 rise by one and slots 1 and 3 stay.
                constexpr std::uint32_t kCountedDecisionBits[4] = {0, 1, 6, 12};
                for (std::size_t i = 0; i < 4; ++i) {
                    drawProgramCounters_.uberDecisions[i] += (decisions >> kCountedDecisionBits[i]) & 1u;
                }
                chosen.pipeline = record;
                chosen.program = uber;
                chosen.choice = NativePicaPipelineChoice::Uber;
                return true;
            }
            // Without this the blocking path would build the exact program's pipeline under the
            // uber fragment's key and source.
            chosen.view.TakeUberFragment(false);
            reason = NativePicaUberUnavailable::PipelineNotReady;
        }
    }
    // The reason's value is the index, so the array needs a slot for each reason, None included. A
    // draw that is refused counts once.
    ++drawProgramCounters_.uberRefusals[static_cast<std::size_t>(reason)];
    if (reason == NativePicaUberUnavailable::None && UberNoPairLineEnabled()) {
        std::fprintf(stderr,
                     "KESTROWE_UBER_NO_PAIR fragment=%016llx bytes=%zu domain=%u op=%u memory_only=%u requested=%08x\n",
                     static_cast<unsigned long long>(view.fragmentShaderKey), view.fragmentShaderSource.size(),
                     unsigned{view.domain}, unsigned{view.fragmentOperationMode}, inputs.dependencyFlush ? 1u : 0u,
                     result.requested_instrumentation_features);
    }
    return false;
}

}  // namespace Frelk
