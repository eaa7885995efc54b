/*
 * Counts how long the item cursor stays put and turns that count into a label and an icon. The
 * state has to advance once per update, since its two counters are the only clock for the delay,
 * the fade and the pulse. Building the geometry only reads that state, and appending only reads
 * the geometry, so both can be repeated without disturbing the timing.
 */
#include "game/topscreen/hud/TopScreenItemsHint.h"

#include <algorithm>
#include <cmath>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"

namespace WexorNativeGame {
namespace {

constexpr float kRestTolerance = 0.5f;
constexpr std::uint32_t kPulsePeriod = 90;
// 90 + 12 equals the stable cap of 102, so a capped count has just finished the fade. Changing one
// of the three means checking the others.
constexpr float kFadeInUpdates = 12.0f;
// The band the hint stays in, relative to the canvas offset, and the screen line below which it flips.
constexpr float kBandLeft = -80.0f;
constexpr float kBandRight = 318.0f;
constexpr float kBottomLimit = 224.0f;
constexpr std::uint32_t kHintOwner = 0x005E0E6C;
constexpr wexor::ui::UiPrimitiveRole kHintRole = 19;
constexpr std::uint32_t kHintLayer = 15;

TopScreenItemsHintQuad Quad(float x, float y, float w, float h, float atlasX, float atlasY, float atlasW, float atlasH,
                            float alpha) {
    return {1, x, y, w, h, atlasX, atlasY, atlasW, atlasH, alpha};
}

void AppendQuad(const TopScreenItemsHintQuad& quad, std::uint32_t index, const wexor::ui::UiTextureIdentity& atlas,
                std::vector<wexor::ui::UiPrimitive>& primitives) {
    TopScreenHudPrimitiveFill fill;
    fill.role = kHintRole;
    fill.owner_address = kHintOwner;
    fill.source_quad = index;
    fill.destination = {quad.x, quad.y, quad.w, quad.h};
    fill.uv = TopScreenHudAtlasUv(quad.atlas_x, quad.atlas_y, quad.atlas_w, quad.atlas_h);
    fill.color.a = quad.alpha;
    fill.layer = kHintLayer;
    AppendTopScreenHudPrimitive(primitives, atlas, fill);
    // The shared appender stamps the gameplay HUD subsystem, so it is replaced right after the
    // push, while back() is still this quad.
    primitives.back().subsystem = wexor::ui::UiSubsystem::Items;
}

}  // namespace

float TopScreenItemsHintPulse(std::uint32_t updates) {
    // The remainder is taken as an integer, so a large counter loses no precision in the float. At
    // 60 updates the wave is 2 − 60 / 45 ≈ 0.67 and the pulse about 0.91.
    const float p = static_cast<float>(updates % kPulsePeriod);
    const float half = static_cast<float>(kPulsePeriod / 2);
    const float wave = p < half ? p / half : 2.0f - p / half;
    return wave * 0.27f + 0.73f;
}

bool TopScreenItemsHintBoundsUsable(const TopScreenItemsHintCursorBounds& bounds) {
    return std::isfinite(bounds.center_x) && std::isfinite(bounds.top) && std::isfinite(bounds.bottom) &&
           std::isfinite(bounds.width) && bounds.width > 0.0f;
}

void AdvanceTopScreenItemsHintState(TopScreenItemsHintRuntimeState& state,
                                    const TopScreenItemsHintCursorBounds& bounds) {
    // Counts on without a usable cursor, so the pulse keeps its phase when the hint returns.
    ++state.update_counter;
    state.last_bounds = bounds;
    if (!bounds.valid || !TopScreenItemsHintBoundsUsable(bounds)) {
        // Building looks at this flag and does not repeat the finite checks, so unusable bounds
        // must be marked here.
        state.last_bounds.valid = false;
        state.last_x = 0.5f;
        state.last_y = 0.5f;
        state.stable_updates = 0;
        state.has_last = false;
        return;
    }
    // Compared with the place where the rest began, not with the previous update, so slow drift
    // adds up: steps of 0.2 still rest at 0.4 and restart the count at 0.6.
    const bool rested = state.has_last && std::fabs(bounds.center_x - state.last_x) <= kRestTolerance &&
                        std::fabs(bounds.top - state.last_y) <= kRestTolerance;
    if (rested) {
        // The cap also keeps the 16-bit count from wrapping to 0, which would hide a resting hint.
        state.stable_updates = std::min<std::uint16_t>(state.stable_updates + 1, kTopScreenItemsHintStableCap);
    } else {
        state.stable_updates = 0;
        state.last_x = bounds.center_x;
        state.last_y = bounds.top;
    }
    state.has_last = true;
}

TopScreenItemsHintGeometry BuildTopScreenItemsHintGeometry(const TopScreenItemsHintRuntimeState& state, bool enabled) {
    TopScreenItemsHintGeometry geometry;
    const TopScreenItemsHintCursorBounds& b = state.last_bounds;
    if (!enabled || !b.valid || state.stable_updates < kTopScreenItemsHintShowAfter) {
        return geometry;
    }
    // All sizes follow the cursor: width 50 gives a label of 40 × 10, an icon of 14.5 and a total
    // of 57.5.
    const float w = b.width * 0.8f;
    const float labelHeight = w / 4.0f;
    const float iconSize = labelHeight * 1.45f;
    const float total = w + 3.0f + iconSize;

    float x = std::max(b.center_x - total / 2.0f, b.canvas_offset_x + kBandLeft);
    // Applied after the left limit, so the right limit wins if the hint is wider than the band.
    if (x + total > b.canvas_offset_x + kBandRight) {
        x = b.canvas_offset_x + kBandRight - total;
    }
    float y = b.bottom + 4.0f;
    // Tested before the 4 units by which both quads are raised below. With label height 10, a
    // bottom of 212 gives 216 + 10 > 224, so a top of 190 moves y to 176 and the label is drawn at
    // 172.
    if (y + labelHeight > kBottomLimit) {
        y = b.top - 4.0f - labelHeight;
    }
    float alpha = TopScreenItemsHintPulse(state.update_counter);
    if (state.stable_updates < kTopScreenItemsHintShowAfter + kFadeInUpdates) {
        // The factor is 0 at count 90 and 0.5 at 96; the early return above keeps the difference
        // from going negative.
        alpha *= static_cast<float>(state.stable_updates - kTopScreenItemsHintShowAfter) / kFadeInUpdates;
    }
    geometry.visible = true;
    geometry.label = Quad(x, y - 4.0f, w, labelHeight, 277.0f, 222.0f, 64.0f, 16.0f, alpha);
    // Centres the icon on the label's height; being taller, it starts above the label.
    geometry.icon = Quad(x + w + 3.0f, y - 4.0f + (labelHeight - iconSize) / 2.0f, iconSize, iconSize, 344.0f, 222.0f,
                         16.0f, 16.0f, alpha);
    return geometry;
}

std::size_t AppendTopScreenItemsHintPresentation(const TopScreenItemsHintGeometry& geometry,
                                                 const wexor::ui::UiTextureIdentity& uiAtlas,
                                                 std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (!geometry.visible || IsTopScreenHudTextureEmpty(uiAtlas)) {
        return 0;
    }
    std::size_t appended = 0;
    std::uint32_t index = 0;
    for (const TopScreenItemsHintQuad* quad : {&geometry.label, &geometry.icon}) {
        if (quad->present != 0) {
            AppendQuad(*quad, index, uiAtlas, primitives);
            ++appended;
        }
        // Advances past an absent quad too, so the icon keeps source quad 1 without a label.
        ++index;
    }
    return appended;
}

}  // namespace WexorNativeGame
