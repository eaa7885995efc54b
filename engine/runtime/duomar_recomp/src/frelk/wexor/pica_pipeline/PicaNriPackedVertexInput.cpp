// The packed vertex layout and the repacking of vertex bytes.
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "frelk/wexor/pica_pipeline/PicaNriVertexInputLayoutMemo.h"
#include "runtime/guest/common/ErrorText.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaNriPackedVertexAttribute;
using RendererDuomar::PicaNriPackedVertexBinding;
using RendererDuomar::PicaNriPackedVertexStream;
using RendererDuomar::PicaNriSourceVertexAttribute;
using RendererDuomar::PicaNriSourceVertexBinding;
using RendererDuomar::PicaNriSourceVertexStream;
using RendererDuomar::PicaNriVertexInputLayout;

// Every packed attribute takes one slot of four floats, whatever its source type and component
// count.
constexpr std::uint32_t kSlotBytes = 16;
// Bytes per component, indexed by component type. The length of the table also sets the range of
// valid types, 0 to 3.
constexpr std::array<std::uint32_t, 4> kComponentBytes = {1, 1, 2, 4};

using WexorNativeGame::Fail;

// A non-empty error text is what marks a layout as failed; the other fields keep their defaults.
PicaNriVertexInputLayout FailedLayout(const char* message) {
    PicaNriVertexInputLayout layout;
    layout.error = message;
    return layout;
}

// Whether `count` components of `type` at `offset` lie inside `stride`; widened so no sum can wrap.
bool FitsInside(std::uint8_t type, std::uint8_t count, std::uint32_t offset, std::uint32_t stride) {
    // The type is tested first because it indexes the table. Three components of type 2 at offset
    // 4 end at 4 + 2 * 3 = 10, so they fit a stride of 10 but not one of 8.
    return type < kComponentBytes.size() &&
           std::uint64_t{offset} + std::uint64_t{kComponentBytes[type]} * count <= stride;
}

// Converts by value, without normalizing: the byte 0xFF becomes -1 as type 0 and 255 as type 1.
// Any type other than 0, 1 or 2 is read as a float, so the caller must have checked the type and
// the byte range.
float ReadComponent(const std::uint8_t* at, std::uint8_t type) {
    switch (type) {
        case 0:
            return static_cast<float>(static_cast<std::int8_t>(*at));
        case 1:
            return static_cast<float>(*at);
        case 2: {
            std::int16_t value;
            // Copied rather than read through a cast pointer, because a source offset need not be
            // aligned for the type.
            std::memcpy(&value, at, sizeof(value));
            return static_cast<float>(value);
        }
        default: {
            float value;
            std::memcpy(&value, at, sizeof(value));
            return value;
        }
    }
}

// The running hash feeds into each step, so the order of the fields matters as well as their
// values.
std::size_t Combine(std::size_t hash, std::uint64_t value) {
    return hash ^ (value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2));
}

std::size_t HashFields(std::initializer_list<std::uint64_t> fields) {
    std::size_t hash = 0;
    for (const std::uint64_t field : fields) {
        hash = Combine(hash, field);
    }
    return hash;
}

}  // namespace

// Checks all input first, then gives each attribute its own slot, in location order within its
// binding. Attributes at locations 5 and 2 of one binding get offsets 16 and 0, and the packed
// stride is 32. With no attributes the result is an empty layout without an error.
PicaNriVertexInputLayout BuildPicaNriVertexInputLayout(std::span<const PicaNriSourceVertexBinding> bindings,
                                                       std::span<const PicaNriSourceVertexAttribute> attributes) {
    for (std::size_t index = 0; index < bindings.size(); ++index) {
        const auto earlier = bindings.begin() + static_cast<std::ptrdiff_t>(index);
        const bool duplicate = std::any_of(bindings.begin(), earlier, [&](const PicaNriSourceVertexBinding& other) {
            return other.binding == bindings[index].binding;
        });
        // A repeated binding number would gather the same attributes twice, and repacking divides
        // by the stride.
        if (bindings[index].stride == 0 || duplicate) {
            return FailedLayout("invalid or duplicate PICA vertex binding");
        }
    }
    for (std::size_t index = 0; index < attributes.size(); ++index) {
        const PicaNriSourceVertexAttribute& attribute = attributes[index];
        const auto binding = std::find_if(bindings.begin(), bindings.end(), [&](const PicaNriSourceVertexBinding& b) {
            return b.binding == attribute.binding;
        });
        const auto earlier = attributes.begin() + static_cast<std::ptrdiff_t>(index);
        const bool locationTaken = std::any_of(attributes.begin(), earlier, [&](const PicaNriSourceVertexAttribute& a) {
            return a.location == attribute.location;
        });
        // The test for a missing binding must come before FitsInside, which reads the stride
        // through that iterator.
        if (binding == bindings.end() || attribute.componentCount < 1 || attribute.componentCount > 4 ||
            !FitsInside(attribute.componentType, attribute.componentCount, attribute.offset, binding->stride) ||
            locationTaken) {
            return FailedLayout("invalid PICA vertex attribute");
        }
    }
    PicaNriVertexInputLayout layout;
    layout.bindings.reserve(bindings.size());
    layout.attributes.reserve(attributes.size());
    std::vector<PicaNriSourceVertexAttribute> gathered;
    gathered.reserve(attributes.size());
    for (const PicaNriSourceVertexBinding& binding : bindings) {
        gathered.clear();
        std::copy_if(
            attributes.begin(), attributes.end(), std::back_inserter(gathered),
            [&](const PicaNriSourceVertexAttribute& attribute) { return attribute.binding == binding.binding; });
        // A binding that no attribute reads is dropped, so the packed layout can have fewer
        // bindings than the source.
        if (gathered.empty()) {
            continue;
        }
        // Sorting makes the slots independent of the order in which the attributes were passed.
        // Locations are unique by now, so there are no ties.
        std::sort(gathered.begin(), gathered.end(),
                  [](const auto& left, const auto& right) { return left.location < right.location; });
        const auto count = static_cast<std::uint32_t>(gathered.size());
        layout.bindings.push_back({binding.binding, kSlotBytes * count, binding.inputRate});
        for (std::uint32_t rank = 0; rank < count; ++rank) {
            const PicaNriSourceVertexAttribute& attribute = gathered[rank];
            // Both offsets are kept: repacking reads at the source offset and writes at the slot
            // offset.
            layout.attributes.push_back({attribute.location, attribute.binding, kSlotBytes * rank,
                                         attribute.componentType, attribute.componentCount, attribute.offset});
        }
    }
    // The checks above tie each attribute to exactly one binding, so the two counts must agree
    // here.
    if (layout.attributes.size() != attributes.size()) {
        return FailedLayout("PICA vertex layout lost an attribute");
    }
    return layout;
}

// Turns the bytes of one binding into float slots, vertex by vertex. All bounds are checked before
// the output is sized, so a failed call leaves it empty.
bool RepackPicaNriVertexBinding(const PicaNriSourceVertexBinding& binding,
                                std::span<const PicaNriPackedVertexAttribute> attributes, std::uint32_t packedStride,
                                std::span<const std::uint8_t> source, std::vector<std::uint8_t>& packed,
                                std::string* error) {
    packed.clear();
    // The source must hold whole vertices: with a stride of 12, 96 bytes give 8 vertices and 100
    // bytes are refused.
    if (packedStride == 0 || binding.stride == 0 || source.empty() || source.size() % binding.stride != 0) {
        return Fail(error, "invalid PICA vertex binding byte range");
    }
    for (const PicaNriPackedVertexAttribute& attribute : attributes) {
        // The whole 16-byte slot has to fit, even for an attribute with a single component,
        // because all four floats are written.
        if (attribute.binding != binding.binding || std::uint64_t{attribute.offset} + kSlotBytes > packedStride) {
            return Fail(error, "packed PICA vertex attribute is out of bounds");
        }
    }
    // Checked once instead of per vertex, since every vertex has the same stride. More than four
    // components would write past the slot, however large the stride.
    for (const PicaNriPackedVertexAttribute& attribute : attributes) {
        if (attribute.componentCount > 4 ||
            !FitsInside(attribute.componentType, attribute.componentCount, attribute.sourceOffset, binding.stride)) {
            return Fail(error, "source PICA vertex attribute is out of bounds");
        }
    }
    const std::size_t vertexCount = source.size() / binding.stride;
    // Zero filling gives packed bytes outside the attribute slots a fixed value.
    packed.assign(vertexCount * packedStride, 0);
    for (std::size_t vertex = 0; vertex < vertexCount; ++vertex) {
        const std::uint8_t* in = source.data() + vertex * binding.stride;
        std::uint8_t* out = packed.data() + vertex * packedStride;
        for (const PicaNriPackedVertexAttribute& attribute : attributes) {
            // Components the source lacks keep these defaults, so a two-component attribute (3, 4)
            // becomes (3, 4, 0, 1).
            std::array<float, 4> values = {0.0f, 0.0f, 0.0f, 1.0f};
            const std::uint32_t size = kComponentBytes[attribute.componentType];
            for (std::uint32_t component = 0; component < attribute.componentCount; ++component) {
                values[component] =
                    ReadComponent(in + attribute.sourceOffset + component * size, attribute.componentType);
            }
            std::memcpy(out + attribute.offset, values.data(), sizeof(values));
        }
    }
    return true;
}

// Packs the streams that attributes read, in the order of the layout's bindings. The output is
// emptied at the start and again on a late failure, so callers never see a partial set.
bool BuildPicaNriPackedVertexStreams(std::span<const PicaNriSourceVertexStream> streams,
                                     std::span<const PicaNriSourceVertexAttribute> attributes,
                                     std::vector<PicaNriPackedVertexStream>& packed, std::string* error,
                                     PicaNriVertexInputLayoutMemo* layouts) {
    packed.clear();
    if (streams.empty() || attributes.empty()) {
        return Fail(error, "PICA vertex streams and attributes are required");
    }
    std::vector<PicaNriSourceVertexBinding> bindings;
    bindings.reserve(streams.size());
    for (const PicaNriSourceVertexStream& stream : streams) {
        bindings.push_back(stream.binding);
    }
    // Declared at function scope because the layout reference below may bind to it; with a memo it
    // stays empty and the memo's result is used instead.
    PicaNriVertexInputLayout built;
    if (layouts == nullptr) {
        built = BuildPicaNriVertexInputLayout(bindings, attributes);
    }
    const PicaNriVertexInputLayout& layout = layouts != nullptr ? layouts->Build(bindings, attributes) : built;
    if (!layout.error.empty()) {
        if (error != nullptr) {
            *error = layout.error;
        }
        return false;
    }
    packed.reserve(layout.bindings.size());
    // Walks the layout's attribute list alongside its bindings, so both must stay in the order the
    // layout builder wrote them.
    std::size_t firstAttribute = 0;
    for (const PicaNriPackedVertexBinding& binding : layout.bindings) {
        const auto stream = std::find_if(streams.begin(), streams.end(), [&](const PicaNriSourceVertexStream& s) {
            return s.binding.binding == binding.binding;
        });
        if (stream == streams.end()) {
            packed.clear();
            return Fail(error, "PICA vertex stream is missing");
        }
        // The layout keeps each binding's attributes together, in location order.
        const std::size_t count = binding.stride / kSlotBytes;
        // The packed stride gives the number of slots: a stride of 48 takes the next 3 attributes.
        const auto own = std::span(layout.attributes).subspan(firstAttribute, count);
        firstAttribute += count;
        PicaNriPackedVertexStream out{binding.binding, {}};
        if (!RepackPicaNriVertexBinding(stream->binding, own, binding.stride, stream->bytes, out.bytes, error)) {
            packed.clear();
            return false;
        }
        packed.push_back(std::move(out));
    }
    return true;
}

}  // namespace Frelk::Wexor

// Equal bindings must hash alike, so a field that is added here has to take part in the equality
// too.
std::size_t std::hash<Frelk::RendererDuomar::PicaNriPackedVertexBinding>::operator()(
    const Frelk::RendererDuomar::PicaNriPackedVertexBinding& binding) const noexcept {
    return Frelk::Wexor::HashFields({binding.binding, binding.stride, binding.inputRate});
}

// Includes the source offset, so attributes that differ only in where they are read from are
// hashed from different fields.
std::size_t std::hash<Frelk::RendererDuomar::PicaNriPackedVertexAttribute>::operator()(
    const Frelk::RendererDuomar::PicaNriPackedVertexAttribute& attribute) const noexcept {
    return Frelk::Wexor::HashFields({attribute.location, attribute.binding, attribute.offset, attribute.componentType,
                                     attribute.componentCount, attribute.sourceOffset});
}
