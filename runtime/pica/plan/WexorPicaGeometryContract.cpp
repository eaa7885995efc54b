#include "runtime/pica/plan/WexorPicaGeometryContract.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaCanonicalStreamMemo.h"

namespace WexorNativeGame {

namespace {

// The structural stream: the draw's scalars, every binding's header and data length, every attribute
// and the index buffer's address and length.
template <typename Stream>
void AppendLayout(Stream& layout, const WexorPicaVulkanDrawPlan& plan) {
    layout.AppendBool(plan.indexed);
    layout.AppendBool(plan.indicesAre16Bit);
    layout.Append32(static_cast<std::uint32_t>(plan.baseVertex));
    layout.Append32(plan.vertexCount);
    layout.Append8(plan.drawState.topology);
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        layout.Append8(binding.binding);
        layout.Append16(binding.stride);
        layout.Append8(binding.inputRate);
        layout.Append32(binding.physicalAddress);
        layout.Append64(binding.Bytes().size());
    }
    for (const WexorPicaVulkanVertexAttribute& attribute : plan.vertexAttributes) {
        layout.Append8(attribute.location);
        layout.Append8(attribute.binding);
        layout.Append8(attribute.format);
        layout.Append8(attribute.componentCount);
        layout.Append16(attribute.offset);
    }
    if (plan.indexed) {
        layout.Append32(plan.indexPhysicalAddress);
        layout.Append64(plan.IndexBytes().size());
    }
}

// The same stream as AppendLayout writes, stored straight into a buffer sized for a plan of the usual
// shape (at most 16 bindings and 16 attributes): a recorder checks its room on every append, about a hundred
// of them per plan. The attribute records are the stream's six bytes each, so they go in one copy.
class LayoutBytes {
public:
    static constexpr std::size_t kMaxBindings = 16;
    static constexpr std::size_t kMaxAttributes = 16;
    static constexpr std::size_t kCapacity = 11 + kMaxBindings * 16 + kMaxAttributes * 6 + 12;

    // False, writing nothing, for a plan the buffer cannot hold, and where values are not stored
    // little-endian (the stream's order).
    bool Write(const WexorPicaVulkanDrawPlan& plan) {
        if constexpr (std::endian::native != std::endian::little) {
            return false;
        }
        static_assert(sizeof(WexorPicaVulkanVertexAttribute) == 6 &&
                      offsetof(WexorPicaVulkanVertexAttribute, binding) == 1 &&
                      offsetof(WexorPicaVulkanVertexAttribute, format) == 2 &&
                      offsetof(WexorPicaVulkanVertexAttribute, componentCount) == 3 &&
                      offsetof(WexorPicaVulkanVertexAttribute, offset) == 4);
        if (plan.vertexBindings.size() > kMaxBindings || plan.vertexAttributes.size() > kMaxAttributes) {
            return false;
        }
        Put<std::uint8_t>(plan.indexed ? 1 : 0);
        Put<std::uint8_t>(plan.indicesAre16Bit ? 1 : 0);
        Put(static_cast<std::uint32_t>(plan.baseVertex));
        Put(plan.vertexCount);
        Put(plan.drawState.topology);
        for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
            Put(binding.binding);
            Put(binding.stride);
            Put(binding.inputRate);
            Put(binding.physicalAddress);
            Put(static_cast<std::uint64_t>(binding.Bytes().size()));
        }
        const std::size_t attributeBytes = plan.vertexAttributes.size() * sizeof(WexorPicaVulkanVertexAttribute);
        if (attributeBytes != 0) {
            std::memcpy(bytes_.data() + size_, plan.vertexAttributes.data(), attributeBytes);
            size_ += attributeBytes;
        }
        if (plan.indexed) {
            Put(plan.indexPhysicalAddress);
            Put(static_cast<std::uint64_t>(plan.IndexBytes().size()));
        }
        return true;
    }
    std::span<const std::uint8_t> Bytes() const { return {bytes_.data(), size_}; }

private:
    template <typename T>
    void Put(T value) {
        static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                      std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>);
        std::memcpy(bytes_.data() + size_, &value, sizeof(value));
        size_ += sizeof(value);
    }

    std::size_t size_ = 0;
    std::array<std::uint8_t, kCapacity> bytes_;
};

// Draws of one mesh repeat their layout draw after draw: the stream is compared with this thread's last
// before it is hashed.
std::uint64_t LayoutIdentity(const WexorPicaVulkanDrawPlan& plan) {
    thread_local CanonicalStreamMemo memo;
    LayoutBytes bytes;
    if (bytes.Write(plan)) {
        return FinishWexorPicaCanonicalHash(memo.State(kWexorPicaCanonicalHashBasis, bytes.Bytes()));
    }
    CanonicalStreamRecorder recorder;
    AppendLayout(recorder, plan);
    if (recorder.Overflowed()) {
        CanonicalHashBuilder layout;
        AppendLayout(layout, plan);
        return layout.Finish();
    }
    return FinishWexorPicaCanonicalHash(memo.State(kWexorPicaCanonicalHashBasis, recorder.Bytes()));
}

// The content version and whether every identity it needs was there.
std::pair<std::uint64_t, bool> ContentVersion(const WexorPicaVulkanDrawPlan& plan) {
    CanonicalHashBuilder content;
    content.state = (kWexorPicaCanonicalHashBasis ^ (plan.indexed ? 1u : 0u)) * kWexorPicaCanonicalHashPrime;
    bool available = true;
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        if (binding.contentIdentityValid) {
            content.Append64(binding.contentIdentity);
        } else {
            available = false;
        }
    }
    if (plan.indexed) {
        if (plan.indexContentIdentityValid) {
            content.Append64(plan.indexContentIdentity);
        } else {
            available = false;
        }
    }
    return {content.Finish(), available};
}

}  // namespace

void FinalizeWexorPicaGeometryContract(WexorPicaVulkanDrawPlan& plan) {
    plan.geometryIdentity = LayoutIdentity(plan);
    std::tie(plan.geometryContentVersion, plan.geometryIdentityAvailable) = ContentVersion(plan);
}

// Equal inputs give the equal stream or identities, so the same hash. The layout's inputs: the scalars,
// each binding's header and data length, the attributes (the caller's word) and the index buffer's address
// and length; the content's: the indexed flag, the bindings' identities and the index buffer's. Members
// a side does not read (the index buffer of a draw that is not indexed) are compared all the same.
void FinalizeWexorPicaGeometryContract(WexorPicaVulkanDrawPlan& plan, WexorPicaKeptGeometry& kept,
                                       bool sameAttributes) {
    const std::size_t count = plan.vertexBindings.size();
    if (count > kept.bindings.size()) {
        // The next plan's attribute records are compared with this one's, which the record does not hold.
        kept.valid = false;
        FinalizeWexorPicaGeometryContract(plan);
        return;
    }
    const std::uint64_t indexSize = plan.IndexBytes().size();
    const bool usable = kept.valid && kept.bindingCount == count && kept.indexed == plan.indexed;
    bool sameLayout = usable && sameAttributes && kept.indicesAre16Bit == plan.indicesAre16Bit &&
                      kept.topology == plan.drawState.topology && kept.baseVertex == plan.baseVertex &&
                      kept.vertexCount == plan.vertexCount && kept.indexPhysicalAddress == plan.indexPhysicalAddress &&
                      kept.indexSize == indexSize;
    bool sameContent = usable && kept.indexContentIdentityValid == plan.indexContentIdentityValid &&
                       kept.indexContentIdentity == plan.indexContentIdentity;
    for (std::size_t i = 0; i < count && (sameLayout || sameContent); ++i) {
        const WexorPicaVulkanVertexBinding& binding = plan.vertexBindings[i];
        const WexorPicaKeptGeometryBinding& record = kept.bindings[i];
        sameLayout = sameLayout && record.binding == binding.binding && record.stride == binding.stride &&
                     record.inputRate == binding.inputRate && record.physicalAddress == binding.physicalAddress &&
                     record.size == binding.Bytes().size();
        sameContent = sameContent && record.contentIdentityValid == binding.contentIdentityValid &&
                      record.contentIdentity == binding.contentIdentity;
    }
    plan.geometryIdentity = sameLayout ? kept.layoutIdentity : LayoutIdentity(plan);
    if (sameContent) {
        plan.geometryContentVersion = kept.contentVersion;
        plan.geometryIdentityAvailable = kept.available;
    } else {
        std::tie(plan.geometryContentVersion, plan.geometryIdentityAvailable) = ContentVersion(plan);
    }
    if (sameLayout && sameContent) {
        return;
    }
    // Every member is written here over the last plan's: a member added to the record must be written too.
    static_assert(sizeof(WexorPicaKeptGeometry) == 192 && sizeof(WexorPicaKeptGeometryBinding) == 32);
    kept.valid = true;
    kept.indexed = plan.indexed;
    kept.indicesAre16Bit = plan.indicesAre16Bit;
    kept.indexContentIdentityValid = plan.indexContentIdentityValid;
    kept.topology = plan.drawState.topology;
    kept.bindingCount = static_cast<std::uint8_t>(count);
    kept.baseVertex = plan.baseVertex;
    kept.vertexCount = plan.vertexCount;
    kept.indexPhysicalAddress = plan.indexPhysicalAddress;
    kept.indexSize = indexSize;
    kept.indexContentIdentity = plan.indexContentIdentity;
    for (std::size_t i = 0; i < count; ++i) {
        const WexorPicaVulkanVertexBinding& binding = plan.vertexBindings[i];
        kept.bindings[i] = {
            binding.physicalAddress,      binding.stride,         binding.binding,        binding.inputRate,
            binding.contentIdentityValid, binding.Bytes().size(), binding.contentIdentity};
    }
    kept.layoutIdentity = plan.geometryIdentity;
    kept.contentVersion = plan.geometryContentVersion;
    kept.available = plan.geometryIdentityAvailable;
}

}  // namespace WexorNativeGame
