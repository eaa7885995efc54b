#include "frelk/wexor/materials/TextureReflectionRules.h"

#include <algorithm>
#include <vector>

namespace Frelk::Wexor {

namespace {

constexpr std::uint8_t kAllMapperSlots = 7;

bool SameSize(const ReflectionMaterialTarget& target, const TextureCatalogEntry& entry) {
    return target.Width == entry.width && target.Height == entry.height;
}

// A size of 0 in the rule stands for any size.
bool CoversSize(const ReflectionMaterialTarget& target, const TextureCatalogEntry& entry) {
    return (target.Width == 0 || target.Width == entry.width) && (target.Height == 0 || target.Height == entry.height);
}

template <typename Rules>
auto FindRule(Rules& rules, const TextureCatalogEntry& entry) -> decltype(&rules.front()) {
    for (auto& rule : rules) {
        if (rule.Target.ContentHash == entry.hash && SameSize(rule.Target, entry)) {
            return &rule;
        }
    }
    for (auto& rule : rules) {
        if (rule.Target.ContentHash == entry.hash && CoversSize(rule.Target, entry)) {
            return &rule;
        }
    }
    return nullptr;
}

std::uint32_t SmallestFreeRuleId(const std::vector<ReflectionMaterialRule>& rules) {
    std::vector<std::uint32_t> used;
    used.reserve(rules.size());
    for (const ReflectionMaterialRule& rule : rules) {
        used.push_back(rule.RuleId);
    }
    std::sort(used.begin(), used.end());
    std::uint32_t candidate = 1;
    for (std::uint32_t id : used) {
        if (id == candidate) {
            ++candidate;
        } else if (id > candidate) {
            break;
        }
    }
    return candidate;
}

}  // namespace

ReflectionMaterialRule* FindReflectionTextureRule(EffectsSettings& effects, const TextureCatalogEntry& entry) {
    return FindRule(effects.Reflections.Materials, entry);
}

const ReflectionMaterialRule* FindReflectionTextureRule(const EffectsSettings& effects,
                                                        const TextureCatalogEntry& entry) {
    return FindRule(effects.Reflections.Materials, entry);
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
        added.RuleId = SmallestFreeRuleId(rules);
        added.Target.ContentHash = entry.hash;
        rule = &rules.emplace_back(added);
    }
    rule->Target.Width = entry.width;
    rule->Target.Height = entry.height;
    if (rule->Target.MapperSlotMask == 0) {
        rule->Target.MapperSlotMask = kAllMapperSlots;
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
