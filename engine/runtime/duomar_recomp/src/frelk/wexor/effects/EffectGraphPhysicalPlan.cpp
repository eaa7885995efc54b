#include "frelk/wexor/effects/EffectGraphPhysicalPlan.h"

namespace Frelk::Wexor {

EffectPhysicalPlanSummary BuildEffectGraphPhysicalPlan(const CompiledEffectGraph& graph,
                                                       const DisplayEffectResourceTable& table) {
    std::uint64_t used = 0;
    for (const CompiledEffectPass& pass : graph.passes) {
        for (const EffectResourceUse& use : pass.uses) {
            const auto resource = static_cast<std::uint32_t>(use.resource);
            if (resource < kEffectResourceCount) {
                used |= std::uint64_t{1} << resource;
            }
        }
    }
    EffectPhysicalPlanSummary summary;
    for (std::uint32_t resource = 0; resource < kEffectResourceCount; ++resource) {
        if ((used & (std::uint64_t{1} << resource)) == 0) {
            continue;
        }
        ++summary.declared;
        const EffectResourceBinding* binding = table.Find(static_cast<EffectResource>(resource));
        if (binding == nullptr) {
            ++summary.missing;
            summary.missingMask |= std::uint64_t{1} << resource;
            continue;
        }
        ++summary.resolved;
        ++(binding->kind == EffectResourceBindingKind::Semantic ? summary.semantic : summary.images);
    }
    return summary;
}

}  // namespace Frelk::Wexor
