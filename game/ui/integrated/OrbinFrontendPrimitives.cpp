/*
 * Supplies the building blocks of the file-select and name-entry screens, each appending to a list
 * the caller owns. Text goes through a chain: a character is reduced to a display code, the code
 * becomes a texture key, and the key becomes an ordinary art primitive. A character without a code
 * yields an empty key, which ends the chain with nothing appended.
 */
#include "game/ui/integrated/OrbinFrontendPrimitives.h"

#include <cstdio>
#include <utility>

namespace wexor::ui {

void AppendOrbinFrontendBackdrop(UiSubsystem subsystem, std::vector<UiPrimitive>& primitives) {
    UiPrimitive canvas;
    canvas.subsystem = subsystem;
    canvas.role = kOrbinRoleBackdrop;
    canvas.layer = 0;
    canvas.destination = {0.0f, 0.0f, kOrbinCanvasWidth, kOrbinCanvasHeight};
    canvas.color = {0.015f, 0.018f, 0.045f, 1.0f};
    primitives.push_back(canvas);
    // Copied from the canvas to keep its subsystem and role; layer, rectangle and colour are then
    // replaced.
    UiPrimitive panel = canvas;
    panel.layer = 1;
    panel.destination = {65.33333f, 10.0f, 296.0f, 220.0f};
    panel.color = {0.025f, 0.055f, 0.11f, 0.96f};
    primitives.push_back(panel);
}

void AppendOrbinArt(UiSubsystem subsystem, OrbinArt art, std::vector<UiPrimitive>& primitives) {
    UiPrimitive primitive;
    primitive.subsystem = subsystem;
    primitive.role = art.role;
    primitive.source_quad = art.source_quad;
    // The art is taken by value, so its key can be moved out without touching the caller's copy.
    primitive.texture.key = std::move(art.key);
    primitive.destination = art.destination;
    primitive.uv = {0.0f, 0.0f, 1.0f, 1.0f};
    primitive.color = art.color;
    primitive.layer = art.layer;
    primitives.push_back(std::move(primitive));
}

std::optional<std::uint8_t> OrbinGlyphDisplayCode(std::uint16_t character) {
    std::uint32_t code = character;
    if (character >= 0xFF01 && character <= 0xFF5E) {
        // The offset maps 0xFF01..0xFF5E onto 0x21..0x7E; for example 0xFF21 becomes 0x41, the
        // letter A.
        code = character - 0xFEE0u;
    } else if (character == 0x3000) {
        code = 0x20;
    } else if (character == 0x2018 || character == 0x2019) {
        code = 0x27;
    }
    // Tested after the mapping, so 0x3000 passes as 0x20 while control codes and other characters
    // are rejected.
    if (code < 0x20 || code > 0x7E) return std::nullopt;
    return static_cast<std::uint8_t>(code);
}

std::string OrbinGlyphTextureKey(std::uint16_t character) {
    const std::optional<std::uint8_t> code = OrbinGlyphDisplayCode(character);
    if (!code) return {};
    // sizeof counts the terminator, and the two placeholder digits hold any code up to 0x7E, so
    // the key always fits.
    char key[sizeof("orbin/glyph/00")];
    std::snprintf(key, sizeof(key), "orbin/glyph/%02X", static_cast<unsigned>(*code));
    return key;
}

void AppendOrbinGlyph(std::uint16_t character, std::uint32_t source_quad, UiRect destination,
                      std::vector<UiPrimitive>& primitives) {
    std::string key = OrbinGlyphTextureKey(character);
    if (key.empty()) return;
    AppendOrbinArt(UiSubsystem::NameEntry,
                   {std::move(key), kOrbinRoleNameEntryText, 20, source_quad, destination, kOrbinWhite}, primitives);
}

}  // namespace wexor::ui
