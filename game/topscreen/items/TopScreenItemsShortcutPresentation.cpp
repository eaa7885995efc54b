/*
 * Turns the shortcut state and the draw state into UI primitives and appends them to the caller's
 * list. For valid input, each of the four positions is resolved through the checked order to an
 * action, Place derives its rectangle from cursor, pick and swap, and RowIcon chooses the texture
 * region. The badge and the flash are copies of the finished icon with higher layer numbers, so
 * they share its rectangle. Both states are only read and nothing is kept between calls: the
 * animation comes entirely from the counters passed in.
 */
#include "game/topscreen/items/TopScreenItemsShortcutPresentation.h"

#include <optional>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/topscreen/items/TopScreenLegendGlyphs.h"

namespace WexorNativeGame {
namespace {

using Action = TopScreenDpadAction;

constexpr wexor::ui::UiPrimitiveRole kRowRole = 15;
constexpr std::uint32_t kRowLayer = 14;
constexpr std::uint32_t kBadgeLayer = 15;
constexpr std::uint32_t kFlashLayer = 16;
constexpr float kDimmed = 0.3f;

struct RowPlace {
    float x = 47.0f;
    float y = 0.0f;
    float size = 42.0f;
};

// The last step of a swap (7) has exchanged the rows already: both sit at their own places again.
bool SwapMoving(const TopScreenItemsShortcutState& state) {
    return state.swapStep >= 0 && state.swapStep <= 6;
}

RowPlace Place(const TopScreenItemsShortcutState& state, int i) {
    const bool picked = state.picked == i;
    const bool target = state.swapTarget == i && state.swapStep >= 0 && state.swapStep < 7;
    // During a swap, and while orderChanged is set, the cursor alone does not enlarge a row; only
    // the picked and target rows stay large.
    const bool cursor = state.cursor == i && state.swapStep < 0 && !state.orderChanged;
    const bool large = picked || target || cursor;
    // Row tops are 7, 55, 103 and 151, the same spacing TouchedShortcutRow tests against.
    float y = static_cast<float>(7 + 48 * i);
    if (picked && SwapMoving(state)) {
        y = static_cast<float>(state.swapFromY);
    } else if (target && SwapMoving(state)) {
        y = static_cast<float>(state.swapToY);
    }
    // The large box grows by 5 on every side, so the centre stays put: row 1 goes from 47,55 at
    // size 42 to 42,50 at size 52.
    return large ? RowPlace{42.0f, y - 5.0f, 52.0f} : RowPlace{47.0f, y, 42.0f};
}

bool RowEnabled(Action action, const TopScreenItemsShortcutDrawState& draw) {
    switch (action) {
        case Action::Velloru:
            return draw.instrumentItem != 0xFF;
        case Action::AllBootsToggle:
            return !draw.isChild && draw.bothBootsOwned;
        default:
            return true;
    }
}

// The row's icon; nothing for an unset texture.
std::optional<TopScreenItemsPieceFill> RowIcon(Action action, const TopScreenItemsShortcutDrawState& draw,
                                               const RowPlace& place, bool haveSheet, bool haveAtlas) {
    TopScreenItemsPieceFill fill;
    fill.role = kRowRole;
    fill.layer = kRowLayer;
    fill.destination = {place.x, place.y, place.size, place.size};
    fill.item_sheet = true;
    switch (action) {
        case Action::MinimapToggle:
            fill.texels = kTopScreenMapIcon;
            break;
        case Action::View: {
            // The height follows from the width to keep the eye's proportions, and the remainder
            // is split to centre it vertically.
            const float h = place.size * kTopScreenViewEye.h / kTopScreenViewEye.w;
            fill.destination = {place.x + 1.0f, place.y + (place.size - h) / 2.0f, place.size, h};
            fill.texels = kTopScreenViewEye;
            fill.item_sheet = false;
            break;
        }
        case Action::Velloru:
            fill.texels = TopScreenItemSheetCell(draw.instrumentItem);
            break;
        default:
            fill.texels = TopScreenItemSheetCell(draw.bootsItem);
            break;
    }
    // Tested after the switch because the view row changes which texture it needs.
    if (fill.item_sheet ? !haveSheet : !haveAtlas) {
        return std::nullopt;
    }
    return fill;
}

// Alpha of the flash as a triangle wave over 32 updates: 1 at count 0, then 1/16 at 1, 0.5 at 8, 1
// at 16, 0.5 at 24 and 0 at 32.
float Flash(std::uint32_t pickedUpdates) {
    if (pickedUpdates == 0) {
        return 1.0f;
    }
    const std::uint32_t t = pickedUpdates % 32;
    return static_cast<float>(t < 16 ? t : 32 - t) / 16.0f;
}

}  // namespace

std::size_t AppendTopScreenItemsShortcutPresentation(const TopScreenItemsShortcutState& state,
                                                     const TopScreenItemsShortcutDrawState& draw,
                                                     const wexor::ui::UiTextureIdentity& itemSheet,
                                                     const wexor::ui::UiTextureIdentity& uiAtlas,
                                                     std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (!draw.valid) {
        return 0;
    }
    const bool haveSheet = !IsTopScreenHudTextureEmpty(itemSheet);
    const bool haveAtlas = !IsTopScreenHudTextureEmpty(uiAtlas);
    const std::array<std::uint8_t, 4> order = ValidTopScreenItemsShortcutOrder(state.order);
    std::size_t appended = 0;
    for (int i = 0; i < 4; ++i) {
        const Action action = ResolveTopScreenItemsShortcutAction(order, static_cast<std::uint32_t>(i));
        // A skipped row leaves a gap, since places come from the position. Boots owned by a child
        // pass this test and are dimmed by RowEnabled instead.
        if ((action == Action::Velloru && draw.instrumentItem == 0xFF) ||
            (action == Action::AllBootsToggle && !draw.bothBootsOwned)) {
            continue;
        }
        const RowPlace place = Place(state, i);
        std::optional<TopScreenItemsPieceFill> icon = RowIcon(action, draw, place, haveSheet, haveAtlas);
        if (!icon) {
            continue;
        }
        // Dimming scales the colour and keeps alpha at 1, so the row turns darker, not
        // transparent.
        const float o = !draw.dimmed && RowEnabled(action, draw) ? 1.0f : kDimmed;
        const auto index = static_cast<std::uint32_t>(i);
        icon->source_quad = index;
        icon->color = {o, o, o, 1.0f};
        AppendTopScreenItemsPiece(primitives, icon->item_sheet ? itemSheet : uiAtlas, *icon);
        ++appended;
        if (action == Action::AllBootsToggle && haveAtlas) {
            TopScreenItemsPieceFill badge = *icon;
            // Positions fit in two bits, so the bits 4 and 8 keep the quads apart: row 2 uses 2, 6
            // and 10.
            badge.source_quad = index | 4;
            badge.layer = kBadgeLayer;
            badge.texels = kTopScreenCycleBadge;
            badge.item_sheet = false;
            AppendTopScreenItemsPiece(primitives, uiAtlas, badge);
            ++appended;
        }
        if (state.picked == i) {
            TopScreenItemsPieceFill flash = *icon;
            flash.source_quad = index | 8;
            flash.layer = kFlashLayer;
            // Full white replaces the icon's colour, so a dimmed row still flashes at full
            // brightness.
            flash.color = {1.0f, 1.0f, 1.0f, Flash(state.pickedUpdates)};
            AppendTopScreenItemsPiece(primitives, flash.item_sheet ? itemSheet : uiAtlas, flash);
            ++appended;
        }
    }
    return appended;
}

}  // namespace WexorNativeGame
