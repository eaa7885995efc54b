#pragma once
// One vertex-program input of a draw's packed geometry, as the CPU geometry readers (shadow casters,
// instances, UV seams) read it. Packed streams hold every attribute value as four 32-bit floats (missing
// components already filled from (0, 0, 0, 1)), so a read is always 16 bytes; the attribute records' format
// fields describe the guest's source layout and are not consulted here. Every read stays inside the view's
// bytes: the geometry comes from the guest through the capture, and a bad draw must not read past them.
#include <array>
#include <cstdint>
#include <optional>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/shadows/PicaShadowGeometryView.h"

namespace Frelk::RendererDuomar::VertexGeometry {

struct AttributeStream {
    const std::uint8_t* data = nullptr;  // the attribute's value in the first vertex; null when unresolved
    std::uint64_t size = 0;              // bytes readable from data
    std::uint32_t stride = 0;
    bool constant = false;  // one value for every vertex

    // The value of vertex `index` (the first bytes for a constant stream). False when the stride is 0 or
    // fewer than 16 bytes remain; also false when a component is not finite, with out written anyway.
    bool Read(std::uint32_t index, std::array<float, 4>& out) const;
};

// The stream of the input register: the first attribute record of that location, the first stream and
// mode records of its binding, bounded by the view's bytes. The empty stream when any of them is missing
// or the stream lies outside the bytes.
AttributeStream ResolveAttribute(const PicaShadowGeometryView& view, std::uint8_t inputRegister);

// The inputs a vertex pose reads per vertex: the position, and for a skinning draw the bone indices and,
// when weighted, the bone weights. A stream the view lacks stays empty and fails its first read.
struct PoseInputStreams {
    AttributeStream positions;
    AttributeStream boneIndices;  // empty unless skinned
    AttributeStream boneWeights;  // empty unless weighted

    // Vertex v's inputs; values of streams not in use stay zero. False when a read in use fails.
    bool Read(std::uint32_t v, std::array<float, 4>& position, std::array<float, 4>& indices,
              std::array<float, 4>& weights) const;

    bool skinned = false;
    bool weighted = false;
};

PoseInputStreams ResolvePoseInputs(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                                   bool skinned, bool weighted);

// The draw's vertex index of element i: i, or the 16-bit index at indexOffset + 2i when indexed, plus the
// base vertex. Absent when the index lies outside the bytes or the sum is negative or beyond 32 bits.
std::optional<std::uint32_t> VertexIndex(const PicaShadowGeometryView& view, std::uint32_t element);

}  // namespace Frelk::RendererDuomar::VertexGeometry
