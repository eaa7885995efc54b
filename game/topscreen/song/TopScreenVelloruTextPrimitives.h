#pragma once

// The glyph quads of the song name that the game's text constructor generated into its text object: two
// models (the name's shadow pass, then the name in the song's colour), each a vertex buffer of positions,
// texture coordinates and colours and a glyph texture object. Everything is checked against the model's
// layout before a byte of the buffer is read.

#include <cstdint>
#include <string>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;
struct TopScreenVelloruGeometry;

// The key of every glyph primitive read here; the texture object's addresses tell the glyph textures apart.
inline constexpr const char* kTopScreenVelloruGeneratedTextKey = "wexor/native/generated_text";

// Appends one primitive per four vertices of both passes, or nothing and false with the failure in `error`
// (when given).
bool ReadTopScreenVelloruTextPrimitives(NativeA32Memory& memory, std::uint32_t owner,
                                        const TopScreenVelloruGeometry& geometry,
                                        std::vector<wexor::ui::UiPrimitive>& primitives, std::string* error);

}  // namespace WexorNativeGame
