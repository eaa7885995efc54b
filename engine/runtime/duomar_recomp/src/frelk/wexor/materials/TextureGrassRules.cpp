// Grass source rules of catalog textures.

#include "frelk/wexor/materials/TextureGrassRules.h"

#include "TextureRuleLookup.h"
#include "frelk/wexor/settings/grass/GrassQualityPreset.h"

namespace Frelk::Wexor {

namespace {

// Tells the TextureRuleLookup templates where this rule type keeps its hash.
std::uint64_t HashOf(const GrassPlacementRule& rule) {
    return rule.Target.Rgba8Hash;
}

// Grass switched on from the texture browser starts at Medium with a light breeze, so that the new
// source visibly grows something.
void SwitchGrassOn(InteractiveGrassSettings& settings) {
    // The preset goes first, so that the wind values below hold whatever it writes.
    ApplyGrassQualityPreset(settings, GrassQuality::Medium);
    settings.Wind.DirectionDegrees = 35.0f;
    settings.Wind.Strength = 0.35f;
    settings.Wind.Speed = 1.2f;
}

}  // namespace

GrassPlacementRule* FindGrassTextureRule(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry) {
    return TextureRuleLookup::Find(settings.Sources, entry, HashOf);
}

const GrassPlacementRule* FindGrassTextureRule(const InteractiveGrassSettings& settings,
                                               const TextureCatalogEntry& entry) {
    return TextureRuleLookup::Find(settings.Sources, entry, HashOf);
}

// Returns true when the settings changed. A rule that already has the exact size and a nonzero
// slot mask gives false. A 0x0 rule matched by a 512x256 texture is narrowed to 512x256, no longer
// covers other sizes, and gives true.
bool AssignTextureToGrass(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry) {
    if (GrassPlacementRule* rule = FindGrassTextureRule(settings, entry)) {
        const bool sized = rule->Target.Width == entry.width && rule->Target.Height == entry.height;
        const bool masked = rule->Target.MapperSlotMask != 0;
        rule->Target.Width = entry.width;
        rule->Target.Height = entry.height;
        if (!masked) {
            rule->Target.MapperSlotMask = TextureRuleLookup::kAllMapperSlots;
        }
        return !(sized && masked);
    }
    GrassPlacementRule added;  // the new-source defaults
    // Worked out before the push, or the new rule's own default id would count as used. With ids
    // 1, 2 and 4 in the list this gives 3.
    added.RuleId = TextureRuleLookup::SmallestFreeRuleId(settings.Sources);
    added.Target.Rgba8Hash = entry.hash;
    added.Target.Width = entry.width;
    added.Target.Height = entry.height;
    added.Target.MapperSlotMask = TextureRuleLookup::kAllMapperSlots;
    settings.Sources.push_back(added);
    // Grass that is already on keeps its quality and wind.
    if (settings.Quality == GrassQuality::Off) {
        SwitchGrassOn(settings);
    }
    return true;
}

// A rule with size 0 goes too, and with it the grass on other sizes of the same hash. The quality
// setting stays as it is.
bool RemoveTextureFromGrass(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry) {
    return TextureRuleLookup::RemoveCovering(settings.Sources, entry, HashOf);
}

}  // namespace Frelk::Wexor
