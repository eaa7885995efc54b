#pragma once
// A draw's prepared geometry as the shadow, seam and instance builders read it: the placed payload, its
// packed (NRI-readable) streams with the packed layout that describes them, and the draw's element range.
// A view: it owns nothing and is valid only while the prepared geometry it was made from is unchanged.
#include <cstdint>
#include <span>

#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk::RendererDuomar {

struct PicaShadowGeometryView {
    std::span<const std::uint8_t> payload;                     // the whole prepared payload
    std::span<const PicaSceneVertexBufferBinding> bindings;    // the packed streams inside the payload
    std::span<const PicaNriPackedVertexAttribute> attributes;  // the packed layout's attributes
    std::span<const PicaNriPackedVertexBinding> layoutBindings;
    std::uint64_t indexOffset = 0;  // of the 16-bit indices inside the payload
    std::int32_t baseVertex = 0;
    std::uint32_t elementCount = 0;  // indices when indexed, else vertices
    bool indexed = false;
};

}  // namespace Frelk::RendererDuomar
