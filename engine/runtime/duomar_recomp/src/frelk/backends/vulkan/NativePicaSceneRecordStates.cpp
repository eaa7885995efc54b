// The raster and material states of a scene draw record, shared by the draw path and the sequence
// preparation so that both describe a draw alike.
#include "frelk/backends/vulkan/NativePicaSceneRecordStates.h"

#include "frelk/wexor/scene/PicaGeometryRegistry.h"

namespace Frelk {

Wexor::PicaSceneDrawRecordDesc DescribeNativePicaSceneDraw(const RendererDuomar::PicaDrawView& draw,
                                                           std::uint8_t domain) {
    Wexor::PicaSceneDrawRecordDesc desc;
    DescribeNativePicaSceneDraw(draw, domain, desc);
    return desc;
}

void DescribeNativePicaSceneDraw(const RendererDuomar::PicaDrawView& draw, std::uint8_t domain,
                                 Wexor::PicaSceneDrawRecordDesc& desc) {
    desc.drawId = draw.drawId;
    desc.commandListAddress = draw.commandListAddress;
    desc.commandListOffsetWords = draw.commandListOffsetWords;
    desc.domain = domain;
    desc.layer = draw.layer;
    desc.provenance = draw.provenance;
    desc.sourcePc = draw.sourcePc;
    desc.nativeValue = draw.nativeValue;
    desc.nativeProjectedShadow = draw.nativeProjectedShadow;
    // The record keeps both flags: a dynamic actor is actor geometry that is not a static shadow actor.
    desc.nativeActorGeometry = draw.nativeActorGeometry;
    desc.staticShadowActor = draw.staticShadowActor;
    desc.nativeActorIdentity = draw.nativeActorIdentity;
    desc.isolatedLighting = draw.isolatedLighting;
    desc.temporalIdentity = draw.temporalIdentity;
    desc.worldToViewValid = draw.lightBinding.hasWorldToView;
    // Set either way: a description refilled for another draw may hold an earlier draw's matrix.
    desc.worldToView = desc.worldToViewValid ? draw.lightBinding.worldToView : std::array<float, 16>{};
    // Each snapshot assigned in place, in the order the whole group's assignment releases the old ones: no
    // group built aside to be moved in and destroyed.
    desc.lightSnapshots.pointLights = draw.lightBinding.scenePointLights;
    desc.lightSnapshots.directionalLights = draw.lightBinding.sceneDirectionalLights;
    desc.lightSnapshots.roomShadowShells = draw.lightBinding.roomShadowShells;
    // Named, not copied: the description is recorded while the draw view holds it.
    desc.lightSelectionAt = &draw.lightBinding.selectedLights;
}

RendererDuomar::PicaResolvedRasterState NativePicaResolvedRasterState(const RendererDuomar::PicaDrawView& draw,
                                                                      const std::array<float, 4>& viewport,
                                                                      const std::array<std::int32_t, 4>& scissor) {
    RendererDuomar::PicaResolvedRasterState raster;
    NativePicaResolvedRasterState(draw, viewport, scissor, raster);
    return raster;
}

// Writes over a state that holds another draw's values, so every member is set: a new one must be too.
static_assert(sizeof(RendererDuomar::PicaResolvedRasterState) == 76, "set the new member below");
void NativePicaResolvedRasterState(const RendererDuomar::PicaDrawView& draw, const std::array<float, 4>& viewport,
                                   const std::array<std::int32_t, 4>& scissor,
                                   RendererDuomar::PicaResolvedRasterState& raster) {
    raster.kind = RendererDuomar::kPicaSceneStateResolved;
    raster.viewport = viewport;
    raster.scissorRect = scissor;
    raster.drawPathWords = {};
    raster.depthRange = draw.depthRange;
    raster.nearPlane = draw.nearPlane;
    raster.scissorMode = draw.scissorMode;
    raster.scissorX1 = draw.scissorX1;
    raster.scissorY1 = draw.scissorY1;
    raster.scissorX2 = draw.scissorX2;
    raster.scissorY2 = draw.scissorY2;
    raster.wBuffering = draw.wBuffering;
    raster.flipped = draw.flipped;
}

RendererDuomar::PicaResolvedMaterialState NativePicaResolvedMaterialState(const RendererDuomar::PicaDrawView& draw,
                                                                          std::uint8_t topology) {
    RendererDuomar::PicaResolvedMaterialState material;
    NativePicaResolvedMaterialState(draw, topology, material);
    return material;
}

void NativePicaResolvedMaterialState(const RendererDuomar::PicaDrawView& draw, std::uint8_t topology,
                                     RendererDuomar::PicaResolvedMaterialState& material) {
    material.kind = RendererDuomar::kPicaSceneStateResolved;
    material.topology = topology == Wexor::kPicaGeometryTriangleStrip ? RendererDuomar::PicaSceneTopology::TriangleStrip
                                                                      : RendererDuomar::PicaSceneTopology::TriangleList;
    material.cullMode = draw.cullMode == 0 ? 0 : static_cast<std::uint8_t>(2 - (draw.flipped ? 1 : 0));
    material.frontFace = draw.cullMode == 2 ? 0 : 1;
    material.fragmentOperationMode = draw.fragmentOperationMode;
    material.colorWriteMask = draw.colorWriteMask;
    material.logicOperation = draw.logicOperation;
    material.blendEnabled = draw.blendEnabled;
    material.blendColorEquation = draw.blendColorEquation;
    material.blendAlphaEquation = draw.blendAlphaEquation;
    material.blendSourceColor = draw.blendSourceColor;
    material.blendDestinationColor = draw.blendDestinationColor;
    material.blendSourceAlpha = draw.blendSourceAlpha;
    material.blendDestinationAlpha = draw.blendDestinationAlpha;
    material.blendConstantColor = draw.blendConstantColor;
    material.alphaTestEnabled = draw.alphaTestEnabled;
    material.alphaTestFunction = draw.alphaTestFunction;
    material.alphaTestReference = draw.alphaTestReference;
    material.depthTestEnabled = draw.depthTestEnabled;
    material.depthWriteEnabled = draw.depthWriteEnabled;
    material.depthCompare = draw.depthCompare;
    material.stencilEnabled = draw.stencilEnabled;
    material.stencilFunction = draw.stencilFunction;
    material.stencilReference = draw.stencilReference;
    material.stencilInputMask = draw.stencilInputMask;
    material.stencilWriteMask = draw.stencilWriteMask;
    material.stencilFailOperation = draw.stencilFailOperation;
    material.stencilDepthFailOperation = draw.stencilDepthFailOperation;
    material.fragmentFeatures = draw.fragmentFeatures;
}

}  // namespace Frelk
