#pragma once

// The counters of the single-screen HUD: the currency in the lower-left corner with the wallet's capacity,
// the small keys of a dungeon above it, and the ammunition of up to four item buttons, drawn from the
// game's own special counters where a button has one and as digits otherwise.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/topscreen/hud/TopScreenTouchButtonsGeometry.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;
struct TopScreenExtendedInputFrame;
struct TopScreenUiConfig;

// The digits of `value` in `style` (0..7) of the 256 × 128 number-glyph texture, ones last: three places
// for the styles from 4, two below, and leading zeros left out. Returns the number appended; nothing for an
// empty texture or a style above 7.
std::size_t AppendTopScreenCounterDigits(std::uint32_t sourceAddress, std::uint32_t value, std::uint8_t style, float x,
                                         float y, float scale, const wexor::ui::UiTextureIdentity& texture,
                                         std::vector<wexor::ui::UiPrimitive>& primitives);

// `config` (the HUD layout and scale) and `input` (the flag that swaps the restoration layout's ammunition
// slots) may be null. Primitives appended before a failure stay.
bool AppendTopScreenNativeCounters(NativeA32Memory& memory, const TopScreenTouchRowOffsets& rowOffsets,
                                   const wexor::ui::UiTextureIdentity& texture,
                                   std::vector<wexor::ui::UiPrimitive>& primitives, std::string* error,
                                   const TopScreenUiConfig* config, const TopScreenExtendedInputFrame* input);

}  // namespace WexorNativeGame
