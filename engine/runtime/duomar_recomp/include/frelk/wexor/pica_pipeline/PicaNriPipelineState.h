#pragma once
// The fixed-function description of one PICA draw's pipeline: the draw's depth, stencil, blend, logic,
// write-mask, cull and topology codes in Vulkan values, and the blend state and write mask of each of the
// seven guide attachments the effect passes read, laid into an NriPicaGraphicsPipelineDesc. Pure: no
// state, nothing cached, so a draw that fails fails the same way when it is retried.
//
// Every code is converted before anything is derived, in a fixed order, so the first invalid code names
// the error (std::runtime_error): the depth compare (only with the depth test on), the stencil fail,
// pass, depth-fail and compare codes, the two blend equations and the four blend factors (also with the
// stencil test or blending off: an invalid code there still fails the draw), then the topology and the
// logic operation. The four spans of the result stay empty; the caller fills them.
#include <vulkan/vulkan.h>

#include <array>

#include "frelk/backends/vulkan/NriPicaGraphicsPipelineDesc.h"
#include "frelk/interfaces/GfxRenderingTypes.h"
#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk::Wexor {

// The formats of a PICA render target's colour attachments, location 0 the PICA colour and 1 to 7 the
// normal, material, transparent depth, ambient, fog, geometry and diffuse albedo guides. They are fixed,
// whatever the target's own formats.
inline constexpr std::array<VkFormat, RendererDuomar::kNriPicaColorAttachmentSlots> kPicaColorAttachmentFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM,
};

RendererDuomar::NriPicaGraphicsPipelineDesc BuildPicaNriPipelineState(
    const RendererDuomar::PicaDrawView& view, const PicaFragmentInstrumentationOutputLayout& outputLayout,
    RendererDuomar::PicaAttachmentRequirements requirements, VkSampleCountFlagBits sampleCount,
    VkFormat depthStencilFormat, bool writesReactiveMask, bool outlineOcclusionOnly);

// The same state written over every fixed-function member of `desc`, whose spans and storage are left as
// they are. A description kept by the caller spares clearing a new one per draw, which cost more than the
// rest of the state; a draw with an invalid code throws before anything is written.
void BuildPicaNriPipelineStateInto(const RendererDuomar::PicaDrawView& view,
                                   const PicaFragmentInstrumentationOutputLayout& outputLayout,
                                   RendererDuomar::PicaAttachmentRequirements requirements,
                                   VkSampleCountFlagBits sampleCount, VkFormat depthStencilFormat,
                                   bool writesReactiveMask, bool outlineOcclusionOnly,
                                   RendererDuomar::NriPicaGraphicsPipelineDesc& desc);

// True when blending is on and is not the pass-through blend (add and add, factors one, zero, one, zero),
// which draws exactly what blending off draws.
bool UsesTranslucentBlend(const RendererDuomar::NativeBlendState& blend);

// The draw's blend enable, equations and factors (the blend constant is left zero).
RendererDuomar::NativeBlendState PicaDrawBlendState(const RendererDuomar::PicaDrawView& view);

}  // namespace Frelk::Wexor
