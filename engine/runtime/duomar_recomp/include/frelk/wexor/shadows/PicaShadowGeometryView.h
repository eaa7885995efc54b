#pragma once
// A draw's prepared geometry as the shadow, seam and instance builders read it: the placed payload, its
// packed (NRI-readable) streams with the packed layout that describes them, and the draw's element range.
// A view: it owns nothing and is valid only while the prepared geometry it was made from is unchanged.
#include <cstdint>
#include <span>

#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk::RendererDuomar {

//
// In the geometry readers' terms (VertexGeometry::ResolveAttribute and the builders that use it):
// - `payload` is the draw's vertex memory; its byte 0 is address 0, so a stream's offset is its address;
// - `bindings` are the streams: id (`binding`), address (`offset`), size and stride in bytes;
// - `attributes` are the vertex-program inputs: input register (`location`), stream id (`binding`), the
//   byte offset of the value inside one vertex (a multiple of 16), and the source format and offset, which
//   the readers never consult (a packed value is always four floats);
// - `layoutBindings` are the stream modes: a stream whose `inputRate` is not 0 (per instance) is constant,
//   one value for every vertex; the packed stride is not read.
struct PicaShadowGeometryView {
    std::span<const std::uint8_t> payload;                       // the whole prepared payload
    std::span<const PicaSceneVertexBufferBinding> bindings;      // the packed streams inside the payload
    std::span<const PicaNriPackedVertexAttribute> attributes;    // the packed layout's attributes
    std::span<const PicaNriPackedVertexBinding> layoutBindings;  // the streams' modes
    std::uint64_t indexOffset = 0;                               // of the 16-bit indices inside the payload
    std::int32_t baseVertex = 0;                                 // added to every vertex index
    std::uint32_t elementCount = 0;                              // indices when indexed, else vertices
    bool indexed = false;
};

}  // namespace Frelk::RendererDuomar
