// The last display effect plans, answered again for equal inputs.
#include "frelk/wexor/effects/DisplayEffectPlanMemo.h"

#include <algorithm>

namespace Frelk::Wexor {

const DisplayEffectPlan& DisplayEffectPlanMemo::Plan(const DisplayEffectPlanInput& input,
                                                     const DisplayEffectPassAvailability& availability) {
    // While the hook is set, each call builds afresh into unkept_ and drops the entries, so the
    // first call after the hook is cleared cannot match a plan kept earlier.
    if (DisplayEffectPlanTestHookSet()) {
        for (Entry& entry : entries_) {
            entry.valid = false;
        }
        unkept_ = BuildDisplayEffectPlan(input, availability);
        return unkept_;
    }
    ++uses_;
    for (Entry& entry : entries_) {
        if (entry.valid && entry.input == input && entry.availability == availability) {
            entry.lastUse = uses_;
            return entry.plan;
        }
    }
    // Invalid entries sort before valid ones, so free slots fill before a kept plan is evicted;
    // with lastUse 4, 9 and 6, all valid, the entry at 4 goes.
    Entry& oldest = *std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.valid != b.valid ? !a.valid : a.lastUse < b.lastUse;
    });
    oldest.plan = BuildDisplayEffectPlan(input, availability);
    oldest.input = input;
    oldest.availability = availability;
    oldest.lastUse = uses_;
    oldest.valid = true;
    // The reference points into the memo, and a later miss may overwrite it.
    return oldest.plan;
}

}  // namespace Frelk::Wexor
