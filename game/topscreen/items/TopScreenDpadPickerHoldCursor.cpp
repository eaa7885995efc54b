/*
 * Builds a ring as a list of quads, first the full background and then a progress arc covering the
 * held fraction, and appends the glyph for its centre. The shortcut builder only decides whether a
 * ring is due and where it goes, then hands over to the general builder. An empty cursor, with
 * segment count 0, is the common signal for nothing to draw.
 */
#include "game/topscreen/items/TopScreenDpadPickerHoldCursor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/topscreen/items/TopScreenLegendGlyphs.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kTurn = 65536;
// Units of a progress segment's partial arc per whole step (65536 / 24, rounded down).
constexpr float kPartialStepUnits = 2730.0f;
constexpr float kOuterU = 0.826171875f;
constexpr float kInnerU = 0.8359375f;
constexpr float kStartV = 0.740234375f;
constexpr float kEndV = 0.751953125f;
constexpr wexor::ui::UiColor kBackground{0.0f, 0.0f, 0.0f, 1.0f};
constexpr wexor::ui::UiColor kProgress{1.0f, 0.86f, 0.12f, 1.0f};
constexpr std::uint32_t kHoldOwner = 0x005E34A4;

std::uint32_t StepAngle(std::uint32_t step) {
    // Multiplying before dividing keeps rounding from adding up: step 1 gives 2730 and step 24
    // exactly 65536, so the ring closes. Adjacent segments take their shared edge from the same
    // step and leave no gap.
    return kTurn * step / kTopScreenHoldRingSteps;
}

TopScreenDpadPickerHoldCorner Corner(float x, float y, std::uint32_t angle, float radius, float u, float v) {
    const double radians = static_cast<double>(angle) * 2.0 * std::numbers::pi / kTurn;
    // Sine for x and minus cosine for y put angle 0 at the top, with y growing downwards; 16384, a
    // quarter turn, lands at x + radius, y.
    return {x + radius * static_cast<float>(std::sin(radians)), y - radius * static_cast<float>(std::cos(radians)), u,
            v};
}

void AddSegment(TopScreenDpadPickerHoldCursor& cursor, std::uint32_t from, std::uint32_t to,
                const wexor::ui::UiColor& color) {
    const float x = cursor.center_x;
    const float y = cursor.center_y;
    // There is no bounds check here. The array's 48 entries are exactly the worst case: 24
    // background segments plus either 24 whole progress segments or 23 and a partial one.
    TopScreenDpadPickerHoldSegment& s = cursor.segments[cursor.segment_count++];
    s.outer_start = Corner(x, y, from, kTopScreenHoldRingOuterRadius, kOuterU, kStartV);
    s.outer_end = Corner(x, y, to, kTopScreenHoldRingOuterRadius, kOuterU, kEndV);
    s.inner_start = Corner(x, y, from, kTopScreenHoldRingInnerRadius, kInnerU, kStartV);
    s.inner_end = Corner(x, y, to, kTopScreenHoldRingInnerRadius, kInnerU, kEndV);
    s.color = color;
}

bool ShortcutBoundsUsable(const TopScreenItemsHintCursorBounds& bounds) {
    return bounds.valid && TopScreenItemsHintBoundsUsable(bounds) && bounds.top < bounds.bottom;
}

}  // namespace

TopScreenDpadPickerHoldCursor BuildTopScreenDpadPickerHoldCursor(float x, float y, float fraction) {
    TopScreenDpadPickerHoldCursor cursor;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(fraction)) {
        return cursor;
    }
    cursor.center_x = x;
    cursor.center_y = y;
    cursor.mode = 2.0f;
    for (std::uint32_t k = 0; k < kTopScreenHoldRingSteps; ++k) {
        AddSegment(cursor, StepAngle(k), StepAngle(k + 1), kBackground);
    }
    // With a fraction of 7/15, d is about 11.2: eleven whole progress segments, then a partial one
    // from angle 30037 spanning roughly 546 units.
    const float d = std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(kTopScreenHoldRingSteps);
    const auto whole = static_cast<std::uint32_t>(std::floor(d));
    for (std::uint32_t k = 0; k < whole; ++k) {
        AddSegment(cursor, StepAngle(k), StepAngle(k + 1), kProgress);
    }
    const float part = d - static_cast<float>(whole);
    // At fraction 1 all 24 steps are whole and no partial segment may follow, as the array is then
    // full.
    if (whole < kTopScreenHoldRingSteps && part > 0.0f) {
        const std::uint32_t from = StepAngle(whole);
        AddSegment(cursor, from, from + static_cast<std::uint32_t>(std::floor(part * kPartialStepUnits)), kProgress);
    }
    return cursor;
}

TopScreenDpadPickerHoldCursor BuildTopScreenItemsShortcutHoldCursor(const TopScreenItemsShortcutState& state,
                                                                    const TopScreenItemsHintCursorBounds& bounds) {
    // The count is divided by 15 below, so the arc runs from 3.2 steps at count 2 to 22.4 at count
    // 14 and never closes.
    const bool holding = state.cursor >= 0 && state.cursor <= 3 && state.picked < 0 && state.swapStep < 0 &&
                         state.holdCount >= 2 && state.holdCount <= 14;
    if (!holding || !ShortcutBoundsUsable(bounds)) {
        return {};
    }
    // Half the width leads to the right edge of the bounds; adding the outer radius less 2 makes
    // the ring overlap that edge by 2 pixels. Vertically it is centred between top and bottom.
    return BuildTopScreenDpadPickerHoldCursor(
        bounds.center_x + bounds.width / 2.0f + kTopScreenHoldRingOuterRadius - 2.0f,
        (bounds.top + bounds.bottom) / 2.0f, static_cast<float>(state.holdCount) / 15.0f);
}

bool AppendTopScreenItemsShortcutHoldPresentation(const TopScreenDpadPickerHoldCursor& cursor,
                                                  const wexor::ui::UiTextureIdentity& uiAtlas,
                                                  std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (cursor.segment_count == 0 || IsTopScreenHudTextureEmpty(uiAtlas)) {
        return false;
    }
    TopScreenItemsPieceFill fill;
    fill.role = 14;
    fill.owner_address = kHoldOwner;
    // Half of the 13 pixel size is subtracted on both axes, which centres the glyph on the ring.
    fill.destination = {cursor.center_x - 6.5f, cursor.center_y - 6.5f, 13.0f, 13.0f};
    fill.texels = kTopScreenAGlyph;
    fill.layer = 38;
    AppendTopScreenItemsPiece(primitives, uiAtlas, fill);
    return true;
}

}  // namespace WexorNativeGame
