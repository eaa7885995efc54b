#pragma once
// The display effect plans of the last few calls, for a display graph that plans the same frames again and
// again: a plan is a pure function of its input and of which passes can run, and a game shows the same
// settings and the same screens frame after frame, so building a plan (a graph compiled once per dropped
// pass) every frame would only give the same plan again.
#include <array>
#include <cstddef>
#include <cstdint>

#include "frelk/wexor/effects/DisplayEffectPlan.h"

namespace Frelk::Wexor {

class DisplayEffectPlanMemo {
public:
    // BuildDisplayEffectPlan(input, availability): the kept plan of an earlier call with the same input and
    // availability, else a new one kept in place of the one used longest ago. While a test hook is set every
    // call builds and nothing is kept, since a hook need not edit every plan of one input alike. The plan is
    // valid until the next call.
    const DisplayEffectPlan& Plan(const DisplayEffectPlanInput& input,
                                  const DisplayEffectPassAvailability& availability);

    // One for each screen a frame shows.
    static constexpr std::size_t kEntries = 2;

private:
    struct Entry {
        bool valid = false;
        std::uint64_t lastUse = 0;
        DisplayEffectPlanInput input;
        DisplayEffectPassAvailability availability;
        DisplayEffectPlan plan;
    };
    std::array<Entry, kEntries> entries_{};
    std::uint64_t uses_ = 0;
    DisplayEffectPlan unkept_;
};

}  // namespace Frelk::Wexor
