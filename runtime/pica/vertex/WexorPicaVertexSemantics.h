#pragma once

// Which output register component carries each PICA output semantic of a draw. Output map O_n describes
// the n-th output register enabled in the output mask (counting set bits from bit 0); only the first seven
// enabled registers have a map. Each map holds four 5-bit semantic codes, one per component x, y, z, w;
// codes of 24 and above mean nothing here. When two components name one code, the later register (and
// within a register the later component) wins. Pure over the register words.

#include <array>
#include <cstdint>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

inline constexpr std::size_t kWexorPicaSemanticCount = 24;

// Semantic codes the vertex shader generator maps.
enum class WexorPicaSemantic : std::uint8_t {
    PositionX = 0,
    NormalQuaternionX = 4,
    PrimaryColorR = 8,
    TextureCoordinate0U = 12,
    TextureCoordinate0V = 13,
    TextureCoordinate1U = 14,
    TextureCoordinate1V = 15,
    TextureCoordinate0W = 16,
    ViewX = 18,
    ViewY = 19,
    ViewZ = 20,
    TextureCoordinate2U = 22,
    TextureCoordinate2V = 23,
};

struct SemanticSource {
    bool present = false;
    std::uint8_t output_register = 0;  // 0..15
    std::uint8_t component = 0;        // 0..3 for x..w

    bool operator==(const SemanticSource&) const = default;
};

using SemanticSourceTable = std::array<SemanticSource, kWexorPicaSemanticCount>;

// `output_mask` is the decoded vertex-shader output mask of `packet`.
SemanticSourceTable BuildSemanticSourceTable(const WexorPicaDrawPacket& packet, std::uint16_t output_mask);

}  // namespace WexorNativeGame
