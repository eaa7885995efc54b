/*
 * Adapts the finished primitive list in place, in two passes. The scale pass resizes the D-pad or
 * button group about its own pivot, then scales elements about the screen sides nearest their
 * centres and adds the margins. The canvas pass cuts destination and uv together and hides what
 * falls outside. Clipping has to come second, because scaling can push an element over an edge and
 * picks its anchor from the uncut centre.
 */
#include "game/topscreen/hud/TopScreenHudScale.h"

#include <algorithm>
#include <cmath>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {
namespace {

constexpr float kCanvasWidth = 400.0f;
constexpr float kCanvasHeight = 240.0f;
constexpr std::uint32_t kPauseTouchCopyOwner = 0x005D4A8C;
constexpr std::uint32_t kHudButtonsOwner = 0x005C9940;
constexpr std::uint8_t kDpadIconRole = 7;
constexpr std::uint8_t kTouchClusterRole = 22;
constexpr std::uint8_t kBottomCentreRole = 23;

// The second case picks a single quad out of the touch cluster by its layer and quad number, so a
// change to either where that quad is appended must be made here too.
bool InDpadGroup(const wexor::ui::UiPrimitive& p) {
    return (p.owner_address == kPauseTouchCopyOwner && p.role == kDpadIconRole) ||
           (p.owner_address == kHudButtonsOwner && p.role == kTouchClusterRole && p.layer == 12 && p.source_quad == 5);
}

// Clips [start, start + size) to [0, limit) and moves the texture range [t, t + dt) with it; false when
// nothing is left.
bool ClipAxis(float& start, float& size, float& t, float& dt, float limit) {
    // Negated so that a NaN size fails as well as a zero or negative one.
    if (!(size > 0.0f)) {
        return false;
    }
    const float lo = std::max(start, 0.0f);
    const float hi = std::min(start + size, limit);
    if (!(hi > lo)) {
        return false;
    }
    // The uv moves first because both formulas need the old start and size. Start −10, size 40, t
    // 0 and dt 0.4 become start 0, size 30, t 0.1 and dt 0.3. A negative dt, a mirrored texture,
    // works the same way.
    t += (lo - start) / size * dt;
    dt = (hi - lo) / size * dt;
    start = lo;
    size = hi - lo;
    return true;
}

bool Finite(const wexor::ui::UiRect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

TopScreenButtonGroupPlacement ResolveTopScreenButtonGroupPlacement(const TopScreenUiConfig& config) {
    // A scale of zero or less counts as 1, which keeps the divisions below defined.
    const float s = config.hud_scale > 0.0f ? config.hud_scale : 1.0f;
    TopScreenButtonGroupPlacement placement;
    placement.group_size = static_cast<float>(config.button_group_size_percent) * 0.01f;
    // Clamped in scaled pixels and divided back, because the scale pass multiplies it again: scale
    // 2 and offset 8 give 16, clamped to 10 and returned as 5.
    placement.group_offset_x = std::clamp(s * static_cast<float>(config.button_group_offset_x), -20.0f, 10.0f) / s;
    placement.group_offset_y = std::clamp(s * static_cast<float>(config.button_group_offset_y), -10.0f, 40.0f) / s;
    return placement;
}

void ApplyTopScreenHudScale(std::span<wexor::ui::UiPrimitive> primitives, const TopScreenUiConfig& config) {
    const float scale = config.hud_scale;
    const float marginX = static_cast<float>(config.hud_margin_x);
    const float marginY = static_cast<float>(config.hud_margin_y);
    const float magicBar = static_cast<float>(config.magic_bar_y);
    const float dpad = static_cast<float>(config.dpad_size_percent) * 0.01f;
    const float dpadX = static_cast<float>(config.dpad_offset_x);
    const float dpadY = static_cast<float>(config.dpad_offset_y);
    const TopScreenButtonGroupPlacement group = ResolveTopScreenButtonGroupPlacement(config);
    // 100 × 0.01f rounds to exactly 1.0f, so exact comparisons recognise the neutral percentages.
    if (dpad == 1.0f && dpadX == 0.0f && dpadY == 0.0f && group.group_size == 1.0f && group.group_offset_x == 0.0f &&
        group.group_offset_y == 0.0f && scale == 1.0f && marginX == 0.0f && marginY == 0.0f && magicBar == 0.0f) {
        return;
    }
    for (wexor::ui::UiPrimitive& p : primitives) {
        wexor::ui::UiRect& d = p.destination;
        const float cx = d.x + d.width * 0.5f;
        const float cy = d.y + d.height * 0.5f;
        // A margin could otherwise pull a parked element back into view: centre 435 at scale 0.5
        // with margin 20 would land at 397.5.
        if (cx > 430.0f || cy > 280.0f) {
            continue;
        }
        wexor::ui::UiRect moved = d;
        if (InDpadGroup(p)) {
            // Resizes about (30, 67): at 50 percent an x of 50 becomes 40 before the offset.
            moved = {dpad * (d.x - 30.0f) + 30.0f + dpadX, dpad * (d.y - 67.0f) + 67.0f + dpadY, d.width * dpad,
                     d.height * dpad};
        } else if (cx > 300.0f && cy < 90.0f && p.role != kBottomCentreRole) {
            // Resizes about the top-right corner (400, 0): at 150 percent an x of 358 becomes 337
            // before the offset.
            moved = {group.group_size * (d.x - 400.0f) + 400.0f + group.group_offset_x,
                     group.group_size * d.y + group.group_offset_y, d.width * group.group_size,
                     d.height * group.group_size};
        }
        // The anchor is the nearest screen side of the element's original centre.
        float anchorX = cx < 200.0f ? 0.0f : kCanvasWidth;
        float anchorY = cy < 120.0f ? 0.0f : kCanvasHeight;
        float offsetX = cx < 200.0f ? marginX : -marginX;
        float offsetY = cy < 120.0f ? marginY : -marginY;
        // These elements scale about the middle of the bottom edge and ignore the margins.
        if (p.role == kBottomCentreRole) {
            anchorX = 200.0f;
            anchorY = kCanvasHeight;
            offsetX = 0.0f;
            offsetY = 0.0f;
        }
        // Roles 2 and 3 are the magic meter's. The shift joins the offset, which is added after
        // scaling, so it stays in screen pixels at any scale.
        if (p.role == 2 || p.role == 3) {
            offsetY += magicBar;
        }
        d = {anchorX + scale * (moved.x - anchorX) + offsetX, anchorY + scale * (moved.y - anchorY) + offsetY,
             moved.width * scale, moved.height * scale};
    }
}

void ApplyTopScreenGameplayCanvas(std::span<wexor::ui::UiPrimitive> primitives) {
    for (wexor::ui::UiPrimitive& p : primitives) {
        if (!p.visible) {
            continue;
        }
        // Every comparison with NaN is false, so such a primitive would pass the clip and reach the renderer.
        if (!Finite(p.destination) || !Finite(p.uv)) {
            p.visible = false;
            continue;
        }
        wexor::ui::UiRect& d = p.destination;
        // An element outside in x skips the y clip and keeps its rectangle and uv unchanged.
        p.visible = ClipAxis(d.x, d.width, p.uv.x, p.uv.width, kCanvasWidth) &&
                    ClipAxis(d.y, d.height, p.uv.y, p.uv.height, kCanvasHeight);
    }
}

}  // namespace WexorNativeGame
