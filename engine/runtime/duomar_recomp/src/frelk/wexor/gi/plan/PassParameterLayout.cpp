/*
 * Assigns each parameter block an aligned offset in one shared buffer, in the order of the place
 * calls. PlanPassFrame writes its blocks at these offsets and PassFrameSchedule hands them to the
 * dispatches.
 */
#include "frelk/wexor/gi/plan/PassParameterLayout.h"

#include <algorithm>

#include "frelk/wexor/gi/kernels/DiffuseGiOutputShader.h"
#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"
#include "frelk/wexor/gi/kernels/GatherShaderParams.h"
#include "frelk/wexor/gi/kernels/M4ShaderParams.h"
#include "frelk/wexor/gi/temporal/FilterParams.h"
#include "frelk/wexor/gi/temporal/TemporalParams.h"

namespace Frelk::Renderer::DiffuseGi {

PassParameterLayout MakePassParameterLayout(std::uint32_t requestedAlignment) {
    PassParameterLayout layout;
    layout.alignment = std::max(requestedAlignment, 16u);
    const std::uint32_t a = layout.alignment;
    std::uint32_t end = 0;
    // Places a block of `size` bytes at the end of the previous one, rounded up to the alignment.
    const auto place = [&](std::uint32_t size) {
        // With an alignment of 256, a block after one that ends at 300 starts at (300 + 255) / 256
        // * 256 = 512. The division also works for alignments that are not powers of two.
        const std::uint32_t offset = (end + a - 1) / a * a;
        end = offset + size;
        return offset;
    };
    layout.gather = place(sizeof(GatherShaderParams));
    for (std::uint32_t& offset : layout.hierarchy) {
        offset = place(sizeof(M4ShaderParams));
    }
    layout.temporal = place(sizeof(TemporalParams));
    for (std::uint32_t& offset : layout.filter) {
        offset = place(sizeof(FilterParams));
    }
    layout.output = place(sizeof(OutputShaderParams));
    layout.outputClear = place(sizeof(OutputShaderParams));
    layout.upsample = place(sizeof(UpsampleShaderParams));
    // The total is rounded up too, so it is a multiple of the alignment.
    layout.bytes = (end + a - 1) / a * a;
    return layout;
}

}  // namespace Frelk::Renderer::DiffuseGi
