/*
 * Turns row offsets, a HUD alpha and a layout into positioned atlas pieces, and in separate append
 * calls turns those pieces into primitives. The builders are plain functions of their arguments,
 * so a caller can adjust a geometry between build and append. Cluster, labels and auxiliary pieces
 * each have their own builder but take the same row offsets, which keeps a label or auxiliary
 * button moving together with its cluster button. Hidden pieces keep their array slot, so an index
 * means the same piece in both layouts.
 */
#include "game/topscreen/hud/TopScreenTouchButtonsGeometry.h"

#include <algorithm>

#include "game/topscreen/hud/TopScreenTouchDynamicState.h"

namespace WexorNativeGame {
namespace {

// Position given to elements that are built with visible set to false.
constexpr TopScreenHudPoint kParked{500.0f, 300.0f};

// 0 for values of 0 or below and for a value that is not a number, 1 above 1.
float ClampAlpha(float alpha) {
    // The comparison is false for NaN, which sends it to the 0 branch; passing NaN straight to
    // std::min would not give that guarantee.
    return alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}

TopScreenHudGeometryElement Element(bool visible, TopScreenHudPoint position, TopScreenHudPoint size,
                                    TopScreenHudPoint atlas, TopScreenHudPoint atlasSize, float alpha) {
    TopScreenHudGeometryElement e;
    e.visible = visible;
    e.x = position[0];
    e.y = position[1];
    e.w = size[0];
    e.h = size[1];
    e.atlas_x = atlas[0];
    e.atlas_y = atlas[1];
    e.atlas_w = atlasSize[0];
    e.atlas_h = atlasSize[1];
    e.a = alpha;
    return e;
}

// The game hides the view indicator while these touch buttons are up.
bool HidesViewIndicator(std::uint32_t touchButton) {
    return (touchButton >= 12 && touchButton <= 19) || touchButton == 23;
}

// The first matching case wins: view mode 1, then a non-zero HUD mode in a running play scene,
// then the special view, then the default sprite. ReadTopScreenAuxiliaryTouchInputs samples
// special_view only when the first two cases do not apply, so a change to this order has to be
// made there as well.
TopScreenHudGeometryElement ViewIndicator(const TopScreenAuxiliaryTouchInputs& inputs, float hudAlpha) {
    // Hiding is done through alpha 0 while the element stays visible, so its position and sprite
    // are still filled in. Touch buttons 11 and 20, for example, leave the indicator at the HUD
    // alpha.
    const float alpha = HidesViewIndicator(inputs.touch_button) ? 0.0f : ClampAlpha(hudAlpha);
    const bool playingWithHudMode =
        inputs.scene_present && inputs.scene_state == 3 && inputs.scene_substate == 2 && inputs.hud_mode != 0;
    if (inputs.view_mode == 1) {
        return Element(true, {21.428572f, 40.0f}, {17.142857f, 10.0f}, {320.0f, 198.0f}, {36.0f, 21.0f}, alpha);
    }
    if (playingWithHudMode) {
        return Element(true, {23.0f, 38.0f}, {14.0f, 14.0f}, {199.0f, 3.0f}, {48.0f, 48.0f}, alpha);
    }
    // Same atlas rectangle and size as view mode 1, placed one pixel further right.
    if (inputs.special_view) {
        return Element(true, {22.428572f, 40.0f}, {17.142857f, 10.0f}, {320.0f, 198.0f}, {36.0f, 21.0f}, alpha);
    }
    return Element(true, {22.0f, 40.0f}, {16.0f, 10.0f}, {451.0f, 73.0f}, {48.0f, 32.0f}, alpha);
}

}  // namespace

TopScreenTouchClusterGeometry BuildTopScreenTouchClusterGeometry(const TopScreenTouchRowOffsets& rowOffsets,
                                                                 float hudAlpha, TopScreenHudLayout layout) {
    const bool restoration = layout == TopScreenHudLayout::Restoration;
    TopScreenTouchClusterGeometry g;
    // Quads 0 to 3 each add their own row offset: a held row 0 has offset 2, so quad 0 moves from
    // y 4 to y 6. Quads 4 and 5 ignore the offsets. The restoration spot of quad 4 is the resting
    // place of quad 3, which works because quad 3 has alpha 0 in that layout.
    g.positions = {{{342.0f, rowOffsets[0] + 4.0f},
                    {318.0f, rowOffsets[1] + 28.0f},
                    {366.0f, rowOffsets[2] + 28.0f},
                    {342.0f, rowOffsets[3] + 52.0f},
                    restoration ? TopScreenHudPoint{342.0f, 52.0f} : TopScreenHudPoint{232.0f, 8.0f},
                    {16.5f, 53.0f}}};
    g.sizes = {{{32.0f, 32.0f}, {32.0f, 32.0f}, {32.0f, 32.0f}, {32.0f, 32.0f}, {32.0f, 32.0f}, {28.0f, 28.0f}}};
    g.atlas_positions = {
        {{148.0f, 3.0f}, {148.0f, 3.0f}, {148.0f, 3.0f}, {148.0f, 3.0f}, {97.0f, 3.0f}, {385.0f, 108.0f}}};
    g.atlas_sizes = {{{48.0f, 48.0f}, {48.0f, 48.0f}, {48.0f, 48.0f}, {48.0f, 48.0f}, {48.0f, 48.0f}, {29.0f, 29.0f}}};
    // The restoration layout drops quads 2 and 3 by alpha alone; they stay in the arrays and the
    // append skips them.
    const float lower = restoration ? 0.0f : hudAlpha;
    // Quad 4 is fixed at 1 and stays drawn when the HUD alpha falls to 0. The other values are
    // stored unclamped.
    g.alphas = {hudAlpha, hudAlpha, lower, lower, 1.0f, hudAlpha};
    return g;
}

std::size_t AppendTopScreenTouchClusterPresentation(const TopScreenTouchClusterGeometry& geometry,
                                                    const wexor::ui::UiTextureIdentity& texture,
                                                    std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (IsTopScreenHudTextureEmpty(texture)) {
        return 0;
    }
    std::size_t appended = 0;
    for (std::size_t i = 0; i < kTopScreenTouchClusterQuads; ++i) {
        const float alpha = ClampAlpha(geometry.alphas[i]);
        // An exact comparison is enough, because ClampAlpha returns a literal 0 for everything
        // that must not be drawn.
        if (alpha == 0.0f) {
            continue;
        }
        TopScreenHudPrimitiveFill fill;
        fill.role = 22;
        fill.owner_address = kTopScreenHudButtonsOwner;
        // The array index is used rather than the running count, so a quad keeps its number when
        // others are skipped. In the restoration layout with HUD alpha 1, quads 0, 1, 4 and 5 are
        // appended and the result is 4.
        fill.source_quad = static_cast<std::uint32_t>(i);
        fill.destination = {geometry.positions[i][0], geometry.positions[i][1], geometry.sizes[i][0],
                            geometry.sizes[i][1]};
        fill.uv = TopScreenHudAtlasUv(geometry.atlas_positions[i][0], geometry.atlas_positions[i][1],
                                      geometry.atlas_sizes[i][0], geometry.atlas_sizes[i][1]);
        fill.color.a = alpha;
        fill.layer = 12;
        AppendTopScreenHudPrimitive(primitives, texture, fill);
        ++appended;
    }
    return appended;
}

TopScreenTouchLabelsGeometry BuildTopScreenTouchLabelsGeometry(const TopScreenTouchRowOffsets& rowOffsets,
                                                               float hudAlpha, TopScreenHudLayout layout) {
    // Clamped after the scaling: a HUD alpha of 1 gives 0.9, and 1.2 gives 1.08, which becomes 1.
    const float alpha = layout == TopScreenHudLayout::Restoration ? 0.0f : ClampAlpha(0.9f * hudAlpha);
    TopScreenTouchLabelsGeometry g;
    // The labels take the offsets of rows 2 and 3, the same ones as cluster quads 2 and 3, so each
    // label sinks with its button.
    g.elements = {
        Element(alpha > 0.0f, {364.0f, rowOffsets[2] + 31.0f}, {16.0f, 16.0f}, {47.0f, 231.0f}, {16.0f, 16.0f}, alpha),
        Element(alpha > 0.0f, {340.0f, rowOffsets[3] + 55.0f}, {16.0f, 16.0f}, {245.0f, 227.0f}, {16.0f, 16.0f},
                alpha)};
    return g;
}

std::size_t AppendTopScreenTouchLabelsPresentation(const TopScreenTouchLabelsGeometry& geometry,
                                                   const wexor::ui::UiTextureIdentity& texture,
                                                   std::vector<wexor::ui::UiPrimitive>& primitives) {
    return AppendTopScreenHudGeometryElements(geometry.elements, {22, kTopScreenHudButtonsOwner, 13, 0, false}, texture,
                                              primitives);
}

TopScreenAuxiliaryTouchGeometry BuildTopScreenAuxiliaryTouchGeometry(const TopScreenAuxiliaryTouchInputs& inputs,
                                                                     const TopScreenTouchRowOffsets& rowOffsets,
                                                                     float hudAlpha, TopScreenHudLayout layout) {
    // Unlike the labels, these buttons keep their alpha in the restoration layout, because rows 0
    // and 1 remain there.
    const float b = ClampAlpha(0.9f * hudAlpha);
    const bool latch = inputs.touch_copy_latch;
    // Both spots lie 5 pixels left of and 2 below the position of cluster quad 4 in the same
    // layout: 337, 54 against 342, 52, and 227, 10 against 232, 8. Moving quad 4 means moving
    // these too.
    const TopScreenHudPoint latched =
        layout == TopScreenHudLayout::Restoration ? TopScreenHudPoint{337.0f, 54.0f} : TopScreenHudPoint{227.0f, 10.0f};
    const TopScreenHudPoint size{16.0f, 16.0f};
    TopScreenAuxiliaryTouchGeometry g;
    // The order is fixed by the e0 to e4 numbering; the hidden e3 holds its place so that the view
    // indicator stays at index 4.
    g.elements = {Element(true, {338.0f, rowOffsets[0] + 6.0f}, size, {207.0f, 227.0f}, size, b),
                  Element(true, {314.0f, rowOffsets[1] + 30.0f}, size, {226.0f, 227.0f}, size, b),
                  Element(latch, latch ? latched : kParked, size, {363.0f, 225.0f}, size, b),
                  Element(false, kParked, size, {188.0f, 227.0f}, size, b), ViewIndicator(inputs, hudAlpha)};
    return g;
}

std::size_t AppendTopScreenAuxiliaryTouchPresentation(const TopScreenAuxiliaryTouchGeometry& geometry,
                                                      const wexor::ui::UiTextureIdentity& texture,
                                                      std::vector<wexor::ui::UiPrimitive>& primitives) {
    return AppendTopScreenHudGeometryElements(geometry.elements, {22, kTopScreenHudButtonsOwner, 13, 34, true}, texture,
                                              primitives);
}

}  // namespace WexorNativeGame
