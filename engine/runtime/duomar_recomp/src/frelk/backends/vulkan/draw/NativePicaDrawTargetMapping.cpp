// The render target and render pass of a native PICA draw: the target with its before-draw anchors and
// the jitter (phase 5), then the pass opened or kept, whole-target UI promotion, the viewport and scissor
// on the target, the content serials, the draw's own picture and its bars, and the push constants
// (phase 8).
#include "frelk/backends/vulkan/draw/NativePicaDrawTargetMapping.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometryPhase.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawPlacement.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/nri/PicaDynamicRenderingScope.h"
#include "frelk/wexor/scene/PicaDrawGeometryCoverage.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

namespace Frelk {

using RendererDuomar::PicaCompositionPurpose;
using RendererDuomar::PicaDrawView;

namespace {

// The vertex uniform block: the boolean word at the start, the 96 float registers from byte 80.
constexpr std::size_t kCoverageFloatRegisterOffset = 80;
// Upper bound handed to the coverage test in ClassifyNativePicaWholeTargetUi, which keeps that
// per-draw test for small geometry such as a full-screen quad.
constexpr std::uint32_t kCoverageVertexLimit = 16;

// Reads the leading word of the vertex uniforms with memcpy, since the byte span promises no
// alignment. A block shorter than four bytes yields zero instead of a read past its end.
std::uint32_t CoverageVertexBooleans(std::span<const std::uint8_t> vertexUniforms) {
    std::uint32_t word = 0;
    if (vertexUniforms.size() >= sizeof(word)) {
        std::memcpy(&word, vertexUniforms.data(), sizeof(word));
    }
    return word;
}

}  // namespace

// Runs before BeginNativePicaDrawPass, which dereferences context.target without a null check;
// this is where that pointer is set. The target is looked up before the anchors because they take
// it as an argument.
void NativePicaDrawTargetMapping::PrepareNativePicaDrawTarget(NativePicaDrawContext& context) {
    const PicaDrawView& draw = context.draw;
    host_->PublishNativePicaDrawScene(context);
    NativePicaRenderTarget& target = host_->GetOrCreateNativePicaRenderTarget(draw, 0, 0);
    host_->ExecuteNativePicaBeforeDrawAnchors(target, draw, context.timings.anchorsMs, context.timings.anchorShadowsMs);
    target.usesWBufferDepth = draw.wBuffering;
    context.target = &target;
    // Jitter in the target's normalised device units; a dependency flush renders for copies, unjittered,
    // and reads no frame.
    const bool flush = schedule_.Purpose() == PicaCompositionPurpose::DependencyFlush;
    // The size test protects the two divisions below. When it fails, or when the frame has jitter
    // off, context.jitter keeps the value it came in with.
    if (!flush && target.width != 0 && target.height != 0) {
        const NativePicaDrawTargetFrame frame = host_->DrawTargetFrame();
        if (frame.jitterEnabled) {
            // Normalised device coordinates span two units across the target, hence the factor of
            // two: a jitter of 0.5 pixels on a target 400 wide becomes 2 * 0.5 / 400 = 0.0025.
            context.jitter = {2.0f * frame.jitter[0] / static_cast<float>(target.width),
                              2.0f * frame.jitter[1] / static_cast<float>(target.height)};
        }
    }
    // Without a history entry the current jitter stands in for the previous one.
    context.previousJitter = context.jitter;
    // Comes after the fallback above, which would otherwise overwrite a previous jitter that the
    // history supplies.
    host_->TrackNativePicaDrawHistory(context);
}

// Opens or keeps the pass, settles whether the plain recording or the bridge owns the draw, then
// classifies and maps it. Needs the target from PrepareNativePicaDrawTarget and the unit textures
// already resolved. Both exceptions are thrown after the pass has been begun, so a caller that
// catches one must expect it to be open.
void NativePicaDrawTargetMapping::BeginNativePicaDrawPass(NativePicaDrawContext& context) {
    NativePicaRenderTarget& target = *context.target;
    bool storageWritten = false;
    for (const TextureRecord* texture : context.unitTextures) {
        storageWritten = storageWritten || (texture != nullptr && texture->liveView);
    }
    // One unit with a live view is enough to need the barrier. Other draws skip this block, so
    // they don't pay for splitting the pass.
    if (storageWritten) {
        // The draw samples what earlier draws wrote through storage writes: those writes land first.
        const NativePicaDrawTargetFrame frame = host_->DrawTargetFrame();
        // The pass is ended first because Vulkan restricts the barriers that may be recorded
        // inside one. BeginNativePicaRenderPass below opens it again for this draw.
        host_->EndNativePicaRenderPass();
        VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_WRITE_BIT,
                                VK_ACCESS_SHADER_READ_BIT};
        // Writer and reader are both fragment shaders, so the fragment stage stands on both sides.
        // A global memory barrier covers the writes without naming an image, and changes no image
        // layout.
        vkCmdPipelineBarrier(frame.commandBuffer, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
    }
    host_->BeginNativePicaRenderPass(target);
    host_->ApplyPendingNativePicaMemoryFills(target);
    // Asked only once the pass has been begun, because the answer describes the scope active at
    // that moment, and that scope is the one this draw will record into.
    const bool scopeOwned = dynamicRendering_->ActiveOwnedByNri();
    // A draw without a pipeline records nothing (RecordNativePicaDrawCommands), so it needs no ownership.
    if (scopeOwned && !context.packedUsable && context.pipeline != nullptr) {
        throw std::runtime_error(NativePicaOwnershipMessage(context));
    }
    context.owned = scopeOwned;
    if (target.shadowStorage.view == VK_NULL_HANDLE) {
        throw std::runtime_error("native PICA render target has no shadow storage image");
    }
    if (!context.owned) {
        // Only the plain recording binds the Vulkan descriptor set; an owned draw hands the same ranges and
        // images to the bridge, whose descriptors it binds. The pass's time so far stays where it was counted.
        context.Mark(&NativePicaDrawCpuPhases::scenePublicationMs);
        geometry_.WriteNativePicaDrawDescriptors(context);
        context.Mark(&NativePicaDrawCpuPhases::descriptorMs);
    }

    // Classification has to come before mapping: MapNativePicaDrawOntoTarget picks the placement,
    // the bars and the scene commit from the effectiveDomain and pictureKind written here.
    ClassifyNativePicaWholeTargetUi(context);
    MapNativePicaDrawOntoTarget(context);
}

// Builds the text of the ownership exception and changes nothing. It tolerates a null pipeline and
// null geometry, which print as 0 and an empty packing error, so composing the message cannot hide
// the failure being reported.
std::string NativePicaDrawTargetMapping::NativePicaOwnershipMessage(const NativePicaDrawContext& context) const {
    const PicaDrawView& draw = context.draw;
    const Wexor::PicaPreparedGeometry* geometry = context.geometry.geometry;
    const bool ownedPipeline = context.pipeline != nullptr && pipelineBridge_->OwnedPipelineReady(context.pipeline->id);
    std::ostringstream text;
    text << "NRI PICA draw ownership is unavailable in an NRI-owned rendering scope [owned_draws="
         << (pipelineBridge_->OwnedDrawsEnabled() ? 1 : 0) << ", owned_pipeline=" << (ownedPipeline ? 1 : 0)
         << ", packed_geometry=" << (geometry != nullptr && geometry->packed ? 1 : 0)
         << ", submission_id=" << draw.drawId << ", vertex_shader=" << draw.vertexShaderKey
         << ", fragment_shader=" << draw.fragmentShaderKey
         << ", packed_error=" << (geometry != nullptr ? geometry->packingError : std::string()) << "]";
    return text.str();
}

// Promotes a UI draw that covers a whole target already holding scene draws to its own domain, and
// sorts its picture into a kind. Both results are first set to the unpromoted state, so the early
// return and a failed coverage test leave the draw as it was submitted.
void NativePicaDrawTargetMapping::ClassifyNativePicaWholeTargetUi(NativePicaDrawContext& context) {
    const PicaDrawView& draw = context.draw;
    context.effectiveDomain = draw.domain;
    context.pictureKind = NativePicaPictureKind::None;
    // The viewport may overhang the framebuffer but not fall short of it. On a 400 by 240
    // framebuffer, corner (0, 0) with size 400 by 240 passes, while a width of 399 fails.
    const bool wholeViewport = draw.viewportCornerX <= 0.0f && draw.viewportCornerY <= 0.0f &&
                               draw.viewportCornerX + draw.viewportWidth >= draw.framebufferWidth &&
                               draw.viewportCornerY + draw.viewportHeight >= draw.framebufferHeight;
    if (!wholeViewport || draw.domain != kNativePicaUiDomain ||
        !mainSceneFrame_->HasSceneDrawOnColorTarget(draw.colorPhysicalAddress)) {
        return;
    }
    // A draw without textures starts out as Copies. Otherwise one texture with copy references is
    // enough for that, whereas Opaque needs every texture format to be opaque.
    bool copies = draw.textures.empty();
    bool opaque = true;
    for (const RendererDuomar::PicaTextureView& texture : draw.textures) {
        copies = copies || !texture.copyReferences.empty();
        opaque = opaque && NativePicaTextureFormatIsOpaque(texture.format);
    }
    bool covers = false;
    // A viewport that covers the target says nothing about the triangles inside it, so the
    // geometry is tested too. The size check must precede subspan, whose offset may not exceed the
    // span; at exactly 80 bytes the register span is empty.
    if (draw.vertexUniformBytes.size() >= kCoverageFloatRegisterOffset) {
        covers = RendererDuomar::PicaDrawGeometryCoversViewport(
            draw, CoverageVertexBooleans(draw.vertexUniformBytes),
            draw.vertexUniformBytes.subspan(kCoverageFloatRegisterOffset), kCoverageVertexLimit);
    }
    if (covers) {
        context.effectiveDomain = kNativePicaWholeTargetUiDomain;
        // Copies is tested first, so a draw that samples a copied texture in a format with alpha
        // is Copies and not Overlay.
        context.pictureKind = copies   ? NativePicaPictureKind::Copies
                              : opaque ? NativePicaPictureKind::Opaque
                                       : NativePicaPictureKind::Overlay;
    }
    // Counts each draw that got as far as the coverage test, with its outcome; draws turned away
    // by the early return are not recorded.
    diagnostics_->RecordWholeTargetUiDraw(covers);
}

void NativePicaDrawTargetMapping::MapNativePicaDrawOntoTarget(NativePicaDrawContext& context) {
    const PicaDrawView& draw = context.draw;
    NativePicaRenderTarget& target = *context.target;
    const std::uint32_t tw = target.width;
    const std::uint32_t th = target.height;
    const std::uint32_t fw = draw.framebufferWidth;
    const std::uint32_t fh = draw.framebufferHeight;
    // The screen's height is found only for a mapping it can change.
    const std::uint32_t outputHeight =
        NativePicaPictureReadsOutputHeight(fw, fh, context.effectiveDomain, context.pictureKind)
            ? host_->NativePicaScreenExtent().height
            : 0;
    const NativePicaDrawPlacement& placement =
        placement_.Place(draw, tw, th, outputHeight, context.effectiveDomain, context.pictureKind);
    context.mapping = placement.mapping;
    host_->SetNativePicaDrawViewport(placement.viewport);

    // Takes the submitted domain, not the effective one: promotion changes how the draw is placed,
    // while the serials still follow what was submitted.
    host_->AdvanceNativePicaContentSerials(target, draw.domain);
    constexpr std::uint8_t kScissorExclude = 1;
    const bool wholeTargetUi = context.effectiveDomain == kNativePicaWholeTargetUiDomain;
    // Has to follow the serial advance above, so that the committed value is the content serial as
    // it stands for this draw. A draw that excludes by scissor leaves a hole, and one that doesn't
    // cover the target leaves old content, so neither commits.
    if (draw.scissorMode != kScissorExclude && wholeTargetUi && placement.coversTarget && DrawsItsOwnPicture(context)) {
        // The picture redraws the committed scene from its own copy.
        target.committedSceneSerial = target.contentSerial;
    }
    // Bars belong to opaque pictures only; an overlay is merely counted, and a Copies picture gets
    // neither treatment.
    if (context.pictureKind == NativePicaPictureKind::Opaque) {
        context.pictureBars = NativePicaPictureBars(context.mapping, fw, fh, tw, th);
        host_->PaintNativePicaPictureBars(target, context.pictureBars);
        diagnostics_->RecordOwnPictureDraw(static_cast<std::uint32_t>(context.pictureBars.size()));
    } else if (context.pictureKind == NativePicaPictureKind::Overlay) {
        diagnostics_->RecordPictureOverlayDraw();
    }
    const NativePicaRect& scissor = placement.scissor;
    context.scissor = scissor;
    host_->SetNativePicaDrawScissor({{scissor.x, scissor.y}, {scissor.width, scissor.height}});

    NativePicaDrawPushConstants& push = context.pushConstants;
    // Zeroes are pushed unless rigid motion is in use, so a value left in the context cannot reach
    // the shader. Rigid motion also takes precedence in the mode below: 2 when used, else the
    // draw's correspondence mode when tracked, else 0.
    push.rigidMotion = context.rigidMotionUsed ? context.rigidMotion : std::array<float, 2>{};
    push.temporalMode = context.rigidMotionUsed ? 2.0f
                        : context.tracked       ? static_cast<float>(draw.temporalCorrespondenceMode)
                                                : 0.0f;
    push.history = context.historyFlag ? 1.0f : 0.0f;
    push.jitter = context.jitter;
    push.previousJitter = context.previousJitter;
}

// True when at least one real texture is bound and each one is sampled inside the rectangle it
// owns; a single footprint outside that rectangle decides against it.
bool NativePicaDrawTargetMapping::DrawsItsOwnPicture(const NativePicaDrawContext& context) const {
    const TextureRecord& fallback = host_->FallbackTexture();
    bool sampled = false;
    for (std::size_t unit = 0; unit < context.unitTextures.size(); ++unit) {
        const TextureRecord* texture = context.unitTextures[unit];
        // Unused units hold the shared fallback record and not null, because
        // ResolveNativePicaDrawTextures fills the slots with it. Comparing addresses keeps them
        // from counting as sampled.
        if (texture == nullptr || texture == &fallback) {
            continue;
        }
        sampled = true;
        if (!host_->SampledFootprintInsideOwnedRect(context.draw, *texture)) {
            return false;
        }
    }
    // Still false if no unit held a real texture, so an untextured fill never commits the scene
    // serial.
    return sampled;
}

}  // namespace Frelk
