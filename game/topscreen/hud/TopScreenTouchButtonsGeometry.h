#pragma once

// The touch-button cluster on the right of the single-screen HUD with its two labels, and the auxiliary
// touch buttons with the view indicator on the left. Every piece follows the HUD alpha of the game's touch
// buttons and the row offsets of held rows; the restoration layout drops the lower two buttons and moves
// the fifth into the cluster.

#include <array>
#include <cstddef>
#include <vector>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/hud/TopScreenHudGeometryElement.h"
#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

struct TopScreenAuxiliaryTouchInputs;

// The row offsets of TopScreenTouchDynamicState.
using TopScreenTouchRowOffsets = std::array<float, 4>;

inline constexpr std::size_t kTopScreenTouchClusterQuads = 6;

struct TopScreenTouchClusterGeometry {
    std::array<TopScreenHudPoint, kTopScreenTouchClusterQuads> positions{};
    std::array<TopScreenHudPoint, kTopScreenTouchClusterQuads> sizes{};
    std::array<TopScreenHudPoint, kTopScreenTouchClusterQuads> atlas_positions{};
    std::array<TopScreenHudPoint, kTopScreenTouchClusterQuads> atlas_sizes{};
    // As built, before the append's clamp; the presentation scales quad 5's by the D-pad group alpha.
    std::array<float, kTopScreenTouchClusterQuads> alphas{};
};

struct TopScreenTouchLabelsGeometry {
    std::array<TopScreenHudGeometryElement, 2> elements{};
};

// e0..e3 the auxiliary buttons, e4 the view indicator.
struct TopScreenAuxiliaryTouchGeometry {
    std::array<TopScreenHudGeometryElement, 5> elements{};
};

TopScreenTouchClusterGeometry BuildTopScreenTouchClusterGeometry(const TopScreenTouchRowOffsets& rowOffsets,
                                                                 float hudAlpha, TopScreenHudLayout layout);
// Quads of alpha 0 or below (or not a number) are left out, alphas above 1 are clamped.
std::size_t AppendTopScreenTouchClusterPresentation(const TopScreenTouchClusterGeometry& geometry,
                                                    const wexor::ui::UiTextureIdentity& texture,
                                                    std::vector<wexor::ui::UiPrimitive>& primitives);

TopScreenTouchLabelsGeometry BuildTopScreenTouchLabelsGeometry(const TopScreenTouchRowOffsets& rowOffsets,
                                                               float hudAlpha, TopScreenHudLayout layout);
std::size_t AppendTopScreenTouchLabelsPresentation(const TopScreenTouchLabelsGeometry& geometry,
                                                   const wexor::ui::UiTextureIdentity& texture,
                                                   std::vector<wexor::ui::UiPrimitive>& primitives);

// e2 shows only under the touch-copy latch of the inputs, e3 never; the view indicator is visible here and
// the top-screen presentation hides it.
TopScreenAuxiliaryTouchGeometry BuildTopScreenAuxiliaryTouchGeometry(const TopScreenAuxiliaryTouchInputs& inputs,
                                                                     const TopScreenTouchRowOffsets& rowOffsets,
                                                                     float hudAlpha, TopScreenHudLayout layout);
// Visible elements with an alpha other than 0.
std::size_t AppendTopScreenAuxiliaryTouchPresentation(const TopScreenAuxiliaryTouchGeometry& geometry,
                                                      const wexor::ui::UiTextureIdentity& texture,
                                                      std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
