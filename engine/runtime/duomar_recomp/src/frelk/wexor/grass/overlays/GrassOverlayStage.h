#pragma once
// The alpha half of one combiner stage as the overlay evaluations read it, and the walk over the six
// stages that the coverage (on values) and the required inputs (on input sets) share, so both follow the
// same sources, operands and buffer updates. Internal to the overlay code.
#include <array>
#include <cstdint>

#include "frelk/wexor/grass/overlays/GrassOverlayAlpha.h"

namespace Frelk::Wexor::GrassOverlayStage {

inline constexpr std::uint8_t kSourcePrimary = 0;
inline constexpr std::uint8_t kSourceTexture0 = 3;
inline constexpr std::uint8_t kSourcePreviousBuffer = 13;
inline constexpr std::uint8_t kSourceConstant = 14;
inline constexpr std::uint8_t kSourcePrevious = 15;

inline constexpr std::uint8_t kChannelAlpha = 0;  // then red, green, blue

struct Argument {
    std::uint8_t source = 0;
    std::uint8_t channel = 0;  // 0 alpha, 1 red, 2 green, 3 blue
    bool oneMinus = false;
};

struct Stage {
    std::array<Argument, 3> arguments{};  // K, L, M
    std::uint8_t colorOperation = 0;
    std::uint8_t alphaOperation = 0;
    std::uint8_t scaleField = 0;
    bool readsL = false;
    bool readsM = false;
};

inline Stage DecodeStage(const GrassOverlayAlpha& overlay, int index) {
    const std::array<std::uint32_t, 4>& words = overlay.tevStageWords[static_cast<std::size_t>(index)];
    Stage stage;
    for (int k = 0; k < 3; ++k) {
        Argument& argument = stage.arguments[static_cast<std::size_t>(k)];
        argument.source = static_cast<std::uint8_t>((words[0] >> (16 + 4 * k)) & 0xF);
        const std::uint32_t operand = (words[1] >> (12 + 4 * k)) & 0x7;
        argument.oneMinus = (operand & 1) != 0;
        argument.channel = static_cast<std::uint8_t>(operand >> 1);
    }
    // The first stage has no previous result: a first or second argument reading it takes the third source.
    if (index == 0) {
        for (int k = 0; k < 2; ++k) {
            if (stage.arguments[static_cast<std::size_t>(k)].source == kSourcePrevious) {
                stage.arguments[static_cast<std::size_t>(k)].source = stage.arguments[2].source;
            }
        }
    }
    stage.colorOperation = static_cast<std::uint8_t>(words[2] & 0xF);
    stage.alphaOperation = static_cast<std::uint8_t>((words[2] >> 16) & 0xF);
    stage.scaleField = static_cast<std::uint8_t>((words[3] >> 16) & 0x3);
    stage.readsL = stage.alphaOperation != 0;
    stage.readsM = stage.alphaOperation == 4 || stage.alphaOperation == 8 || stage.alphaOperation == 9;
    return stage;
}

inline bool BufferUpdatedBy(const GrassOverlayAlpha& overlay, int index) {
    return index < 4 && (overlay.tevStageWords[6][0] & (1u << (12 + index))) != 0;
}

}  // namespace Frelk::Wexor::GrassOverlayStage
