#pragma once
// What each planned display effect pass did in one run of the display effect graph: the first outcome
// recorded per pass of the plan, the records it rejected, and the summary the diagnostics report. Never
// throws; a rejected record only counts.
#include <array>
#include <cstdint>

#include "frelk/wexor/effects/DisplayEffectPlan.h"

namespace Frelk::Wexor {

enum class DisplayEffectExecutionOutcome : std::uint8_t {
    None = 0,
    Executed = 1,  // ran in this call and produced its output
    Reused = 2,    // its output from earlier in the frame was reused
    Fused = 3,     // provided by another pass without running on its own
    Skipped = 4,   // not run
    Failed = 5,    // ran, or tried to, and produced nothing
};

// Seventeen words; masks have bit n set for DisplayEffectPass n.
struct DisplayEffectExecutionSummary {
    std::uint32_t declaredPassMask = 0;
    std::uint32_t executedPassMask = 0;
    std::uint32_t reusedPassMask = 0;
    std::uint32_t fusedPassMask = 0;
    std::uint32_t skippedPassMask = 0;
    std::uint32_t failedPassMask = 0;
    std::uint32_t unresolvedPassMask = 0;
    std::uint32_t declaredPassCount = 0;
    std::uint32_t executedPassCount = 0;
    std::uint32_t reusedPassCount = 0;
    std::uint32_t fusedPassCount = 0;
    std::uint32_t skippedPassCount = 0;
    std::uint32_t failedPassCount = 0;
    std::uint32_t unresolvedPassCount = 0;
    std::uint32_t activeBindingCount = 0;  // uses of executed, reused and fused passes, saturating
    std::uint32_t undeclaredRecordCount = 0;
    std::uint32_t duplicateRecordCount = 0;

    friend bool operator==(const DisplayEffectExecutionSummary&, const DisplayEffectExecutionSummary&) = default;
};

class DisplayEffectExecutionLedger {
public:
    DisplayEffectExecutionLedger() = default;  // without a plan: every record is undeclared
    explicit DisplayEffectExecutionLedger(const DisplayEffectPlan& plan) : plan_(&plan) {}

    // True when the plan has the pass and nothing was recorded for it yet (the first record wins); a second
    // record of the pass counts as a duplicate, outcome 0 or a pass the plan lacks as undeclared.
    bool Record(DisplayEffectPass pass, DisplayEffectExecutionOutcome outcome);
    // What was recorded for the pass; None above 14 or when nothing was.
    DisplayEffectExecutionOutcome Outcome(DisplayEffectPass pass) const;
    DisplayEffectExecutionSummary Summary() const;

private:
    const DisplayEffectPlan* plan_ = nullptr;  // not owned
    std::array<DisplayEffectExecutionOutcome, kDisplayEffectPassCount> outcomes_{};
    std::int32_t undeclaredRecordCount_ = 0;
    std::int32_t duplicateRecordCount_ = 0;
};

}  // namespace Frelk::Wexor
