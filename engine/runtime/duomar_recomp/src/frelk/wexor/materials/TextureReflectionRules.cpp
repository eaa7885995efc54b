#include "frelk/wexor/materials/TextureReflectionRules.h"

#include <algorithm>
#include <vector>

#include "TextureRuleLookup.h"

namespace Frelk::Wexor {

namespace {

std::uint64_t HashOf(const ReflectionMaterialRule& rule) {
    return rule.Target.ContentHash;
}

// A size of 0 in the rule stands for any size.
bool CoversSize(const ReflectionMaterialTarget& target, const TextureCatalogEntry& entry) {
    return (target.Width == 0 || target.Width == entry.width) && (target.Height == 0 || target.Height == entry.height);
}

}  // namespace

ReflectionMaterialRule* FindReflectionTextureRule(EffectsSettings& effects, const TextureCatalogEntry& entry) {
    return TextureRuleLookup::Find(effects.Reflections.Materials, entry, HashOf);
}

const ReflectionMaterialRule* FindReflectionTextureRule(const EffectsSettings& effects,
                                                        const TextureCatalogEntry& entry) {
    return TextureRuleLookup::Find(effects.Reflections.Materials, entry, HashOf);
}

std::uint32_t DescribeTextureAssignments(const GraphicsSettings& settings, const TextureCatalogEntry& entry) {
    const ReflectionMaterialRule* rule = FindReflectionTextureRule(settings.Effects, entry);
    if (rule == nullptr) {
        return 0;
    }
    return kTextureHasReflectionRule | (static_cast<std::uint32_t>(rule->Profile) << kTextureReflectionProfileShift);
}

bool AssignTextureReflectionProfile(EffectsSettings& effects, const TextureCatalogEntry& entry,
                                    ReflectionMaterialProfile profile) {
    ReflectionMaterialRule* rule = FindReflectionTextureRule(effects, entry);
    if (rule == nullptr) {
        std::vector<ReflectionMaterialRule>& rules = effects.Reflections.Materials;
        ReflectionMaterialRule added;
        added.RuleId = TextureRuleLookup::SmallestFreeRuleId(rules);
        added.Target.ContentHash = entry.hash;
        rule = &rules.emplace_back(added);
    }
    rule->Target.Width = entry.width;
    rule->Target.Height = entry.height;
    if (rule->Target.MapperSlotMask == 0) {
        rule->Target.MapperSlotMask = TextureRuleLookup::kAllMapperSlots;
    }
    ApplyReflectionMaterialProfileDefaults(*rule, profile);
    return true;
}

bool RemoveTextureReflectionProfile(EffectsSettings& effects, const TextureCatalogEntry& entry) {
    const auto removed = std::erase_if(effects.Reflections.Materials, [&](const ReflectionMaterialRule& rule) {
        return rule.Target.ContentHash == entry.hash && CoversSize(rule.Target, entry);
    });
    return removed > 0;
}

const char* ReflectionMaterialProfileName(ReflectionMaterialProfile profile) {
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
