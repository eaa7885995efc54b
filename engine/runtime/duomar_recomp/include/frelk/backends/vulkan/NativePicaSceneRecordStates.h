#pragma once
// What a scene draw record keeps of a draw: its identity and lights, its raster and material states.
#include <array>
#include <cstdint>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk {

// A record of the draw's identity, provenance, actor flags and lights in `domain` (the draw path's
// effective domain, or the guest's); the world-to-view matrix only when the draw has one. The light
// selection is named where the draw view holds it: the description is recorded while the view lives.
Wexor::PicaSceneDrawRecordDesc DescribeNativePicaSceneDraw(const RendererDuomar::PicaDrawView& draw,
                                                           std::uint8_t domain);
// The same members set to the same values in `desc`, every other member left as it is: a description kept
// for draw after draw is refilled in place instead of made anew.
void DescribeNativePicaSceneDraw(const RendererDuomar::PicaDrawView& draw, std::uint8_t domain,
                                 Wexor::PicaSceneDrawRecordDesc& desc);

// The viewport and scissor in three 16-byte groups (the viewport's x, y, width and height as floats, the
// scissor's as 32-bit words, then zeros), with the guest's depth and scissor state.
RendererDuomar::PicaResolvedRasterState NativePicaResolvedRasterState(const RendererDuomar::PicaDrawView& draw,
                                                                      const std::array<float, 4>& viewport,
                                                                      const std::array<std::int32_t, 4>& scissor);
// The same state written over every member of `raster`.
void NativePicaResolvedRasterState(const RendererDuomar::PicaDrawView& draw, const std::array<float, 4>& viewport,
                                   const std::array<std::int32_t, 4>& scissor,
                                   RendererDuomar::PicaResolvedRasterState& raster);
// The fixed-function state of the draw as the scene record keeps it; `topology` is the one drawn.
RendererDuomar::PicaResolvedMaterialState NativePicaResolvedMaterialState(const RendererDuomar::PicaDrawView& draw,
                                                                          std::uint8_t topology);
// The same state written over every member of `material`.
void NativePicaResolvedMaterialState(const RendererDuomar::PicaDrawView& draw, std::uint8_t topology,
                                     RendererDuomar::PicaResolvedMaterialState& material);

}  // namespace Frelk
