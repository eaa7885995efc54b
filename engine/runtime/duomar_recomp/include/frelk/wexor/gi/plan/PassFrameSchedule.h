#pragma once
// The dispatches of one planned diffuse GI frame, in recording order: for each its kernel, the parameter
// block it selects (by dynamic offset where the kernel's set has one), the area it covers in 8 x 8 work
// groups and the colour it reads and writes. The pass records from this list and the tests read it, so the
// order exists once.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/kernels/DiffuseGiPassKernels.h"
#include "frelk/wexor/gi/plan/PassExtent.h"
#include "frelk/wexor/gi/plan/PassFramePlan.h"
#include "frelk/wexor/gi/plan/PassParameterLayout.h"

namespace Frelk::Renderer::DiffuseGi {

enum class PassParameterBlock : std::uint8_t {
    Gather,
    Hierarchy,
    Temporal,
    Filter,
    Output,
    OutputClear,
    Upsample,
};

// The J and A images a dispatch reads or writes between the temporal and output steps.
enum class PassColourSource : std::uint8_t {
    None,         // the kernel does not touch them
    Accumulated,  // the temporal kernel's accumulated J and A
    FilterPing,
    FilterPong,
};

struct PassDispatch {
    PassKernel kernel = PassKernel::Normal;
    PassParameterBlock block = PassParameterBlock::Gather;  // the block the dispatch selects
    std::uint32_t blockIndex = 0;                           // its level for hierarchy and filter blocks
    bool dynamic = false;                                   // selected by a dynamic offset
    std::uint32_t offset = 0;                               // the block's offset in the parameters buffer
    std::uint32_t width = 0;                                // the area covered
    std::uint32_t height = 0;
    std::uint32_t groupsX = 1;  // max(1, ceil(width / 8))
    std::uint32_t groupsY = 1;
    PassColourSource source = PassColourSource::None;
    PassColourSource target = PassColourSource::None;

    friend bool operator==(const PassDispatch&, const PassDispatch&) = default;
};

// The image the output step reads after `filterLevels` filter levels.
PassColourSource PassFinalColourSource(std::uint32_t filterLevels);

std::vector<PassDispatch> PassFrameSchedule(const PassExtent& extent, const PassParameterLayout& layout,
                                            const PassFramePlan& plan);

}  // namespace Frelk::Renderer::DiffuseGi
