#pragma once
// The level a grass rule gives one texel of its texture: the rule's twin mapping, inversion, input
// levels, response curve and output levels, limited to the rule's active rectangles. The placement and
// the rule editor's preview share it, so what the user sees is what grows. Pure and thread-safe.
#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

// Levels at or below this count as no grass at all.
inline constexpr float kGrassMaskLevelCutoff = 0.5f / 255.0f;

// The level of a texel value (0..1) under the rule, 0 when it ends at or below the cut-off. A
// non-finite value reads as 0; out-of-range levels in the rule are clamped, never trusted.
float EvaluateGrassMaskLevel(float value, const GrassPlacementRule& rule);

// True when the rule has no active rectangles or one contains (u, v), bounds inclusive.
bool GrassMaskPositionActive(const GrassPlacementRule& rule, float u, float v);

// The level at texture point (u, v): 0 outside the active rectangles.
float EvaluateGrassMaskLevel(float value, const GrassPlacementRule& rule, float u, float v);

}  // namespace Frelk::Wexor
