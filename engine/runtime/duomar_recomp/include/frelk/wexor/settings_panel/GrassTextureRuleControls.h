#pragma once
// The editor of the texture-mask part of one grass rule: channel, wrap, inversion, levels, the active
// rectangles and, for source rules, the surface filter, around a live preview that evaluates the rule
// texel by texel with the placement's own level function and on which rectangles are drawn with the
// mouse. The rule is edited in place; the editor never lets it hold more than 16 rectangles. A mask
// whose bytes are fewer than its size needs counts as not decoded yet and is never read.
//
// GUI thread only, inside an ImGui window.
#include <cstdint>
#include <optional>
#include <vector>

#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

// The preview grid of a mask under a rule, as drawn and summarised.
struct GrassMaskPreviewGrid {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    float width = 0.0f;  // pixels
    float height = 0.0f;
    std::vector<float> values;  // rows × columns, row by row, already multiplied by the strength
    std::uint32_t present = 0;  // cells above the level cut-off
    std::uint32_t full = 0;     // cells at full level
    float sum = 0.0f;
};

// True when the mask has a size and at least one byte per texel.
bool GrassScalarMaskReady(const GrassScalarMask& mask);

// The grid of at most 64 × 64 cells the preview shows for the mask within `availableWidth` pixels;
// none when the mask is not ready.
std::optional<GrassMaskPreviewGrid> SampleGrassMaskPreview(const GrassScalarMask& mask, const GrassPlacementRule& rule,
                                                           float previewStrength, float availableWidth);

// The preview of the rule's mask, taking mouse drags (add a rectangle) and right clicks (remove the
// last rectangle under the mouse); true when the rectangles changed.
bool DrawMaskPreview(GrassPlacementRule& rule, float previewStrength);

// The whole editor; `isSource` adds the surface filter, `previewStrength` scales the preview values.
// True when any control changed the rule in this frame.
bool DrawGrassTextureRuleControls(GrassPlacementRule& rule, bool isSource, float previewStrength);

}  // namespace Frelk::Wexor
