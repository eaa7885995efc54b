#pragma once

// Register words of one texture-combiner stage, built from named fields, for the combiner tests.

#include <cstdint>
#include <span>

#include "runtime/pica/decoding/WexorPicaRegisters.h"

namespace wexor::test {

inline constexpr std::uint32_t kTevStageBases[6] = {0xC0, 0xC8, 0xD0, 0xD8, 0xF0, 0xF8};
inline constexpr std::uint32_t kTevBufferUpdateRegister = WexorNativeGame::WexorPicaRegister::kFogControl;

// Source selectors: 0 primary, 1 and 2 fragment lighting, 3-6 textures, 13 buffer, 14 constant, 15 previous.
constexpr std::uint32_t TevSources(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t a0,
                                   std::uint32_t a1, std::uint32_t a2) {
    return c0 | c1 << 4 | c2 << 8 | a0 << 16 | a1 << 20 | a2 << 24;
}
constexpr std::uint32_t TevModifiers(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t a0,
                                     std::uint32_t a1, std::uint32_t a2) {
    return c0 | c1 << 4 | c2 << 8 | a0 << 12 | a1 << 16 | a2 << 20;
}
constexpr std::uint32_t TevPair(std::uint32_t color, std::uint32_t alpha) {
    return color | alpha << 16;
}

struct TevStageWords {
    std::uint32_t sources = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t operations = 0;  // TevPair(colour, alpha)
    std::uint32_t scales = 0;      // TevPair(colour code, alpha code)
};

// Replace with the previous stage's output in colour and alpha: a stage that changes nothing.
inline constexpr TevStageWords kTevPassThrough{TevSources(15, 0, 0, 15, 0, 0), 0, 0, 0};

inline void WriteTevStage(std::span<std::uint32_t> registers, int stage, const TevStageWords& words) {
    const std::uint32_t base = kTevStageBases[stage];
    registers[base] = words.sources;
    registers[base + 1] = words.modifiers;
    registers[base + 2] = words.operations;
    registers[base + 4] = words.scales;
}

}  // namespace wexor::test
