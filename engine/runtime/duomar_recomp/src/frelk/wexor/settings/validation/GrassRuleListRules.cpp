// The value rules of the grass rule lists: source rules and rectangles repaired, masks that could never act
// removed, and the repairs counted for the report.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "GrassValueRules.h"
#include "SettingsValueRules.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor {
namespace {

// A coordinate outside 0 to 1 or not finite: negative, infinite and NaN become 0, others at most 1.
float RectCoordinate(float value) {
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Cut to 16, each rectangle rebuilt from its ordered corners, then the empty ones removed. Unlike a
// mask rule's rectangles, the corners are ordered before they are repaired, so a NaN or an infinite upper
// corner leaves the rectangle empty rather than stretched to an edge.
void NormalizeActiveRects(std::vector<GrassMaskRect>& rects) {
    Truncate(rects, kMaximumGrassActiveRects);
    for (GrassMaskRect& rect : rects) {
        rect = {RectCoordinate(std::min(rect.uMin, rect.uMax)), RectCoordinate(std::min(rect.vMin, rect.vMax)),
                RectCoordinate(std::max(rect.uMin, rect.uMax)), RectCoordinate(std::max(rect.vMin, rect.vMax))};
    }
    std::erase_if(rects, [](const GrassMaskRect& rect) { return !(rect.uMax > rect.uMin && rect.vMax > rect.vMin); });
}

void NormalizeSourceRule(GrassPlacementRule& rule) {
    static const GrassPlacementRule kDefaults;
    KeepInTable(rule.Channel, kGrassChannelNames, kDefaults.Channel);
    KeepInTable(rule.Wrap, kGrassWrapNames, kDefaults.Wrap);
    KeepMapperSlots(rule.Target.MapperSlotMask);
    Clamp(rule.InputBlack, 0.0f, 0.999f, kDefaults.InputBlack);
    Clamp(rule.InputWhite, rule.InputBlack + 0.001f, 1.0f, kDefaults.InputWhite);
    Clamp(rule.ResponseExponent, 0.05f, 8.0f, kDefaults.ResponseExponent);
    Clamp(rule.OutputBlack, 0.0f, 1.0f, kDefaults.OutputBlack);
    Clamp(rule.OutputWhite, 0.0f, 1.0f, kDefaults.OutputWhite);
    Clamp(rule.MaximumSlopeDegrees, 0.0f, 90.0f, kDefaults.MaximumSlopeDegrees);
    Clamp(rule.NormalOffset, -1000.0f, 1000.0f, kDefaults.NormalOffset);
    NormalizeActiveRects(rule.ActiveRects);
}

// Lookups take the first mask of a texture, so a later one with the same target could never act.
std::size_t RemoveUnusableMasks(std::vector<GrassMaskRule>& masks) {
    std::vector<std::tuple<std::uint64_t, std::uint16_t, std::uint16_t>> targets;
    targets.reserve(masks.size());
    std::size_t kept = 0;
    for (GrassMaskRule& mask : masks) {
        NormalizeGrassMaskRule(mask);
        const GrassTextureSelector& target = mask.Rule.Target;
        const bool complete = target.Rgba8Hash != 0 && target.Width != 0 && target.Height != 0;
        if (complete && InsertUnique(targets, {target.Rgba8Hash, target.Width, target.Height})) {
            if (&masks[kept] != &mask) masks[kept] = std::move(mask);
            ++kept;
        }
    }
    const std::size_t removed = masks.size() - kept;
    masks.resize(kept);
    return removed;
}

}  // namespace

GrassRuleRepairs NormalizeGrassRules(InteractiveGrassSettings& grass) {
    GrassRuleRepairs repairs;
    repairs.masksTruncated = Truncate(grass.Masks, kMaximumGrassMaskRules);
    repairs.masksRemoved = RemoveUnusableMasks(grass.Masks);
    repairs.sourcesTruncated = Truncate(grass.Sources, kMaximumGrassSourceRules);
    repairs.sourceIdsReplaced = MakeRuleIdsUnique(grass.Sources);
    for (GrassPlacementRule& rule : grass.Sources)
        NormalizeSourceRule(rule);
    return repairs;
}

}  // namespace Frelk::Wexor
