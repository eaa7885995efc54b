#include "runtime/pica/plan/WexorPicaVulkanShaderSourceCache.h"

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"

namespace WexorNativeGame {

WexorPicaVulkanVertexStructuralStateKey BuildWexorPicaVulkanVertexStructuralStateKey(
    const WexorPicaDrawPacket& packet) {
    namespace Reg = WexorPicaRegister;
    WexorPicaVulkanVertexStructuralStateKey key;
    const WexorPicaShaderState& vertex = packet.vertex_shader;
    const WexorPicaShaderState& geometry = packet.geometry_shader;
    key.programIdentities = {vertex.program.MutationIdentity(), vertex.swizzles.MutationIdentity(),
                             geometry.program.MutationIdentity(), geometry.swizzles.MutationIdentity()};
    key.loadedWordCounts = {vertex.program_word_count, vertex.swizzle_word_count, geometry.program_word_count,
                            geometry.swizzle_word_count};
    std::size_t next = 0;
    for (std::uint16_t id = Reg::kOutputMapTotal; id <= Reg::kOutputMapLast; ++id) {
        key.registers[next++] = packet.registers[id];
    }
    key.registers[next++] = packet.registers[Reg::kGeometryStageSelect];
    for (std::uint16_t id = Reg::kVertexShaderInputCount; id <= Reg::kVertexShaderOutputMask; ++id) {
        key.registers[next++] = packet.registers[id];
    }
    return key;
}

// The value only buckets the cache's map (equal keys hash alike; nothing keeps it), so a word-wise
// multiply and shift over the key's fifteen 64-bit words does, where a byte-wise stream over its 120
// bytes cost a multiplication per byte on every build.
std::size_t WexorPicaVulkanVertexStructuralStateKeyHash::operator()(
    const WexorPicaVulkanVertexStructuralStateKey& key) const {
    std::uint64_t hash = kWexorPicaCanonicalHashBasis;
    const auto mix = [&hash](std::uint64_t value) {
        hash = (hash ^ value) * 0xff51afd7ed558ccdull;
        hash ^= hash >> 32;
    };
    for (const std::uint64_t value : key.programIdentities) {
        mix(value);
    }
    for (const std::uint64_t value : key.loadedWordCounts) {
        mix(value);
    }
    static_assert(std::tuple_size_v<decltype(key.registers)> % 2 == 0);
    for (std::size_t i = 0; i < key.registers.size(); i += 2) {
        mix(key.registers[i] | static_cast<std::uint64_t>(key.registers[i + 1]) << 32);
    }
    return static_cast<std::size_t>(hash);
}

}  // namespace WexorNativeGame
