#pragma once
// The grass texture rules: a source rule makes the surfaces of one texture grow grass at a level
// taken from one of its channels; a mask rule names an overlay texture that thins the grass beneath
// it. Rules are plain values that any bytes can be stored in; validation and `NormalizeGrassMaskRule`
// bring them into range, and nothing here fails.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frelk/wexor/settings/records/GrassTextureSelector.h"

namespace Frelk::Wexor {

// How texture coordinates outside 0 to 1 are folded back when a rule samples its texture.
enum class GrassWrapOverride : std::uint8_t {
    Material = 0,  // the wrap mode the texture has in the scene's material
    Clamp = 1,
    Repeat = 2,
    Mirror = 3,
};

// How a mask rule thins grass.
enum class GrassMaskMode : std::uint8_t {
    Automatic = 0,  // follow the overlay's own alpha as the scene draws it
    Custom = 1,     // use the rule's channel, levels and rectangles
    Off = 2,        // the overlay does not thin grass
};

inline constexpr std::size_t kMaximumGrassSourceRules = 256;
inline constexpr std::size_t kMaximumGrassMaskRules = 256;
inline constexpr std::size_t kMaximumGrassActiveRects = 16;

// A rectangle in texture coordinates; bounds are inclusive.
struct GrassMaskRect {
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uMax = 0.0f;
    float vMax = 0.0f;
};

struct GrassPlacementRule {
    // Unique among the source rules after validation; inherited rules carry ids of 2^31 and above.
    std::uint32_t RuleId = 0;
    GrassTextureSelector Target;
    GrassSampleChannel Channel = GrassSampleChannel::Luminance;
    GrassWrapOverride Wrap = GrassWrapOverride::Material;
    bool Invert = false;
    // The levels curve from the (possibly inverted) sample to a grass level.
    float InputBlack = 0.35f;
    float InputWhite = 1.0f;
    float ResponseExponent = 1.0f;
    float OutputBlack = 0.0f;
    float OutputWhite = 1.0f;
    float MaximumSlopeDegrees = 48.0f;
    float NormalOffset = 0.5f;
    // When not empty, the level applies only inside these rectangles.
    std::vector<GrassMaskRect> ActiveRects;
    // Set only on rules the grass placement derives for twin textures; never stored in settings.
    float TwinSampleScale = 1.0f;
    float TwinSampleOffset = 0.0f;
    std::uint32_t TwinSourceRuleId = 0;
};

// The rule part of a new mask rule differs from a new source rule: overlays are judged by their alpha
// from the very bottom of the range.
inline GrassPlacementRule DefaultGrassMaskRulePart() {
    GrassPlacementRule rule;
    rule.Channel = GrassSampleChannel::Alpha;
    rule.InputBlack = 0.0f;
    return rule;
}

struct GrassMaskRule {
    GrassMaskMode Mode = GrassMaskMode::Automatic;
    // Target names the overlay texture; channel, wrap, levels and rectangles form a custom mask.
    GrassPlacementRule Rule = DefaultGrassMaskRulePart();
    // 0 to 1: where the mask is white this much of the grass is suppressed.
    float Strength = 1.0f;
};

// The first mask rule whose hash, width and height all equal the arguments, or null. Sizes have no
// wildcard here: a rule of width 0 matches only a width of 0.
const GrassMaskRule* FindGrassMaskRule(const std::vector<GrassMaskRule>& masks, std::uint64_t hash, std::uint16_t width,
                                       std::uint16_t height);

// Brings every field of a mask rule into its valid range, repairing rather than rejecting: enumerations
// outside their tables, non-finite and out-of-range levels, the twin fields, and the active rectangles
// (cut to 16 first, then clamped and ordered, then empty ones removed). Target, RuleId, Invert,
// MaximumSlopeDegrees and NormalOffset are left as they are.
void NormalizeGrassMaskRule(GrassMaskRule& rule);

}  // namespace Frelk::Wexor
