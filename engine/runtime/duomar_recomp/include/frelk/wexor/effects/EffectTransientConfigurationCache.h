#pragma once
// The four transient allocation plans whose images the transient image arena keeps resident, with use
// stamps, so that switching between a few recurring display graphs reuses images instead of reallocating
// them. `Select` says where a plan goes and whether its images can serve it as they are; the arena then
// commits, touches or removes entries. Indices above 3 are ignored by every update.
#include <array>
#include <cstddef>
#include <cstdint>

#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"

namespace Frelk::Wexor {

inline constexpr std::size_t kEffectTransientConfigurationCount = 4;

struct EffectTransientCacheSelection {
    std::size_t index = 0;
    bool reuse = false;             // the entry's images can serve the plan
    bool replacesOccupied = false;  // the entry is occupied: its images must go first
    bool covering = false;          // reused because it covers the plan, not because it is identical
};

class EffectTransientConfigurationCache {
public:
    EffectTransientCacheSelection Select(const EffectTransientAllocationPlan& plan) const;
    void Commit(std::size_t index, const EffectTransientAllocationPlan& plan);
    void Touch(std::size_t index);
    void Remove(std::size_t index);
    void Clear();
    std::size_t Count() const;
    const EffectTransientAllocationPlan& PlanAt(std::size_t index) const { return entries_[index].plan; }

private:
    struct Entry {
        EffectTransientAllocationPlan plan;
        bool occupied = false;
        std::uint64_t stamp = 0;
    };
    std::array<Entry, kEffectTransientConfigurationCount> entries_{};
    std::uint64_t useCounter_ = 0;
};

}  // namespace Frelk::Wexor
