// The NRI pipeline state of one PICA draw.
#include "frelk/wexor/pica_pipeline/PicaNriPipelineState.h"

#include <cstdint>
#include <stdexcept>

#include "frelk/wexor/pica_pipeline/PicaNativeVkConversions.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::NativeBlendEquation;
using RendererDuomar::NativeBlendFactor;
using RendererDuomar::NativeBlendState;
using RendererDuomar::NriPicaGraphicsPipelineDesc;
using RendererDuomar::PicaDrawView;

constexpr VkColorComponentFlags kAllChannels = 0xF;
constexpr VkColorComponentFlags kAlphaOnly = VK_COLOR_COMPONENT_A_BIT;
// In this mode the draw writes no colour, its own blending and the logic op are off, and the
// guides that follow the opaque-draw mask are not written.
constexpr std::uint8_t kShadowFragmentMode = 3;

// Every code of the draw in Vulkan values, converted in the order that decides which error a draw with
// several invalid codes reports.
struct ConvertedCodes {
    // This is the one default that can outlast ConvertCodes, which overwrites all the other
    // members. It therefore acts as the compare for a draw with the depth test off.
    VkCompareOp depthCompare = VK_COMPARE_OP_ALWAYS;
    VkStencilOp stencilFail = VK_STENCIL_OP_KEEP;
    VkStencilOp stencilPass = VK_STENCIL_OP_KEEP;
    VkStencilOp stencilDepthFail = VK_STENCIL_OP_KEEP;
    VkCompareOp stencilCompare = VK_COMPARE_OP_NEVER;
    VkBlendOp colorOp = VK_BLEND_OP_ADD;
    VkBlendOp alphaOp = VK_BLEND_OP_ADD;
    VkBlendFactor sourceColor = VK_BLEND_FACTOR_ZERO;
    VkBlendFactor destinationColor = VK_BLEND_FACTOR_ZERO;
    VkBlendFactor sourceAlpha = VK_BLEND_FACTOR_ZERO;
    VkBlendFactor destinationAlpha = VK_BLEND_FACTOR_ZERO;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkLogicOp logicOp = VK_LOGIC_OP_COPY;
};

// The depth compare code is converted only while the depth test is on, so a bad code there is
// ignored otherwise. All other codes are converted even when their feature is off, so an invalid
// blend code fails a draw that does not blend.
ConvertedCodes ConvertCodes(const PicaDrawView& view) {
    using RendererDuomar::PicaCompareFunction;
    using RendererDuomar::PicaStencilAction;
    ConvertedCodes codes;
    if (view.depthTestEnabled) {
        codes.depthCompare = ToNativeVkCompare(static_cast<PicaCompareFunction>(view.depthCompare));
    }
    codes.stencilFail = ToNativeVkStencil(static_cast<PicaStencilAction>(view.stencilFailOperation));
    codes.stencilPass = ToNativeVkStencil(static_cast<PicaStencilAction>(view.stencilPassOperation));
    codes.stencilDepthFail = ToNativeVkStencil(static_cast<PicaStencilAction>(view.stencilDepthFailOperation));
    codes.stencilCompare = ToNativeVkCompare(static_cast<PicaCompareFunction>(view.stencilFunction));
    codes.colorOp = ToNativeVkBlendOperation(static_cast<NativeBlendEquation>(view.blendColorEquation));
    codes.alphaOp = ToNativeVkBlendOperation(static_cast<NativeBlendEquation>(view.blendAlphaEquation));
    codes.sourceColor = ToNativeVkBlendFactor(static_cast<NativeBlendFactor>(view.blendSourceColor));
    codes.destinationColor = ToNativeVkBlendFactor(static_cast<NativeBlendFactor>(view.blendDestinationColor));
    codes.sourceAlpha = ToNativeVkBlendFactor(static_cast<NativeBlendFactor>(view.blendSourceAlpha));
    codes.destinationAlpha = ToNativeVkBlendFactor(static_cast<NativeBlendFactor>(view.blendDestinationAlpha));
    codes.topology = ToNativeVkTopology(static_cast<RendererDuomar::PicaTopology>(view.topology));
    codes.logicOp = ToNativeVkLogic(static_cast<RendererDuomar::PicaLogicOperation>(view.logicOperation));
    return codes;
}

// With add, one and zero, the result is source * 1 + destination * 0, the same as no blending. The
// enabled flag is not looked at, so callers test it themselves.
bool IsPassThroughBlend(const NativeBlendState& blend) {
    return blend.equation_rgb == RendererDuomar::kNativeBlendEquationAdd &&
           blend.equation_alpha == RendererDuomar::kNativeBlendEquationAdd &&
           blend.source_rgb == RendererDuomar::kNativeBlendFactorOne &&
           blend.dest_rgb == RendererDuomar::kNativeBlendFactorZero &&
           blend.source_alpha == RendererDuomar::kNativeBlendFactorOne &&
           blend.dest_alpha == RendererDuomar::kNativeBlendFactorZero;
}

// The blend helpers write every member of the slot in place: a state built on the stack and copied in
// was read back in 16-byte pieces right after its 4-byte stores, and each such read waited for the stores
// to drain (the state's own cost per draw was several times that of everything else it does).
void SetBlend(VkPipelineColorBlendAttachmentState& state, VkBool32 enabled, VkBlendFactor sourceColor,
              VkBlendFactor destinationColor, VkBlendOp colorOp, VkBlendFactor sourceAlpha,
              VkBlendFactor destinationAlpha, VkBlendOp alphaOp, VkColorComponentFlags writeMask) {
    state.blendEnable = enabled;
    state.srcColorBlendFactor = sourceColor;
    state.dstColorBlendFactor = destinationColor;
    state.colorBlendOp = colorOp;
    state.srcAlphaBlendFactor = sourceAlpha;
    state.dstAlphaBlendFactor = destinationAlpha;
    state.alphaBlendOp = alphaOp;
    state.colorWriteMask = writeMask;
}

// Writes the factors and operations too, although disabled blending does not read them, so that a
// description used again keeps nothing from an earlier draw.
void SetUnblended(VkPipelineColorBlendAttachmentState& state, VkColorComponentFlags writeMask) {
    SetBlend(state, VK_FALSE, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ZERO,
             VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, writeMask);
}

// Colour factors `sourceColor`/`destinationColor` with add, alpha `sourceAlpha`/`destinationAlpha` with
// `alphaOp`.
void SetBlended(VkPipelineColorBlendAttachmentState& state, VkBlendFactor sourceColor, VkBlendFactor destinationColor,
                VkBlendFactor sourceAlpha, VkBlendFactor destinationAlpha, VkBlendOp alphaOp,
                VkColorComponentFlags writeMask) {
    SetBlend(state, VK_TRUE, sourceColor, destinationColor, VK_BLEND_OP_ADD, sourceAlpha, destinationAlpha, alphaOp,
             writeMask);
}

// A guide the draw overlays: only its alpha is written, and it is blended with the draw's own destination
// colour factor only when the overlay is a blended one.
void SetOverlay(VkPipelineColorBlendAttachmentState& state, bool blended, VkBlendFactor overlayAlpha) {
    if (!blended) {
        SetUnblended(state, kAlphaOnly);
        return;
    }
    // The result is the stored alpha times the overlay factor. With one minus source alpha as the
    // factor, a source alpha of 0.25 turns a stored 0.8 into 0.8 * 0.75 = 0.6. The colour factors
    // have no effect because only alpha is written.
    SetBlended(state, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO, overlayAlpha, VK_BLEND_OP_ADD,
               kAlphaOnly);
}

// Fills all eight slots: slot 0 is the draw's own colour and slots 1 to 7 are guides. The outline
// case is finished at the end, since it overrides masks that the earlier branches set.
void SetColorBlends(NriPicaGraphicsPipelineDesc& desc, const PicaDrawView& view, const ConvertedCodes& codes,
                    const PicaFragmentInstrumentationOutputLayout& layout, bool writesReactiveMask,
                    bool outlineOcclusionOnly) {
    const bool shadowMode = view.fragmentOperationMode == kShadowFragmentMode;
    // Red, green or blue must be writable; a mask of 0x8, alpha alone, does not count as writing
    // colour.
    const bool writesColor = (view.colorWriteMask & 0x7) != 0;
    // What an opaque, depth-writing draw writes into a guide it fills.
    const VkColorComponentFlags guideMask =
        !shadowMode && view.depthTestEnabled && view.depthWriteEnabled && writesColor ? kAllChannels : 0;
    const bool blendedOverlay = layout.scene_domain_blended_overlay != 0;
    // The converted colour factor of the draw is used here as the alpha factor of the overlays.
    const VkBlendFactor overlayAlpha = codes.destinationColor;
    auto& blends = desc.colorBlend;

    // Shadow mode and outline draws keep the attachment but store nothing in it, through a write
    // mask of 0.
    SetBlend(blends[0], view.blendEnabled && !shadowMode ? VK_TRUE : VK_FALSE, codes.sourceColor,
             codes.destinationColor, codes.colorOp, codes.sourceAlpha, codes.destinationAlpha, codes.alphaOp,
             shadowMode || outlineOcclusionOnly ? 0 : (view.colorWriteMask & kAllChannels));

    if (layout.scene_domain_normal_overlay != 0) {
        SetOverlay(blends[1], blendedOverlay, overlayAlpha);
    } else {
        SetUnblended(blends[1], guideMask);
    }
    // The material guide's alpha carries the reactive mask, which keeps the largest value of all draws.
    if (writesReactiveMask) {
        // Colour is replaced as in an unblended write, while alpha takes the maximum: 0.3 stored
        // and 0.7 written leave 0.7, in either order. Alpha stays in the mask even when the guide
        // mask is 0, so draws that fill no guide still add to the reactive mask.
        SetBlended(blends[2], VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE,
                   VK_BLEND_OP_MAX, guideMask | kAlphaOnly);
    } else {
        SetUnblended(blends[2], guideMask);
    }
    // The outline case is tested first and so wins over the transparent depth overlay. It raises
    // alpha to the maximum, while the overlay branch has a write mask of 0 and leaves the slot as
    // it is.
    if (outlineOcclusionOnly) {
        SetBlended(blends[3], VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE,
                   VK_BLEND_OP_MAX, kAlphaOnly);
    } else if (layout.scene_domain_transparent_depth_overlay != 0) {
        SetBlended(blends[3], VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE,
                   VK_BLEND_OP_MAX, 0);
    } else {
        SetUnblended(blends[3], guideMask);
    }
    if (layout.scene_domain_ambient_overlay != 0) {
        SetOverlay(blends[4], blendedOverlay, overlayAlpha);
    } else {
        // From here on the masks follow the layout's own flags instead of the guide mask, so the
        // draw's depth state and colour mask do not matter.
        SetUnblended(blends[4], layout.writes_ambient_guide != 0 ? kAllChannels : 0);
    }
    SetUnblended(blends[5], layout.writes_fog_guide != 0 ? kAllChannels : 0);
    // Two guides share this slot: the outline geometry takes red and alpha (0x9), the face normal
    // green and blue (0x6). With both flags set the mask is 0xF.
    SetUnblended(blends[6], (layout.writes_outline_geometry_guide != 0 ? 0x9 : 0) |
                                (layout.writes_face_normal_guide != 0 ? 0x6 : 0));
    if (layout.scene_domain_albedo_overlay != 0) {
        SetOverlay(blends[7], blendedOverlay, overlayAlpha);
    } else {
        SetUnblended(blends[7], layout.writes_diffuse_albedo_guide != 0 ? kAllChannels : 0);
    }
    // Slot 0 is already masked off and slot 3 is left out of the list, so the alpha of slot 3 is
    // the one thing an outline draw writes to the colour attachments. This must come after the
    // branches above, which set these masks.
    if (outlineOcclusionOnly) {
        for (const std::size_t guide : {1, 2, 4, 5, 6, 7}) {
            blends[guide].colorWriteMask = 0;
        }
    }
}

}  // namespace

// Returns a new description by value; the variant below fills one that the caller already holds.
RendererDuomar::NriPicaGraphicsPipelineDesc BuildPicaNriPipelineState(
    const RendererDuomar::PicaDrawView& view, const PicaFragmentInstrumentationOutputLayout& outputLayout,
    RendererDuomar::PicaAttachmentRequirements requirements, VkSampleCountFlagBits sampleCount,
    VkFormat depthStencilFormat, bool writesReactiveMask, bool outlineOcclusionOnly) {
    NriPicaGraphicsPipelineDesc desc;
    BuildPicaNriPipelineStateInto(view, outputLayout, requirements, sampleCount, depthStencilFormat, writesReactiveMask,
                                  outlineOcclusionOnly, desc);
    return desc;
}

void BuildPicaNriPipelineStateInto(const RendererDuomar::PicaDrawView& view,
                                   const PicaFragmentInstrumentationOutputLayout& outputLayout,
                                   RendererDuomar::PicaAttachmentRequirements requirements,
                                   VkSampleCountFlagBits sampleCount, VkFormat depthStencilFormat,
                                   bool writesReactiveMask, bool outlineOcclusionOnly,
                                   RendererDuomar::NriPicaGraphicsPipelineDesc& desc) {
    // Every code first: a draw that fails leaves `desc` as it was.
    const ConvertedCodes codes = ConvertCodes(view);
    const bool shadowMode = view.fragmentOperationMode == kShadowFragmentMode;
    const bool writesColor = (view.colorWriteMask & 0x7) != 0;
    // Blending that is enabled but passes the source through counts as opaque, so such a draw can
    // still use alpha to coverage.
    const bool opaqueBlend = !view.blendEnabled || IsPassThroughBlend(PicaDrawBlendState(view));

    desc.topology = codes.topology;
    // Mode 0 culls nothing. Otherwise the flip selects the culled side and the mode selects the
    // winding: mode 2 without a flip culls back faces with clockwise as front, and with a flip it
    // culls front faces under the same winding.
    desc.cullMode =
        view.cullMode == 0 ? VK_CULL_MODE_NONE : (view.flipped ? VK_CULL_MODE_FRONT_BIT : VK_CULL_MODE_BACK_BIT);
    desc.frontFace = view.cullMode == 2 ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    desc.sampleCount = sampleCount;
    // Coverage from alpha needs several samples, so a single-sample target leaves it off. It also
    // needs an alpha-tested draw that tests and writes depth and writes colour.
    desc.alphaToCoverage = opaqueBlend && view.alphaTestEnabled && view.depthTestEnabled && view.depthWriteEnabled &&
                           writesColor && sampleCount != VK_SAMPLE_COUNT_1_BIT;
    // A draw that writes depth without testing it gets the test on with compare always.
    desc.depthTest = !outlineOcclusionOnly && (view.depthTestEnabled || view.depthWriteEnabled);
    // Vulkan writes no depth while the depth test is off, which is why a write alone also turns
    // the test on above. An outline draw does neither.
    desc.depthWrite = !outlineOcclusionOnly && view.depthWriteEnabled;
    desc.depthCompareOp = codes.depthCompare;
    desc.stencilEnable = view.stencilEnabled;
    // An outline draw still runs the stencil test with the draw's compare, masks and reference,
    // but the keep operations and a write mask of 0 leave the stored stencil unchanged.
    VkStencilOpState stencil{};
    stencil.failOp = outlineOcclusionOnly ? VK_STENCIL_OP_KEEP : codes.stencilFail;
    stencil.passOp = outlineOcclusionOnly ? VK_STENCIL_OP_KEEP : codes.stencilPass;
    stencil.depthFailOp = outlineOcclusionOnly ? VK_STENCIL_OP_KEEP : codes.stencilDepthFail;
    stencil.compareOp = codes.stencilCompare;
    stencil.compareMask = view.stencilInputMask;
    stencil.writeMask = outlineOcclusionOnly ? 0 : view.stencilWriteMask;
    stencil.reference = view.stencilReference;
    // Both faces get the same state, so the stencil result does not depend on the winding or the
    // flip.
    desc.stencilFront = stencil;
    desc.stencilBack = stencil;
    SetColorBlends(desc, view, codes, outputLayout, writesReactiveMask, outlineOcclusionOnly);
    // The logic op is enabled only for draws that neither blend nor run in shadow mode.
    // Pass-through blending counts as blending here, unlike in the opaque test above.
    desc.logicOpEnable = !shadowMode && !view.blendEnabled;
    desc.logicOp = codes.logicOp;
    desc.colorFormats = kPicaColorAttachmentFormats;
    desc.colorAttachmentCount = RendererDuomar::PicaColorAttachmentCount(requirements);
    desc.depthFormat = depthStencilFormat;
}

// True when blending is on and changes the result; a source factor of one with a destination
// factor of zero and add is not translucent.
bool UsesTranslucentBlend(const RendererDuomar::NativeBlendState& blend) {
    return blend.enabled == 1 && !IsPassThroughBlend(blend);
}

// Copies the draw's raw codes rather than the converted Vulkan values, because the pass-through
// test compares against the native constants. Nothing is validated here.
NativeBlendState PicaDrawBlendState(const PicaDrawView& view) {
    NativeBlendState blend;
    blend.enabled = view.blendEnabled ? 1 : 0;
    blend.equation_rgb = view.blendColorEquation;
    blend.equation_alpha = view.blendAlphaEquation;
    blend.source_rgb = view.blendSourceColor;
    blend.dest_rgb = view.blendDestinationColor;
    blend.source_alpha = view.blendSourceAlpha;
    blend.dest_alpha = view.blendDestinationAlpha;
    return blend;
}

}  // namespace Frelk::Wexor
