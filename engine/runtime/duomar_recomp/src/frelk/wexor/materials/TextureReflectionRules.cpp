/*
 * Finds, adds, updates and removes the reflection rules of catalog textures in the material list
 * of the effects settings. Reading, assigning and removing all match by content hash and size
 * through TextureRuleLookup. Assigning reuses a matching rule before it adds one, then applies the
 * defaults of the chosen profile to it.
 */
#include "frelk/wexor/materials/TextureReflectionRules.h"

#include <algorithm>
#include <vector>

#include "TextureRuleLookup.h"

namespace Frelk::Wexor {

namespace {

std::uint64_t HashOf(const ReflectionMaterialRule& rule) {
    return rule.Target.ContentHash;
}

}  // namespace

ReflectionMaterialRule* FindReflectionTextureRule(EffectsSettings& effects, const TextureCatalogEntry& entry) {
    return TextureRuleLookup::Find(effects.Reflections.Materials, entry, HashOf);
}

const ReflectionMaterialRule* FindReflectionTextureRule(const EffectsSettings& effects,
                                                        const TextureCatalogEntry& entry) {
    return TextureRuleLookup::Find(effects.Reflections.Materials, entry, HashOf);
}

bool AssignTextureReflectionProfile(EffectsSettings& effects, const TextureCatalogEntry& entry,
                                    ReflectionMaterialProfile profile) {
    // A rule with size 0 matches as well and is narrowed to this texture's size below.
    ReflectionMaterialRule* rule = FindReflectionTextureRule(effects, entry);
    if (rule == nullptr) {
        std::vector<ReflectionMaterialRule>& rules = effects.Reflections.Materials;
        ReflectionMaterialRule added;
        added.RuleId = TextureRuleLookup::SmallestFreeRuleId(rules);
        added.Target.ContentHash = entry.hash;
        // This pointer into the vector holds only as long as nothing more is added to the list.
        rule = &rules.emplace_back(added);
    }
    rule->Target.Width = entry.width;
    rule->Target.Height = entry.height;
    // A mask chosen earlier is kept; only an empty one is opened to every slot.
    if (rule->Target.MapperSlotMask == 0) {
        rule->Target.MapperSlotMask = TextureRuleLookup::kAllMapperSlots;
    }
    ApplyReflectionMaterialProfileDefaults(*rule, profile);
    return true;
}

bool RemoveTextureReflectionProfile(EffectsSettings& effects, const TextureCatalogEntry& entry) {
    return TextureRuleLookup::RemoveCovering(effects.Reflections.Materials, entry, HashOf);
}

// Values other than the three named ones read as CUSTOM. The views point at string literals, so
// they stay valid.
std::string_view ReflectionMaterialProfileName(ReflectionMaterialProfile profile) {
    switch (profile) {
        case ReflectionMaterialProfile::Water:
            return "WATER";
        case ReflectionMaterialProfile::Metal:
            return "METAL";
        case ReflectionMaterialProfile::Polished:
            return "POLISHED";
        default:
            return "CUSTOM";
    }
}

}  // namespace Frelk::Wexor
