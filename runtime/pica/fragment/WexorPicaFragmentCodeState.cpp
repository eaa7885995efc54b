/*
 * Settles the answer with the cheapest test first: the enable bit, then the combiner sources, and
 * only then a decode of the lighting registers.
 */
#include "runtime/pica/fragment/WexorPicaFragmentCodeState.h"

#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/lighting/PicaFragmentLightingState.h"
#include "runtime/pica/proctex/WexorPicaProcTex.h"

namespace WexorNativeGame {

namespace {

constexpr std::uint32_t kProcTexEnableBit = 1u << 10;
constexpr std::uint8_t kProcTexUnit = 3;

}  // namespace

bool WexorPicaProceduralTextureSampled(const WexorPicaDrawPacket& packet) {
    if ((packet.registers[WexorPicaRegister::kTextureUnitConfig] & kProcTexEnableBit) == 0) {
        return false;
    }
    if (WexorPicaReferencesProceduralTexture(packet)) {
        return true;
    }
    // A leftover shadow unit of 3 counts only while both lighting and its shadow factor are on.
    const Frelk::Wexor::PicaFragmentLightingState lighting = Frelk::Wexor::DecodePicaFragmentLighting(packet.registers);
    return lighting.enabled && lighting.shadow_factor && lighting.shadow_texture_unit == kProcTexUnit;
}

}  // namespace WexorNativeGame
