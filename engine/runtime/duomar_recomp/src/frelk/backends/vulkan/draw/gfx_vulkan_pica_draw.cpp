// Native PICA draw submission: the backend's entry, and the draw recorder's steps it runs (the entry
// checks, the consumption of the draw's schedule entry, the skip of the game's own projected shadows, and
// the phases of a recorded draw in their order). The schedule entry is consumed before any guest-state check, so a
// skipped draw never leaves the schedule waiting for it; guest states the path cannot draw are skipped and counted by
// the draw entry guard, and their target's anchors still run, as for a projected shadow. The frame and snapshot image
// the anchors part (draw/NativePicaDrawAnchors.h) asks of the backend are answered here too.
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/VulkanDrawAnchorsHost.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/NativePicaWaterSurface.h"
#include "frelk/backends/vulkan/PicaSurfaceCalibrationDraw.h"
#include "frelk/diagnostics/SlowStepTrace.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"

namespace Frelk {

using RendererDuomar::PicaCompositionPurpose;
using RendererDuomar::PicaDrawView;

namespace {

constexpr std::uint8_t kSceneDomain = 1;
constexpr std::uint8_t kDefaultFragmentOperation = 0;
constexpr std::uint8_t kShadowFragmentOperation = 3;
constexpr std::uint8_t kScissorInclude = 3;
constexpr std::uint8_t kScissorReserved = 2;
constexpr const char* kProjectedShadowTraceClass =
    "domain=scene replay=presentation path=skipped admitted=0 reason=native-projected-shadow";

bool PerPixelLighting(Wexor::SurfaceLightingMode mode) {
    return mode == Wexor::SurfaceLightingMode::PerPixel || mode == Wexor::SurfaceLightingMode::PerPixelPBR;
}

// What the shader pipeline request takes from the classification, surface lighting and texture phases,
// written member by member over the context's record: every member is written, so nothing of its last
// contents stays, and no record is made and copied.
void WriteNativePicaDrawShaderInputs(NativePicaDrawContext& context) {
    const NativePicaDrawClassification& classification = context.classification;
    NativePicaDrawShaderInputs& inputs = context.shaderInputs;
    inputs.dependencyFlush = classification.dependencyFlush;
    inputs.perspective = classification.perspective;
    inputs.domain = context.draw.domain;
    inputs.layer = context.draw.layer;
    inputs.directionalShadowLighting = classification.directionalShadowLighting;
    inputs.pointShadowReceiver = context.pointShadowReceiver;
    inputs.surfaceLighting = context.surfaceLighting;
    inputs.nativeSurfacePath = classification.nativeSurfacePath;
    inputs.temporal = classification.temporal;
    inputs.reflectionClassification = classification.reflectionClassification;
    inputs.reflectionKeys = classification.reflectionKeys;
    inputs.reflectionKeyCount = classification.reflectionKeyCount;
    inputs.reflectionProfile = classification.reflectionProfile;
    inputs.reflectionProfileApplied = classification.profileApplied;
    inputs.nativeFidelity = classification.nativeFidelity;
    inputs.materialWord = context.materialWord;
    inputs.reliefUnit = context.reliefUnit;
    inputs.materialFifthMap =
        context.materialBundle != nullptr && context.material && context.material->Image(kNativePicaMaterialMapCount);
}

}  // namespace

bool GfxRenderingAPIVulkan::SubmitPicaDraw(const PicaDrawView& draw, std::string* error) {
    RendererDuomar::SlowStepTrace trace("pica_draw");
    const RendererDuomar::SlowStepTotalMark total(trace);
    // The guard consumes nothing itself: the body consumes the entry before anything can be refused.
    return drawRecorder_.RunPicaDrawEntry(nullptr, error, [&] {
        if (!frameState_.frameActive) {
            throw std::runtime_error("native PICA draw submitted outside an active Vulkan frame");
        }
        drawRecorder_.ConsumeNativePicaDrawSchedule(draw);
        // Once the draw ends, drawn or refused, its scene records count as fully submitted.
        try {
            const bool submitted = drawRecorder_.SubmitScheduledNativePicaDraw(draw);
            sceneState_.mainSceneFrame_.CountSubmission();
            return submitted;
        } catch (const PicaGuestStateRefusal&) {
            sceneState_.mainSceneFrame_.CountSubmission();
            drawRecorder_.RunRefusedNativePicaDrawAnchors(draw);
            throw;
        }
    });
}

void NativePicaDrawRecorder::ConsumeNativePicaDrawSchedule(const PicaDrawView& draw) {
    if (!compositionSchedule_.Valid()) {
        return;
    }
    std::string message;
    const bool consumed =
        compositionSchedule_.ConsumeDraw(RendererDuomar::BuildPicaCompositionDrawReference(draw), &message);
    diagnostics_->RecordPicaCompositionScheduleDraw(consumed);
    if (!consumed) {
        // The scheduler and the backend disagree about the frame: not the guest's doing.
        throw std::runtime_error(message);
    }
}

void NativePicaDrawRecorder::CheckNativePicaDrawEntry(const PicaDrawView& draw) const {
    if (draw.vertexShaderSource.empty() || draw.fragmentShaderSource.empty() || draw.vertexCount == 0 ||
        draw.vertexBindings.empty() || draw.vertexAttributes.empty()) {
        throw PicaGuestStateRefusal("native PICA draw is incomplete");
    }
    const Wexor::PicaAotShaderPack& pack = host_->AotShaderPack();
    const std::uint32_t schema = draw.canonicalIdentity.schema_version;
    if (pack.Loaded() && (schema == 0 || schema != pack.DescriptorSchemaVersion())) {
        // Configuration, not guest state: the pack was built for other draws.
        throw std::runtime_error("native PICA draw descriptor schema does not match the AOT shader pack");
    }
    if (draw.fragmentOperationMode != kDefaultFragmentOperation &&
        draw.fragmentOperationMode != kShadowFragmentOperation) {
        throw PicaGuestStateRefusal("native PICA non-default fragment operation is unsupported");
    }
    if (draw.scissorMode == kScissorReserved || draw.scissorMode > kScissorInclude) {
        throw PicaGuestStateRefusal("invalid native PICA scissor mode");
    }
    if (draw.framebufferWidth == 0 || draw.framebufferHeight == 0) {
        throw PicaGuestStateRefusal("native PICA framebuffer dimensions are zero");
    }
}

bool NativePicaDrawRecorder::SkipsNativeProjectedShadow(const PicaDrawView& draw) const {
    // The draw's own flags first: most draws are no projected shadow, and need no frame settings.
    if (!draw.nativeProjectedShadow || draw.domain != kSceneDomain ||
        compositionSchedule_.Purpose() == PicaCompositionPurpose::DependencyFlush) {
        return false;
    }
    const NativePicaDrawSubmissionFrame frame = host_->DrawSubmissionFrame();
    return !frame.nativeFidelity && PerPixelLighting(frame.effects->SurfaceLighting);
}

void NativePicaDrawRecorder::SkipNativeProjectedShadow(const PicaDrawView& draw) {
    // The renderer's own shadows replace the game's; what the schedule placed before the draw still runs.
    ++picaDrawCounts_.projectedShadowSkips;
    picaDrawCounts_.projectedShadowSkipVertices += draw.vertexCount;
    surfaceCalibrationTrace_->Count(kProjectedShadowTraceClass, draw.vertexCount);
    NativePicaRenderTarget& target = host_->GetOrCreateNativePicaRenderTarget(draw, 0, 0);
    double shadowMs = 0.0;
    double grassMs = 0.0;
    host_->ExecuteNativePicaBeforeDrawAnchors(target, draw, shadowMs, grassMs);
}

void NativePicaDrawRecorder::RunRefusedNativePicaDrawAnchors(const PicaDrawView& draw) {
    if (draw.framebufferWidth == 0 || draw.framebufferHeight == 0) {
        return;
    }
    try {
        NativePicaRenderTarget& target = host_->GetOrCreateNativePicaRenderTarget(draw, 0, 0);
        double shadowMs = 0.0;
        double grassMs = 0.0;
        host_->ExecuteNativePicaBeforeDrawAnchors(target, draw, shadowMs, grassMs);
    } catch (const PicaGuestStateRefusal&) {
        // A target the guest state cannot make has no anchors to run; the draw is skipped all the same.
    }
}

NativePicaDrawSubmissionFrame GfxRenderingAPIVulkan::DrawRecorderHost::DrawSubmissionFrame() const {
    return {&backend_.frameSettings_.renderingSettings_.Effects, backend_.frameSettings_.frameEffects_.nativeFidelity,
            backend_.frameSettings_.frameEffects_.temporalHistoryWanted};
}

NativePicaDrawShadowPasses GfxRenderingAPIVulkan::DrawRecorderHost::DrawShadowPasses() const {
    using Wexor::PicaExtensionPass;
    const VulkanEffectPasses& passes = backend_.effectPasses_;
    NativePicaDrawShadowPasses shadows;
    shadows.directional =
        passes.directionalShadowBarrierPlan_.Valid() &&
        Wexor::PicaExtensionPassEnabled(passes.compiledEffectGraph_, PicaExtensionPass::DirectionalShadowLighting);
    shadows.point =
        passes.pointShadowBarrierPlan_.Valid() &&
        Wexor::PicaExtensionPassEnabled(passes.compiledEffectGraph_, PicaExtensionPass::PointShadowLighting);
    return shadows;
}

NativePicaDrawAnchorFrame GfxRenderingAPIVulkan::DrawAnchorsHost::DrawAnchorFrame() const {
    return {backend_.frameState_.frameSlot, backend_.frameState_.frameNumber,
            backend_.frameSync_.frameCommandBuffers_[backend_.frameState_.frameSlot],
            backend_.frameSettings_.temporalFrameCounter_};
}

NativePicaDisplayImage& GfxRenderingAPIVulkan::DrawAnchorsHost::NativePicaSceneBeforeUiSnapshot(
    const NativePicaRenderTarget& target) {
    return backend_.displayGraph_.GetOrCreateNativePicaDisplayImage(
        backend_.displayGraph_.sceneBeforeUiSnapshots_, {target.key.namespaceId, target.key.colorAddress},
        {target.width, target.height}, backend_.frameState_.frameActive, backend_.frameState_.frameSlot);
}

bool NativePicaDrawRecorder::SubmitScheduledNativePicaDraw(const PicaDrawView& draw) {
    CheckNativePicaDrawEntry(draw);
    if (SkipsNativeProjectedShadow(draw)) {
        SkipNativeProjectedShadow(draw);
        return true;
    }
    NativePicaDrawContext context(draw);
    context.timed = diagnostics_->Enabled();
    if (context.timed) {
        context.start = std::chrono::steady_clock::now();
        context.mark = context.start;
    }
    ClassifyNativePicaDrawEffects(context);
    lighting_.BuildNativePicaDrawSurfaceLighting(context);
    textures_.ResolveNativePicaDrawTextures(context);
    context.Mark(&NativePicaDrawCpuPhases::texturesMs);
    RunNativePicaDrawShaderPhase(context);
    targetMapping_.PrepareNativePicaDrawTarget(context);
    RunNativePicaDrawPipelinePhase(context);
    geometryPhase_.PlaceNativePicaDrawGeometry(context);
    targetMapping_.BeginNativePicaDrawPass(context);
    sceneRecords_.RecordNativePicaDrawSceneRecords(context);
    commandRecording_.RecordNativePicaDrawCommands(context);
    ++picaDrawCounts_.phasedDraws;
    return true;
}

void NativePicaDrawRecorder::ClassifyNativePicaDrawEffects(NativePicaDrawContext& context) {
    const NativePicaDrawSubmissionFrame frame = host_->DrawSubmissionFrame();
    NativePicaDrawClassificationState state;
    state.effects = frame.effects;
    state.dependencyFlush = compositionSchedule_.Purpose() == PicaCompositionPurpose::DependencyFlush;
    state.nativeFidelity = frame.nativeFidelity;
    state.temporalHistory = frame.temporalHistory;
    const NativePicaDrawShadowPasses shadows = host_->DrawShadowPasses();
    state.directionalShadowPass = shadows.directional;
    state.pointShadowPass = shadows.point;
    // The context is new, so its classification is still the default one the classification writes into.
    ClassifyNativePicaDrawInto(context.draw, state, context.classification);
    if (context.classification.waterWanted) {
        // A fan, an unknown topology or a geometry the registry cannot prepare declines only the water
        // measurement: the draw itself is drawable (fans as lists) and its own phases judge its geometry.
        try {
            context.classification.water = water_.ResolveNativePicaWaterSurface(context.draw);
        } catch (const std::runtime_error&) {
            context.classification.water = {};
            ++water_.declinedWaterMeasurements_;
        }
    }
    FinishNativePicaDrawClassification(context.classification);
}

// The phases and side paths below are built by the layers that own them; until then each lets the draw
// go on and records nothing.

void GfxRenderingAPIVulkan::TraceSurfaceCalibrationDraw(
    const PicaDrawView& view, const Wexor::PicaShaderPipelineResult& result,
    const RendererDuomar::PicaSurfaceLightingUniforms* surfaceUniforms, bool candidate, bool authoredAppearance,
    bool isolated, bool perspective, bool uber) {
    if (!surfaceCalibrationTrace_.active) {
        return;
    }
    RendererDuomar::PicaSurfaceCalibrationDrawInputs inputs;
    inputs.features = result.applied_instrumentation_features;
    inputs.block = surfaceUniforms;
    inputs.candidate = candidate;
    inputs.authoredAppearance = authoredAppearance;
    inputs.isolated = isolated;
    inputs.perspective = perspective;
    inputs.uber = uber;
    inputs.replaysNativeMemory =
        drawRecorder_.compositionSchedule_.Purpose() == PicaCompositionPurpose::DependencyFlush;
    RendererDuomar::TracePicaSurfaceCalibrationDraw(
        surfaceCalibrationTrace_, view, inputs,
        RendererDuomar::PicaSurfaceCalibrationSettingsOf(frameSettings_.renderingSettings_.Effects,
                                                         frameSettings_.frameEffects_.nativeFidelity));
}

void NativePicaDrawRecorder::RunNativePicaDrawShaderPhase(NativePicaDrawContext& context) {
    WriteNativePicaDrawShaderInputs(context);
    const NativePicaDrawShaders shaders = host_->ResolveNativePicaDrawShaders(context.draw, context.shaderInputs);
    context.shaderResult = shaders.result;
    context.program = shaders.program;
    context.shaderDomain = shaders.domain;
    if (shaders.bindMaterialFifthMap && context.materialUnit < context.unitTextures.size()) {
        context.unitTextures[context.materialUnit] = &context.materialBundle->textures[kNativePicaMaterialMapCount];
    }
    if (context.timed) {
        context.timings.shaderResolutionMs += shaders.resolutionMs;
        context.timings.programPreparationMs += shaders.programMs;
        context.timings.shaderCacheHit = shaders.cacheHit;
        // The scene publication starts where the program time ended: one reading serves both, and only
        // the hand-over of the answer above lies between them.
        context.mark = shaders.finished != std::chrono::steady_clock::time_point{} ? shaders.finished
                                                                                   : std::chrono::steady_clock::now();
    }
}

void NativePicaDrawRecorder::RunNativePicaDrawPipelinePhase(NativePicaDrawContext& context) {
    const NativePicaDrawShaders shaders{context.shaderResult, context.program, context.shaderDomain};
    host_->SelectNativePicaDrawPipelineInto(context.draw, shaders, context.shaderInputs, context.selection);
    context.pipeline = context.selection->pipeline;
    context.pipelineProgram = context.selection->program;
    context.uberPipeline = context.selection->choice == NativePicaPipelineChoice::Uber;
    if (surfaceCalibrationTrace_->active) {
        // Surface lighting is admitted for a vertex uniform block that reaches its float registers
        // (80 bytes or more); the block is empty when the surface lighting phase made none.
        std::optional<RendererDuomar::PicaSurfaceLightingUniforms> block;
        if (context.surfaceLightingUniforms.size() == sizeof(RendererDuomar::PicaSurfaceLightingUniforms)) {
            std::memcpy(&block.emplace(), context.surfaceLightingUniforms.data(), sizeof(*block));
        }
        host_->TraceSurfaceCalibrationDraw(
            context.draw, *context.shaderResult, block ? &*block : nullptr,
            context.draw.vertexUniformBytes.size() >= 80, context.classification.perPixelExempt,
            context.classification.isolatedSurfaceLighting, context.classification.perspective, context.uberPipeline);
    }
    if (context.timed) {
        context.timings.pipelineSelectionMs += context.selection->selectionMs;
        context.timings.pipelineCountChanged = context.selection->pipelinesCreated;
        // The geometry phase starts where the selection time ended, as for the shader phase; the surface
        // calibration trace is no part of either, so after it the clock is read again.
        const std::chrono::steady_clock::time_point finished = context.selection->selectionFinished;
        context.mark = finished != std::chrono::steady_clock::time_point{} && !surfaceCalibrationTrace_->active
                           ? finished
                           : std::chrono::steady_clock::now();
    }
}

}  // namespace Frelk
