#pragma once
// What each planned display effect pass did in one call of the display effect graph: the first outcome
// recorded per pass, and a summary the diagnostics report. Plain values.
#include <array>
#include <cstdint>

#include "frelk/wexor/effects/DisplayEffectPlan.h"

namespace Frelk::Wexor {

enum class DisplayEffectExecutionOutcome : std::uint8_t {
    None = 0,
    Ran = 1,               // ran in this call and produced its output
    Reused = 2,            // its output from earlier in the frame was reused
    Provided = 3,          // provided without running
    NotRun = 4,            // not run
    RanWithoutOutput = 5,  // ran but produced nothing
};

struct DisplayEffectExecutionSummary {
    std::uint32_t planned = 0;
    std::uint32_t recorded = 0;
    std::uint32_t unrecorded = 0;
    std::array<std::uint32_t, 6> outcomes{};  // count per outcome value (index 0 unused)

    friend bool operator==(const DisplayEffectExecutionSummary&, const DisplayEffectExecutionSummary&) = default;
};

class DisplayEffectExecutionLedger {
public:
    explicit DisplayEffectExecutionLedger(const DisplayEffectPlan& plan);

    // Keeps the first outcome of a planned pass; a later outcome of the same pass is ignored (true).
    // Rejects (false) a pass the plan does not hold and an outcome that is not 1 to 5.
    bool Record(DisplayEffectPass pass, DisplayEffectExecutionOutcome outcome);
    DisplayEffectExecutionOutcome Outcome(DisplayEffectPass pass) const;
    bool Planned(DisplayEffectPass pass) const;
    DisplayEffectExecutionSummary Summary() const;

private:
    std::array<bool, kDisplayEffectPassCount> planned_{};
    std::array<DisplayEffectExecutionOutcome, kDisplayEffectPassCount> outcomes_{};
};

}  // namespace Frelk::Wexor
