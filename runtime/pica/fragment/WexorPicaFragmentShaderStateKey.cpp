/*
 * Folds the inputs that select shader text into one running 64-bit state, starting from a fixed
 * seed. Each step works on the state the previous one left, so the order of the steps is part of
 * the key: moving one changes the results. The optional parts (raster depth, lighting structure,
 * procedural texture) enter only when their condition holds, so draws that differ only in an
 * unused part share a key.
 */
#include "runtime/pica/fragment/WexorPicaFragmentShaderStateKey.h"

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/fragment/WexorPicaFragmentCodeState.h"
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"

namespace WexorNativeGame {

namespace {

using namespace WexorPicaRegister;

constexpr std::uint64_t kKeySeed = 0xc17af2ba7dd23f4dull;
constexpr std::uint64_t kMixMultiplier = 0x9ffaac085635bc91ull;

// The byte steps are the canonical stream's; whole values are mixed in with one multiplication.
struct KeyBuilder : CanonicalHashBuilder {
    // The multiplier is odd, so for a given state two different values always leave two different
    // states.
    void Mix(std::uint64_t value) { state = (state ^ value) * kMixMultiplier; }
};

}  // namespace

std::uint64_t ComputeWexorPicaFragmentShaderStateKey(const WexorPicaDrawPacket& packet,
                                                     const WexorPicaDecodedDrawState& decoded, WexorPicaTevMode mode) {
    const auto& registers = packet.registers;
    KeyBuilder key;
    key.state = kKeySeed;
    key.Append32(registers[kTextureUnitConfig]);
    key.Append32(static_cast<std::uint32_t>(mode));
    if (WexorPicaFragmentDepthIsRasterDepth(decoded, mode)) {
        key.AppendBytes(kWexorPicaRasterDepthTag);
    }
    key.Append32(registers[kLightingEnable]);
    if (WexorPicaFragmentLightingEnabled(packet)) {
        key.Append64(ComputeWexorPicaFragmentLightingStructuralKey(packet));
    }
    key.Append32(registers[kFogControl]);
    // The mask drops the other bits before mixing, so a change in the reference byte alone keeps
    // the key.
    key.Mix(registers[kAlphaTest] & kWexorPicaAlphaTestFunctionBits);
    key.Mix(registers[kFragmentOperation] & kWexorPicaFragmentModeBits);
    AppendWexorPicaTevCodeWords(key, packet);
    key.Mix(static_cast<std::uint64_t>(decoded.textures[0].type));
    if (WexorPicaProceduralTextureSampled(packet)) {
        // Six consecutive registers, in ascending order; the tables follow in a fixed order.
        for (std::uint16_t id = kProcTexFirst; id < kProcTexFirst + 6; ++id) {
            key.Append32(registers[id]);
        }
        const WexorPicaProcTexLutState& tables = packet.proctex_luts;
        key.AppendWords(tables.noise);
        key.AppendWords(tables.color_map);
        key.AppendWords(tables.alpha_map);
        key.AppendWords(tables.color);
        key.AppendWords(tables.color_difference);
    }
    return key.state;
}

}  // namespace WexorNativeGame
