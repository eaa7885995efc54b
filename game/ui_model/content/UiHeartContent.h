#pragma once

// Whole hearts and the part of the next one from a captured health value: 16 units per heart, and a value
// that is negative as a signed 16-bit number (bit 15 set) shows no hearts.

#include <cstdint>

#include "game/ui_model/content/UiContentValue.h"

namespace wexor::ui {

inline constexpr std::uint16_t kWexorHealthUnitsPerHeart = 16;

struct UiHeartCount {
    UiContentValue<std::uint16_t> hearts{};
    // Carries the status of `hearts`.
    UiContentValue<std::uint8_t> remainder{};
};

UiHeartCount CountWexorHearts(const SemanticHalf& health);

}  // namespace wexor::ui
