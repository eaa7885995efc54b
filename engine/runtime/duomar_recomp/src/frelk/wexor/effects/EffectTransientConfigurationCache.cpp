/*
 * Keeps a fixed number of allocation plans and picks the entry to use for a new one, replacing the
 * least recently used when full. Select changes nothing: the caller follows a hit with Touch and a
 * miss with Commit, and both stamp the entry from one rising counter.
 */
#include "frelk/wexor/effects/EffectTransientConfigurationCache.h"

#include <algorithm>

namespace Frelk::Wexor {

// Tries an exact match, then a covering entry, then a free one, then the oldest. The flags after
// the index say, in order, that a held plan can be used, that an occupied entry would be
// displaced, and that the match is only a covering one.
EffectTransientCacheSelection EffectTransientConfigurationCache::Select(
    const EffectTransientAllocationPlan& plan) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].occupied && SameEffectTransientAllocation(entries_[i].plan, plan)) {
            return {i, true, false, false};
        }
    }
    // The most recently used covering entry; on equal stamps the lower index.
    const Entry* covering = nullptr;
    for (const Entry& entry : entries_) {
        if (entry.occupied && (covering == nullptr || entry.stamp > covering->stamp) &&
            EffectTransientAllocationCovers(entry.plan, plan)) {
            covering = &entry;
        }
    }
    if (covering != nullptr) {
        return {static_cast<std::size_t>(covering - entries_.data()), true, false, true};
    }
    const auto free = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.occupied; });
    if (free != entries_.end()) {
        return {static_cast<std::size_t>(free - entries_.begin()), false, false, false};
    }
    // Each entry is occupied by now, so the stamps are comparable: with 4, 7 and 5, index 0 is
    // given up.
    const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                         [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
    return {static_cast<std::size_t>(oldest - entries_.begin()), false, true, false};
}

void EffectTransientConfigurationCache::Commit(std::size_t index, const EffectTransientAllocationPlan& plan) {
    if (index >= entries_.size()) {
        return;
    }
    entries_[index] = {plan, true, ++useCounter_};
}

void EffectTransientConfigurationCache::Touch(std::size_t index) {
    if (index < entries_.size() && entries_[index].occupied) {
        entries_[index].stamp = ++useCounter_;
    }
}

void EffectTransientConfigurationCache::Remove(std::size_t index) {
    if (index < entries_.size()) {
        entries_[index] = Entry{};
    }
}

void EffectTransientConfigurationCache::Clear() {
    entries_.fill(Entry{});
    // Restarting the counter is sound only because the old stamps were wiped with it.
    useCounter_ = 0;
}

std::size_t EffectTransientConfigurationCache::Count() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.occupied; }));
}

}  // namespace Frelk::Wexor
