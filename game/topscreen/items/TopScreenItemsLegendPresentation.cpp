/*
 * Draws the gear page's View Model hint and the controls line shown at the bottom of the screen,
 * both as legend text appended to a caller's primitive list. Each function first measures its
 * text, places or shrinks it to fit, and then appends glyphs through AppendLegend, adding up the
 * returned counts. Nothing is kept between calls, so fading and pulsing depend wholly on the
 * counters passed in. Positions are worked out in canvas units, and the shift to the screen is
 * added separately.
 */
#include "game/topscreen/items/TopScreenItemsLegendPresentation.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/topscreen/items/TopScreenLegendGlyphs.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kGearLegendOwner = 0x005E9A58;
constexpr std::uint32_t kControlsOwner = 0x005E9C3C;
constexpr std::string_view kViewModelText = "View Model";
constexpr std::string_view kXGlyphText = "\x0E";
constexpr float kGlyphLegendScale = 0.85f;
constexpr float kTextLegendScale = 0.62f;
// The X glyph's advance at scale 0.85.
constexpr float kGlyphAdvance = 12.584642f;
constexpr float kSpaceAdvance = 10.0f;
constexpr float kBandLeft = 2.0f;
constexpr float kBandRight = 318.0f;
constexpr float kFadeInUpdates = 12.0f;

constexpr float kControlsScale = 0.75f;
constexpr float kControlsMaxWidth = 360.0f;
constexpr float kControlsCentre = 160.0f;
constexpr float kControlsOffset = 40.0f;

// The offset is tested as well because it goes into every x below; a NaN there would pass through
// the clamping.
bool GearBoundsUsable(const TopScreenItemsHintCursorBounds& bounds) {
    return bounds.valid && TopScreenItemsHintBoundsUsable(bounds) && std::isfinite(bounds.canvas_offset_x);
}

}  // namespace

std::size_t AppendTopScreenGearViewModelLegendPresentation(const TopScreenItemsHintCursorBounds& gearCursor,
                                                           std::uint32_t fade, std::uint32_t updates,
                                                           const wexor::ui::UiTextureIdentity& uiAtlas,
                                                           std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (fade == 0 || !GearBoundsUsable(gearCursor) || IsTopScreenHudTextureEmpty(uiAtlas)) {
        return 0;
    }
    // The fade-in multiplies the pulse instead of replacing it: at fade 3 the pulse is drawn at a
    // quarter of its strength, and from 12 on in full.
    float alpha = TopScreenItemsHintPulse(updates);
    if (static_cast<float>(fade) < kFadeInUpdates) {
        alpha *= static_cast<float>(fade) / kFadeInUpdates;
    }
    const float gap = kSpaceAdvance * kTextLegendScale * kTopScreenLegendGlyphScale;
    const float width = gap + kGlyphAdvance + TopScreenLegendWidth(kViewModelText, kTextLegendScale);
    const float offset = gearCursor.canvas_offset_x;
    // The cursor's centre includes the canvas offset, so it is taken off to clamp within the
    // canvas and handed back through the style's x_offset.
    float x = std::max(gearCursor.center_x - offset - width / 2.0f, kBandLeft);
    // Tested after the left limit, so the right edge decides if a text were too wide for both.
    if (x + width > kBandRight) {
        x = kBandRight - width;
    }
    TopScreenLegendStyle style;
    style.alpha = alpha;
    style.x_offset = offset;
    style.owner_address = kGearLegendOwner;
    style.layer = 15;
    style.scale = kGlyphLegendScale;
    // Glyph and words differ in scale, so they take two calls sharing one style. Each has its own
    // distance below the cursor to line them up.
    std::size_t appended = AppendLegend(kXGlyphText, x, gearCursor.bottom + 1.4291358f, style, uiAtlas, primitives);
    style.scale = kTextLegendScale;
    appended += AppendLegend(kViewModelText, x + kGlyphAdvance + gap, gearCursor.bottom + 2.9365458f, style, uiAtlas,
                             primitives);
    return appended;
}

std::size_t AppendTopScreenControlsLinePresentation(std::string_view text, const wexor::ui::UiTextureIdentity& uiAtlas,
                                                    std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (IsTopScreenHudTextureEmpty(uiAtlas)) {
        return 0;
    }
    float scale = kControlsScale;
    float width = TopScreenLegendWidth(text, scale);
    if (width > kControlsMaxWidth) {
        // A line measured at 480 units gets scale 0.75 * 360 / 480 = 0.5625. The width is measured
        // again because the panel is built around it.
        scale = kControlsScale * kControlsMaxWidth / width;
        width = TopScreenLegendWidth(text, scale);
    }
    // Leaves 16 units on each side of the text. A width of 100 gives a panel of 132 from canvas x
    // 94, with ends of 12 and a middle of 108.
    const float pw = width + 32.0f;
    const float left = kControlsCentre - pw / 2.0f;
    const float e = std::min(pw / 2.0f, 12.0f);
    // The panel's pieces take the 40 unit offset here, the text takes it from the style; both must
    // use the same one or the text slides off its panel.
    const std::array<float, 3> xs{left + kControlsOffset, left + e + kControlsOffset, left + pw - e + kControlsOffset};
    const std::array<float, 3> ws{e, pw - 2.0f * e, e};
    const std::array<float, 3> ys{210.0f, 216.0f, 228.0f};
    const std::array<float, 3> hs{6.0f, 12.0f, 6.0f};
    std::size_t appended = 0;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            // Skips pieces that have no extent, and through the negated test those whose width is
            // NaN.
            if (!(ws[c] > 0.0f) || !(hs[r] > 0.0f)) {
                continue;
            }
            TopScreenItemsPieceFill fill;
            fill.role = 13;
            fill.owner_address = kControlsOwner;
            // Numbered by position in the whole list, so the panel's quads differ from one another
            // even when other primitives come first.
            fill.source_quad = static_cast<std::uint32_t>(primitives.size());
            fill.layer = 31;
            fill.destination = {xs[c], ys[r], ws[c], hs[r]};
            fill.texels = {kTopScreenPanelColumns[c].start, kTopScreenPanelRows[r].start,
                           kTopScreenPanelColumns[c].size, kTopScreenPanelRows[r].size};
            AppendTopScreenItemsPiece(primitives, uiAtlas, fill);
            ++appended;
        }
    }
    TopScreenLegendStyle style;
    style.scale = scale;
    style.x_offset = kControlsOffset;
    style.owner_address = kControlsOwner;
    style.layer = 36;
    // A smaller scale lowers the start of the text, which keeps a shrunken line from hanging at
    // the panel's top.
    const float y = 222.0f - (scale * 15.5f * kTopScreenLegendGlyphScale + 2.0f);
    return appended + AppendLegend(text, kControlsCentre - width / 2.0f, y, style, uiAtlas, primitives);
}

std::size_t AppendTopScreenViewModelControlsPresentation(const wexor::ui::UiTextureIdentity& uiAtlas,
                                                         std::vector<wexor::ui::UiPrimitive>& primitives) {
    return AppendTopScreenControlsLinePresentation(kTopScreenViewModelControlsText, uiAtlas, primitives);
}

}  // namespace WexorNativeGame
