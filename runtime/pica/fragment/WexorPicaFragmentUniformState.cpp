#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"

#include <cstring>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/decoding/WexorPicaSmallFloat.h"
#include "runtime/pica/lighting/PicaFragmentLightingState.h"

namespace WexorNativeGame {

namespace {

using namespace WexorPicaRegister;

constexpr std::uint32_t kShadowBiasBits = 0xFFFFFE;
constexpr std::uint32_t kSignedFieldWidth = 13;  // fog differences and LOD biases

float SignedField13(std::uint32_t bits) {
    const auto field = static_cast<std::int32_t>(bits & ((1u << kSignedFieldWidth) - 1));
    return static_cast<float>(field >= (1 << (kSignedFieldWidth - 1)) ? field - (1 << kSignedFieldWidth) : field);
}

// Value in bits 13-23, difference in bits 0-12, both over 2047.
void FillFogTable(const std::array<std::uint32_t, 128>& words, std::array<WexorPicaVec4, 64>& table) {
    for (std::size_t k = 0; k < table.size(); ++k) {
        const std::uint32_t even = words[2 * k];
        const std::uint32_t odd = words[2 * k + 1];
        table[k] = {static_cast<float>((even >> 13) & 0x7FF) / 2047.0f, SignedField13(even) / 2047.0f,
                    static_cast<float>((odd >> 13) & 0x7FF) / 2047.0f, SignedField13(odd) / 2047.0f};
    }
}

void FillRecord(const WexorPicaDrawPacket& packet, WexorPicaFragmentUniformState& record) {
    const auto& registers = packet.registers;
    record = {};
    for (std::size_t stage = 0; stage < kTevStageBase.size(); ++stage) {
        record.tev_constants[stage] = DecodeColor(registers[kTevStageBase[stage] + kTevConstant]);
    }
    record.combiner_buffer_color = DecodeColor(registers[kTevBufferColor]);
    record.alpha_reference = (registers[kAlphaTest] >> 8) & 0xFF;
    record.fog_color = DecodeColor(registers[kFogColor]);
    FillFogTable(packet.fog_lut, record.fog_lut);
    for (std::size_t unit = 0; unit < kTextureLod.size(); ++unit) {
        record.texture_lod_bias[unit] = SignedField13(registers[kTextureLod[unit]]) / 256.0f;
    }
    record.lighting_uniforms = BuildWexorPicaFragmentLightingUniformState(packet);
    record.shadow_texture_bias = registers[kShadowTexture] & kShadowBiasBits;
    record.shadow_orthographic = registers[kShadowTexture] & 1;
    record.shadow_bias_constant = DecodeWexorPicaBinary16(registers[kShadowBias]);
    record.shadow_bias_linear = DecodeWexorPicaBinary16(registers[kShadowBias] >> 16);
    // Zeroed by the decoder when it refuses the combiners.
    Frelk::RendererDuomar::DecodePicaTevProgram(registers, record.tev_program);
    record.lighting_program =
        Frelk::Wexor::BuildPicaLightingProgram(Frelk::Wexor::DecodePicaFragmentLighting(registers));
    record.fragment_control = {registers[kFogControl], registers[kAlphaTest], registers[kTextureUnitConfig],
                               registers[kTextureParameters[0]]};
    record.proctex_program = BuildWexorPicaProcTexProgram(packet);
}

// The record is a function of the fragment-side registers (texture units, combiners, fog, output merger
// and lighting, 0x080..0x1FF: the vertex side changes with every model and is never read here), the fog
// table and the procedural tables alone, and consecutive draws of one material share all three. The last
// inputs of this thread are kept, and their record once they come twice in a row (so that draws that
// all differ pay no copy of it); comparing them costs a fraction of decoding them again.
constexpr std::size_t kFirstFragmentRegister = kTextureUnitConfig;
constexpr std::uint32_t kProcTexEnableBit = 1u << 10;
constexpr std::size_t kFragmentRegisterCount = 0x200 - kFirstFragmentRegister;

struct FragmentUniformMemo {
    bool valid = false;        // the inputs are the last call's
    bool recordValid = false;  // the record is theirs
    std::array<std::uint32_t, kFragmentRegisterCount> registers{};
    std::array<std::uint32_t, 128> fogLut{};
    WexorPicaProcTexLutState proctexLuts;
    // The identities of the shared tables the kept ones were copied from or found equal to (0: an empty
    // table, all zeros, as the kept ones are before any is copied).
    std::uint64_t fogIdentity = 0;
    std::uint64_t proctexIdentity = 0;
    WexorPicaFragmentUniformState record{};
};

template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The kept table equals the block's: by the identity that names its bytes (0 names the empty block's
// zeros), else by the bytes, which then leave the block's identity beside the kept table.
template <typename T>
bool SameTable(const T& kept, std::uint64_t& keptIdentity, const WexorPicaSharedBlock<T>& block) {
    const std::uint64_t identity = block.MutationIdentity();
    if (identity == keptIdentity) {
        return true;
    }
    if (!SameBytes(kept, block.Get())) {
        return false;
    }
    keptIdentity = identity;
    return true;
}

}  // namespace

void BuildWexorPicaFragmentUniformState(const WexorPicaDrawPacket& packet, WexorPicaFragmentUniformState& record) {
    thread_local FragmentUniformMemo memo;
    const std::uint32_t* registers = packet.registers.data() + kFirstFragmentRegister;
    constexpr std::size_t kRegisterBytes = kFragmentRegisterCount * sizeof(std::uint32_t);
    // The procedural tables are read only while the unit is on, and its switch is among the registers.
    const bool proctex = (packet.registers[kTextureUnitConfig] & kProcTexEnableBit) != 0;
    const bool same = memo.valid && std::memcmp(memo.registers.data(), registers, kRegisterBytes) == 0 &&
                      SameTable(memo.fogLut, memo.fogIdentity, packet.fog_lut) &&
                      (!proctex || SameTable(memo.proctexLuts, memo.proctexIdentity, packet.proctex_luts));
    if (same && memo.recordValid) {
        record = memo.record;
        return;
    }
    FillRecord(packet, record);
    if (same) {
        memo.record = record;
        memo.recordValid = true;
        return;
    }
    std::memcpy(memo.registers.data(), registers, kRegisterBytes);
    memo.fogLut = packet.fog_lut;
    memo.fogIdentity = packet.fog_lut.MutationIdentity();
    if (proctex) {
        memo.proctexLuts = packet.proctex_luts;
        memo.proctexIdentity = packet.proctex_luts.MutationIdentity();
    }
    memo.valid = true;
    memo.recordValid = false;
}

WexorPicaFragmentUniformState BuildWexorPicaFragmentUniformState(const WexorPicaDrawPacket& packet) {
    WexorPicaFragmentUniformState record;
    BuildWexorPicaFragmentUniformState(packet, record);
    return record;
}

}  // namespace WexorNativeGame
