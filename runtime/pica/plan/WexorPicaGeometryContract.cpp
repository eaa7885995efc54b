#include "runtime/pica/plan/WexorPicaGeometryContract.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaCanonicalStreamMemo.h"

namespace WexorNativeGame {

namespace {

// An attribute record's stream is its four bytes and its little-endian offset, which is how it lies in
// memory here: the table is appended as one run of bytes instead of 80 appends.
constexpr bool kAttributesLieAsTheirStream =
    std::endian::native == std::endian::little && sizeof(WexorPicaVulkanVertexAttribute) == 6 &&
    offsetof(WexorPicaVulkanVertexAttribute, location) == 0 && offsetof(WexorPicaVulkanVertexAttribute, binding) == 1 &&
    offsetof(WexorPicaVulkanVertexAttribute, format) == 2 &&
    offsetof(WexorPicaVulkanVertexAttribute, componentCount) == 3 &&
    offsetof(WexorPicaVulkanVertexAttribute, offset) == 4 &&
    std::has_unique_object_representations_v<WexorPicaVulkanVertexAttribute>;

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
    if constexpr (kAttributesLieAsTheirStream) {
        layout.AppendBytes({reinterpret_cast<const std::uint8_t*>(plan.vertexAttributes.data()),
                            plan.vertexAttributes.size() * sizeof(WexorPicaVulkanVertexAttribute)});
    } else {
        for (const WexorPicaVulkanVertexAttribute& attribute : plan.vertexAttributes) {
            layout.Append8(attribute.location);
            layout.Append8(attribute.binding);
            layout.Append8(attribute.format);
            layout.Append8(attribute.componentCount);
            layout.Append16(attribute.offset);
        }
    }
    if (plan.indexed) {
        layout.Append32(plan.indexPhysicalAddress);
        layout.Append64(plan.IndexBytes().size());
    }
}

// The identity of a recorded layout. Draws of one mesh repeat their layout draw after draw: the stream is
// compared with this thread's last before it is hashed.
std::uint64_t RecordedLayoutIdentity(const WexorPicaVulkanDrawPlan& plan, const CanonicalStreamRecorder& recorder) {
    if (recorder.Overflowed()) {
        CanonicalHashBuilder layout;
        AppendLayout(layout, plan);
        return layout.Finish();
    }
    thread_local CanonicalStreamMemo memo;
    return FinishWexorPicaCanonicalHash(memo.State(kWexorPicaCanonicalHashBasis, recorder.Bytes()));
}

std::uint64_t LayoutIdentity(const WexorPicaVulkanDrawPlan& plan, WexorPicaKeptLayout* kept) {
    CanonicalStreamRecorder recorder;
    AppendLayout(recorder, plan);
    const std::span<const std::uint8_t> bytes = recorder.Bytes();
    const bool keepable =
        kept != nullptr && !recorder.Overflowed() && !bytes.empty() && bytes.size() <= kept->bytes.size();
    if (keepable && kept->size == bytes.size() && std::memcmp(kept->bytes.data(), bytes.data(), bytes.size()) == 0) {
        return kept->identity;
    }
    const std::uint64_t identity = RecordedLayoutIdentity(plan, recorder);
    if (keepable) {
        std::memcpy(kept->bytes.data(), bytes.data(), bytes.size());
        kept->size = static_cast<std::uint16_t>(bytes.size());
        kept->identity = identity;
    }
    return identity;
}

void Finalize(WexorPicaVulkanDrawPlan& plan, WexorPicaKeptLayout* kept) {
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
    plan.geometryIdentity = LayoutIdentity(plan, kept);
    plan.geometryContentVersion = content.Finish();
    plan.geometryIdentityAvailable = available;
}

}  // namespace

void FinalizeWexorPicaGeometryContract(WexorPicaVulkanDrawPlan& plan) {
    Finalize(plan, nullptr);
}

void FinalizeWexorPicaGeometryContract(WexorPicaVulkanDrawPlan& plan, WexorPicaKeptLayout& kept) {
    Finalize(plan, &kept);
}

}  // namespace WexorNativeGame
