#include "frelk/wexor/gi/plan/PassWorkload.h"

#include <algorithm>

#include "frelk/wexor/gi/plan/PassParameterLayout.h"

namespace Frelk::Renderer::DiffuseGi {

std::uint32_t PassHierarchyLevels(const PassSettings& settings) {
    if (!PassUsesHierarchy(settings)) {
        return 0;
    }
    return std::clamp(settings.hierarchy.Levels, 1u, kPassHierarchyBlocks);
}

PassWorkload PassFrameWorkload(const PassSettings& settings) {
    // Normal, gather, pack, temporal and the output or upsample step run in every frame.
    const std::uint32_t dispatches = 5 + PassHierarchyLevels(settings) + settings.filter.levels;
    return {dispatches, dispatches + 1};
}

}  // namespace Frelk::Renderer::DiffuseGi
