/*
 * Copies one quad of a guest renderer and turns the copy into a UI rectangle and uv. The stream
 * addresses are read first, a quad index then selects one block in each stream, and the two
 * conversions work on the copy without touching guest memory. Both readers fill a local and assign
 * it only after the last read, so a failed call leaves the caller's record as it was.
 */
#include "game/topscreen/hud/TopScreenHudRendererQuad.h"

#include "game/topscreen/hud/TopScreenHudGuestFloat.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

// Strides from one quad to the next: 4 vertices × 3 floats × 4 bytes is 48, so quad 2 starts 96
// bytes into the positions.
constexpr std::uint32_t kVertexBytes = 48;
constexpr std::uint32_t kUvBytes = 32;
constexpr std::uint32_t kColourBytes = 64;
constexpr std::uint32_t kTranslationBytes = 8;

// A failure part way leaves the earlier elements of `out` overwritten.
template <std::size_t N>
bool ReadFloats(NativeA32Memory& memory, std::uint32_t address, std::array<float, N>& out) {
    for (std::size_t k = 0; k < N; ++k) {
        if (!ReadTopScreenHudFloat(memory, address + static_cast<std::uint32_t>(k * 4), &out[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadTopScreenRendererStreams(NativeA32Memory& memory, std::uint32_t renderer, TopScreenRendererStreams* out) {
    TopScreenRendererStreams streams;
    if (!memory.Read32(renderer + 0x0C, &streams.positions) || !memory.Read32(renderer + 0x14, &streams.uvs) ||
        !memory.Read32(renderer + 0x18, &streams.colours) || !memory.Read32(renderer + 0x1C, &streams.translations)) {
        return false;
    }
    *out = streams;
    return true;
}

bool ReadTopScreenRendererQuad(NativeA32Memory& memory, const TopScreenRendererStreams& streams, std::uint32_t index,
                               TopScreenRendererQuad* out) {
    TopScreenRendererQuad quad;
    // A position stream of 0 leaves the vertices at zero; the other three streams are read without
    // such a test.
    if ((streams.positions != 0 && !ReadFloats(memory, streams.positions + index * kVertexBytes, quad.vertices)) ||
        !ReadFloats(memory, streams.translations + index * kTranslationBytes, quad.translation) ||
        !ReadFloats(memory, streams.uvs + index * kUvBytes, quad.uvs) ||
        !ReadFloats(memory, streams.colours + index * kColourBytes, quad.color)) {
        return false;
    }
    *out = quad;
    return true;
}

wexor::ui::UiRect TopScreenRendererQuadDestination(const TopScreenRendererQuad& quad,
                                                   const TopScreenQuadMapping& mapping) {
    // With source 10, target 50, scale 0.5 and translation 4, a value of 30 maps to 50 + (30 + 4 −
    // 10) × 0.5 = 62.
    const auto map = [&](float value, std::size_t axis) {
        return mapping.target[axis] + (value + quad.translation[axis] - mapping.source[axis]) * mapping.scale;
    };
    const float x0 = map(quad.vertices[0], 0);
    const float y0 = map(quad.vertices[1], 1);
    const float x1 = map(quad.vertices[3], 0);  // vertex 1's x
    const float y1 = map(quad.vertices[7], 1);  // vertex 2's y
    return {x0, y0, x1 - x0, y1 - y0};
}

wexor::ui::UiRect TopScreenRendererQuadUv(const TopScreenRendererQuad& quad) {
    // With v0 = 0.75 and v2 = 0.25 the rectangle starts at 0.25 and is 0.5 high.
    return {quad.uvs[0], 1.0f - quad.uvs[1], quad.uvs[2] - quad.uvs[0], quad.uvs[1] - quad.uvs[5]};
}

}  // namespace WexorNativeGame
