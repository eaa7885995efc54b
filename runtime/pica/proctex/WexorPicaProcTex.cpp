// The procedural texture of a draw: its raw program, support checks, the specialised sampler with the
// draw's tables baked in, and the parametric GLSL library.

#include "runtime/pica/proctex/WexorPicaProcTex.h"

#include <algorithm>

#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/shaders/WexorPicaTevStages.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint16_t kTextureUnitConfigRegister = WexorPicaRegister::kTextureUnitConfig;
constexpr std::uint16_t kFirstProcTexRegister =
    WexorPicaRegister::kProcTexFirst;  // 0x0A8..0x0AD follow the unit config in the program
constexpr std::uint32_t kProcTexEnableBit = 1u << 10;
constexpr std::uint32_t kSelectorProceduralTexture = 6;

}  // namespace

WexorPicaProcTexProgram BuildWexorPicaProcTexProgram(const WexorPicaDrawPacket& packet) {
    WexorPicaProcTexProgram program;
    program.registers[0] = packet.registers[kTextureUnitConfigRegister];
    for (int i = 0; i < 6; ++i)
        program.registers[1 + i] = packet.registers[kFirstProcTexRegister + i];
    if ((program.registers[0] & kProcTexEnableBit) == 0) return program;

    const WexorPicaProcTexLutState& tables = packet.proctex_luts;
    auto out = program.lut.begin();
    out = std::copy(tables.noise.begin(), tables.noise.end(), out);
    out = std::copy(tables.color_map.begin(), tables.color_map.end(), out);
    out = std::copy(tables.alpha_map.begin(), tables.alpha_map.end(), out);
    out = std::copy(tables.color.begin(), tables.color.end(), out);
    std::copy(tables.color_difference.begin(), tables.color_difference.end(), out);
    return program;
}

bool WexorPicaReferencesProceduralTexture(const WexorPicaDrawPacket& packet) {
    // The combiner's reading of stage 0 only replaces "previous stage" selectors by another selector of the
    // same stage, so it finds a 6 exactly where the raw selectors hold one.
    for (int stage = 0; stage < kWexorPicaTevStageCount; ++stage) {
        const WexorPicaTevStageFields fields = ReadWexorPicaTevStage(packet, stage);
        const auto is_procedural = [](std::uint32_t selector) { return selector == kSelectorProceduralTexture; };
        if (std::any_of(fields.color_sources.begin(), fields.color_sources.end(), is_procedural) ||
            std::any_of(fields.alpha_sources.begin(), fields.alpha_sources.end(), is_procedural)) {
            return true;
        }
    }
    return false;
}

}  // namespace WexorNativeGame
