#pragma once

// The instrument page drawn natively on the single screen: its six panels, the selected song's eight note
// slots, two song-coloured markers and, for a song the player does not know yet, a box in the song's
// colour, read from the page's quad arrays and the game's song tables; and their UI primitives.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;
struct TopScreenVelloruBrowser;

inline constexpr std::size_t kTopScreenVelloruSongCount = 12;
inline constexpr std::size_t kTopScreenVelloruQuadCount = 16;  // 0-5 panels, 6-13 notes, 14-15 markers

struct TopScreenVelloruQuad {
    bool visible = false;
    float x = 0.0f;  // destination in top-screen pixels
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float u = 0.0f;  // texture rectangle in texels
    float v = 0.0f;
    float du = 0.0f;
    float dv = 0.0f;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

struct TopScreenVelloruGeometry {
    bool valid = false;     // the page is up and was read
    bool browsing = false;  // the song list with a browser selection, or the single song view
    bool known = false;     // the player knows the selected song
    std::uint8_t song = 0;  // 0..11
    std::array<TopScreenVelloruQuad, kTopScreenVelloruQuadCount> quads{};
    bool songBoxVisible = false;
    std::array<float, 4> songBoxDestination{};  // x, y, w, h
    std::array<float, 4> songBoxTexture{};      // u, v, du, dv in texels
    std::array<float, 4> songBoxColor{};        // r, g, b, a
};

// The colour of song `song` (0..11) with each channel in 0..1; white past the table.
std::array<float, 3> TopScreenVelloruSongColor(std::uint32_t song);

// True with valid 0 while the page is not active or the browser is hidden. A null output or a failed
// read answers false and names the failure in `error` (when given).
bool ReadTopScreenVelloruGeometry(NativeA32Memory& memory, const TopScreenVelloruBrowser& browser,
                                  TopScreenVelloruGeometry* out, std::string* error);

// Appends the visible quads on the page texture (layer 20) and the song box on its own texture (layer 21);
// nothing without a page texture. Answers the number appended.
std::size_t AppendTopScreenVelloruPresentation(const TopScreenVelloruGeometry& geometry,
                                               const wexor::ui::UiTextureIdentity& page,
                                               std::vector<wexor::ui::UiPrimitive>& primitives,
                                               const wexor::ui::UiTextureIdentity& songBox);

// The message id of the selected song's name: 0 unless the geometry is valid, browsing and the song known.
bool ReadTopScreenVelloruSongMessage(NativeA32Memory& memory, const TopScreenVelloruGeometry& geometry,
                                     std::uint32_t* message, std::string* error);

}  // namespace WexorNativeGame
