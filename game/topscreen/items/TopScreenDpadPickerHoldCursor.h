#pragma once

// The hold rings of the item pages: a ring of 24 dark segments with a yellow progress arc over it, drawn
// around a point while a button is held (A on a shortcut row or a gear slot, X for the picker's clear-all).
// The ring's segments are free quads the UI bridge draws itself; the A glyph in the middle is one primitive.
// Angles are binary (65536 per turn), clockwise from the top.

#include <array>
#include <cstdint>
#include <vector>

#include "game/topscreen/hud/TopScreenItemsHint.h"
#include "game/topscreen/items/TopScreenItemsShortcuts.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

struct TopScreenDpadPickerHoldCorner {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;  // normalised over the UI atlas
    float v = 0.0f;
};

struct TopScreenDpadPickerHoldSegment {
    TopScreenDpadPickerHoldCorner outer_start;
    TopScreenDpadPickerHoldCorner outer_end;
    TopScreenDpadPickerHoldCorner inner_start;
    TopScreenDpadPickerHoldCorner inner_end;
    wexor::ui::UiColor color;
};

inline constexpr std::size_t kTopScreenHoldCursorSegments = 48;
inline constexpr std::uint32_t kTopScreenHoldRingSteps = 24;
inline constexpr float kTopScreenHoldRingInnerRadius = 6.466667f;
inline constexpr float kTopScreenHoldRingOuterRadius = 12.133333f;

// Segments 0 .. segment_count − 1 are drawn in order: the 24 background segments, then the progress arc.
struct TopScreenDpadPickerHoldCursor {
    std::array<TopScreenDpadPickerHoldSegment, kTopScreenHoldCursorSegments> segments{};
    std::uint32_t segment_count = 0;
    float center_x = 0.0f;
    float center_y = 0.0f;
    float mode = 1.0f;  // 2.0 when built, 1.0 when empty
};

// The ring at (x, y) filled by `fraction` (clamped to 0..1); empty when an argument is not finite.
TopScreenDpadPickerHoldCursor BuildTopScreenDpadPickerHoldCursor(float x, float y, float fraction);

// The ring right of the shortcut cursor while A is held on an unpicked row (hold counts 2..14) with no swap
// running; empty otherwise or for unusable bounds (see TopScreenItemsHintCursorBounds, and top below bottom).
TopScreenDpadPickerHoldCursor BuildTopScreenItemsShortcutHoldCursor(const TopScreenItemsShortcutState& state,
                                                                    const TopScreenItemsHintCursorBounds& bounds);

// The A glyph in the ring's middle when the cursor has segments and the atlas is set.
bool AppendTopScreenItemsShortcutHoldPresentation(const TopScreenDpadPickerHoldCursor& cursor,
                                                  const wexor::ui::UiTextureIdentity& uiAtlas,
                                                  std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
