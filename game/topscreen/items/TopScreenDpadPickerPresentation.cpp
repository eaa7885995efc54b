/*
 * Builds the D-pad picker overlay as a run of UI primitives on a 400 by 240 screen, from the
 * picker and draw state passed in and with nothing kept between calls. The entry function at the
 * end turns the phase into one fade value, derives the panel's scale and geometry from it and
 * stores them in an Overlay that the Append functions share. Frame, slots, centre and legend
 * follow in that order, and their pieces go through Overlay::Piece, which applies the fade and
 * counts them. The geometry has to be filled in before the first Append call, because the defaults
 * describe a panel of no size at the origin.
 */
#include "game/topscreen/items/TopScreenDpadPickerPresentation.h"

#include <array>
#include <cmath>
#include <string_view>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/topscreen/items/TopScreenLegendGlyphs.h"

namespace WexorNativeGame {
namespace {

using Action = TopScreenDpadAction;

constexpr std::uint32_t kPickerOwner = 0x005E9348;
constexpr wexor::ui::UiPrimitiveRole kPanelRole = 13;
constexpr wexor::ui::UiPrimitiveRole kGlyphRole = 14;
constexpr wexor::ui::UiPrimitiveRole kIconRole = 15;
constexpr wexor::ui::UiPrimitiveRole kLegendRole = 19;
// Item ids from here up are skipped by AppendAction. The 0xFF it uses for an action without an
// item entry lies above the limit too, so one comparison rejects both.
constexpr std::uint32_t kFirstItemWithoutIcon = 144;
// These divide an update counter into a fraction of its phase: update 4 of the opening gives 4 / 8
// = 0.5.
constexpr float kOpeningUpdates = 8.0f;
constexpr float kClosingUpdates = 6.0f;
constexpr float kConfirmUpdates = 12.0f;
constexpr float kClearHoldUpdates = 45.0f;
// Where each slot's icon sits from the D-pad's centre, in panel units: up, down, left, right.
constexpr std::array<float, 4> kSlotDx{0.9f, 0.9f, -50.0f, 50.0f};
constexpr std::array<float, 4> kSlotDy{-50.0f, 50.0f, 0.0f, 0.0f};
// The legend's button glyphs are 1.35 times the size of those written into legend text.
constexpr float kLegendButtonUnit = 12.452519f * 1.35f;
constexpr float kLegendScale = 0.75f;

// Lives on the stack for one call and holds references to that call's arguments, so it must not
// outlive them.
struct Overlay {
    const TopScreenDpadPickerDrawState& draw;
    const wexor::ui::UiTextureIdentity& itemSheet;
    const wexor::ui::UiTextureIdentity& uiAtlas;
    std::vector<wexor::ui::UiPrimitive>& primitives;
    float g = 1.0f;  // fade
    float s = 1.0f;  // panel scale
    float W = 0.0f;  // panel width, height, left and top
    float H = 0.0f;
    float L = 0.0f;
    float T = 0.0f;
    float cy = 0.0f;  // the D-pad's centre y
    std::size_t appended = 0;

    // With an empty texture the piece is dropped and not counted, so `appended` counts just the
    // pieces handed on to the primitive list.
    void Piece(wexor::ui::UiPrimitiveRole role, std::uint32_t index, std::uint32_t layer, wexor::ui::UiRect rect,
               const TopScreenAtlasRect& texels, bool itemSheetPiece, float alpha) {
        const wexor::ui::UiTextureIdentity& texture = itemSheetPiece ? itemSheet : uiAtlas;
        if (IsTopScreenHudTextureEmpty(texture)) {
            return;
        }
        TopScreenItemsPieceFill fill;
        fill.role = role;
        fill.owner_address = kPickerOwner;
        fill.source_quad = index;
        fill.layer = layer;
        fill.destination = rect;
        fill.texels = texels;
        fill.item_sheet = itemSheetPiece;
        // The fade is multiplied in here, so callers pass the piece's own alpha: a flash of 0.6 at
        // fade 0.5 is drawn at 0.3.
        fill.color.a = g * alpha;
        AppendTopScreenItemsPiece(primitives, texture, fill);
        ++appended;
    }
};

// Position is the icon's centre and size its full edge. The index ends up as the primitive's
// source quad, so icons drawn together need different ones.
struct ActionIcon {
    float cx = 0.0f;
    float cy = 0.0f;
    float size = 0.0f;
    std::uint32_t index = 0;
    wexor::ui::UiPrimitiveRole role = kIconRole;
    std::uint32_t layer = 0;
    float alpha = 1.0f;
    bool overlay = false;  // drawn over another icon: no badge of its own
    float viewDx = 0.0f;   // where a view eye is moved from the centre
    float viewDy = 0.0f;
};

bool CarriesBadge(Action action) {
    return action == Action::SwordToggle || action == Action::AllBootsToggle || action == Action::TunicToggle ||
           action == Action::ShieldToggle;
}

// The map and the view eye come from fixed atlas rectangles. Other actions use their own number as
// an index into the draw state's items, which yields the cell on the item sheet.
void AppendAction(Overlay& o, Action action, const ActionIcon& icon) {
    const float half = icon.size / 2.0f;
    const wexor::ui::UiRect square{icon.cx - half, icon.cy - half, icon.size, icon.size};
    switch (action) {
        case Action::None:
            return;
        case Action::MinimapToggle:
            o.Piece(icon.role, icon.index, icon.layer, square, kTopScreenMapIcon, true, icon.alpha);
            return;
        case Action::View: {
            // Keeps the eye's proportions: the width is the icon size and the height follows from
            // the texel ratio.
            const float h = icon.size * kTopScreenViewEye.h / kTopScreenViewEye.w;
            o.Piece(icon.role, icon.index, icon.layer,
                    {icon.cx + icon.viewDx - half, icon.cy + icon.viewDy - h / 2.0f, icon.size, h}, kTopScreenViewEye,
                    false, icon.alpha);
            return;
        }
        default:
            break;
    }
    const auto slot = static_cast<std::size_t>(action);
    const std::uint32_t item = slot < o.draw.items.size() ? o.draw.items[slot] : 0xFF;
    // Piece would drop the icon by itself when the item sheet is empty, but the badge comes from
    // the UI atlas and would then be left standing alone.
    if (item >= kFirstItemWithoutIcon || IsTopScreenHudTextureEmpty(o.itemSheet)) {
        return;
    }
    o.Piece(icon.role, icon.index, icon.layer, square, TopScreenItemSheetCell(item), true, icon.alpha);
    if (CarriesBadge(action) && !icon.overlay) {
        // Adding 100 keeps the badge's quad number apart from its icon's: slots 20 to 23 give 120
        // to 123 and the centre's 30 gives 130. Layer 34 lies between the icon's 33 and the
        // flash's 35.
        o.Piece(kIconRole, icon.index + 100, 34, square, kTopScreenCycleBadge, false, icon.alpha);
    }
}

void AppendFrame(Overlay& o) {
    o.Piece(kPanelRole, 0, 30, {0.0f, 0.0f, 400.0f, 240.0f}, kTopScreenScreenDim, false, 1.0f);
    // The panel is cut into nine pieces whose corners stay 12 by 6 at any scale while the middle
    // stretches. At full size, 156 by 172, the middle is 132 by 160.
    const std::array<float, 3> xs{o.L, o.L + 12.0f, o.L + o.W - 12.0f};
    const std::array<float, 3> ws{12.0f, o.W - 24.0f, 12.0f};
    const std::array<float, 3> ys{o.T, o.T + 6.0f, o.T + o.H - 6.0f};
    const std::array<float, 3> hs{6.0f, o.H - 12.0f, 6.0f};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            const TopScreenAtlasRect texels{kTopScreenPanelColumns[c].start, kTopScreenPanelRows[r].start,
                                            kTopScreenPanelColumns[c].size, kTopScreenPanelRows[r].size};
            // Rows and columns give quads 1 to 9, between the dim's 0 and the D-pad glyph's 10.
            o.Piece(kPanelRole, static_cast<std::uint32_t>(1 + 3 * r + c), 31, {xs[c], ys[r], ws[c], hs[r]}, texels,
                    false, 1.0f);
        }
    }
    const float d = 58.0f * o.s;
    o.Piece(kGlyphRole, 10, 32, {200.0f - d / 2.0f, o.cy - d / 2.0f, d, d}, kTopScreenDpadGlyph, false, 1.0f);
}

bool Confirmed(const TopScreenDpadPickerState& picker) {
    return picker.phase == kTopScreenPickerConfirmed;
}

// The chosen slot while the action flies there: in the confirmed phase, and closing after a choice.
int FlyTarget(const TopScreenDpadPickerState& picker) {
    const bool flying = Confirmed(picker) || picker.phase == kTopScreenPickerClosing;
    // The range check lets callers use the result as an index into the four slot offsets; -1 means
    // nothing is flying.
    return flying && picker.lastDirection >= 0 && picker.lastDirection <= 3 ? picker.lastDirection : -1;
}

void AppendSlots(Overlay& o, const TopScreenDpadPickerState& picker) {
    const float f = static_cast<float>(picker.phaseUpdates) / kConfirmUpdates;
    for (std::size_t d = 0; d < 4; ++d) {
        ActionIcon icon;
        icon.cx = 200.0f + kSlotDx[d] * o.s;
        icon.cy = o.cy + kSlotDy[d] * o.s;
        icon.size = 28.0f * o.s;
        if (Confirmed(picker) && picker.lastDirection == static_cast<int>(d)) {
            // The chosen slot swells and shrinks back over the confirmed phase: factor 1 at update
            // 0, 1.25 at update 6 and 1 again at update 12.
            icon.size *= 1.0f + 0.25f * (1.0f - std::fabs(2.0f * f - 1.0f));
        }
        icon.index = static_cast<std::uint32_t>(20 + d);
        icon.layer = 33;
        icon.viewDx = d <= 1 ? 0.5f : 0.0f;
        AppendAction(o, picker.slots[d], icon);
    }
}

// Draws either the flying action or the resting one with its flash, never both, since the flight
// returns early.
void AppendCentre(Overlay& o, const TopScreenDpadPickerState& picker) {
    const int target = FlyTarget(picker);
    if (target >= 0) {
        // While closing after a choice the fraction is pinned to 1, which makes the alpha below 0.
        // The action stays invisible at its slot instead of reappearing in the centre as the panel
        // fades.
        const float f =
            picker.phase == kTopScreenPickerClosing ? 1.0f : static_cast<float>(picker.phaseUpdates) / kConfirmUpdates;
        // Eases out, so the flight starts fast: at f 0.5 the icon has covered 0.75 of the way. Its
        // size goes from 30 to 28 units, the size of a slot icon, so it lands on an equal one.
        const float v = 1.0f - (1.0f - f) * (1.0f - f);
        ActionIcon icon;
        icon.size = o.s * (30.0f - 2.0f * v);
        icon.cx = 200.0f + v * o.s * kSlotDx[static_cast<std::size_t>(target)];
        icon.cy = o.cy + v * o.s * kSlotDy[static_cast<std::size_t>(target)];
        icon.alpha = 1.0f - f * f;
        icon.index = 31;
        icon.role = kGlyphRole;
        icon.layer = 35;
        icon.overlay = true;
        AppendAction(o, picker.action, icon);
        return;
    }
    ActionIcon icon;
    icon.cx = 200.0f;
    icon.cy = o.cy;
    icon.size = 30.0f * o.s;
    icon.index = 30;
    icon.layer = 33;
    icon.viewDx = 1.5f;
    icon.viewDy = -1.0f;
    AppendAction(o, picker.action, icon);
    // An exact comparison works because Fade returns a literal 1 in the phases between opening and
    // closing.
    if (o.g == 1.0f) {
        const std::uint32_t t = picker.totalUpdates % 32;
        icon.index = 31;
        icon.role = kGlyphRole;
        icon.layer = 35;
        icon.overlay = true;
        icon.viewDx = 0.5f;
        // A triangle wave over 32 updates: alpha 0.1 at t 0, about 0.66 at t 15 and 16, and back
        // to 0.1 at t 31.
        icon.alpha = 0.1f + 0.6f * static_cast<float>(t < 16 ? t : 31 - t) / 16.0f;
        AppendAction(o, picker.action, icon);
    }
}

struct LegendEntry {
    char button = 0;
    std::string_view text;
};

// Glyph, 2 units, a space, the text.
float EntryWidth(const LegendEntry& entry, float a) {
    // Turns glyph units into screen units at scale a. The 2 units after the button glyph do not
    // scale.
    const float e = kTopScreenLegendGlyphScale * a;
    return kLegendButtonUnit * a + 2.0f + 10.0f * e + TopScreenLegendWidth(entry.text, a);
}

float LineWidth(const LegendEntry* entries, std::size_t count, float a) {
    // Two spaces of 10 glyph units stand between entries. The count must be at least 1, because 0
    // - 1 would wrap to a huge unsigned number.
    float width = 20.0f * kTopScreenLegendGlyphScale * a * static_cast<float>(count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        width += EntryWidth(entries[i], a);
    }
    return width;
}

void AppendPickerLegend(Overlay& o, const TopScreenDpadPickerState& picker, TopScreenDpadPickerHoldCursor* holdCursor) {
    const std::array<LegendEntry, 3> entries{
        {{kTopScreenGlyphB, "Back"}, {kTopScreenGlyphX, "Clear All (Hold)"}, {kTopScreenGlyphY, "View Model"}}};
    // View Model is last in the array, so leaving it out only takes a smaller count.
    const std::size_t count = o.draw.items[TopScreenDpadPickerDrawState::kViewModelAvailable] != 0 ? 3 : 2;
    float a = kLegendScale;
    const float inner = o.W - 24.0f;
    // When the line is wider than the space between the panel's ends, the scale drops in
    // proportion. The width is then measured again, because the fixed 2 units per entry do not
    // shrink with it.
    if (const float width = LineWidth(entries.data(), count, a); width > inner) {
        a = kLegendScale * inner / width;
    }
    const float width = LineWidth(entries.data(), count, a);
    const float e = kTopScreenLegendGlyphScale * a;
    const float d = kLegendButtonUnit * a;
    const float y0 = o.T + o.H - 22.0f;
    // The offset from the line's centre at y0 + 8 follows the scale, so shrunken letters stay on
    // the same line as the buttons. At scale 0.75 the tops sit about 4.9 units above it.
    const float letterTop = y0 + 8.0f - 0.74f * 0.5714f * 15.5f * a;
    float x = 200.0f - width / 2.0f;
    float clearStart = x;
    std::uint32_t letters = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 1) {
            // Entry 1 is Clear All; its start is kept so that the hold ring can be centred on its
            // button.
            clearStart = x;
        }
        o.Piece(kLegendRole, static_cast<std::uint32_t>(40 + i), 36, {x + 1.0f, y0 + 8.0f - d / 2.0f, d, d},
                PickerCharacter(entries[i].button)->atlas, false, 1.0f);
        x += 10.0f * e + d + 2.0f;
        for (const char c : entries[i].text) {
            const TopScreenLegendGlyph* glyph = PickerCharacter(c);
            if (glyph == nullptr) {
                continue;
            }
            // A glyph without width, such as a space, moves x on but draws nothing and uses up no
            // quad number.
            if (glyph->atlas.w > 0.0f) {
                o.Piece(
                    kLegendRole, 50 + letters++, 36,
                    {x + e * glyph->x_offset, letterTop + e * glyph->y_offset, e * glyph->atlas.w, e * glyph->atlas.h},
                    glyph->atlas, false, 1.0f);
            }
            x += e * glyph->advance;
        }
        // The same gap as in LineWidth; if the two differ, the line is no longer centred.
        x += 20.0f * e;
    }
    if (picker.phase != kTopScreenPickerChoosing || picker.clearHold <= 1) {
        return;
    }
    // The button is drawn from x + 1 with width d, so its centre is x + 1 + d / 2.
    const float xc = clearStart + (d + 2.0f) / 2.0f;
    if (holdCursor != nullptr) {
        *holdCursor =
            BuildTopScreenDpadPickerHoldCursor(xc, y0 + 8.0f, static_cast<float>(picker.clearHold) / kClearHoldUpdates);
    }
    // The X glyph is drawn a second time, on layer 38 above the legend's 36, at a fixed 13 units
    // whatever the legend's scale.
    o.Piece(kGlyphRole, 90, 38, {xc - 6.5f, y0 + 1.5f, 13.0f, 13.0f}, PickerCharacter(kTopScreenGlyphX)->atlas, false,
            1.0f);
}

float Fade(const TopScreenDpadPickerState& picker) {
    switch (picker.phase) {
        case kTopScreenPickerOpening:
            return static_cast<float>(picker.phaseUpdates) / kOpeningUpdates;
        case kTopScreenPickerClosing:
            return 1.0f - static_cast<float>(picker.phaseUpdates) / kClosingUpdates;
        default:
            return 1.0f;
    }
}

}  // namespace

std::size_t AppendTopScreenDpadPickerPresentation(const TopScreenDpadPickerState& picker,
                                                  const TopScreenDpadPickerDrawState& draw,
                                                  const wexor::ui::UiTextureIdentity& itemSheet,
                                                  const wexor::ui::UiTextureIdentity& uiAtlas,
                                                  std::vector<wexor::ui::UiPrimitive>& primitives,
                                                  TopScreenDpadPickerHoldCursor* holdCursor) {
    // Comes before the early returns, so a ring from an earlier update does not survive in a
    // cursor the caller reuses.
    if (holdCursor != nullptr) {
        *holdCursor = TopScreenDpadPickerHoldCursor{};
    }
    if (picker.phase == kTopScreenPickerIdle || IsTopScreenHudTextureEmpty(uiAtlas)) {
        return 0;
    }
    Overlay o{draw, itemSheet, uiAtlas, primitives};
    o.g = Fade(picker);
    // Ends the first opening update and the end of the closing, where the fade is 0; written this
    // way it also rejects NaN.
    if (!(o.g > 0.0f)) {
        return 0;
    }
    // Opening update 4 gives fade 0.5 and scale 0.925, so the panel is 144.3 wide and starts at x
    // 127.85.
    o.s = 0.85f + 0.15f * o.g;
    o.W = 156.0f * o.s;
    o.H = 172.0f * o.s;
    o.L = 200.0f - o.W / 2.0f;
    o.T = 120.0f - o.H / 2.0f;
    // Ten units above the panel's middle, scaled with it, which leaves room for the legend below.
    o.cy = 120.0f - 10.0f * o.s;
    AppendFrame(o);
    // The slot icons show from opening update 4 on and, when closing, up to update 3.
    if (o.g >= 0.5f) {
        AppendSlots(o, picker);
    }
    AppendCentre(o, picker);
    AppendPickerLegend(o, picker, holdCursor);
    return o.appended;
}

}  // namespace WexorNativeGame
