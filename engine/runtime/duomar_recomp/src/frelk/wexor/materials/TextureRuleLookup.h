#pragma once
// What the texture rule lists of the settings share: matching a catalog texture against a rule's
// target, with an exact size winning over a size of 0 (any size), and the smallest free rule id.
// Private to the materials target.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor::TextureRuleLookup {

inline constexpr std::uint8_t kAllMapperSlots = 7;

// `hashOf(rule)` gives the rule's texture hash; targets have Width and Height.
template <typename Rules, typename HashOf>
auto Find(Rules& rules, const TextureCatalogEntry& entry, HashOf hashOf) -> decltype(&rules.front()) {
    for (auto& rule : rules) {
        if (hashOf(rule) == entry.hash && rule.Target.Width == entry.width && rule.Target.Height == entry.height) {
            return &rule;
        }
    }
    for (auto& rule : rules) {
        if (hashOf(rule) == entry.hash && (rule.Target.Width == 0 || rule.Target.Width == entry.width) &&
            (rule.Target.Height == 0 || rule.Target.Height == entry.height)) {
            return &rule;
        }
    }
    return nullptr;
}

template <typename Rule>
std::uint32_t SmallestFreeRuleId(const std::vector<Rule>& rules) {
    std::vector<std::uint32_t> used;
    used.reserve(rules.size());
    for (const Rule& rule : rules) {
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

}  // namespace Frelk::Wexor::TextureRuleLookup
