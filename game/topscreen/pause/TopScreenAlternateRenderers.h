#pragma once

// The pause menu's alternate renderers: four of the game's 2D renderers, whose pointers sit at 0x005C4CD4,
// 0x005C4CD8, 0x005C4CDC and 0x005C4CE0. While the alternate viewport holds, all four are hidden around
// the game's call that would draw them for the second screen; after the pause controller update two of
// them (A at 0x005C4CD8, B at 0x005C4CE0) are moved to their top-screen places and drawn natively.
//
// Every operation checks each location it writes before writing any; a write failing after that check is
// reported, not undone.

#include <array>
#include <cstdint>
#include <string>

#include "game/topscreen/pause/TopScreenPauseController.h"

namespace WexorNativeGame {

class NativeA32Memory;

inline constexpr std::array<std::uint32_t, 4> kTopScreenAlternateRendererWords = {0x005C4CD4, 0x005C4CD8, 0x005C4CDC,
                                                                                  0x005C4CE0};
inline constexpr std::uint32_t kTopScreenAlternateRendererA = 0x005C4CD8;
inline constexpr std::uint32_t kTopScreenAlternateRendererB = 0x005C4CE0;

// Offsets inside a renderer record.
inline constexpr std::uint32_t kTopScreenRendererVisibilityOffset = 0x6C;  // 1 = visible, 0 = hidden
inline constexpr std::uint32_t kTopScreenRendererXOffset = 0x80;           // float32 screen x, then y
inline constexpr std::uint32_t kTopScreenRendererYOffset = 0x84;

// The visibility bytes the suppression found, one per renderer word (0 for a missing renderer).
struct TopScreenAlternateRendererState {
    std::array<std::uint8_t, 4> visibility{};
};

// Moves A to (captured x + 45, captured y - 6) and B to (captured x - 25, captured y - 6); slot 0 of
// `visible` gets A and slot 1 gets B when that renderer is visible, else 0.
bool PrepareTopScreenPauseAlternateRenderers(NativeA32Memory& memory, TopScreenPauseControllerState* state,
                                             std::array<std::uint32_t, 2>* visible, std::string* error);

// Hides the four renderers and keeps their visibility bytes; End writes them back. Missing renderers are
// skipped by both.
bool BeginTopScreenAlternateRendererSuppression(NativeA32Memory& memory, TopScreenAlternateRendererState* state,
                                                std::string* error);
bool EndTopScreenAlternateRendererSuppression(NativeA32Memory& memory, const TopScreenAlternateRendererState& state,
                                              std::string* error);

}  // namespace WexorNativeGame
