// The frame start's settings state and the decisions that only read and write it.
#include "frelk/backends/vulkan/core/VulkanFrameSettings.h"

#include <string>
#include <utility>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace Frelk {

namespace {

// Keeps the settings a frame works with and reports which histories a change makes stale, leaving
// the resets themselves to the caller. The Take methods compare the incoming state with the stored
// one and only then replace it, so each change is reported once. TakeRenderingSettings should come
// before ConfigureTexturePacks, which compares the revision it stored. The Apply methods copy a
// frame's decisions into frameEffects_.
bool PbrSurfaceLighting(Wexor::SurfaceLightingMode mode) {
    return mode == Wexor::SurfaceLightingMode::PerPixelPBR || mode == Wexor::SurfaceLightingMode::NativePBR;
}

}  // namespace

// A runtime set on this object wins; otherwise the process-wide instance is used.
Wexor::GraphicsSettingsRuntime& VulkanFrameSettings::SettingsRuntime() const {
    return settingsRuntime_ != nullptr ? *settingsRuntime_ : Wexor::GraphicsSettingsRuntime::Instance();
}

FrameHistoryResets VulkanFrameSettings::TakeEnvironmentLighting(const RendererDuomar::PicaEnvironmentLighting& next) {
    const EnvironmentLightingChange change = ClassifyEnvironmentLightingChange(environmentLighting_, next);
    environmentLighting_ = next;
    return {change.resetTemporalHistory, change.invalidateShadowHistory};
}

FrameHistoryResets VulkanFrameSettings::TakeRenderingSettings(Wexor::GraphicsSettings next, std::uint64_t revision) {
    FrameHistoryResets resets;
    // Both comparisons need the old settings, so they come before the move.
    resets.invalidateShadowHistory = ShadowHistoryInvalidated(renderingSettings_, next);
    // Revision 0 marks that no settings were taken yet, so the first call reports no temporal
    // reset. The shadow check has no such exception.
    resets.resetTemporalHistory = settingsRevision_ != 0 && TemporalHistoryInvalidated(renderingSettings_, next);
    renderingSettings_ = std::move(next);
    settingsRevision_ = revision;
    return resets;
}

bool VulkanFrameSettings::ConfigureTexturePacks() {
    ::Wexor::Renderer::VavareTexturePackRuntime& packs = ::Wexor::Renderer::VavareTexturePackRuntime::Instance();
    // Reconfigures the packs only when the settings revision has moved since the last time.
    if (settingsRevision_ != texturePackRevision_) {
        const Wexor::VavareTexturePackSettings& options = renderingSettings_.TexturePacks.Vavare;
        packs.Configure({options.DumpTextures, options.LoadCustomTextures, ::Wexor::Renderer::kVavareTitleIdentifier,
                         std::string(), options.LoadDirectory, options.DumpDirectory});
        texturePackRevision_ = settingsRevision_;
    }
    // Read after Configure, so changes it makes to these counters are seen in the same call.
    texturePackGeneration_ = packs.Generation();
    const std::uint64_t materialRevision = packs.MaterialRevision();
    const bool reset =
        materialRevision != materialRevision_ && PbrSurfaceLighting(renderingSettings_.Effects.SurfaceLighting);
    // Stored even when no reset is reported. If it moves from 4 to 5 under non-PBR lighting, a
    // later switch to PBR doesn't count that change again.
    materialRevision_ = materialRevision;
    return reset;
}

void VulkanFrameSettings::NoteTemporalHistoryReset() {
    ++taaHistoryResets_;
    frameEffects_.historyValid = false;
}

void VulkanFrameSettings::NoteShadowHistoryInvalidation() {
    ++shadowHistoryInvalidations_;
}

Wexor::CompiledEffectGraph VulkanFrameSettings::BuildEffectGraph(
    const RendererDuomar::PicaAttachmentFeatureRequests& requests) const {
    // An installed builder replaces the standard graph entirely.
    return effectGraphBuilder_ ? effectGraphBuilder_(requests) : Wexor::BuildPicaExtensionGraph(requests);
}

void VulkanFrameSettings::ApplyFrameEffects(const FrameEffectDecisions& decisions) {
    frameEffects_.nativeFidelity = decisions.nativeFidelity;
    frameEffects_.jitterEnabled = decisions.jitterEnabled;
    frameEffects_.postProcessAntiAliasing = decisions.postProcessAntiAliasing;
    frameEffects_.beforeUiAntiAliasing = decisions.beforeUiAntiAliasing;
    frameEffects_.upscalerUiOverlay = decisions.upscalerUiOverlay;
    frameEffects_.motionVectorsRequested = decisions.motionVectorsRequested;
    // History is wanted only when motion vectors are requested outside native fidelity.
    frameEffects_.temporalHistoryWanted = decisions.motionVectorsRequested && !decisions.nativeFidelity;
}

FrameTemporalChange VulkanFrameSettings::ApplyTemporalState(const FrameEffectDecisions& decisions) {
    // Without jitter the offset is set to zero, so the last frame's offset can't carry over.
    frameEffects_.jitter = decisions.jitterEnabled
                               ? Wexor::TemporalJitterForFrame(temporalFrameCounter_, decisions.jitterPhaseCount)
                               : std::array<float, 2>{0.0f, 0.0f};
    // Only clears the flag; turning ambient occlusion on doesn't set it here.
    if (renderingSettings_.Effects.AO.Mode == Wexor::AmbientOcclusionMode::Off) {
        frameEffects_.aoFlag = false;
    }
    fxaaActive_ = decisions.fxaaActive;
    return {!decisions.motionVectorsRequested, !decisions.jitterEnabled};
}

}  // namespace Frelk
