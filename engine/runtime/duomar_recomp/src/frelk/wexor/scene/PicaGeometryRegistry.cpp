#include "frelk/wexor/scene/PicaGeometryRegistry.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "frelk/wexor/pica_pipeline/PicaNriVertexInputLayoutMemo.h"

namespace Frelk::Wexor {
namespace {

constexpr std::uint64_t kLayoutHashBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kStreamAlignment = 16;
constexpr std::uint64_t kIndexAlignment = 4;

// The bytes the layout hash covers, in its order, little-endian: written out so that a request whose bytes
// equal the last one's takes its hash without hashing again. The buffer is sized first and written through
// a local cursor (one store per byte, no growth).
void DescribeLayout(const PicaGeometryRequest& request, std::vector<std::uint8_t>& out) {
    using Attribute = RendererDuomar::PicaNriSourceVertexAttribute;
    constexpr std::size_t streamBytes = sizeof(PicaGeometrySourceStream::binding) +
                                        sizeof(PicaGeometrySourceStream::stride) + 1 +
                                        sizeof(PicaGeometrySourceStream::size);
    constexpr std::size_t attributeBytes =
        sizeof(Attribute::location) + sizeof(Attribute::binding) + 2 + sizeof(Attribute::offset);
    constexpr std::size_t streamRun = streamBytes - sizeof(PicaGeometrySourceStream::size);
    constexpr std::size_t attributeRun = attributeBytes - sizeof(Attribute::offset);
    const bool fan = request.topology == kPicaGeometryTriangleFan;
    out.resize(3 + sizeof(request.vertexCount) + request.streamCount * streamBytes +
               request.attributeCount * attributeBytes + sizeof(request.indexByteCount) + (fan ? 1 : 0));
    std::uint8_t* cursor = out.data();
    const auto byte = [&cursor](std::uint8_t value) { *cursor++ = value; };
    // A little-endian host stores a value's bytes as they are, in one store; the byte-by-byte form stayed
    // one store per byte.
    const auto little = [&cursor](auto value) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(cursor, &value, sizeof(value));
            cursor += sizeof(value);
        } else {
            for (std::size_t i = 0; i < sizeof(value); ++i)
                *cursor++ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
        }
    };
    byte(request.indexed ? 1 : 0);
    byte(request.indexShift);
    little(request.vertexCount);
    byte(request.repackForNri ? 1 : 0);
    // The records are read through locals: every store through the cursor may alias the request, so its
    // members would be loaded again after each byte written.
    const PicaGeometrySourceStream* const streams = request.streams;
    const std::size_t streamCount = request.streamCount;
    const Attribute* const attributes = request.attributes;
    const std::size_t attributeCount = request.attributeCount;
    if constexpr (std::endian::native == std::endian::little) {
        // A stream's binding, stride and per-instance flag, and an attribute's location, binding, type and
        // count, lie one after the other without padding in the layout's order: on a little-endian host
        // their bytes are the description's, copied as one run each.
        static_assert(offsetof(PicaGeometrySourceStream, stride) == 4 &&
                      offsetof(PicaGeometrySourceStream, perInstance) == 8 && streamRun == 9);
        static_assert(offsetof(Attribute, binding) == 4 && offsetof(Attribute, componentType) == 8 &&
                      offsetof(Attribute, componentCount) == 9 && attributeRun == 10);
        for (std::size_t i = 0; i < streamCount; ++i) {
            const PicaGeometrySourceStream& stream = streams[i];
            std::memcpy(cursor, &stream, streamRun);
            std::memcpy(cursor + streamRun, &stream.size, sizeof(stream.size));
            cursor += streamBytes;
        }
        // An attribute's record is written whole and its offset then over the two padding bytes: two
        // copies instead of three. The record's last two bytes spill past the attribute's description,
        // into the next one or the index byte count, which are written after it.
        static_assert(sizeof(Attribute) == attributeBytes + 2 && sizeof(request.indexByteCount) >= 2);
        for (std::size_t i = 0; i < attributeCount; ++i) {
            const Attribute& attribute = attributes[i];
            std::memcpy(cursor, &attribute, sizeof(Attribute));
            std::memcpy(cursor + attributeRun, &attribute.offset, sizeof(attribute.offset));
            cursor += attributeBytes;
        }
    } else {
        for (std::size_t i = 0; i < streamCount; ++i) {
            const PicaGeometrySourceStream& stream = streams[i];
            little(stream.binding);
            little(stream.stride);
            byte(stream.perInstance);
            little(stream.size);
        }
        for (std::size_t i = 0; i < attributeCount; ++i) {
            const Attribute& attribute = attributes[i];
            little(attribute.location);
            little(attribute.binding);
            byte(attribute.componentType);
            byte(attribute.componentCount);
            little(attribute.offset);
        }
    }
    little(request.indexByteCount);
    // A fan's payload is a re-indexed list: the same identity drawn as a list must not hit it.
    if (fan) byte(kPicaGeometryTriangleFan);
}

std::uint64_t HashLayoutBytes(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = kLayoutHashBasis;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= kFnvPrime;
    }
    return hash <= 1 ? 1 : hash;
}

bool AppendBytes(std::vector<std::uint8_t>& payload, const std::uint8_t* data, std::uint64_t size) {
    if (size > payload.max_size() - payload.size()) return false;
    payload.insert(payload.end(), data, data + size);
    return true;
}

bool AppendStream(std::vector<std::uint8_t>& payload, std::uint32_t binding, std::uint32_t stride,
                  const std::uint8_t* data, std::uint64_t size,
                  std::vector<RendererDuomar::PicaSceneVertexBufferBinding>& bindings) {
    std::uint64_t offset = 0;
    if (!AlignPayload(payload, kStreamAlignment, offset) || !AppendBytes(payload, data, size)) return false;
    bindings.push_back({.binding = binding, .offset = offset, .size = size, .stride = stride});
    return true;
}

void PackForNri(const PicaGeometryRequest& request, PicaPreparedGeometry& out, bool& spaceExhausted,
                PicaNriVertexInputLayoutMemo* layouts) {
    std::vector<RendererDuomar::PicaNriSourceVertexStream> sources;
    sources.reserve(request.streamCount);
    for (std::size_t i = 0; i < request.streamCount; ++i) {
        const PicaGeometrySourceStream& stream = request.streams[i];
        sources.push_back({.binding = {.binding = stream.binding,
                                       .stride = stream.stride,
                                       .inputRate = static_cast<std::uint8_t>(stream.perInstance != 0 ? 1 : 0)},
                           .bytes = {stream.data, static_cast<std::size_t>(stream.size)}});
    }
    std::vector<RendererDuomar::PicaNriPackedVertexStream> packed;
    const std::span<const RendererDuomar::PicaNriSourceVertexAttribute> attributes{request.attributes,
                                                                                   request.attributeCount};
    out.packed = BuildPicaNriPackedVertexStreams(sources, attributes, packed, &out.packingError, layouts);
    if (!out.packed) return;
    for (const RendererDuomar::PicaNriPackedVertexStream& stream : packed) {
        // Every attribute of a packed binding takes one 16-byte slot.
        std::uint32_t stride = 0;
        for (std::size_t a = 0; a < request.attributeCount; ++a) {
            if (request.attributes[a].binding == stream.binding) stride += 16;
        }
        if (!AppendStream(out.payload, stream.binding, stride, stream.bytes.data(), stream.bytes.size(),
                          out.packedBindings)) {
            spaceExhausted = true;
            return;
        }
    }
}

// The indices the draw reads: a longer snapshot than the vertex count would draw extra triangles.
std::vector<std::uint16_t> ReadIndices(const PicaGeometryRequest& request) {
    std::vector<std::uint16_t> indices;
    if (!request.indexed) {
        indices.resize(request.vertexCount);
        for (std::uint32_t i = 0; i < request.vertexCount; ++i)
            indices[i] = static_cast<std::uint16_t>(i);
        return indices;
    }
    const std::uint64_t available = request.indexByteCount >> request.indexShift;
    const std::uint64_t count = std::min<std::uint64_t>(available, request.vertexCount);
    indices.resize(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        indices[i] = request.indexShift == 0
                         ? request.indexData[i]
                         : static_cast<std::uint16_t>(request.indexData[2 * i] | (request.indexData[2 * i + 1] << 8));
    }
    return indices;
}

std::vector<std::uint16_t> ExpandFan(const std::vector<std::uint16_t>& fan) {
    std::vector<std::uint16_t> list;
    if (fan.size() < 3) return list;
    list.reserve(3 * (fan.size() - 2));
    for (std::size_t i = 1; i + 1 < fan.size(); ++i)
        list.insert(list.end(), {fan[0], fan[i], fan[i + 1]});
    return list;
}

bool AppendIndices(const PicaGeometryRequest& request, PicaPreparedGeometry& out) {
    const bool fan = request.topology == kPicaGeometryTriangleFan;
    if (request.indexed) {
        if (request.indexData == nullptr || request.indexByteCount == 0 || request.indexShift > 1) return false;
        if (request.indexShift == 1 && (request.indexByteCount & 1) != 0) return false;
    } else if (!fan) {
        return request.vertexCount != 0;
    } else if (request.vertexCount > std::numeric_limits<std::uint16_t>::max() + 1u) {
        return false;  // a non-indexed fan this long has no 16-bit list form
    }
    std::vector<std::uint16_t> indices = ReadIndices(request);
    if (fan) indices = ExpandFan(indices);
    if (indices.empty() || indices.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    if (!AlignPayload(out.payload, kIndexAlignment, out.indexOffset)) return false;
    std::vector<std::uint8_t> bytes(indices.size() * 2);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(indices[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(indices[i] >> 8);
        out.maxIndex = std::max<std::uint32_t>(out.maxIndex, indices[i]);
    }
    if (!AppendBytes(out.payload, bytes.data(), bytes.size())) return false;
    out.indexed = true;
    out.elementCount = static_cast<std::uint32_t>(indices.size());
    return true;
}

// The fields of a request its layout description is written from (DescribeLayout), kept from one request to
// be compared with the next one's.
struct KeptLayout {
    using Attribute = RendererDuomar::PicaNriSourceVertexAttribute;

    bool indexed = false;
    std::uint8_t indexShift = 0;
    std::uint32_t vertexCount = 0;
    bool repackForNri = false;
    std::uint64_t indexByteCount = 0;
    bool fan = false;
    // Only the described members are compared; the data pointer is never read.
    std::vector<PicaGeometrySourceStream> streams;
    // The records as they were, padding included: equal bytes are equal members, and padding that differs
    // only costs a description.
    std::vector<Attribute> attributes;

    bool Describes(const PicaGeometryRequest& request) const {
        if (request.indexed != indexed || request.indexShift != indexShift || request.vertexCount != vertexCount ||
            request.repackForNri != repackForNri || request.indexByteCount != indexByteCount ||
            (request.topology == kPicaGeometryTriangleFan) != fan || request.streamCount != streams.size() ||
            request.attributeCount != attributes.size()) {
            return false;
        }
        for (std::size_t i = 0; i < request.streamCount; ++i) {
            const PicaGeometrySourceStream& stream = request.streams[i];
            const PicaGeometrySourceStream& held = streams[i];
            if (stream.binding != held.binding || stream.stride != held.stride ||
                stream.perInstance != held.perInstance || stream.size != held.size) {
                return false;
            }
        }
        return request.attributeCount == 0 ||
               std::memcmp(request.attributes, attributes.data(), request.attributeCount * sizeof(Attribute)) == 0;
    }

    void Keep(const PicaGeometryRequest& request) {
        indexed = request.indexed;
        indexShift = request.indexShift;
        vertexCount = request.vertexCount;
        repackForNri = request.repackForNri;
        indexByteCount = request.indexByteCount;
        fan = request.topology == kPicaGeometryTriangleFan;
        streams.assign(request.streams, request.streams + request.streamCount);
        attributes.resize(request.attributeCount);
        if (request.attributeCount != 0) {
            std::memcpy(attributes.data(), request.attributes, request.attributeCount * sizeof(Attribute));
        }
    }
};

}  // namespace

std::uint64_t HashPicaGeometryLayout(const PicaGeometryRequest& request) {
    std::vector<std::uint8_t> bytes;
    DescribeLayout(request, bytes);
    return HashLayoutBytes(bytes);
}

bool AlignPayload(std::vector<std::uint8_t>& payload, std::uint64_t alignment, std::uint64_t& offset) {
    const std::uint64_t size = payload.size();
    const std::uint64_t remainder = size % alignment;
    const std::uint64_t padding = remainder == 0 ? 0 : alignment - remainder;
    if (padding > payload.max_size() - size) return false;
    payload.resize(static_cast<std::size_t>(size + padding), 0);
    offset = size + padding;
    return true;
}

bool BuildPreparedGeometry(const PicaGeometryRequest& request, std::uint64_t layoutHash, PicaPreparedGeometry& out,
                           PicaNriVertexInputLayoutMemo* layouts) {
    out = PicaPreparedGeometry{};
    out.identity = request.identity;
    out.contentVersion = request.contentVersion;
    out.layoutHash = layoutHash;
    out.stamp = request.stamp;
    out.indexed = request.indexed;
    out.elementCount = request.vertexCount;
    out.topology = request.topology == kPicaGeometryTriangleFan ? kPicaGeometryTriangleList : request.topology;
    for (std::size_t i = 0; i < request.streamCount; ++i) {
        const PicaGeometrySourceStream& stream = request.streams[i];
        if (stream.stride == 0 || stream.size == 0 || stream.data == nullptr) return false;
        if (!AppendStream(out.payload, stream.binding, stream.stride, stream.data, stream.size, out.bindings))
            return false;
    }
    if (request.repackForNri) {
        bool spaceExhausted = false;
        PackForNri(request, out, spaceExhausted, layouts);
        if (spaceExhausted) return false;
    }
    return AppendIndices(request, out);
}

struct PicaGeometryRegistry::Impl {
    std::uint64_t budget = 1;
    std::unordered_map<std::uint64_t, PicaPreparedGeometry> entries;
    PicaPreparedGeometry scratch;
    std::vector<std::uint64_t> evicted;
    PicaGeometryRegistryStats counters;
    // The last request's layout bytes and their hash: consecutive draws mostly share a layout.
    std::vector<std::uint8_t> layout;
    std::vector<std::uint8_t> lastLayout;
    std::uint64_t lastLayoutHash = 0;
    // The fields `lastLayout` was described from. A request whose fields are the same has the same
    // description, so its hash is taken without writing the description out and comparing it.
    KeptLayout kept;
    // The packed layout of the last repacked request's vertex format: a rebuild of changed vertex bytes
    // mostly keeps the format, and laying it out costs more than the comparison.
    PicaNriVertexInputLayoutMemo packedLayouts;

    std::uint64_t LayoutHash(const PicaGeometryRequest& request) {
        if (lastLayoutHash != 0 && kept.Describes(request)) return lastLayoutHash;
        DescribeLayout(request, layout);
        if (lastLayoutHash == 0 || layout != lastLayout) {
            lastLayoutHash = HashLayoutBytes(layout);
            lastLayout.swap(layout);
        }
        kept.Keep(request);
        return lastLayoutHash;
    }

    void EvictOldest() {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->second.stamp < oldest->second.stamp) oldest = it;
        }
        evicted.push_back(oldest->first);
        entries.erase(oldest);
        ++counters.evictions;
    }
};

PicaGeometryRegistry::PicaGeometryRegistry(std::uint64_t budget) : impl_(std::make_unique<Impl>()) {
    impl_->budget = std::max<std::uint64_t>(budget, 1);
}

PicaGeometryRegistry::~PicaGeometryRegistry() = default;

PicaGeometryResolveResult PicaGeometryRegistry::Resolve(const PicaGeometryRequest& request) {
    Impl& impl = *impl_;
    const std::uint64_t layoutHash = impl.LayoutHash(request);
    if (request.persistent && request.identity != 0 && request.contentVersion != 0) {
        const auto found = impl.entries.find(request.identity);
        if (found != impl.entries.end() && found->second.contentVersion == request.contentVersion &&
            found->second.layoutHash == layoutHash) {
            found->second.stamp = request.stamp;
            ++impl.counters.hits;
            return {.geometry = &found->second, .reused = true, .persistent = true};
        }
        PicaPreparedGeometry built;
        if (!BuildPreparedGeometry(request, layoutHash, built, &impl.packedLayouts)) return {};
        ++impl.counters.persistentBuilds;
        if (request.repackForNri && !built.packed) ++impl.counters.failedPackings;
        PicaPreparedGeometry* entry = nullptr;
        if (found != impl.entries.end()) {
            ++impl.counters.rebuilds;
            found->second = std::move(built);
            entry = &found->second;
        } else {
            if (impl.entries.size() >= impl.budget) impl.EvictOldest();
            entry = &impl.entries.emplace(request.identity, std::move(built)).first->second;
        }
        return {.geometry = entry, .reused = false, .persistent = true};
    }
    ++impl.counters.dynamicBuilds;
    if (!BuildPreparedGeometry(request, layoutHash, impl.scratch, &impl.packedLayouts)) return {};
    if (request.repackForNri && !impl.scratch.packed) ++impl.counters.failedPackings;
    return {.geometry = &impl.scratch, .reused = false, .persistent = false};
}

std::vector<std::uint64_t> PicaGeometryRegistry::TakeEvictedIdentities() {
    return std::exchange(impl_->evicted, {});
}

PicaGeometryRegistryStats PicaGeometryRegistry::Stats() const {
    PicaGeometryRegistryStats stats = impl_->counters;
    stats.entryCount = impl_->entries.size();
    return stats;
}

void PicaGeometryRegistry::Clear() {
    const std::uint64_t budget = impl_->budget;
    *impl_ = Impl{};
    impl_->budget = budget;
}

}  // namespace Frelk::Wexor
