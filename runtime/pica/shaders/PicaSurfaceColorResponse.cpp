/*
 * Walks the stages in order, testing stage 0 against one pattern and the later stages against
 * another, and gives up at the first mismatch. Only colour fields are tested, so a stage's alpha
 * settings do not affect the result.
 */
#include "runtime/pica/shaders/PicaSurfaceColorResponse.h"

#include "runtime/pica/decoding/WexorPicaRegisters.h"

namespace Frelk::RendererDuomar {

namespace {

using namespace WexorNativeGame::WexorPicaRegister;

constexpr std::size_t kMinimumRegisterCount = 253;  // through the last stage's scale word (0x0FC)
constexpr std::uint32_t kScaleReserved = 3;
constexpr std::uint32_t kCombinerReplace = 0;
constexpr std::uint32_t kCombinerModulate = 1;
constexpr std::uint32_t kSourcePrimaryColor = 0;
constexpr std::uint32_t kSourceTexture0 = 3;
constexpr std::uint32_t kSourcePrevious = 15;

// Multiplication commutes, so low source bytes 0x30 and 0x03 both match. The third source and its
// modifier are ignored because modulate reads two operands.
bool FirstStageModulatesTexture0(std::uint32_t source, std::uint32_t operand, std::uint32_t combiner) {
    const std::uint32_t first = source & 0xF;
    const std::uint32_t second = (source >> 4) & 0xF;
    const bool sources = (first == kSourcePrimaryColor && second == kSourceTexture0) ||
                         (first == kSourceTexture0 && second == kSourcePrimaryColor);
    return (combiner & 0xF) == kCombinerModulate && (operand & 0xFF) == 0 && sources;
}

// Replace reads its first operand alone, so the other two may hold anything.
bool StagePassesPrevious(std::uint32_t source, std::uint32_t operand, std::uint32_t combiner) {
    return (combiner & 0xF) == kCombinerReplace && (source & 0xF) == kSourcePrevious && (operand & 0xF) == 0;
}

}  // namespace

std::optional<std::uint32_t> DecodePicaSurfaceColorResponse(std::span<const std::uint32_t> registers) {
    if (registers.size() < kMinimumRegisterCount) {
        return std::nullopt;
    }
    std::uint32_t scales = 0;
    for (std::size_t stage = 0; stage < kTevStageBase.size(); ++stage) {
        const std::uint16_t base = kTevStageBase[stage];
        const std::uint32_t source = registers[base + kTevSource];
        const std::uint32_t operand = registers[base + kTevOperand];
        const std::uint32_t combiner = registers[base + kTevCombiner];
        const std::uint32_t scale = registers[base + kTevScale] & 3;
        const bool matches = stage == 0 ? FirstStageModulatesTexture0(source, operand, combiner)
                                        : StagePassesPrevious(source, operand, combiner);
        if (scale == kScaleReserved || !matches) {
            return std::nullopt;
        }
        // Example: 2x in stage 0 and 4x in stage 2 give 1 | (2 << 4) = 33. With 1x everywhere the
        // result is 0, a match that callers must tell apart from nullopt.
        scales |= scale << (2 * stage);
    }
    return scales;
}

}  // namespace Frelk::RendererDuomar
