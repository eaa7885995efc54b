#pragma once

// The instrument page in a synthetic guest image: the page up in the field with the game's song UI down,
// the six panel elements' quad arrays, twelve songs (slot N holds song id N + 1 whose bit is 1 << N, with
// three notes of types 0, 2 and 7 and message base 100 · N) and the note tables; and the text object the
// game's text constructor fills, with its two models, vertex buffers and glyph texture objects.

#include <array>
#include <cstdint>
#include <vector>

#include "tests/game/support/GuestImageBuilder.h"

namespace WexorTestSupport {

struct SongPageImage {
    static constexpr std::array<std::uint32_t, 6> kPanelElements = {0, 1, 2, 35, 36, 37};

    GuestImageBuilder image;
    std::uint32_t scene = 0;
    std::uint32_t noteList = 0;

    explicit SongPageImage(std::uint32_t page = 12) {
        scene = image.BuildSceneRecord(3, 0, false).scene;
        image.Write16(scene + 0x2B82, 255);  // the game's own song UI is down
        image.Write32(0x005093F8, page);
        for (std::uint32_t k = 0; k < kPanelElements.size(); ++k) {
            const std::uint32_t offset = 8 * kPanelElements[k];
            const float f = static_cast<float>(k);
            image.WriteFloat(0x0050944C + offset, 10 + f);
            image.WriteFloat(0x0050944C + offset + 4, 20 + f);
            image.WriteFloat(0x005097AC + offset, 30 + f);
            image.WriteFloat(0x005097AC + offset + 4, 40 + f);
            image.WriteFloat(0x00509E6C + offset, 50 + f);
            image.WriteFloat(0x00509E6C + offset + 4, 60 + f);
            image.WriteFloat(0x00509B0C + offset, 70 + f);
            image.WriteFloat(0x00509B0C + offset + 4, 80 + f);
        }
        noteList = image.Allocate(12);
        image.Write32(noteList, 0);
        image.Write32(noteList + 4, 2);
        image.Write32(noteList + 8, 7);
        for (std::uint32_t n = 0; n < 12; ++n) {
            image.Write32(0x0050A3B0 + 4 * n, n + 1);
            image.Write32(0x0053C9D4 + 4 * (n + 1), 1u << n);
            image.WriteCodeWord(0x004D53C8 + 4 * n, 3);
            image.WriteCodeWord(0x004D541C + 4 * n, noteList);
            image.WriteCodeWord(0x004D5480 + 4 * n, 100 * n);
        }
        for (std::uint32_t t = 0; t < 5; ++t) {
            image.WriteFloat(0x0050A1CC + 4 * t, -2.0f * static_cast<float>(t));
            image.WriteFloat(0x0050A1E0 + 4 * t, 100.0f + 16.0f * static_cast<float>(t));
        }
    }

    void Know(std::uint32_t songBits) { image.Write32(0x00587A14, songBits); }
    void Cursor(std::uint32_t column, std::uint32_t row) {
        image.Write32(0x005093FC, column);
        image.Write32(0x00509400, row);
    }

    // One glyph: its destination on the bottom screen and its texture rectangle with v growing downwards;
    // written as the game does, vertices top-left, bottom-left, top-right, bottom-right with v flipped.
    struct Glyph {
        float x = 0, y = 0, w = 0, h = 0;
        float u = 0, v = 0, du = 0, dv = 0;
        std::array<float, 4> color{1, 1, 1, 1};
    };
    struct TextModel {
        std::uint32_t model = 0;
        std::uint32_t header = 0;
        std::uint32_t buffer = 0;
        std::uint32_t texture = 0;
    };

    // A model of 12-byte positions with `glyphs` on the texture object `texture`.
    TextModel BuildTextModel(const std::vector<Glyph>& glyphs, std::uint32_t texture) {
        TextModel text;
        const auto count = static_cast<std::uint32_t>(4 * glyphs.size());
        text.model = image.Allocate(440);
        text.header = image.Allocate(32);
        text.buffer = image.Allocate(36 * count + 4);
        text.texture = texture;
        image.Write32(text.model, text.header);
        image.Write32(text.header + 12, count);
        image.Write16(text.header + 28, 0x80);
        image.Write32(text.model + 296, 1);
        image.Write32(text.model + 416, text.buffer);
        for (std::uint32_t q = 0; q < glyphs.size(); ++q) {
            const Glyph& g = glyphs[q];
            const std::array<std::array<float, 4>, 4> corners = {{
                {g.x, g.y, g.u, 1 - g.v},
                {g.x, g.y + g.h, g.u, 1 - g.v - g.dv},
                {g.x + g.w, g.y, g.u + g.du, 1 - g.v},
                {g.x + g.w, g.y + g.h, g.u + g.du, 1 - g.v - g.dv},
            }};
            for (std::uint32_t k = 0; k < 4; ++k) {
                image.WriteFloat(text.buffer + 48 * q + 12 * k, corners[k][0]);
                image.WriteFloat(text.buffer + 48 * q + 12 * k + 4, corners[k][1]);
                image.WriteFloat(text.buffer + 12 * count + 32 * q + 8 * k, corners[k][2]);
                image.WriteFloat(text.buffer + 12 * count + 32 * q + 8 * k + 4, corners[k][3]);
                for (std::uint32_t c = 0; c < 4; ++c) {
                    image.WriteFloat(text.buffer + 20 * count + 64 * q + 16 * k + 4 * c, g.color[c]);
                }
            }
        }
        return text;
    }

    // A text object whose pass 0 and pass 1 are `shadow` and `name`.
    std::uint32_t BuildTextOwner(const TextModel& shadow, const TextModel& name) {
        const std::uint32_t owner = image.Allocate(76);
        image.Write32(owner, shadow.texture);
        image.Write32(owner + 4, name.texture);
        image.Write32(owner + 8, shadow.model);
        image.Write32(owner + 12, name.model);
        return owner;
    }
};

}  // namespace WexorTestSupport
