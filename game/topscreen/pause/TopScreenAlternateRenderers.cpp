#include "game/topscreen/pause/TopScreenAlternateRenderers.h"

#include <bit>
#include <cstddef>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

bool ReadFloat(NativeA32Memory& memory, std::uint32_t address, float* value) {
    std::uint32_t bits = 0;
    if (!memory.Read32(address, &bits)) {
        return false;
    }
    *value = std::bit_cast<float>(bits);
    return true;
}

bool ReadPosition(NativeA32Memory& memory, std::uint32_t renderer, float* x, float* y) {
    *x = 0.0f;
    *y = 0.0f;
    return renderer == 0 || (ReadFloat(memory, renderer + kTopScreenRendererXOffset, x) &&
                             ReadFloat(memory, renderer + kTopScreenRendererYOffset, y));
}

// Writes the position and tells whether the renderer is visible; false when a write or the read fails.
bool MoveRenderer(NativeA32Memory& memory, std::uint32_t renderer, float x, float y, bool* visible) {
    std::uint8_t visibility = 0;
    if (!memory.Write32(renderer + kTopScreenRendererXOffset, std::bit_cast<std::uint32_t>(x)) ||
        !memory.Write32(renderer + kTopScreenRendererYOffset, std::bit_cast<std::uint32_t>(y)) ||
        !memory.Read8(renderer + kTopScreenRendererVisibilityOffset, &visibility)) {
        return false;
    }
    *visible = visibility == 1;
    return true;
}

}  // namespace

bool PrepareTopScreenPauseAlternateRenderers(NativeA32Memory& memory, TopScreenPauseControllerState* state,
                                             std::array<std::uint32_t, 2>* visible, std::string* error) {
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

bool BeginTopScreenAlternateRendererSuppression(NativeA32Memory& memory, TopScreenAlternateRendererState* state,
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

bool EndTopScreenAlternateRendererSuppression(NativeA32Memory& memory, const TopScreenAlternateRendererState& state,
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

}  // namespace WexorNativeGame
