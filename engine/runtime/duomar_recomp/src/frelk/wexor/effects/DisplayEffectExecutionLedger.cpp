/*
 * Keeps one outcome per display pass of a plan and reduces them to masks, counts and a binding
 * total. Record stores the first outcome of a pass the plan enables and counts refused calls,
 * while Summary walks the pass values and sorts each planned pass by its stored outcome. Without a
 * plan nothing can be recorded, and the summary carries just the two refusal counts.
 */
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"

#include <algorithm>
#include <limits>

namespace Frelk::Wexor {

namespace {

using Outcome = DisplayEffectExecutionOutcome;

// Counters that keep counting up to the largest value instead of wrapping.
void Increment(std::int32_t& counter) {
    if (counter < std::numeric_limits<std::int32_t>::max()) {
        ++counter;
    }
}

}  // namespace

bool DisplayEffectExecutionLedger::Record(DisplayEffectPass pass, DisplayEffectExecutionOutcome outcome) {
    const auto index = static_cast<std::size_t>(pass);
    // The index is range-checked before the outcome array is touched, so a pass value cast from a
    // bad number ends up as one undeclared record.
    if (plan_ == nullptr || index >= kDisplayEffectPassCount || outcome == Outcome::None || !plan_->Enabled(pass)) {
        Increment(undeclaredRecordCount_);
        return false;
    }
    // The first outcome wins: recording Executed and then Failed for one pass keeps Executed and
    // adds one duplicate.
    if (outcomes_[index] != Outcome::None) {
        Increment(duplicateRecordCount_);
        return false;
    }
    outcomes_[index] = outcome;
    return true;
}

DisplayEffectExecutionOutcome DisplayEffectExecutionLedger::Outcome(DisplayEffectPass pass) const {
    const auto index = static_cast<std::size_t>(pass);
    return index < kDisplayEffectPassCount ? outcomes_[index] : Outcome::None;
}

DisplayEffectExecutionSummary DisplayEffectExecutionLedger::Summary() const {
    DisplayEffectExecutionSummary summary;
    summary.undeclaredRecordCount = static_cast<std::uint32_t>(undeclaredRecordCount_);
    summary.duplicateRecordCount = static_cast<std::uint32_t>(duplicateRecordCount_);
    if (plan_ == nullptr) {
        return summary;
    }
    std::uint64_t activeBindings = 0;
    for (std::uint32_t index = 0; index < kDisplayEffectPassCount; ++index) {
        const auto pass = static_cast<DisplayEffectPass>(index);
        const CompiledEffectPass* compiled = plan_->FindPass(pass);
        if (compiled == nullptr) {
            continue;
        }
        // The bit position is the pass's enum value, so value 3 sets 0x8, and the masks have room
        // for 32 passes.
        const std::uint32_t bit = 1u << index;
        summary.declaredPassMask |= bit;
        ++summary.declaredPassCount;
        // Only passes whose result is in use add their bindings; skipped, failed and unresolved
        // ones add none.
        switch (outcomes_[index]) {
            case Outcome::Executed:
            case Outcome::Reused:
            case Outcome::Fused:
                activeBindings += compiled->uses.size();
                break;
            default:
                break;
        }
        switch (outcomes_[index]) {
            case Outcome::None:
                summary.unresolvedPassMask |= bit;
                ++summary.unresolvedPassCount;
                break;
            case Outcome::Executed:
                summary.executedPassMask |= bit;
                ++summary.executedPassCount;
                break;
            case Outcome::Reused:
                summary.reusedPassMask |= bit;
                ++summary.reusedPassCount;
                break;
            case Outcome::Fused:
                summary.fusedPassMask |= bit;
                ++summary.fusedPassCount;
                break;
            case Outcome::Skipped:
                summary.skippedPassMask |= bit;
                ++summary.skippedPassCount;
                break;
            case Outcome::Failed:
                summary.failedPassMask |= bit;
                ++summary.failedPassCount;
                break;
            default:
                break;  // a value outside the vocabulary is kept but counted nowhere
        }
    }
    // The sum is kept in 64 bits and capped here, so a huge total saturates instead of wrapping.
    summary.activeBindingCount =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(activeBindings, std::numeric_limits<std::uint32_t>::max()));
    return summary;
}

}  // namespace Frelk::Wexor
