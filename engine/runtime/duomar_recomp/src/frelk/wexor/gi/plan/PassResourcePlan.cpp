/*
 * Sizes the buffers of the diffuse GI pass and decides which of them a given configuration needs.
 * A constant table holds one row per resource; PlanPassResources works out the element counts and
 * feature switches once, then turns every row into an entry of the returned plan. The byte totals
 * are summed from that finished plan and recompute nothing. Buffers that are switched off keep an
 * entry, marked unused and with zero bytes, so callers can index the plan by resource id without
 * searching.
 */
#include "frelk/wexor/gi/plan/PassResourcePlan.h"

#include <algorithm>

#include "frelk/wexor/gi/HierarchySettings.h"
#include "frelk/wexor/gi/plan/PassParameterLayout.h"
#include "frelk/wexor/gi/plan/PassWorkload.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// What a buffer's element count runs over.
enum class Span : std::uint8_t {
    Buffer,      // every buffer texel
    Viewport,    // the viewport's pixels, densely
    Output,      // the output texels
    Cells,       // the hierarchy cells of all levels
    Parameters,  // the parameter layout's bytes
    One,
};

// When the buffer is created.
enum class Need : std::uint8_t {
    Always,
    PreviousPositions,
    SurfaceIds,
    WorkScale,
    Shading,
    WorkScaleAndShading,
    Hierarchy,
    Filter,
};

// One table line: the element size, what the count runs over and the condition for creating the
// buffer. The byte size is count times elementBytes, so elementBytes has to match the layout named
// in element: 3 x vec4 is 3 * 16 = 48.
struct Row {
    PassResourceId id;
    const char* name;
    const char* element;
    std::uint32_t elementBytes;
    Span span;
    PassLifetime lifetime;
    const char* flow;
    Need need;
};

using L = PassLifetime;
using R = PassResourceId;

// Rows are placed by id, so their order here is free, but each id may appear just once. Too many
// rows fail to compile, while too few would leave zeroed rows at the end, and those would
// overwrite the entry whose id has the value 0.
constexpr Row kRows[kPassResourceCount] = {
    {R::Depth, "depth", "float", 4, Span::Buffer, L::Input, "adapter -> normal, level 0, gather, pack", Need::Always},
    {R::Class, "class", "uint", 4, Span::Buffer, L::Input, "adapter -> normal, level 0, gather, pack", Need::Always},
    {R::Radiance, "radiance", "vec4", 16, Span::Buffer, L::Input, "adapter -> level 0, gather", Need::Always},
    {R::Normal, "normal", "vec4", 16, Span::Buffer, L::Input,
     "adapter (face normals) -> normal pass (in place) -> level 0, gather, pack", Need::Always},
    {R::Motion, "motion", "vec2", 8, Span::Viewport, L::Input, "adapter -> temporal", Need::Always},
    {R::PreviousPosition, "previous position", "vec4", 16, Span::Viewport, L::Input, "adapter -> temporal",
     Need::PreviousPositions},
    {R::SurfaceId, "surface id", "uint", 4, Span::Viewport, L::Input, "adapter -> temporal", Need::SurfaceIds},
    {R::OutputGuide, "output guide", "uvec2", 8, Span::Output, L::Input, "adapter -> upsample", Need::WorkScale},
    {R::ShadingNormal, "shading normal", "vec4", 16, Span::Buffer, L::Input,
     "adapter (renderer shading normals) -> normal pass (in place) -> gather, pack", Need::Shading},
    {R::OutputShadingGuide, "output shading guide", "uint", 4, Span::Output, L::Input, "adapter -> upsample",
     Need::WorkScaleAndShading},
    {R::HierarchyCells, "hierarchy cells", "3 x vec4 per cell", 48, Span::Cells, L::Frame,
     "level 0, reduce -> reduce, gather", Need::Hierarchy},
    {R::RawJA, "raw J and A", "vec4", 16, Span::Viewport, L::Frame, "gather -> temporal", Need::Always},
    {R::GatherAux, "gather aux", "vec4", 16, Span::Viewport, L::Frame, "gather -> pack", Need::Always},
    {R::ReceiverGeometry, "receiver geometry", "vec4", 16, Span::Viewport, L::Frame, "pack -> temporal, filter, output",
     Need::Always},
    {R::AccumulatedJA, "accumulated J and A", "vec4", 16, Span::Viewport, L::Frame,
     "temporal -> filter level 0 or output", Need::Always},
    {R::Variance, "variance", "vec2", 8, Span::Viewport, L::Frame, "temporal -> filter level 0", Need::Always},
    {R::TemporalDiagnostics, "temporal diagnostics", "vec4", 16, Span::Viewport, L::Frame, "temporal -> diagnostics",
     Need::Always},
    {R::TemporalDiagnostics2, "temporal diagnostics 2", "vec4", 16, Span::Viewport, L::Frame, "temporal -> diagnostics",
     Need::Always},
    {R::FilterPing, "filter ping", "vec4", 16, Span::Viewport, L::Frame, "filter level -> next level or output",
     Need::Filter},
    {R::FilterPong, "filter pong", "vec4", 16, Span::Viewport, L::Frame, "filter level -> next level or output",
     Need::Filter},
    {R::FilterPingVariance, "filter ping variance", "vec2", 8, Span::Viewport, L::Frame, "filter level -> next level",
     Need::Filter},
    {R::FilterPongVariance, "filter pong variance", "vec2", 8, Span::Viewport, L::Frame, "filter level -> next level",
     Need::Filter},
    {R::ReceiverShadingNormals, "receiver shading normals", "vec4", 16, Span::Viewport, L::Frame,
     "pack -> temporal, filter, upsample", Need::Shading},
    {R::HistoryA, "history A", "4 x vec4", 64, Span::Viewport, L::History,
     "temporal (frame t) -> temporal (frame t + 1)", Need::Always},
    {R::HistoryB, "history B", "4 x vec4", 64, Span::Viewport, L::History,
     "temporal (frame t) -> temporal (frame t + 1)", Need::Always},
    {R::Parameters, "parameters", "uniform blocks", 1, Span::Parameters, L::Support,
     "command stream update -> every kernel", Need::Always},
    {R::Placeholder, "placeholder", "16 bytes", 16, Span::One, L::Support, "never accessed (unused kernel bindings)",
     Need::Always},
};

}  // namespace

// Unused resources add nothing, so the sum is what the planned settings need for this one
// lifetime.
std::uint64_t PassResourcePlan::Bytes(PassLifetime lifetime) const {
    std::uint64_t total = 0;
    for (const PassResource& r : resources) {
        total += r.used && r.lifetime == lifetime ? r.bytes : 0;
    }
    return total;
}

// Covers all lifetimes, inputs included, but not the two output images, which OutputBytes sums
// separately.
std::uint64_t PassResourcePlan::PassBytes() const {
    std::uint64_t total = 0;
    for (const PassResource& r : resources) {
        total += r.used ? r.bytes : 0;
    }
    return total;
}

std::uint64_t PassResourcePlan::OutputBytes() const {
    return outputs[0].bytes + outputs[1].bytes;
}

PassResourcePlan PlanPassResources(const PassExtent& extent, const PassSettings& settings,
                                   const PassInputLayout& layout, std::uint32_t alignment) {
    PassResourcePlan plan;
    plan.extent = extent;
    const OutputExtent output = PassOutputExtent(extent);
    // Widening the first factor carries out the whole product in 64 bits, as is the later
    // multiplication by the element size.
    const std::uint64_t m = std::uint64_t{extent.width} * extent.height;
    const std::uint64_t o = std::uint64_t{extent.viewportWidth} * extent.viewportHeight;
    const std::uint64_t t = std::uint64_t{output.width} * output.height;
    const bool hierarchy = PassUsesHierarchy(settings);
    const bool shading = PassUsesShadingNormals(settings);
    const bool workScale = extent.workScale > 1;
    const bool filter = settings.filter.levels > 0;
    // Without a hierarchy the count is 0 and HierarchyCellCount is not called. The level count
    // comes from PassHierarchyLevels, so the cells match the levels that PassFrameWorkload counts
    // as dispatches.
    const std::uint64_t cells =
        hierarchy ? HierarchyCellCount(extent.viewportWidth, extent.viewportHeight, PassHierarchyLevels(settings)) : 0;
    plan.hierarchyCells = static_cast<std::uint32_t>(cells);
    // The size depends on the alignment passed in. The parameter row has one-byte elements, so its
    // count and its bytes are the same number.
    const std::uint64_t parameterBytes = MakePassParameterLayout(alignment).bytes;

    for (const Row& row : kRows) {
        std::uint64_t count = 0;
        // A Span value without a case here would leave the count at 0, and a Need value without a
        // case below would be treated as always needed.
        switch (row.span) {
            case Span::Buffer:
                count = m;
                break;
            case Span::Viewport:
                count = o;
                break;
            case Span::Output:
                count = t;
                break;
            case Span::Cells:
                count = cells;
                break;
            case Span::Parameters:
                count = parameterBytes;
                break;
            case Span::One:
                count = 1;
                break;
        }
        bool used = true;
        switch (row.need) {
            case Need::Always:
                break;
            case Need::PreviousPositions:
                used = layout.previousPositions;
                break;
            case Need::SurfaceIds:
                used = layout.surfaceIds;
                break;
            case Need::WorkScale:
                used = workScale;
                break;
            case Need::Shading:
                used = shading;
                break;
            case Need::WorkScaleAndShading:
                used = workScale && shading;
                break;
            case Need::Hierarchy:
                used = hierarchy;
                break;
            case Need::Filter:
                used = filter;
                break;
        }
        PassResource& r = plan.resources[static_cast<std::size_t>(row.id)];
        // The count is kept even when the buffer is unused; only bytes drops to 0. For a 1920 x
        // 1080 viewport a history buffer has 2,073,600 elements of 64 bytes, which is 132,710,400
        // bytes.
        r = {row.id,       row.name, row.element, row.elementBytes, count, used ? count * row.elementBytes : 0,
             row.lifetime, row.flow, used};
    }
    // Both images have the output extent, not the viewport's. Four 16-bit channels take 8 bytes
    // and one 32-bit channel takes 4, so the pair needs 12 bytes per texel: 3840 x 2160 gives
    // 99,532,800 bytes.
    plan.outputs[0] = {"DiffuseIllumination (J, receiver)", "R16G16B16A16_SFLOAT", 8, 8 * t};
    plan.outputs[1] = {"diffuse accessibility (A)", "R32_SFLOAT", 4, 4 * t};
    return plan;
}

}  // namespace Frelk::Renderer::DiffuseGi
