#pragma once

// The small pulsing items hint under the item cursor: a label and an icon that appear once the cursor has
// rested for 90 updates, fade in over the next 12 and then pulse between 0.73 and 1.0 with a period of 90
// updates. It sits below the cursor, or above it near the bottom of the screen, and never leaves the canvas
// band. Pure over the cursor bounds the UI bridge samples each presented frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

// A cursor's box on the wide canvas; its readers (the item and gear cursors) fill it. Valid bounds have a
// finite centre x, top and bottom and a positive finite width.
struct TopScreenItemsHintCursorBounds {
    bool valid = false;
    float center_x = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float width = 0.0f;
    float canvas_offset_x = 80.0f;  // the page canvas's horizontal offset on the screen
};

struct TopScreenItemsHintRuntimeState {
    TopScreenItemsHintCursorBounds last_bounds;
    float last_x = 0.0f;
    float last_y = 0.0f;
    std::uint16_t stable_updates = 0;  // capped at kTopScreenItemsHintStableCap
    std::uint32_t update_counter = 0;
    bool has_last = false;
};

inline constexpr std::uint16_t kTopScreenItemsHintStableCap = 102;
inline constexpr std::uint16_t kTopScreenItemsHintShowAfter = 90;

struct TopScreenItemsHintQuad {
    std::uint32_t present = 0;
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float atlas_x = 0.0f;  // texels of the 512 × 256 UI atlas
    float atlas_y = 0.0f;
    float atlas_w = 0.0f;
    float atlas_h = 0.0f;
    float alpha = 0.0f;
};

struct TopScreenItemsHintGeometry {
    bool visible = false;
    TopScreenItemsHintQuad label;
    TopScreenItemsHintQuad icon;
};

// The pulse of the hint and of the gear legend: 0.73 at multiples of 90 updates, 1.0 halfway between.
float TopScreenItemsHintPulse(std::uint32_t updates);

// Bounds in the sense of TopScreenItemsHintCursorBounds' comment (the valid flag is not looked at).
bool TopScreenItemsHintBoundsUsable(const TopScreenItemsHintCursorBounds& bounds);

// One update: counts how long the cursor has rested (a move of more than half a unit in x or in its top
// restarts the count); unusable bounds forget the cursor.
void AdvanceTopScreenItemsHintState(TopScreenItemsHintRuntimeState& state,
                                    const TopScreenItemsHintCursorBounds& bounds);

TopScreenItemsHintGeometry BuildTopScreenItemsHintGeometry(const TopScreenItemsHintRuntimeState& state, bool enabled);

// Nothing unless the geometry is visible and the atlas is set; returns the number appended.
std::size_t AppendTopScreenItemsHintPresentation(const TopScreenItemsHintGeometry& geometry,
                                                 const wexor::ui::UiTextureIdentity& uiAtlas,
                                                 std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
