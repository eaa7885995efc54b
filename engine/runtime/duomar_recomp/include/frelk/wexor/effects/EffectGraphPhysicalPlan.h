#pragma once
// What the resources of a compiled display effect graph stand for this frame: every resource a pass uses,
// and which of them the frame's resource table binds. The graph compiler's physical plan (aliasing,
// lifetimes, the kinds of storage) is not part of this build; its summary carries the counts the
// renderer reports, and the kinds it cannot tell yet stay 0. Pure values; nothing here fails.
#include <cstdint>

#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"

namespace Frelk::Wexor {

struct EffectPhysicalPlanSummary {
    std::uint32_t declared = 0;  // distinct resources the passes use
    std::uint32_t resolved = 0;  // of those, the ones the table binds
    std::uint32_t missing = 0;
    std::uint64_t missingMask = 0;  // bit per EffectResource below 64
    std::uint32_t semantic = 0;     // resolved semantic objects
    std::uint32_t images = 0;       // resolved images

    bool Complete() const { return missing == 0 && resolved == declared; }
};

EffectPhysicalPlanSummary BuildEffectGraphPhysicalPlan(const CompiledEffectGraph& graph,
                                                       const DisplayEffectResourceTable& table);

}  // namespace Frelk::Wexor
