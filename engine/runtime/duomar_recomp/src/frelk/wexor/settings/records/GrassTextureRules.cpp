// Grass texture rules: defaults, lookup and normalisation of source and mask rules.

#include "frelk/wexor/settings/records/GrassTextureRules.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {
namespace {

// Has to run before ClampLowerFirst, which lets NaN through because both of its comparisons are
// false.
float FiniteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

// Lower bound first: a value below it takes it, otherwise a value above the upper bound takes that.
float ClampLowerFirst(float value, float lower, float upper) {
    if (value < lower) return lower;
    if (value > upper) return upper;
    return value;
}

// The range checks need Luminance and Mirror to stay the greatest values of their enumerations; a
// new enumerator above them would be reset here.
void NormalizeLevels(GrassPlacementRule& rule) {
    if (static_cast<std::uint8_t>(rule.Channel) > static_cast<std::uint8_t>(GrassSampleChannel::Luminance)) {
        rule.Channel = GrassSampleChannel::Alpha;
    }
    if (static_cast<std::uint8_t>(rule.Wrap) > static_cast<std::uint8_t>(GrassWrapOverride::Mirror)) {
        rule.Wrap = GrassWrapOverride::Material;
    }
    // InputBlack is settled first because it is the lower bound for InputWhite. With 0.4 and 0.2,
    // InputWhite becomes 0.401, so the input range never has zero width; the cap of 0.999 leaves
    // room for that step.
    rule.InputBlack = ClampLowerFirst(FiniteOr(rule.InputBlack, 0.0f), 0.0f, 0.999f);
    rule.InputWhite = FiniteOr(rule.InputWhite, 1.0f);
    rule.ResponseExponent = FiniteOr(rule.ResponseExponent, 1.0f);
    rule.OutputBlack = FiniteOr(rule.OutputBlack, 0.0f);
    rule.OutputWhite = FiniteOr(rule.OutputWhite, 1.0f);
    rule.InputWhite = ClampLowerFirst(rule.InputWhite, rule.InputBlack + 0.001f, 1.0f);
    rule.ResponseExponent = ClampLowerFirst(rule.ResponseExponent, 0.05f, 8.0f);
    // The two output levels are not ordered, so a black above the white is kept.
    rule.OutputBlack = ClampLowerFirst(rule.OutputBlack, 0.0f, 1.0f);
    rule.OutputWhite = ClampLowerFirst(rule.OutputWhite, 0.0f, 1.0f);
}

void NormalizeRects(std::vector<GrassMaskRect>& rects) {
    // Cut before empty rectangles are dropped, so these count towards the limit as well.
    if (rects.size() > kMaximumGrassActiveRects) rects.resize(kMaximumGrassActiveRects);
    for (GrassMaskRect& rect : rects) {
        for (float* coordinate : {&rect.uMin, &rect.vMin, &rect.uMax, &rect.vMax}) {
            *coordinate = ClampLowerFirst(FiniteOr(*coordinate, 0.0f), 0.0f, 1.0f);
        }
        const auto [uMin, uMax] = std::minmax(rect.uMin, rect.uMax);
        const auto [vMin, vMax] = std::minmax(rect.vMin, rect.vMax);
        // std::minmax returns references into `rect`. The braces build a complete new value before
        // it is assigned; writing field by field would overwrite a corner still to be read. A uMin
        // of 0.8 and uMax of 0.2 thus become 0.2 and 0.8.
        rect = {uMin, vMin, uMax, vMax};
    }
    // Clamping can flatten a rectangle: 1.2 to 1.5 becomes 1 to 1 and is removed.
    std::erase_if(rects, [](const GrassMaskRect& rect) { return !(rect.uMin < rect.uMax && rect.vMin < rect.vMax); });
}

}  // namespace

const GrassMaskRule* FindGrassMaskRule(const std::vector<GrassMaskRule>& masks, std::uint64_t hash, std::uint16_t width,
                                       std::uint16_t height) {
    // Hash, width and height must all be equal, and the first match wins. The pointer is valid
    // only while `masks` is unchanged.
    const auto found = std::ranges::find_if(masks, [&](const GrassMaskRule& mask) {
        const GrassTextureSelector& target = mask.Rule.Target;
        return target.Rgba8Hash == hash && target.Width == width && target.Height == height;
    });
    return found == masks.end() ? nullptr : &*found;
}

void NormalizeGrassMaskRule(GrassMaskRule& rule) {
    // Off has to stay the greatest mode for this check to hold.
    if (static_cast<std::uint8_t>(rule.Mode) > static_cast<std::uint8_t>(GrassMaskMode::Off)) {
        rule.Mode = GrassMaskMode::Automatic;
    }
    rule.Strength = ClampLowerFirst(FiniteOr(rule.Strength, 1.0f), 0.0f, 1.0f);
    NormalizeLevels(rule.Rule);
    // Mask rules are always the user's own, never derived from a twin.
    rule.Rule.TwinSampleScale = 1.0f;
    rule.Rule.TwinSampleOffset = 0.0f;
    rule.Rule.TwinSourceRuleId = 0;
    NormalizeRects(rule.Rule.ActiveRects);
}

}  // namespace Frelk::Wexor
