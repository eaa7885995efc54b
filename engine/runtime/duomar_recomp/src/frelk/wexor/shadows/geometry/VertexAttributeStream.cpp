/*
 * Finds the vertex inputs of a captured draw inside its payload and reads them with bounds checks.
 * ResolveAttribute turns a shader input register into an AttributeStream, ResolvePoseInputs
 * gathers the streams a pose needs, and PoseInputStreams::Read fetches them for one vertex.
 * VertexIndex supplies the vertex number to read from an element of the draw. The streams point
 * into the view's payload, so that memory must outlive them.
 */
#include "frelk/wexor/shadows/geometry/VertexAttributeStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Frelk::RendererDuomar::VertexGeometry {

namespace {

constexpr std::uint64_t kValueBytes = 16;

template <typename Record, typename Match>
const Record* First(std::span<const Record> records, Match match) {
    const auto it = std::find_if(records.begin(), records.end(), match);
    return it == records.end() ? nullptr : &*it;
}

}  // namespace

// Fails on a short stream or a non-finite component; in the latter case out has already been
// overwritten. With stride 24 and size 40, index 1 fits exactly (24 + 16) and index 2 is refused.
bool AttributeStream::Read(std::uint32_t index, std::array<float, 4>& out) const {
    if (stride == 0 || data == nullptr) {
        return false;
    }
    const std::uint64_t offset = constant ? 0 : std::uint64_t{index} * stride;
    // Comparing offset with size first keeps the unsigned subtraction from wrapping.
    if (offset > size || size - offset < kValueBytes) {
        return false;
    }
    // A copy is used because the payload offset need not be aligned for float.
    std::memcpy(out.data(), data + offset, kValueBytes);
    return std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); });
}

// Follows the register to its attribute, then that attribute's binding to both the bound buffer
// and the packed layout entry; if one is absent the result is an empty stream. When entries
// repeat, the first match wins.
AttributeStream ResolveAttribute(const PicaShadowGeometryView& view, std::uint8_t inputRegister) {
    const PicaNriPackedVertexAttribute* attribute =
        First(view.attributes, [&](const PicaNriPackedVertexAttribute& a) { return a.location == inputRegister; });
    if (attribute == nullptr) {
        return {};
    }
    const PicaSceneVertexBufferBinding* stream =
        First(view.bindings, [&](const PicaSceneVertexBufferBinding& b) { return b.binding == attribute->binding; });
    // The payload's byte 0 is address 0, so a stream's offset is its address and never lies below the base.
    if (stream == nullptr || stream->stride == 0 || stream->size < attribute->offset) {
        return {};
    }
    const PicaNriPackedVertexBinding* mode = First(
        view.layoutBindings, [&](const PicaNriPackedVertexBinding& b) { return b.binding == attribute->binding; });
    if (mode == nullptr) {
        return {};
    }
    const std::uint64_t start = stream->offset;
    if (view.payload.size() < start || view.payload.size() - start < attribute->offset) {
        return {};
    }
    const std::uint64_t first = start + attribute->offset;
    AttributeStream result;
    result.data = view.payload.data() + first;
    // The stream ends at the nearer of the payload's end and the bound buffer's end. With payload
    // 1000, buffer offset 200 and size 300, and attribute offset 12, first is 212 and size is
    // min(788, 288) = 288. The checks above keep both subtractions from wrapping.
    result.size = std::min<std::uint64_t>(view.payload.size() - first, stream->size - attribute->offset);
    result.stride = stream->stride;
    // The packed layout marks a per-instance stream, which holds one value for every vertex of the draw.
    result.constant = mode->inputRate != 0;
    return result;
}

// Stops at the first failing stream. Indices and weights stay untouched when the pose does not use
// them, so callers must not rely on their contents then.
bool PoseInputStreams::Read(std::uint32_t v, std::array<float, 4>& position, std::array<float, 4>& indices,
                            std::array<float, 4>& weights) const {
    return positions.Read(v, position) && (!skinned || boneIndices.Read(v, indices)) &&
           (!weighted || boneWeights.Read(v, weights));
}

PoseInputStreams ResolvePoseInputs(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                                   bool skinned, bool weighted) {
    PoseInputStreams streams;
    streams.positions = ResolveAttribute(view, layout.transform.position_input);
    streams.skinned = skinned;
    // Weights have a meaning only with bones, so weighted is dropped for an unskinned draw. An
    // attribute that fails to resolve is not reported here.
    streams.weighted = skinned && weighted;
    if (streams.skinned) {
        streams.boneIndices = ResolveAttribute(view, layout.skeleton.bone_index_input);
    }
    if (streams.weighted) {
        streams.boneWeights = ResolveAttribute(view, layout.skeleton.bone_weight_input);
    }
    return streams;
}

// Without an index buffer the element is itself the vertex number before the base is added.
std::optional<std::uint32_t> VertexIndex(const PicaShadowGeometryView& view, std::uint32_t element) {
    std::int64_t vertex = element;
    if (view.indexed) {
        const std::uint64_t size = view.payload.size();
        const std::uint64_t at = 2 * std::uint64_t{element};
        // Element 5 starts at byte 10, so 12 bytes must remain after indexOffset.
        if (view.indexOffset > size || size - view.indexOffset < at + 2) {
            return std::nullopt;
        }
        const std::uint8_t* bytes = view.payload.data() + view.indexOffset + at;
        // Indices are 16-bit little-endian: bytes 34 12 (hex) give 0x1234.
        vertex = bytes[0] | (bytes[1] << 8);
    }
    // The sum is made in 64 bits so that a result below zero or above the 32-bit range is seen and
    // refused instead of wrapping.
    vertex += view.baseVertex;
    if (vertex < 0 || vertex > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(vertex);
}

}  // namespace Frelk::RendererDuomar::VertexGeometry
