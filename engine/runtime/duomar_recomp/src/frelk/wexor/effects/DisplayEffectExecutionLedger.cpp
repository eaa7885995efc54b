#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"

namespace Frelk::Wexor {

DisplayEffectExecutionLedger::DisplayEffectExecutionLedger(const DisplayEffectPlan& plan) {
    for (std::uint32_t index = 0; index < kDisplayEffectPassCount; ++index) {
        planned_[index] = plan.Enabled(static_cast<DisplayEffectPass>(index));
    }
}

bool DisplayEffectExecutionLedger::Planned(DisplayEffectPass pass) const {
    const auto index = static_cast<std::size_t>(pass);
    return index < planned_.size() && planned_[index];
}

bool DisplayEffectExecutionLedger::Record(DisplayEffectPass pass, DisplayEffectExecutionOutcome outcome) {
    const auto value = static_cast<std::uint8_t>(outcome);
    if (!Planned(pass) || value < 1 || value > 5) {
        return false;
    }
    DisplayEffectExecutionOutcome& slot = outcomes_[static_cast<std::size_t>(pass)];
    if (slot == DisplayEffectExecutionOutcome::None) {
        slot = outcome;
    }
    return true;
}

DisplayEffectExecutionOutcome DisplayEffectExecutionLedger::Outcome(DisplayEffectPass pass) const {
    return Planned(pass) ? outcomes_[static_cast<std::size_t>(pass)] : DisplayEffectExecutionOutcome::None;
}

DisplayEffectExecutionSummary DisplayEffectExecutionLedger::Summary() const {
    DisplayEffectExecutionSummary summary;
    for (std::size_t index = 0; index < planned_.size(); ++index) {
        if (!planned_[index]) {
            continue;
        }
        ++summary.planned;
        const auto value = static_cast<std::size_t>(outcomes_[index]);
        if (value == 0) {
            ++summary.unrecorded;
        } else {
            ++summary.recorded;
            ++summary.outcomes[value];
        }
    }
    return summary;
}

}  // namespace Frelk::Wexor
