#pragma once

// A populated single-screen play scene on the tests' guest image, for the bridge's presentation: the
// pause-shared textures the presentation draws with, a running play scene whose HUD gate is open (with or
// without a player), the game's touch-button renderer at full alpha, and the live save record's hearts and
// magic meter. Shared by the presentation's tests, the session's frame tests and the presentation benchmark.
//
// Addresses are the game's documented layout, written as literals like the image builder's.

#include <cstdint>

#include "tests/game/support/GuestImageBuilder.h"

namespace WexorTestSupport {

struct TopScreenPlayScene {
    std::uint32_t scene = 0;
    std::uint32_t player = 0;  // 0 without a player
};

// Texture objects for the pause-shared slots 2 (pause top page), 3 (item page), 5 (instrument page),
// 9 (number glyphs) and 10 (item icons), their image data at 0x08100000 + 0x10000 × (its index in that list).
void SetTopScreenPauseSharedTextures(GuestImageBuilder& image);

// A play scene in state 3, substate 2, with the HUD redraw gate and the HUD readiness set, and the touch-button
// renderer whose visibility quad (34) has full alpha.
TopScreenPlayScene OpenTopScreenPlaySceneHud(GuestImageBuilder& image, bool withPlayer);

// The live save record's life and magic: health and capacity in sixteenths of a heart, the magic amount and
// capacity, and whether the meter was acquired.
struct TopScreenLifeAndMagic {
    std::uint16_t health = 0;
    std::uint16_t capacity = 0;
    std::uint8_t magic = 0;
    std::uint16_t magicCapacity = 0;
    bool magicAcquired = false;
    std::uint16_t hudVisibilityMode = 0;
};
void WriteTopScreenLifeAndMagic(GuestImageBuilder& image, const TopScreenLifeAndMagic& fields);

// The heart beat's animation word (its low byte is the beat index).
void WriteTopScreenHeartBeat(GuestImageBuilder& image, std::uint32_t word);

}  // namespace WexorTestSupport
