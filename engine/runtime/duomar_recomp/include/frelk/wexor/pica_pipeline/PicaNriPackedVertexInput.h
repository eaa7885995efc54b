#pragma once
// The packed vertex input of the NRI draw path. PICA vertex bindings interleave attributes of signed or
// unsigned bytes, signed shorts or floats with one to four components at any offset; instead of
// describing that to the pipeline, every attribute is widened to four 32-bit floats (R32G32B32A32_SFLOAT)
// and each binding is rewritten so that its attributes sit in consecutive 16-byte slots in ascending
// location order. Integers convert by value, without normalisation; missing components are (0, 0, 0, 1).
//
// All three functions are pure and report failures as messages, never by throwing; a failed call leaves
// no partial result (empty vectors), and a null error pointer drops the message.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Frelk::RendererDuomar {

struct PicaNriSourceVertexBinding {
    std::uint32_t binding = 0;
    std::uint32_t stride = 0;    // bytes; never 0
    std::uint8_t inputRate = 0;  // 0 per vertex, 1 per instance
};

struct PicaNriSourceVertexAttribute {
    std::uint32_t location = 0;
    std::uint32_t binding = 0;
    std::uint8_t componentType = 0;   // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t componentCount = 0;  // 1..4
    std::uint32_t offset = 0;         // bytes inside the vertex
};

struct PicaNriSourceVertexStream {
    PicaNriSourceVertexBinding binding;
    std::span<const std::uint8_t> bytes;
};

struct PicaNriPackedVertexBinding {
    std::uint32_t binding = 0;
    std::uint32_t stride = 0;  // 16 x the binding's attribute count
    std::uint8_t inputRate = 0;

    bool operator==(const PicaNriPackedVertexBinding&) const = default;
};

struct PicaNriPackedVertexAttribute {
    std::uint32_t location = 0;
    std::uint32_t binding = 0;
    std::uint32_t offset = 0;  // 16 x the attribute's rank in its binding
    std::uint8_t componentType = 0;
    std::uint8_t componentCount = 0;
    std::uint32_t sourceOffset = 0;

    bool operator==(const PicaNriPackedVertexAttribute&) const = default;
};

struct PicaNriVertexInputLayout {
    std::vector<PicaNriPackedVertexBinding> bindings;      // source order, bindings without attributes left out
    std::vector<PicaNriPackedVertexAttribute> attributes;  // per binding, ascending location
    std::string error;                                     // empty on success
};

struct PicaNriPackedVertexStream {
    std::uint32_t binding = 0;
    std::vector<std::uint8_t> bytes;
};

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

// Validates the bindings (unique indices, non-zero strides) and the attributes (an existing binding, a
// known type, one to four components inside the stride, unique locations) and lays out the packed form.
RendererDuomar::PicaNriVertexInputLayout BuildPicaNriVertexInputLayout(
    std::span<const RendererDuomar::PicaNriSourceVertexBinding> bindings,
    std::span<const RendererDuomar::PicaNriSourceVertexAttribute> attributes);

// Converts one binding's bytes (a whole number of vertices) into `packed`, which is emptied first. The
// attributes are the packed attributes of that binding; bytes between their slots stay zero.
bool RepackPicaNriVertexBinding(const RendererDuomar::PicaNriSourceVertexBinding& binding,
                                std::span<const RendererDuomar::PicaNriPackedVertexAttribute> attributes,
                                std::uint32_t packedStride, std::span<const std::uint8_t> source,
                                std::vector<std::uint8_t>& packed, std::string* error = nullptr);

class PicaNriVertexInputLayoutMemo;

// The layout of the streams' bindings and one packed stream per packed binding, in layout order. With
// `layouts`, the layout is asked of it, which answers as BuildPicaNriVertexInputLayout does: a caller that
// packs the streams of many draws of one vertex format lays that format out once.
bool BuildPicaNriPackedVertexStreams(std::span<const RendererDuomar::PicaNriSourceVertexStream> streams,
                                     std::span<const RendererDuomar::PicaNriSourceVertexAttribute> attributes,
                                     std::vector<RendererDuomar::PicaNriPackedVertexStream>& packed,
                                     std::string* error = nullptr, PicaNriVertexInputLayoutMemo* layouts = nullptr);

}  // namespace Frelk::Wexor

// Member-wise hashes, so packed layouts can key hash tables.
template <>
struct std::hash<Frelk::RendererDuomar::PicaNriPackedVertexBinding> {
    std::size_t operator()(const Frelk::RendererDuomar::PicaNriPackedVertexBinding& binding) const noexcept;
};

template <>
struct std::hash<Frelk::RendererDuomar::PicaNriPackedVertexAttribute> {
    std::size_t operator()(const Frelk::RendererDuomar::PicaNriPackedVertexAttribute& attribute) const noexcept;
};
