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

std::size_t WexorPicaVulkanVertexStructuralStateKeyHash::operator()(
    const WexorPicaVulkanVertexStructuralStateKey& key) const {
    CanonicalHashBuilder builder;
    for (const std::uint64_t value : key.programIdentities) {
        builder.Append64(value);
    }
    for (const std::uint64_t value : key.loadedWordCounts) {
        builder.Append64(value);
    }
    builder.AppendWords(key.registers);
    return static_cast<std::size_t>(builder.state);
}

}  // namespace WexorNativeGame
