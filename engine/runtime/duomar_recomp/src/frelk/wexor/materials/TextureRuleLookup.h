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

// A rule width or height of 0 stands for any width or height.
template <typename Target>
bool CoversSize(const Target& target, const TextureCatalogEntry& entry) {
    return (target.Width == 0 || target.Width == entry.width) && (target.Height == 0 || target.Height == entry.height);
}

// `hashOf(rule)` gives the rule's texture hash; targets have Width and Height.
template <typename Rules, typename HashOf>
auto Find(Rules& rules, const TextureCatalogEntry& entry, HashOf hashOf) -> decltype(&rules.front()) {
    for (auto& rule : rules) {
        if (hashOf(rule) == entry.hash && rule.Target.Width == entry.width && rule.Target.Height == entry.height) {
            return &rule;
        }
    }
    for (auto& rule : rules) {
        if (hashOf(rule) == entry.hash && CoversSize(rule.Target, entry)) {
            return &rule;
        }
    }
    return nullptr;
}

// Removes every rule of the entry's hash that covers its size, keeping the order of the others; true
// when one was removed. Rules of the hash with another explicit size stay.
template <typename Rule, typename HashOf>
bool RemoveCovering(std::vector<Rule>& rules, const TextureCatalogEntry& entry, HashOf hashOf) {
    return std::erase_if(rules, [&](const Rule& rule) {
               return hashOf(rule) == entry.hash && CoversSize(rule.Target, entry);
           }) > 0;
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
