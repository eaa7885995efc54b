// The display effect graph's setup beyond the plan: what the frame offers the planner (global illumination
// sources and readiness, the upscaler, water in view and the reflection mode, the passes this build can
// run), the report of the passes the plan left out, the source target's water map, the transient images
// the enabled passes work in, and the temporal view of the target.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/backends/vulkan/PicaWaterMap.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/upscalers/UpscalerContract.h"

namespace Frelk {

namespace {

using Wexor::DisplayEffectPass;
using Wexor::EffectResource;

// Start value and multiplier for the byte-wise hash in RefreshNativePicaWaterMap. The result is
// compared only with the waterMapHash kept on the target, so it has to be stable from one frame to
// the next and nothing more.
constexpr std::uint64_t kFnvBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// Used for each image that DescribeNativePicaDisplayTransients asks for, so a pass can write it as
// a storage image and a later one can sample it.
constexpr std::uint32_t kSampledStorage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// Length of a full mip chain down to one texel, taken from the longer side: 400x240 gives
// bit_width(400) = 9 levels (400, 200, 100, 50, 25, 12, 6, 3, 1). The 1u keeps a zero extent at
// one level instead of none.
std::uint32_t HiZMipCount(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

}  // namespace

// Settles the per-frame choices on the call first and then copies them into the planner's input.
// RefuseUnavailableNativePicaDisplayPasses reads call.reflectionMode, so this has to run before
// it.
void NativePicaDisplayGraph::ResolveNativePicaDisplayFrameInputs(NativePicaDisplayGraphCall& call,
                                                                 Wexor::DisplayEffectPlanInput& input) {
    const Wexor::GraphicsSettings& renderingSettings = passes_->renderingSettings;
    const Wexor::EffectsSettings& effects = renderingSettings.Effects;
    const Wexor::GlobalIlluminationMode giMode = effects.GlobalIllumination.Mode;
    call.globalIlluminationSources = Wexor::ResolveGlobalIlluminationSources(effects.GlobalIllumination);
    // The scene distance field behind mode 1 is never available in this build.
    call.globalIlluminationReady =
        giMode == Wexor::GlobalIlluminationMode::ScreenSpaceGI ? passes_->screenSpaceGi.Prepare() : false;
    // Comes after Prepare has been tried. The published status is taken from the pass's
    // Available(), not from globalIlluminationReady.
    PublishGlobalIlluminationStatus(giMode, *call.frame.settingsRuntime);

    const Wexor::UpscalerProvider provider = renderingSettings.AA.Upscaler.Provider;
    const bool upscalerAvailable = NativePicaUpscalerAvailable(provider);

    // Water-only reflections look for water in view; a frame that drew no water has none.
    const auto& perspective = passes_->mainSceneView.CurrentPerspective();
    const bool waterReflectionsOnly = call.frame.waterReflectionsOnly;
    // True is the cautious default: without water-only reflections, or with no source target or
    // perspective to test against, water counts as in view and reflections stay on.
    call.waterInView = true;
    if (waterReflectionsOnly) {
        const std::uint64_t serial = call.frame.frameNumber;
        // The serial must match exactly, so water drawn in an earlier frame does not keep
        // reflections running in this one.
        if (call.frame.lastWaterFrame != serial) {
            call.waterInView = false;
        } else if (call.sourceTarget != nullptr && perspective.has_value()) {
            const NativePicaRenderTarget& target = *call.sourceTarget;
            const auto view = target.viewAccumulator.Resolve(serial);
            // The accumulated view and the water bodies are passed as null when they do not belong
            // to this frame, so stale bodies are never tested against the current projection. The
            // map is passed without such a check, because a refresh may leave it unchanged over
            // many frames.
            call.waterInView = Wexor::HiZWaterPossiblyInView(
                view.has_value() ? &*view : nullptr, perspective->projection, perspective->farPlane,
                target.waterBodies != nullptr && target.waterBodiesFrameSerial == serial ? target.waterBodies.get()
                                                                                         : nullptr,
                target.waterMap.get());
        }
    }
    // Mode 0 turns reflections off for this frame alone; the setting itself is untouched. With the
    // setting at 2 and no water in view this yields 0, and the fallback below, which looks for 2,
    // is skipped.
    call.reflectionMode =
        waterReflectionsOnly && !call.waterInView ? 0u : static_cast<std::uint32_t>(effects.Reflections.Mode);
    if (call.reflectionMode == 2 && !(passes_->sssr.Available() && passes_->reflectionIbl.Available() &&
                                      passes_->reflectionMaterialResolve.Available())) {
        // Without the SSSR chain the Hi-Z reflections run instead; planning them as traced would read motion
        // vectors a scene without guides cannot make, and the frame would present nothing. The fallback
        // is still recorded from the settings' mode.
        call.reflectionMode = 1;
    }
    if (call.sourceTarget != nullptr) {
        // The water-in-view test above has already read waterMap by now, so a map rebuilt here is
        // first seen by readers that come after this point.
        RefreshNativePicaWaterMap(*call.sourceTarget, call.frame.frameNumber);
    }

    input.sceneDepth = perspective.has_value();
    // Guides need a valid camera on top of the perspective, so they imply scene depth, but depth
    // can be present without them.
    input.sceneGuides = perspective.has_value() && perspective->cameraValid;
    input.smaaAvailable = passes_->smaa.Available();
    input.ambientOcclusionMode = static_cast<std::uint8_t>(effects.AO.Mode);
    // Requires the mode and a working pass together. If MXAO cannot run, both inputs derived from
    // this are false, and the planner is not asked for motion or outline guides on its behalf.
    const bool mxao = effects.AO.Mode == Wexor::AmbientOcclusionMode::MXAO && passes_->mxao.Available();
    input.ambientOcclusionUsesMotion = mxao && effects.AO.Mxao.Temporal;
    // Two of the debug views need the outline guide as well, whatever normal source is selected.
    input.ambientOcclusionUsesOutlineGuide = mxao && (effects.AO.Mxao.Normals == Wexor::MxaoNormalSource::Geometry ||
                                                      effects.MxaoDebugView == 11 || effects.MxaoDebugView == 12);
    // Takes the resolved mode from the call, not the setting, so the planner sees the water-only
    // and Hi-Z fallbacks decided above.
    input.reflectionMode = static_cast<std::uint8_t>(call.reflectionMode);
    input.globalIlluminationAvailable = call.globalIlluminationReady;
    input.globalIlluminationSpecular = effects.GlobalIllumination.Specular;
    input.screenSpaceGlobalIllumination = giMode == Wexor::GlobalIlluminationMode::ScreenSpaceGI;
    input.toon = effects.Toon.Mode != Wexor::ToonMode::Off;
    input.toonOutline = effects.Toon.OutlineEnabled;
    // A TAA pass that cannot run is planned as no anti-aliasing (as SMAA is gated above): the frame goes on
    // without the effect rather than leaving the TAA colour an unresolved read.
    const bool taaMissing = renderingSettings.AA.Mode == Wexor::AntiAliasingMode::TAA && !passes_->taa.Available();
    input.antiAliasingMode = taaMissing ? 0 : static_cast<std::uint8_t>(renderingSettings.AA.Mode);
    input.upscalerProvider = static_cast<std::uint8_t>(provider);
    input.upscalerAvailable = upscalerAvailable;
}

// Called for each frame's inputs but acts only when the status differs from the last one
// published, which keeps the log and the settings runtime from being repeated every frame.
void NativePicaDisplayGraph::PublishGlobalIlluminationStatus(Wexor::GlobalIlluminationMode mode,
                                                             Wexor::GraphicsSettingsRuntime& runtime) {
    // Any mode other than screen-space global illumination is published as not ready with an empty
    // reason.
    PublishedGlobalIlluminationStatus status{mode, false, {}};
    if (mode == Wexor::GlobalIlluminationMode::ScreenSpaceGI) {
        status.ready = passes_->screenSpaceGi.Available();
        if (!status.ready) {
            status.reason = passes_->screenSpaceGi.UnavailableReason();
        }
    }
    if (globalIlluminationStatus_ == status) {
        return;
    }
    // Stored before it is reported, so the next call with the same mode, readiness and reason
    // returns early.
    globalIlluminationStatus_ = status;
    if (mode == Wexor::GlobalIlluminationMode::ScreenSpaceGI) {
        std::fprintf(stderr, "KESTROWE_SCREEN_SPACE_GI ready=%d reason=\"%s\"\n", status.ready ? 1 : 0,
                     status.reason.c_str());
    }
    // The runtime hears of each change, including a switch away from screen-space global
    // illumination; the stderr line above is limited to that one mode.
    runtime.PublishGlobalIlluminationStatus({status.mode, status.ready, status.reason});
}

// Marks the passes that cannot run, each with its reason, before the plan's drops are reported.
// ReportDroppedNativePicaDisplayPasses later uses these refusals to tell a missing pass from one
// dropped for other causes.
void NativePicaDisplayGraph::RefuseUnavailableNativePicaDisplayPasses(
    const NativePicaDisplayGraphCall& call, Wexor::DisplayEffectPassAvailability& availability) const {
    // Both arguments are evaluated at the call, so UnavailableReason() is also asked of passes
    // that are available; the text is simply not used then.
    const auto refuse = [&](DisplayEffectPass pass, bool available, const std::string& reason) {
        if (!available) {
            availability.Refuse(pass, reason);
        }
    };
    // One planner pass stands for three implementations, so only the one the setting selects
    // decides its availability. Modes other than CACAO and MXAO are judged by GTAO.
    switch (passes_->renderingSettings.Effects.AO.Mode) {
        case Wexor::AmbientOcclusionMode::CACAO:
            refuse(DisplayEffectPass::AmbientOcclusion, passes_->cacao.Available(), passes_->cacao.UnavailableReason());
            break;
        case Wexor::AmbientOcclusionMode::MXAO:
            refuse(DisplayEffectPass::AmbientOcclusion, passes_->mxao.Available(), passes_->mxao.UnavailableReason());
            break;
        default:
            refuse(DisplayEffectPass::AmbientOcclusion, passes_->gtao.Available(), passes_->gtao.UnavailableReason());
            break;
    }
    refuse(DisplayEffectPass::Motion, passes_->motionVectors.Available(), passes_->motionVectors.UnavailableReason());
    refuse(DisplayEffectPass::HiZ, passes_->hiZDepthPyramid.Available(), passes_->hiZDepthPyramid.UnavailableReason());
    refuse(DisplayEffectPass::WorkingColor, passes_->linearSceneColor.Available(),
           passes_->linearSceneColor.UnavailableReason());
    // Uses the resolved mode, which may be lower than the setting. For example, a setting of 2
    // with no SSSR arrives here as 1: traced is false, and the Hi-Z pass alone decides whether
    // reflections are refused.
    if (call.reflectionMode != 0) {
        // Traced reflections fall back to the Hi-Z ones when their own chain is missing.
        const bool traced = call.reflectionMode == 2 && passes_->sssr.Available() &&
                            passes_->motionVectors.Available() && passes_->linearSceneColor.Available() &&
                            passes_->reflectionIbl.Available() && passes_->reflectionMaterialResolve.Available();
        // Traced reflections asked for and planned as Hi-Z ones name the missing SSSR pass as the cause.
        const bool tracedAsked =
            passes_->renderingSettings.Effects.Reflections.Mode == Wexor::ReflectionMode::FidelityFXSSSR;
        // The SSSR reason is given only if Hi-Z reflections are missing too, since otherwise the
        // pass is not refused. If SSSR itself is present, the Hi-Z pass's reason is used.
        refuse(DisplayEffectPass::Reflections, traced || passes_->hiZReflection.Available(),
               tracedAsked && !passes_->sssr.Available() ? passes_->sssr.UnavailableReason()
                                                         : passes_->hiZReflection.UnavailableReason());
    } else {
        // Reflections from the global illumination's specular part are lit and resolved by these two.
        refuse(DisplayEffectPass::Reflections, passes_->reflectionIbl.Available(),
               passes_->reflectionIbl.UnavailableReason());
        refuse(DisplayEffectPass::Reflections, passes_->reflectionMaterialResolve.Available(),
               passes_->reflectionMaterialResolve.UnavailableReason());
    }
    refuse(DisplayEffectPass::Composite, passes_->sceneComposite.Available(),
           passes_->sceneComposite.UnavailableReason());
    refuse(DisplayEffectPass::TAA, passes_->taa.Available(), passes_->taa.UnavailableReason());
    refuse(DisplayEffectPass::SMAA, passes_->smaa.Available(), passes_->smaa.UnavailableReason());
}

namespace {

// The capability that says a dropped pass's effect cannot be had in this build: the pass's own, or, for
// the composite, global illumination's, which is never shown without it.
std::optional<Wexor::GraphicsCapability> CapabilityOfDroppedPass(const Wexor::DroppedDisplayEffectPass& dropped,
                                                                 const Wexor::EffectsSettings& effects) {
    using Wexor::GraphicsCapability;
    // An empty result means no capability is changed for this drop; the warning has already been
    // logged by then.
    switch (dropped.pass) {
        case DisplayEffectPass::Motion:
            return GraphicsCapability::MotionVectors;
        case DisplayEffectPass::TAA:
            return GraphicsCapability::TemporalHistory;
        case DisplayEffectPass::WorkingColor:
            return GraphicsCapability::LinearSceneColor;
        case DisplayEffectPass::SMAA:
            return GraphicsCapability::Smaa1x;
        // Only CACAO and MXAO have a capability of their own here, so losing the pass under
        // another mode is logged and nothing more.
        case DisplayEffectPass::AmbientOcclusion:
            if (effects.AO.Mode == Wexor::AmbientOcclusionMode::CACAO) {
                return GraphicsCapability::Cacao;
            }
            if (effects.AO.Mode == Wexor::AmbientOcclusionMode::MXAO) {
                return GraphicsCapability::Mxao;
            }
            return std::nullopt;
        case DisplayEffectPass::Reflections:
            if (effects.Reflections.Mode == Wexor::ReflectionMode::FidelityFXSSSR) {
                return GraphicsCapability::FidelityFxSssr;
            }
            return std::nullopt;
        case DisplayEffectPass::Composite:
            // The composite serves other effects too, so its loss counts against global
            // illumination only when that setting is the one that asked for it.
            if (dropped.setting != "Graphics.Effects.GlobalIllumination.Mode") {
                return std::nullopt;
            }
            if (effects.GlobalIllumination.Mode == Wexor::GlobalIlluminationMode::ScreenSpaceGI) {
                return GraphicsCapability::ScreenSpaceGi;
            }
            return GraphicsCapability::BrixelizerGi;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Logs what the planner left out and, where the pass itself was refused, switches the matching
// capability off. It never switches one back on.
void NativePicaDisplayGraph::ReportDroppedNativePicaDisplayPasses(
    const Wexor::DisplayEffectPlan& plan, const Wexor::DisplayEffectPassAvailability& availability,
    Wexor::GraphicsSettingsRuntime& runtime) {
    for (const Wexor::DroppedDisplayEffectPass& dropped : plan.dropped) {
        // The set holds pass, setting and reason together, so the same drop repeated every frame
        // is handled once, while a new reason for the same pass is reported again. A repeat skips
        // the capability update as well as the warning.
        if (!reportedDisplayEffectDrops_
                 .emplace(static_cast<std::uint8_t>(dropped.pass), dropped.setting, dropped.reason)
                 .second) {
            continue;
        }
        const std::string_view pass = Wexor::DisplayEffectPassName(dropped.pass);
        spdlog::warn("WEXOR display effect pass {} dropped with the setting {} that asked for it: {}", pass,
                     dropped.setting, dropped.reason);
        // A graph that did not compile says nothing about what this build has.
        if (availability.Refusal(dropped.pass) == nullptr) {
            continue;
        }
        if (const auto capability = CapabilityOfDroppedPass(dropped, passes_->renderingSettings.Effects)) {
            runtime.SetCapability(*capability, false, dropped.reason);
        }
    }
}

// Rebuilds the target's water map only when the set of water triangles has changed, since the keys
// are much cheaper to hash than the map is to build.
void NativePicaDisplayGraph::RefreshNativePicaWaterMap(NativePicaRenderTarget& target, std::uint64_t frameNumber) {
    // Keys left from another frame, or none at all, leave the existing map and its hash in place,
    // so a frame without water does not discard the map.
    if (target.waterTrianglesFrameSerial != frameNumber || target.waterTriangleKeys.empty()) {
        return;
    }
    std::vector<std::uint64_t> keys = target.waterTriangleKeys;
    // Sorting a copy makes the hash independent of draw order: the same draws submitted in another
    // sequence do not cause a rebuild. The target's own list keeps its order.
    std::sort(keys.begin(), keys.end());
    std::uint64_t hash = kFnvBasis;
    for (const std::uint64_t key : keys) {
        for (std::uint32_t byte = 0; byte < 8; ++byte) {
            // Bytes are taken by shifting, lowest first, so the result does not depend on the
            // machine's byte order. A key of 0x0102 folds in 0x02, then 0x01, then six zero bytes,
            // which still count through the multiplication.
            hash ^= (key >> (byte * 8)) & 0xFFu;
            hash *= kFnvPrime;
        }
    }
    if (hash != target.waterMapHash) {
        // Borrowed pointers for the length of the build; target.waterTriangles keeps the triangles
        // alive.
        std::vector<const RendererDuomar::PicaWaterTriangles*> draws;
        draws.reserve(target.waterTriangles.size());
        for (const std::shared_ptr<const RendererDuomar::PicaWaterTriangles>& triangles : target.waterTriangles) {
            draws.push_back(triangles.get());
        }
        // A new map is put in place instead of editing the old one, so anyone still sharing the
        // previous map keeps an unchanged copy.
        target.waterMap = std::make_shared<const RendererDuomar::PicaWaterMap>(BuildPicaWaterMap(draws));
        target.waterMapHash = hash;
        ++target.waterMapRebuilds;
    }
}

// Lists the images the enabled passes need. It also writes compositeExtent, workingExtent and
// upscaledExtent to the call, so those are set even when the list comes out empty.
std::vector<Wexor::EffectTransientImageRequirement> NativePicaDisplayGraph::DescribeNativePicaDisplayTransients(
    NativePicaDisplayGraphCall& call) const {
    const Wexor::DisplayEffectPlan& plan = call.plan;
    const NativePicaRenderTarget* target = call.preparedTarget;
    const VkExtent2D targetExtent = target != nullptr ? VkExtent2D{target->width, target->height} : call.image.extent;
    const bool reflections = plan.Enabled(DisplayEffectPass::Reflections);
    // Without a composite or a prepared target, the later colour passes work at the size of the
    // incoming image.
    call.compositeExtent =
        plan.Enabled(DisplayEffectPass::Composite) && target != nullptr ? targetExtent : call.image.extent;
    // Only traced reflections (mode 2) move the linear scene colour to the target's size; Hi-Z
    // reflections leave it at the image's size.
    call.workingExtent =
        plan.reflectionMode == 2 && reflections && target != nullptr ? targetExtent : call.image.extent;
    const bool upscaling = plan.Enabled(DisplayEffectPass::NIS) || plan.Enabled(DisplayEffectPass::TemporalUpscaler);
    const EffectResource upscalerRead = FirstColourRead(
        call, plan.Enabled(DisplayEffectPass::NIS) ? DisplayEffectPass::NIS : DisplayEffectPass::TemporalUpscaler);
    VkExtent2D upscalerInput = targetExtent;
    // The upscaler's input size follows the colour it reads. With an 800x480 target and a 400x240
    // image, reading CompositeColor keeps 800x480, reading DisplaySource or UpscalerSource gives
    // 400x240, and LinearSceneColor gives whatever workingExtent was chosen above.
    if (target == nullptr || !upscaling || upscalerRead == EffectResource::DisplaySource ||
        upscalerRead == EffectResource::LinearSceneColor || upscalerRead == EffectResource::UpscalerSource) {
        upscalerInput = upscalerRead == EffectResource::LinearSceneColor ? call.workingExtent : call.image.extent;
    }
    // Resolved even when no upscaler is planned, but an image of this size is requested only when
    // one is.
    const Wexor::UpscalerContract contract = Wexor::ResolveUpscalerContractFromRender(
        static_cast<Wexor::UpscalerProvider>(plan.upscalerProvider), passes_->renderingSettings.AA.Upscaler.Quality,
        upscalerInput.width, upscalerInput.height);
    call.upscaledExtent = {contract.outputWidth, contract.outputHeight};

    std::vector<Wexor::EffectTransientImageRequirement> requirements;
    const auto want = [&](EffectResource resource, VkFormat format, VkExtent2D extent, std::uint32_t mips = 1) {
        Wexor::EffectTransientImageRequirement entry;
        entry.resource = resource;
        entry.format = static_cast<std::uint32_t>(format);
        entry.width = extent.width;
        entry.height = extent.height;
        entry.mipLevels = mips;
        entry.usage = kSampledStorage;
        requirements.push_back(entry);
    };
    constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;
    // The images in this block describe the scene in the target's terms, so without a prepared
    // target none is requested; only the SMAA and upscaled colours below can be.
    if (target != nullptr) {
        if (plan.Enabled(DisplayEffectPass::Motion)) {
            want(EffectResource::MotionVectors, kHalf4, targetExtent);
            want(EffectResource::ReactiveMask, VK_FORMAT_R16_SFLOAT, targetExtent);
        }
        if (plan.Enabled(DisplayEffectPass::AmbientOcclusion)) {
            want(EffectResource::AmbientOcclusion, VK_FORMAT_R32_SFLOAT, targetExtent);
        }
        // The only image here with more than one mip level; its chain runs down to a single texel.
        if (plan.Enabled(DisplayEffectPass::HiZ)) {
            want(EffectResource::HiZPyramid, VK_FORMAT_R32_SFLOAT, targetExtent,
                 HiZMipCount(targetExtent.width, targetExtent.height));
        }
        if (plan.Enabled(DisplayEffectPass::WorkingColor)) {
            want(EffectResource::LinearSceneColor, kHalf4, call.workingExtent);
        }
        if (reflections) {
            want(EffectResource::Reflections, kHalf4, targetExtent);
        }
        if (plan.Enabled(DisplayEffectPass::GlobalIllumination)) {
            want(EffectResource::GlobalIlluminationDiffuse, kHalf4, targetExtent);
            // The specular image is a separate choice within global illumination: the pass can run
            // with diffuse alone.
            if (call.globalIlluminationSpecular) {
                want(EffectResource::GlobalIlluminationSpecular, kHalf4, targetExtent);
            }
        }
        if (plan.Enabled(DisplayEffectPass::Composite)) {
            want(EffectResource::CompositeColor, kHalf4, targetExtent);
        }
    }
    if (plan.Enabled(DisplayEffectPass::SMAA)) {
        want(EffectResource::SmaaColor, kHalf4, call.compositeExtent);
    }
    if (upscaling) {
        want(EffectResource::UpscaledColor, kHalf4, call.upscaledExtent);
    }
    return requirements;
}

// Sizes the transient arena for this frame's plan and hands the resulting images to the call. The
// plan must be final, because both the image list and the allocation are derived from it.
void NativePicaDisplayGraph::PrepareNativePicaDisplayTransients(NativePicaDisplayGraphCall& call) {
    const Wexor::DisplayEffectPlan& plan = call.plan;
    const std::vector<Wexor::EffectTransientImageRequirement> requirements = DescribeNativePicaDisplayTransients(call);
    Wexor::NriEffectGraphTransientImageArena& transientArena = passes_->transientArena;
    if (requirements.empty()) {
        return;  // the arena keeps whatever it holds
    }
    const Wexor::EffectTransientAllocationPlan allocation =
        Wexor::BuildEffectTransientAllocationPlan(plan.graph, requirements);
    // The order matters when images are to be replaced: finish the recorded work, release what the
    // clients hold on the old images, and only then configure. If the work does not complete, the
    // exception leaves the arena as it was.
    if (transientArena.ReplacesConfigurationFor(allocation)) {
        // Recorded frames may still sample the images the new configuration replaces.
        if (!interop_.CompleteRecordedWork()) {
            throw std::runtime_error("effect graph image clients: recorded work did not complete");
        }
        passes_->host.ReleaseEffectGraphImageClients();
    }
    const bool configured = transientArena.Configure(allocation);
    const Wexor::NriEffectGraphTransientImageStats& stats = transientArena.Stats();
    // Recorded before the result is checked, so a failed configuration shows up in the diagnostics
    // too.
    passes_->diagnostics.RecordEffectTransientImageArena(allocation.Summary(), configured, stats.lastAllocatedSlots,
                                                         stats.lastReused);
    // A failed configuration leaves call.transients as it was on entry; nothing is looked up from
    // the arena.
    if (!configured) {
        return;
    }
    // The table is indexed by the resource's enum value. Only the resources requested this frame
    // are written, and the lookup has to follow Configure, which may have replaced the images.
    for (const Wexor::EffectTransientImageRequirement& entry : requirements) {
        call.transients[static_cast<std::size_t>(entry.resource)] = transientArena.Find(entry.resource);
    }
}

// Builds this frame's view for the temporal effects and passes it to the history store, which
// returns it with its history validity and reset reason.
void NativePicaDisplayGraph::PrepareNativePicaTemporalView(NativePicaDisplayGraphCall& call) {
    const NativePicaRenderTarget* target = call.preparedTarget;
    if (!call.temporalInputs || target == nullptr) {
        return;
    }
    Wexor::TemporalViewInput input;
    // History is kept per target, identified by its namespace and its colour and depth addresses,
    // so two targets in one frame do not share a history.
    input.key = {target->key.namespaceId, target->key.colorAddress, target->key.depthAddress};
    input.frameSerial = call.frame.frameNumber;
    const Wexor::NativeSceneView& mainSceneView = passes_->mainSceneView;
    const RendererDuomar::PicaFrameTemporalSample& sample = mainSceneView.TemporalSample();
    // Zero stands in when the scene view has no temporal sample.
    input.continuityEpoch = sample.Available() ? sample.continuityEpoch : 0;
    input.extent = {target->width, target->height};
    // Without a perspective these fields keep their defaults, but Prepare is still called for this
    // frame serial.
    if (const auto& perspective = mainSceneView.CurrentPerspective(); perspective.has_value()) {
        input.projection = perspective->projection;
        input.clip = perspective->worldToClip;
        input.eye = perspective->eye;
        input.target = perspective->target;
    }
    // Disabled jitter is passed as zero, whatever offset the frame still carries.
    const std::array<float, 2> jitter = call.frame.jitterEnabled ? call.frame.jitter : std::array<float, 2>{};
    // Turns the offset into a fraction of the target's size: 0.5 on a 400-wide target becomes
    // 0.00125. The lower bound of 1 avoids dividing by zero on an empty target.
    input.jitter = {jitter[0] / static_cast<float>(std::max(target->width, 1u)),
                    jitter[1] / static_cast<float>(std::max(target->height, 1u))};
    call.temporalView = passes_->temporalHistories.Prepare(input);
    // A camera jump gets its own flag beside the numeric reset reason, so the diagnostics can tell
    // it from other resets.
    passes_->diagnostics.RecordTemporalHistory(
        call.temporalView->historyValid != 0,
        call.temporalView->resetReason == Wexor::TemporalResetReason::CameraJumped,
        static_cast<std::uint32_t>(call.temporalView->resetReason));
}

}  // namespace Frelk
