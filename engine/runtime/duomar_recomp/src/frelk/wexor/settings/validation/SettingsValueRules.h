#pragma once
// The forms in which validation repairs single values and rule lists; private to the validation code.
// A clamp first gives a NaN the field's record default, because a comparison would leave it as it is
// and the renderer must never see one; infinities clamp like any other value. Where a bound comes
// from another field and exceeds the upper bound, the lower bound wins, so that validating a repaired
// value again changes nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "frelk/wexor/settings/json/SettingsNameTable.h"

namespace Frelk::Wexor {

// NaN becomes `recordDefault`; then a value above `upper` becomes `upper` and one below `lower`
// becomes `lower` (the lower bound wins).
inline void Clamp(float& value, float lower, float upper, float recordDefault) {
    if (std::isnan(value)) value = recordDefault;
    if (value > upper) value = upper;
    if (value < lower) value = lower;
}

// An infinite value or NaN becomes `recordDefault`; a finite one is clamped.
inline void ClampFinite(float& value, float lower, float upper, float recordDefault) {
    if (!std::isfinite(value)) value = recordDefault;
    Clamp(value, lower, upper, recordDefault);
}

template <std::size_t N>
void ClampEach(std::array<float, N>& values, float lower, float upper, const std::array<float, N>& recordDefaults) {
    for (std::size_t i = 0; i < N; ++i)
        Clamp(values[i], lower, upper, recordDefaults[i]);
}

template <typename T>
void AtMost(T& value, T limit) {
    if (value > limit) value = limit;
}

// 0 becomes 1; otherwise at most `limit`.
template <typename T>
void CountInOneTo(T& value, T limit) {
    if (value == 0) value = 1;
    AtMost(value, limit);
}

// The nearest of the ascending `candidates`; a later candidate wins only when strictly closer, so a
// tie goes to the smaller one.
template <typename T, std::size_t N>
void SnapToNearest(T& value, const std::array<T, N>& candidates) {
    const auto distance = [&](T candidate) { return value > candidate ? value - candidate : candidate - value; };
    T best = candidates.front();
    for (T candidate : candidates) {
        if (distance(candidate) < distance(best)) best = candidate;
    }
    value = best;
}

// A stored value without an entry in the enumeration's name table becomes `fallback`, so that no
// later lookup by the value can run past a table.
template <typename Enum>
requires std::is_enum_v<Enum>
void KeepInTable(Enum& value, std::span<const SettingsNameEntry> table, Enum fallback) {
    if (!SettingsTableHolds(table, static_cast<std::uint64_t>(value))) value = fallback;
}

// Mapper slots 0 to 2; a mask naming none of them names all three.
inline void KeepMapperSlots(std::uint8_t& mask) {
    mask &= 7u;
    if (mask == 0) mask = 7;
}

// Adds `value` to the ascending `values` unless it is there; true when added. The rule lists hold at
// most a few hundred entries, for which a sorted vector beats a node per entry.
template <typename T>
bool InsertUnique(std::vector<T>& values, const T& value) {
    const auto position = std::lower_bound(values.begin(), values.end(), value);
    if (position != values.end() && *position == value) return false;
    values.insert(position, value);
    return true;
}

// Cuts the list to `limit` entries; true when it was longer.
template <typename Rule>
bool Truncate(std::vector<Rule>& rules, std::size_t limit) {
    if (rules.size() <= limit) return false;
    rules.resize(limit);
    return true;
}

// Gives every rule a distinct, non-zero `RuleId`. A rule keeps its id unless it is 0 or an earlier
// rule holds it; such a rule takes the first free value from the next free id upward, wrapping from
// 4294967295 to 1. The next free id starts one above the largest id other than 4294967295.
// Returns how many ids were replaced.
template <typename Rule>
std::size_t MakeRuleIdsUnique(std::vector<Rule>& rules) {
    constexpr std::uint32_t kLastId = UINT32_MAX;
    const auto following = [](std::uint32_t id) { return id == kLastId ? 1u : id + 1u; };
    std::uint32_t next = 1;
    for (const Rule& rule : rules) {
        if (rule.RuleId != kLastId) next = std::max(next, rule.RuleId + 1u);
    }
    std::vector<std::uint32_t> taken;
    taken.reserve(rules.size());
    const auto isTaken = [&](std::uint32_t id) { return std::binary_search(taken.begin(), taken.end(), id); };
    std::size_t replaced = 0;
    for (Rule& rule : rules) {
        if (rule.RuleId == 0 || isTaken(rule.RuleId)) {
            // At most one value per rule is taken, so the search ends within rules.size() + 1 steps.
            while (isTaken(next))
                next = following(next);
            rule.RuleId = next;
            next = following(next);
            ++replaced;
        }
        InsertUnique(taken, rule.RuleId);
    }
    return replaced;
}

}  // namespace Frelk::Wexor
