#pragma once

// The pause menu's alternate renderers: four of the game's 2D renderers, whose pointers sit at 0x005C4CD4,
// 0x005C4CD8, 0x005C4CDC and 0x005C4CE0. While the alternate viewport holds, all four are hidden around
// the game's call that would draw them for the second screen; after the pause controller update two of
// them (A at 0x005C4CD8, B at 0x005C4CE0) are moved to their top-screen places and drawn natively.
//
// Every operation checks each location it writes before writing any; a write failing after that check is
// reported, not undone. The operations are templates over the memory (its IsWritable, Read8, Read32,
// Write8 and Write32) so that a failing write can be injected; the guest memory's overloads are what the
// hooks call.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/topscreen/pause/TopScreenPauseController.h"
#include "game/topscreen/pause/TopScreenRendererRecord.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

class NativeA32Memory;

inline constexpr std::array<std::uint32_t, 4> kTopScreenAlternateRendererWords = {0x005C4CD4, 0x005C4CD8, 0x005C4CDC,
                                                                                  0x005C4CE0};
inline constexpr std::uint32_t kTopScreenAlternateRendererA = 0x005C4CD8;
inline constexpr std::uint32_t kTopScreenAlternateRendererB = 0x005C4CE0;

// The visibility bytes the suppression found, one per renderer word (0 for a missing renderer).
struct TopScreenAlternateRendererState {
    std::array<std::uint8_t, 4> visibility{};
};

namespace alternate_renderers_detail {

// The renderer's position; (0, 0) for a missing renderer. False when a read fails.
template <typename Memory>
bool ReadPosition(Memory& memory, std::uint32_t renderer, float* x, float* y) {
    *x = 0.0f;
    *y = 0.0f;
    std::uint32_t xBits = 0;
    std::uint32_t yBits = 0;
    if (renderer == 0) {
        return true;
    }
    if (!memory.Read32(renderer + kTopScreenRendererXOffset, &xBits) ||
        !memory.Read32(renderer + kTopScreenRendererYOffset, &yBits)) {
        return false;
    }
    *x = std::bit_cast<float>(xBits);
    *y = std::bit_cast<float>(yBits);
    return true;
}

// Writes the position and tells whether the renderer is visible; false when a write or the read fails.
template <typename Memory>
bool MoveRenderer(Memory& memory, std::uint32_t renderer, float x, float y, bool* visible) {
    std::uint8_t visibility = 0;
    if (!memory.Write32(renderer + kTopScreenRendererXOffset, std::bit_cast<std::uint32_t>(x)) ||
        !memory.Write32(renderer + kTopScreenRendererYOffset, std::bit_cast<std::uint32_t>(y)) ||
        !memory.Read8(renderer + kTopScreenRendererVisibilityOffset, &visibility)) {
        return false;
    }
    *visible = visibility == 1;
    return true;
}

}  // namespace alternate_renderers_detail

// Moves A to (captured x + 45, captured y - 6) and B to (captured x - 25, captured y - 6); slot 0 of
// `visible` gets A and slot 1 gets B when that renderer is visible, else 0.
template <typename Memory>
bool PrepareTopScreenPauseAlternateRenderers(Memory& memory, TopScreenPauseControllerState* state,
                                             std::array<std::uint32_t, 2>* visible, std::string* error) {
    using namespace alternate_renderers_detail;
    if (state == nullptr || visible == nullptr) {
        return Fail(error, "missing TopScreen alternate-renderer output");
    }
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    if (!memory.Read32(kTopScreenAlternateRendererA, &a) || !memory.Read32(kTopScreenAlternateRendererB, &b)) {
        return Fail(error, "cannot read TopScreen alternate renderer");
    }
    const std::array<std::uint32_t, 2> pair = {a, b};
    if (!state->positions_captured || state->captured_renderers != pair) {
        float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
        if (!ReadPosition(memory, a, &ax, &ay) || !ReadPosition(memory, b, &bx, &by)) {
            return Fail(error, "cannot capture TopScreen alternate renderer position");
        }
        state->renderer_a_x = ax;
        state->renderer_a_y = ay;
        state->renderer_b_x = bx;
        state->renderer_b_y = by;
        state->captured_renderers = pair;
        state->positions_captured = true;
    }
    for (const std::uint32_t renderer : pair) {
        if (renderer != 0 && !memory.IsWritable(renderer + kTopScreenRendererXOffset, 8)) {
            return Fail(error, "cannot preflight TopScreen alternate renderer position");
        }
    }
    *visible = {};
    bool shown = false;
    if (a != 0) {
        if (!MoveRenderer(memory, a, state->renderer_a_x + 45.0f, state->renderer_a_y - 6.0f, &shown)) {
            return Fail(error, "cannot prepare TopScreen alternate renderer");
        }
        (*visible)[0] = shown ? a : 0;
    }
    if (b != 0) {
        if (!MoveRenderer(memory, b, state->renderer_b_x - 25.0f, state->renderer_b_y - 6.0f, &shown)) {
            return Fail(error, "cannot prepare TopScreen alternate renderer");
        }
        (*visible)[1] = shown ? b : 0;
    }
    return true;
}

// Hides the four renderers and keeps their visibility bytes; End writes them back. Missing renderers are
// skipped by both.
template <typename Memory>
bool BeginTopScreenAlternateRendererSuppression(Memory& memory, TopScreenAlternateRendererState* state,
                                                std::string* error) {
    if (state == nullptr) {
        return Fail(error, "missing alternate renderer-state output");
    }
    std::array<std::uint32_t, 4> renderers{};
    TopScreenAlternateRendererState found;
    for (std::size_t index = 0; index < renderers.size(); ++index) {
        if (!memory.Read32(kTopScreenAlternateRendererWords[index], &renderers[index])) {
            return Fail(error, "cannot read alternate renderer pointer");
        }
        const std::uint32_t visibility = renderers[index] + kTopScreenRendererVisibilityOffset;
        if (renderers[index] != 0 &&
            (!memory.Read8(visibility, &found.visibility[index]) || !memory.IsWritable(visibility, 1))) {
            return Fail(error, "cannot preflight alternate renderer");
        }
    }
    // Kept before the writes, so that the owner can still put back what a failing write left hidden.
    *state = found;
    for (const std::uint32_t renderer : renderers) {
        if (renderer != 0 && !memory.Write8(renderer + kTopScreenRendererVisibilityOffset, 0)) {
            return Fail(error, "cannot suppress alternate renderer");
        }
    }
    return true;
}

template <typename Memory>
bool EndTopScreenAlternateRendererSuppression(Memory& memory, const TopScreenAlternateRendererState& state,
                                              std::string* error) {
    std::array<std::uint32_t, 4> renderers{};
    for (std::size_t index = 0; index < renderers.size(); ++index) {
        if (!memory.Read32(kTopScreenAlternateRendererWords[index], &renderers[index]) ||
            (renderers[index] != 0 && !memory.IsWritable(renderers[index] + kTopScreenRendererVisibilityOffset, 1))) {
            return Fail(error, "cannot preflight alternate renderer restore");
        }
    }
    for (std::size_t index = 0; index < renderers.size(); ++index) {
        if (renderers[index] != 0 &&
            !memory.Write8(renderers[index] + kTopScreenRendererVisibilityOffset, state.visibility[index])) {
            return Fail(error, "cannot restore alternate renderer");
        }
    }
    return true;
}

bool PrepareTopScreenPauseAlternateRenderers(NativeA32Memory& memory, TopScreenPauseControllerState* state,
                                             std::array<std::uint32_t, 2>* visible, std::string* error);
bool BeginTopScreenAlternateRendererSuppression(NativeA32Memory& memory, TopScreenAlternateRendererState* state,
                                                std::string* error);
bool EndTopScreenAlternateRendererSuppression(NativeA32Memory& memory, const TopScreenAlternateRendererState& state,
                                              std::string* error);

}  // namespace WexorNativeGame
