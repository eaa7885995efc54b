/*
 * Fills the diagnostic record of a native draw. Nearly everything is copied straight from the draw
 * view, while the alpha-tested-opaque flag is worked out from the depth, alpha test, blend, colour
 * mask and sample count.
 */
#include "frelk/backends/vulkan/draw/NativePicaDrawRecording.h"

#include "frelk/wexor/pica_pipeline/PicaNriPipelineState.h"

namespace Frelk {

// Decides the flag from the draw's state alone, with the blend fields first gathered into the form
// that UsesTranslucentBlend takes.
bool NativePicaAlphaTestedOpaque(const RendererDuomar::PicaDrawView& draw, std::uint32_t sampleCount) {
    RendererDuomar::NativeBlendState blend;
    blend.enabled = draw.blendEnabled ? 1 : 0;
    blend.equation_rgb = draw.blendColorEquation;
    blend.equation_alpha = draw.blendAlphaEquation;
    blend.source_rgb = draw.blendSourceColor;
    blend.dest_rgb = draw.blendDestinationColor;
    blend.source_alpha = draw.blendSourceAlpha;
    blend.dest_alpha = draw.blendDestinationAlpha;
    // All conditions must hold. A mask of 0x8 fails because it writes none of the three low
    // channels, and a sample count of 1 fails whatever the rest says.
    return draw.depthTestEnabled && draw.alphaTestEnabled && draw.depthWriteEnabled &&
           !Wexor::UsesTranslucentBlend(blend) && (draw.colorWriteMask & 0x7) != 0 && sampleCount != 1;
}

WexorVulkanNativePicaDrawRecord DescribeNativePicaDrawRecord(const RendererDuomar::PicaDrawView& draw,
                                                             std::uint32_t elementCount, std::uint32_t sampleCount) {
    WexorVulkanNativePicaDrawRecord record;
    record.drawId = draw.drawId;
    record.namespaceId = draw.namespaceId;
    record.elementCount = elementCount;
    record.indexed = draw.indexed;
    record.colorPhysicalAddress = draw.colorPhysicalAddress;
    record.depthPhysicalAddress = draw.depthPhysicalAddress;
    record.framebufferWidth = draw.framebufferWidth;
    record.framebufferHeight = draw.framebufferHeight;
    record.depthRange = draw.depthRange;
    record.nearPlane = draw.nearPlane;
    record.depthTestEnabled = draw.depthTestEnabled;
    record.depthWriteEnabled = draw.depthWriteEnabled;
    record.alphaTestEnabled = draw.alphaTestEnabled;
    // The sample count affects this field alone and is not itself stored in the record.
    record.alphaTestedOpaque = NativePicaAlphaTestedOpaque(draw, sampleCount);
    return record;
}

}  // namespace Frelk
