/*
 * Turns a finished PassFramePlan into the frame's ordered list of compute dispatches: normals,
 * hierarchy levels, gather, pack, temporal, filter levels, then one output or upsample step. Each
 * entry carries its parameter offset and group counts, and the colour stages name the source and
 * target that chain them together. It returns plain data and keeps no state.
 */
#include "frelk/wexor/gi/plan/PassFrameSchedule.h"

#include <algorithm>

namespace Frelk::Renderer::DiffuseGi {

namespace {

PassDispatch Dispatch(PassKernel kernel, PassParameterBlock block, std::uint32_t index, bool dynamic,
                      std::uint32_t offset, std::uint32_t width, std::uint32_t height) {
    PassDispatch d;
    d.kernel = kernel;
    d.block = block;
    d.blockIndex = index;
    d.dynamic = dynamic;
    d.offset = offset;
    d.width = width;
    d.height = height;
    // Rounds up to groups of 8 pixels, in 64 bits so that adding 7 cannot wrap: 100 pixels give
    // 107 / 8 = 13 groups. An axis of 0 still gets one group.
    d.groupsX = std::max(1u, static_cast<std::uint32_t>((std::uint64_t{width} + 7) / 8));
    d.groupsY = std::max(1u, static_cast<std::uint32_t>((std::uint64_t{height} + 7) / 8));
    return d;
}

// Level 0 writes ping; odd levels write pong, even levels above 0 write ping again.
PassColourSource FilterTarget(std::uint32_t level) {
    return level % 2 == 0 ? PassColourSource::FilterPing : PassColourSource::FilterPong;
}

}  // namespace

PassColourSource PassFinalColourSource(std::uint32_t filterLevels) {
    return filterLevels == 0 ? PassColourSource::Accumulated : FilterTarget(filterLevels - 1);
}

std::vector<PassDispatch> PassFrameSchedule(const PassExtent& extent, const PassParameterLayout& layout,
                                            const PassFramePlan& plan) {
    using B = PassParameterBlock;
    const std::uint32_t vw = extent.viewportWidth;
    const std::uint32_t vh = extent.viewportHeight;
    // Both counts index fixed arrays of blocks below, so they are held to the array sizes.
    const std::uint32_t hierarchyLevels = std::min(plan.hierarchyLevels, kPassHierarchyBlocks);
    const std::uint32_t filterLevels = std::min(plan.filterLevels, kPassFilterBlocks);
    std::vector<PassDispatch> schedule;
    // The five are normal, gather, pack, temporal and the final step.
    schedule.reserve(5 + hierarchyLevels + filterLevels);

    // The normal and gather steps read the same hierarchy block as level 0.
    schedule.push_back(Dispatch(PassKernel::Normal, B::Hierarchy, 0, true, layout.hierarchy[0], vw, vh));
    for (std::uint32_t l = 0; l < hierarchyLevels; ++l) {
        const auto& size = plan.levelSizes[l];
        schedule.push_back(Dispatch(l == 0 ? PassKernel::HierarchyLevel0 : PassKernel::HierarchyReduce, B::Hierarchy, l,
                                    true, layout.hierarchy[l], size[0], size[1]));
    }
    schedule.push_back(Dispatch(PassKernel::Gather, B::Hierarchy, 0, true, layout.hierarchy[0], vw, vh));
    schedule.push_back(Dispatch(PassKernel::Pack, B::Gather, 0, false, layout.gather, vw, vh));
    PassDispatch temporal = Dispatch(PassKernel::Temporal, B::Temporal, 0, false, layout.temporal, vw, vh);
    temporal.target = PassColourSource::Accumulated;
    schedule.push_back(temporal);
    for (std::uint32_t l = 0; l < filterLevels; ++l) {
        PassDispatch filter = Dispatch(PassKernel::Filter, B::Filter, l, true, layout.filter[l], vw, vh);
        // Each level reads what the one before it wrote. Three levels run from Accumulated to
        // ping, ping to pong, and pong to ping.
        filter.source = l == 0 ? PassColourSource::Accumulated : FilterTarget(l - 1);
        filter.target = FilterTarget(l);
        schedule.push_back(filter);
    }
    const OutputExtent output = PassOutputExtent(extent);
    const bool upsample = extent.workScale > 1;
    PassDispatch last =
        Dispatch(upsample ? PassKernel::Upsample : PassKernel::Output, upsample ? B::Upsample : B::Output, 0, true,
                 upsample ? layout.upsample : layout.output, output.width, output.height);
    // Uses the clamped count, so the source is the target of the last filter actually scheduled,
    // or Accumulated when there are none.
    last.source = PassFinalColourSource(filterLevels);
    schedule.push_back(last);
    return schedule;
}

}  // namespace Frelk::Renderer::DiffuseGi
