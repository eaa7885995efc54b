/*
 * Lays out two fixed buttons that differ in flag, x and atlas column, then hands both to the
 * shared element append, which drops the hidden ones.
 */
#include "game/topscreen/hud/TopScreenExtendedItemButtons.h"

#include "game/topscreen/hud/TopScreenHudPrimitive.h"

namespace WexorNativeGame {
namespace {

// The 42-texel square is drawn at 14 units, a third of its atlas size.
TopScreenHudGeometryElement Button(bool visible, float x, float atlasX) {
    TopScreenHudGeometryElement e;
    e.visible = visible;
    e.x = x;
    e.y = 60.0f;
    e.w = 14.0f;
    e.h = 14.0f;
    e.atlas_x = atlasX;
    e.atlas_y = 210.0f;
    e.atlas_w = 42.0f;
    e.atlas_h = 42.0f;
    return e;
}

}  // namespace

TopScreenExtendedItemButtonsGeometry BuildTopScreenExtendedItemButtonsGeometry(bool firstVisible, bool secondVisible) {
    // A hidden button keeps its place in the array, so the second one stays source quad 6 (first
    // quad 5 plus index 1) even when the first is hidden.
    return {{Button(firstVisible, 2.0f, 378.0f), Button(secondVisible, 44.0f, 420.0f)}};
}

std::size_t AppendTopScreenExtendedItemButtonsPresentation(const TopScreenExtendedItemButtonsGeometry& geometry,
                                                           const wexor::ui::UiTextureIdentity& texture,
                                                           std::vector<wexor::ui::UiPrimitive>& primitives) {
    return AppendTopScreenHudGeometryElements(geometry.elements, {7, kTopScreenHudButtonsOwner, 13, 5, false}, texture,
                                              primitives);
}

}  // namespace WexorNativeGame
