// The resource table of the pass (names, elements, sizes, lifetimes, flows and when each buffer exists),
// the placement of the parameter blocks and the frame's dispatch and barrier counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frelk/wexor/gi/plan/PassParameterLayout.h"
#include "frelk/wexor/gi/plan/PassResourcePlan.h"
#include "frelk/wexor/gi/plan/PassWorkload.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// One row of the expected resource table. Rows are compared by position with the plan's entries,
// name, element and flow text included, so changing a description in the plan means changing it
// here too. The bytes of a row enter the lifetime totals when used is true.
struct Expected {
    const char* name;
    const char* element;
    std::uint32_t elementBytes;
    std::uint64_t bytes;
    PassLifetime lifetime;
    const char* flow;
    bool used;
};

// A 1280 x 720 output at work scale 2 with shading normals on and neither optional input.
TEST(PassResourcePlan, WorkScaleWithShadingNormals) {
    // The empty input layout leaves out previous positions and surface ids, so those two rows
    // expect zero bytes. The last argument, 256, is the alignment of the parameter blocks and
    // decides the 5376 bytes of the parameters row.
    PassSettings settings = DefaultPassSettings();
    SetPassShadingNormals(settings, true);
    const PassExtent extent = MakeWorkScaleExtent(1280, 720, 2);
    const PassResourcePlan plan = PlanPassResources(extent, settings, PassInputLayout{}, 256);
    // The work grid is half the output in each direction: m = o = 230400 texels against t = 921600
    // output pixels. The viewport fills the buffer here, so this test cannot tell m from o; the
    // next test uses an inner viewport for that.
    constexpr std::uint64_t m = 640 * 360;
    constexpr std::uint64_t o = m;
    constexpr std::uint64_t t = 1280 * 720;
    // Five levels over 640 x 360: 640 x 360, 320 x 180, 160 x 90, 80 x 45, 40 x 23.
    constexpr std::uint64_t cells = 230400 + 57600 + 14400 + 3600 + 920;
    using L = PassLifetime;
    // Rows stand in the order of the PassResourceId values. A new resource needs its row at the
    // matching place, otherwise the entries after it are compared with the wrong expectation.
    const Expected rows[kPassResourceCount] = {
        {"depth", "float", 4, 4 * m, L::Input, "adapter -> normal, level 0, gather, pack", true},
        {"class", "uint", 4, 4 * m, L::Input, "adapter -> normal, level 0, gather, pack", true},
        {"radiance", "vec4", 16, 16 * m, L::Input, "adapter -> level 0, gather", true},
        {"normal", "vec4", 16, 16 * m, L::Input,
         "adapter (face normals) -> normal pass (in place) -> level 0, gather, pack", true},
        {"motion", "vec2", 8, 8 * o, L::Input, "adapter -> temporal", true},
        {"previous position", "vec4", 16, 0, L::Input, "adapter -> temporal", false},
        {"surface id", "uint", 4, 0, L::Input, "adapter -> temporal", false},
        {"output guide", "uvec2", 8, 8 * t, L::Input, "adapter -> upsample", true},
        {"shading normal", "vec4", 16, 16 * m, L::Input,
         "adapter (renderer shading normals) -> normal pass (in place) -> gather, pack", true},
        {"output shading guide", "uint", 4, 4 * t, L::Input, "adapter -> upsample", true},
        {"hierarchy cells", "3 x vec4 per cell", 48, 48 * cells, L::Frame, "level 0, reduce -> reduce, gather", true},
        {"raw J and A", "vec4", 16, 16 * o, L::Frame, "gather -> temporal", true},
        {"gather aux", "vec4", 16, 16 * o, L::Frame, "gather -> pack", true},
        {"receiver geometry", "vec4", 16, 16 * o, L::Frame, "pack -> temporal, filter, output", true},
        {"accumulated J and A", "vec4", 16, 16 * o, L::Frame, "temporal -> filter level 0 or output", true},
        {"variance", "vec2", 8, 8 * o, L::Frame, "temporal -> filter level 0", true},
        {"temporal diagnostics", "vec4", 16, 16 * o, L::Frame, "temporal -> diagnostics", true},
        {"temporal diagnostics 2", "vec4", 16, 16 * o, L::Frame, "temporal -> diagnostics", true},
        {"filter ping", "vec4", 16, 16 * o, L::Frame, "filter level -> next level or output", true},
        {"filter pong", "vec4", 16, 16 * o, L::Frame, "filter level -> next level or output", true},
        {"filter ping variance", "vec2", 8, 8 * o, L::Frame, "filter level -> next level", true},
        {"filter pong variance", "vec2", 8, 8 * o, L::Frame, "filter level -> next level", true},
        {"receiver shading normals", "vec4", 16, 16 * o, L::Frame, "pack -> temporal, filter, upsample", true},
        {"history A", "4 x vec4", 64, 64 * o, L::History, "temporal (frame t) -> temporal (frame t + 1)", true},
        {"history B", "4 x vec4", 64, 64 * o, L::History, "temporal (frame t) -> temporal (frame t + 1)", true},
        {"parameters", "uniform blocks", 1, 5376, L::Support, "command stream update -> every kernel", true},
        {"placeholder", "16 bytes", 16, 16, L::Support, "never accessed (unused kernel bindings)", true},
    };
    // One total per lifetime, indexed by the numeric value of the enum. The array holds four, so a
    // further lifetime would need a larger array as well as a place in the loop and in the sum
    // further down.
    std::uint64_t sums[4] = {};
    for (std::uint32_t i = 0; i < kPassResourceCount; ++i) {
        const PassResource& r = plan.resources[i];
        const Expected& e = rows[i];
        SCOPED_TRACE(testing::Message() << "entry " << i << " " << e.name);
        // An entry's id equals its position in the table. The later access to the previous
        // position entry casts an id to an index and depends on this.
        EXPECT_EQ(static_cast<std::uint32_t>(r.id), i);
        // Wrapping one side in std::string compares the characters; two bare const char pointers
        // would be compared as addresses.
        EXPECT_EQ(std::string(r.name), e.name);
        EXPECT_EQ(std::string(r.element), e.element);
        EXPECT_EQ(r.elementBytes, e.elementBytes);
        EXPECT_EQ(r.bytes, e.bytes);
        EXPECT_EQ(r.lifetime, e.lifetime);
        EXPECT_EQ(std::string(r.flow), e.flow);
        EXPECT_EQ(r.used, e.used);
        // Unused entries add nothing to a total. Of these rows only the previous positions and the
        // surface ids are unused, and both already expect zero bytes.
        if (e.used) {
            sums[static_cast<int>(e.lifetime)] += e.bytes;
        }
    }
    // Rounding up at odd sizes matters here: 45 rows halve to 23, so the last level has 40 x 23 =
    // 920 cells. The five levels give 306920 cells, and at 48 bytes a cell the buffer takes
    // 14732160 bytes.
    EXPECT_EQ(plan.hierarchyCells, cells);
    EXPECT_EQ(plan[PassResourceId::HierarchyCells].count, cells);
    // The count is filled in even for a buffer that is switched off. Code that wants to know
    // whether a buffer exists must look at used or bytes, not at count.
    EXPECT_EQ(plan.resources[static_cast<int>(PassResourceId::PreviousPosition)].count, o);
    for (PassLifetime l : {L::Input, L::Frame, L::History, L::Support}) {
        EXPECT_EQ(plan.Bytes(l), sums[static_cast<int>(l)]) << "lifetime " << int(l);
    }
    // The pass total covers the four lifetimes, inputs included. The two output images are not in
    // it; OutputBytes reports them separately.
    EXPECT_EQ(plan.PassBytes(), sums[0] + sums[1] + sums[2] + sums[3]);
    EXPECT_EQ(std::string(plan.outputs[0].name), "DiffuseIllumination (J, receiver)");
    EXPECT_EQ(std::string(plan.outputs[0].format), "R16G16B16A16_SFLOAT");
    EXPECT_EQ(plan.outputs[0].texelBytes, 8u);
    EXPECT_EQ(std::string(plan.outputs[1].name), "diffuse accessibility (A)");
    EXPECT_EQ(std::string(plan.outputs[1].format), "R32_SFLOAT");
    EXPECT_EQ(plan.outputs[1].texelBytes, 4u);
    // Outputs are sized by the full output and not by the work grid: 8 + 4 bytes a texel over
    // 921600 pixels give 11059200 bytes.
    EXPECT_EQ(plan.OutputBytes(), 12 * t);
    EXPECT_EQ(plan.extent.outputWidth, 1280u);
}

TEST(PassResourcePlan, OptionalBuffersFollowTheirSwitches) {
    using R = PassResourceId;
    // An inner viewport tells buffer-wide entries (m) from per-pixel ones (o).
    const PassExtent extent{100, 80, 10, 5, 50, 40, 1, 0, 0, 0};
    // With m = 8000 and o = 2000 a buffer sized by the wrong count is off by a factor of four.
    // Depth, for example, must take 4 x 8000 = 32000 bytes, and 8000 would mean it was sized by
    // the viewport.
    constexpr std::uint64_t m = 100 * 80;
    constexpr std::uint64_t o = 50 * 40;
    // A row changes the default settings and an empty layout, then looks at a single resource. The
    // function pointer accepts lambdas without captures only, so a row cannot refer to m or o
    // inside its change. An expected size of 0 also means the resource must be reported as unused.
    struct Case {
        const char* name;
        void (*apply)(PassSettings&, PassInputLayout&);
        R id;
        std::uint64_t bytes;
    };
    // The four filter buffers disappear together at zero levels, but a single level still
    // allocates the pong variance. Either optional input can be present without the other. The
    // extent has no work scale, so the two output guides stay empty even with shading normals
    // switched on.
    const Case cases[] = {
        {"zero layout: no previous positions", [](PassSettings&, PassInputLayout&) {}, R::PreviousPosition, 0},
        {"zero layout: no surface ids", [](PassSettings&, PassInputLayout&) {}, R::SurfaceId, 0},
        {"previous positions alone", [](PassSettings&, PassInputLayout& l) { l.previousPositions = true; },
         R::PreviousPosition, 16 * o},
        {"previous positions alone: no surface ids",
         [](PassSettings&, PassInputLayout& l) { l.previousPositions = true; }, R::SurfaceId, 0},
        {"surface ids", [](PassSettings&, PassInputLayout& l) { l.surfaceIds = true; }, R::SurfaceId, 4 * o},
        {"no work scale: no guide", [](PassSettings& s, PassInputLayout&) { SetPassShadingNormals(s, true); },
         R::OutputGuide, 0},
        {"no work scale: no shading guide", [](PassSettings& s, PassInputLayout&) { SetPassShadingNormals(s, true); },
         R::OutputShadingGuide, 0},
        {"upsample shading alone", [](PassSettings& s, PassInputLayout&) { s.upsampleShadingNormals = true; },
         R::ShadingNormal, 16 * m},
        {"upsample shading alone: receivers",
         [](PassSettings& s, PassInputLayout&) { s.upsampleShadingNormals = true; }, R::ReceiverShadingNormals, 16 * o},
        {"no shading", [](PassSettings&, PassInputLayout&) {}, R::ShadingNormal, 0},
        {"depth over the buffer", [](PassSettings&, PassInputLayout&) {}, R::Depth, 4 * m},
        {"history over the viewport", [](PassSettings&, PassInputLayout&) {}, R::HistoryB, 64 * o},
        {"filter levels 0: ping", [](PassSettings& s, PassInputLayout&) { s.filter.levels = 0; }, R::FilterPing, 0},
        {"filter levels 0: pong", [](PassSettings& s, PassInputLayout&) { s.filter.levels = 0; }, R::FilterPong, 0},
        {"filter levels 0: ping variance", [](PassSettings& s, PassInputLayout&) { s.filter.levels = 0; },
         R::FilterPingVariance, 0},
        {"filter levels 0: pong variance", [](PassSettings& s, PassInputLayout&) { s.filter.levels = 0; },
         R::FilterPongVariance, 0},
        {"filter level 1: pong variance", [](PassSettings& s, PassInputLayout&) { s.filter.levels = 1; },
         R::FilterPongVariance, 8 * o},
        {"hierarchy off", [](PassSettings& s, PassInputLayout&) { s.gather.Schedule = RadialSchedule::EveryTexel; },
         R::HierarchyCells, 0},
        // Cells run over the viewport: 50 x 40, 25 x 20, 13 x 10, 7 x 5, 4 x 3.
        {"hierarchy over the viewport", [](PassSettings&, PassInputLayout&) {}, R::HierarchyCells,
         48 * (2000 + 500 + 130 + 35 + 12)},
        {"parameters at alignment 16", [](PassSettings&, PassInputLayout&) {}, R::Parameters, 3168},
    };
    // Settings and layout are made anew for each row, so no change leaks into the next. Rows with
    // an empty change therefore test the defaults themselves.
    for (const Case& c : cases) {
        PassSettings settings = DefaultPassSettings();
        PassInputLayout layout;
        c.apply(settings, layout);
        const PassResourcePlan plan = PlanPassResources(extent, settings, layout, 16);
        EXPECT_EQ(plan[c.id].bytes, c.bytes) << c.name;
        // Used and a size above zero must go together, so a caller may test either one before it
        // creates a buffer.
        EXPECT_EQ(plan[c.id].used, c.bytes != 0) << c.name;
    }
    // The default schedule can use the hierarchy, but with the cache and the footprint both off
    // nothing reads it, so no cells are planned. Leaving either one on would bring the cells back.
    PassSettings off = DefaultPassSettings();
    off.gather.Cache = CacheMode::Off;
    off.gather.HierarchyFootprint = false;
    EXPECT_EQ(PlanPassResources(extent, off, {}, 16).hierarchyCells, 0u);
}

// The largest extent the checks accept needs sizes beyond 32 bits.
TEST(PassResourcePlan, SizesAreSixtyFourBit) {
    const PassExtent extent{16384, 16384, 0, 0, 16384, 16384, 1, 0, 0, 0};
    // An assertion that stops the test: the sizes below mean something only if the extent is one
    // the pass accepts.
    ASSERT_EQ(std::string(ValidatePassExtent(extent)), "");
    const PassResourcePlan plan = PlanPassResources(extent, DefaultPassSettings(), {}, 16);
    // 16384 x 16384 is 2^28 pixels, and 64 bytes each make 2^34 bytes. Computed in 32 bits this
    // product would wrap to 0.
    EXPECT_EQ(plan[PassResourceId::HistoryA].bytes, 64ull << 28);
    // 12 bytes over 2^28 pixels make 3221225472, which is already more than a signed 32-bit
    // integer holds.
    EXPECT_EQ(plan.OutputBytes(), 12ull << 28);
}

// Pins the byte offsets at which the parameter blocks are placed. Growing a block moves the ones
// behind it, so a change in size shows up here as a run of shifted offsets.
TEST(PassParameterLayout, BlocksAtTheirAlignedOffsets) {
    const PassParameterLayout a16 = MakePassParameterLayout(16);
    EXPECT_EQ(a16.alignment, 16u);
    EXPECT_EQ(a16.gather, 0u);
    // Hierarchy blocks lie 240 bytes apart and filter blocks 80. The temporal block sits between
    // the two arrays: 1856 + 240 = 2096, and the first filter block follows at 2320.
    const std::uint32_t hierarchy[8] = {176, 416, 656, 896, 1136, 1376, 1616, 1856};
    const std::uint32_t filter[8] = {2320, 2400, 2480, 2560, 2640, 2720, 2800, 2880};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a16.hierarchy[i], hierarchy[i]) << i;
        EXPECT_EQ(a16.filter[i], filter[i]) << i;
    }
    EXPECT_EQ(a16.temporal, 2096u);
    // The tail continues without gaps at alignment 16: the last filter block ends at 2880 + 80 =
    // 2960, the output and clear blocks take 48 bytes each, and the upsample block fills the 112
    // bytes from 3056 to 3168.
    EXPECT_EQ(a16.output, 2960u);
    EXPECT_EQ(a16.outputClear, 3008u);
    EXPECT_EQ(a16.upsample, 3056u);
    EXPECT_EQ(a16.bytes, 3168u);
    // Alignments of 0 and 4 give the same layout as 16, so a device that reports a smaller
    // requirement still gets 16-byte placement.
    EXPECT_EQ(MakePassParameterLayout(0), a16);
    EXPECT_EQ(MakePassParameterLayout(4), a16);

    const PassParameterLayout a256 = MakePassParameterLayout(256);
    // At 256 each of the 21 blocks takes one slot of 256 bytes, since none is larger than 240. The
    // total is 21 x 256 = 5376, which includes the padding behind the last block.
    EXPECT_EQ(a256.bytes, 5376u);
    // The first and last element of both arrays are enough to catch a stride that is not a
    // multiple of the alignment.
    const std::uint32_t offsets[] = {a256.gather,   a256.hierarchy[0], a256.hierarchy[7],
                                     a256.temporal, a256.filter[0],    a256.filter[7],
                                     a256.output,   a256.outputClear,  a256.upsample};
    for (std::uint32_t offset : offsets) {
        EXPECT_EQ(offset % 256, 0u) << offset;
    }
    // Twenty blocks come before the upsample block: gather, eight hierarchy, temporal, eight
    // filter, output and clear. 20 x 256 = 5120.
    EXPECT_EQ(a256.upsample, 5120u);
}

TEST(PassWorkload, DispatchesAndBarriers) {
    // Only the dispatch count is listed, because the barrier count is derived from it in the check
    // below.
    struct Case {
        const char* name;
        void (*apply)(PassSettings&);
        std::uint32_t dispatches;
    };
    // The counts follow from 5 fixed dispatches plus one per filter level and one per hierarchy
    // level. The defaults have 4 and 5 levels, so 5 + 4 + 5 = 14. Level counts are clamped to 1 to
    // 8 here: 0 gives 5 + 4 + 1 = 10 and 12 gives 5 + 4 + 8 = 17, although settings validation
    // rejects both values.
    const Case cases[] = {
        {"defaults", [](PassSettings&) {}, 14},
        {"no filter", [](PassSettings& s) { s.filter.levels = 0; }, 10},
        {"no hierarchy", [](PassSettings& s) { s.gather.Schedule = RadialSchedule::EveryTexel; }, 9},
        {"0 levels read as 1", [](PassSettings& s) { s.hierarchy.Levels = 0; }, 10},
        {"at most 8 levels", [](PassSettings& s) { s.hierarchy.Levels = 12; }, 17},
    };
    for (const Case& c : cases) {
        PassSettings s = DefaultPassSettings();
        c.apply(s);
        // A frame has one barrier more than it has dispatches, so the default frame has 14
        // dispatches and 15 barriers.
        EXPECT_EQ(PassFrameWorkload(s), (PassWorkload{c.dispatches, c.dispatches + 1})) << c.name;
    }
}

}  // namespace
