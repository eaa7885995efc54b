#pragma once
// Whether a draw samples a texture derived from GPU copies only inside the part the copies own: every
// texture-0 coordinate of the draw, after the draw's coordinate transform, inside the owned rectangle (in
// normalised coordinates, with a margin of 0.001). The draw path uses a true answer to count a draw that
// re-samples copies already carrying the scene effects as adding no unresolved scene content. Vertex data
// are never read past their spans.
#include <cstdint>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/shaders/PicaGrassTextureCoordinateTransform.h"

namespace Frelk {

// What a derived texture's record keeps of its derivation.
struct GpuTextureCopyOwnedRect {
    bool sceneEffects = false;
    std::uint32_t ownedMinX = 0;
    std::uint32_t ownedMinY = 0;
    std::uint32_t ownedMaxX = 0;  // exclusive
    std::uint32_t ownedMaxY = 0;
    std::uint32_t declaredWidth = 0;
    std::uint32_t declaredHeight = 0;
};

// The draw's texture-0 coordinate attribute (qmdTexcoordLocation) can be read, the rectangle is usable
// and the texture carries the scene effects: the checks that answer false before any decoding.
bool GpuTextureCopyFootprintReadable(const RendererDuomar::PicaDrawView& draw, const GpuTextureCopyOwnedRect& rect);

// The draw's coordinates under `transform` against the rectangle: false when no vertex gives finite
// coordinates or the attribute's format or layout cannot be read. Skips non-finite vertices.
bool GpuTextureCopyFootprintInside(const RendererDuomar::PicaDrawView& draw, const GpuTextureCopyOwnedRect& rect,
                                   const Wexor::PicaGrassTextureCoordinateTransform& transform);

// The whole test: the readable checks, the draw's transform decoded from its programs (an unsupported one
// answers false, printing "KESTROWE_GPU_COPY_FOOTPRINT_UNSUPPORTED reason=<name>" once per process), then
// the coordinates.
bool SampledFootprintInsideOwnedRect(const RendererDuomar::PicaDrawView& draw, const GpuTextureCopyOwnedRect& rect);

}  // namespace Frelk
