#pragma once

// Copies of the game's item icons next to the single-screen HUD's buttons: the first five quads of the
// game's item renderer, each moved by the first screen region that holds its centre into the button it
// belongs to, and the alpha the D-pad group takes from them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/topscreen/hud/TopScreenHudRendererQuad.h"
#include "game/topscreen/hud/TopScreenTouchButtonsGeometry.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Bounds inclusive; a target row of 0..3 adds that row's offset to the target's y.
struct TopScreenNativeItemIconRegion {
    float min_x = 0.0f;
    float max_x = 0.0f;
    float min_y = 0.0f;
    float max_y = 0.0f;
    TopScreenHudPoint source{};
    TopScreenHudPoint target{};
    float scale = 1.0f;
    int target_row = -1;
};

// Tried in order; region 4 (the lower-left button) is drawn only on request.
inline constexpr std::array<TopScreenNativeItemIconRegion, 6> kNativeItemIconRegions = {{
    {250.0f, 340.0f, 0.0f, 60.0f, {266.0f, 2.0f}, {366.0f, 28.0f}, 0.6f, 0},
    {250.0f, 340.0f, 60.0f, 106.0f, {282.0f, 65.0f}, {347.0f, 9.0f}, 0.6f, 1},
    {250.0f, 340.0f, 106.0f, 160.0f, {264.0f, 107.0f}, {323.0f, 33.0f}, 0.6f, 2},
    {250.0f, 340.0f, 160.0f, 260.0f, {266.0f, 186.0f}, {342.0f, 52.0f}, 0.6f, 3},
    {-20.0f, 60.0f, 160.0f, 260.0f, {2.0f, 186.0f}, {22.0f, 76.0f}, 0.38f, -1},
    {340.0f, 420.0f, 140.0f, 260.0f, {370.0f, 215.0f}, {240.0f, 24.0f}, 0.6f, -1},
}};

// The vertex alphas of the quads seen in regions 0, 3 and 4; 1 for a region no quad was in.
struct TopScreenNativeItemOpacity {
    float region0 = 1.0f;
    float region3 = 1.0f;
    float region4 = 1.0f;
};

// Appends a primitive per copied quad (a quad in no region is drawn off screen at (500, 300)); primitives
// appended before a failure stay. `opacity` may be null.
bool AppendTopScreenNativeItemIconCopies(NativeA32Memory& memory, const TopScreenTouchRowOffsets& rowOffsets,
                                         float hudAlpha, const wexor::ui::UiTextureIdentity& texture,
                                         std::vector<wexor::ui::UiPrimitive>& primitives, std::string* error,
                                         bool withRegion4, TopScreenNativeItemOpacity* opacity);

// The region-0 opacity, else the region-3 one, at most 1; 0.3 under a nested HUD owner and 1 otherwise
// when neither is above 0.
float ResolveTopScreenDpadGroupAlpha(const TopScreenNativeItemOpacity& opacity, bool nestedOwner);

}  // namespace WexorNativeGame
