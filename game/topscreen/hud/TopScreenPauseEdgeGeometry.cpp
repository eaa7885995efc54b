/*
 * Works in two steps: the build turns pause and fade values into positions, texels and a strength
 * without touching guest memory, and the append turns that geometry into two HUD primitives. Index
 * 0 is the right strip and index 1 the left one in all the arrays.
 */
#include "game/topscreen/hud/TopScreenPauseEdgeGeometry.h"

#include <algorithm>

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kPauseEdgeOwner = 0x005CD1E0;
constexpr float kStripWidth = 32.0f;
constexpr float kScreenHeight = 240.0f;
constexpr float kEdgeTexture = 256.0f;
// From the 320-wide layout the strips were made for to the 400-wide top screen.
constexpr float kWiden = 1.25f;

}  // namespace

TopScreenPauseEdgeGeometry BuildTopScreenPauseEdgeGeometry(bool scenePresent, std::uint8_t sceneState,
                                                           std::uint32_t pauseState, std::uint8_t fadeByte,
                                                           std::uint32_t fadeStep, float progress, float opacity,
                                                           bool hideFirst, bool hideSecond) {
    float e = progress;
    float g = 1.0f;
    if (scenePresent && sceneState == 3) {
        if (pauseState == 1 || pauseState == 2) {
            // Twenty steps make a full slide: step 10 gives 0.5, and from step 20 on it stays at
            // 1.
            e = std::min(static_cast<float>(fadeStep) * 0.05f, 1.0f);
        }
        g = std::max(1.0f - static_cast<float>(fadeByte) / 255.0f, 0.0f);
    }
    // The distance each strip still lies outside its place. At e = 0 it is 32, which puts the
    // strips at x 320 and -32, just off a 320-wide screen; at e = 1 they rest at 288 and 0.
    const float h = kStripWidth * (1.0f - e);
    TopScreenPauseEdgeGeometry geometry;
    geometry.positions = {{{288.0f + h, 0.0f}, {-h, 0.0f}}};
    // hideFirst removes only the right strip, hideSecond both. A hidden strip keeps its slot with
    // zero width, so the append still emits and counts it.
    geometry.sizes = {{{hideFirst || hideSecond ? 0.0f : kStripWidth, kScreenHeight},
                       {hideSecond ? 0.0f : kStripWidth, kScreenHeight}}};
    // The left strip is the right one mirrored.
    geometry.atlas_positions = {{{192.0f, 0.0f}, {256.0f, 0.0f}}};
    // Starting at 256 with a width of -64 runs back to 192, so both strips use the same texels.
    geometry.atlas_sizes = {{{64.0f, 240.0f}, {-64.0f, 240.0f}}};
    geometry.strength = std::min(opacity * g * e, 1.0f);
    return geometry;
}

std::size_t AppendTopScreenPauseEdgePresentation(const TopScreenPauseEdgeGeometry& geometry,
                                                 const wexor::ui::UiTextureIdentity& texture,
                                                 std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (IsTopScreenHudTextureEmpty(texture)) {
        return 0;
    }
    const float s = geometry.strength;
    for (std::size_t i = 0; i < geometry.positions.size(); ++i) {
        TopScreenHudPrimitiveFill fill;
        fill.role = 13;
        fill.owner_address = kPauseEdgeOwner;
        fill.source_quad = static_cast<std::uint32_t>(i);
        // Only x and width are widened: the right strip at rest goes from 288 and 32 to 360 and
        // 40, ending at 400.
        fill.destination = {geometry.positions[i][0] * kWiden, geometry.positions[i][1], geometry.sizes[i][0] * kWiden,
                            geometry.sizes[i][1]};
        fill.uv =
            TopScreenHudAtlasUv(geometry.atlas_positions[i][0], geometry.atlas_positions[i][1],
                                geometry.atlas_sizes[i][0], geometry.atlas_sizes[i][1], kEdgeTexture, kEdgeTexture);
        // Strength scales the colour while alpha stays 1, so a fade darkens the strips instead of
        // lowering their alpha.
        fill.color = {s, s, s, 1.0f};
        fill.layer = 14;
        AppendTopScreenHudPrimitive(primitives, texture, fill);
    }
    return geometry.positions.size();
}

}  // namespace WexorNativeGame
