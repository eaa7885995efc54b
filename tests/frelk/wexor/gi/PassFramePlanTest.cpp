// The frame plan: its input checks leave the plan untouched, the work-scale camera and jitter reach the
// temporal state, every block lands at its layout offset in the byte image with zeros between, the output
// limits and the upsample block follow the settings, and the schedule orders the dispatches with their
// blocks, areas and ping-pong colour sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frelk/wexor/gi/plan/PassFramePlan.h"
#include "frelk/wexor/gi/plan/PassFrameSchedule.h"
#include "frelk/wexor/gi/plan/PassWorkload.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// Plans frames and checks both the plan and the dispatches derived from it. GoodFrame passes the
// input checks, Planner holds the other arguments, and a test alters the part it is about before
// calling Plan. The resulting plan is compared field by field or byte by byte, or goes with the
// same extent and layout to PassFrameSchedule, whose dispatches refer to parameter blocks by their
// layout offsets. A plan means something only after Plan has returned an empty string, so the
// tests assert that first. The default history is empty, so a first frame reports NoHistory.
PassFrame GoodFrame() {
    PassFrame f;
    f.camera = {DepthEncoding::Linear, 0.1, 100.0, 1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
    f.normalSource = GeometricNormalSource::RendererFaceNormals;
    f.frameIndex = 42;
    f.jitter = {1.0, -2.0};
    f.motionDirection = f.motionUnits = f.jitterConvention = 1;
    f.reprojection = FlowAndDepth;
    return f;
}

// Compares object representations, which is stricter than == on floats: 0.0 and -0.0 differ, while
// identical NaN patterns match. That suits parameter blocks, which are copied as raw bytes into
// the image.
template <typename Block>
bool SameBytes(const Block& a, const Block& b) {
    return std::memcmp(&a, &b, sizeof(Block)) == 0;
}

// The reference is a value-initialised block, so the whole of sizeof(Block) is covered without
// naming members.
template <typename Block>
bool IsZero(const Block& block) {
    return SameBytes(block, Block{});
}

// Exact on purpose of use: callers expect a copied camera or the result of the same computation,
// so no tolerance applies, and a NaN in any coefficient makes the cameras differ.
bool SameCamera(const DepthCamera& a, const DepthCamera& b) {
    return a.Encoding == b.Encoding && a.Near == b.Near && a.Far == b.Far && a.Ax == b.Ax && a.Bx == b.Bx &&
           a.Cx == b.Cx && a.Ay == b.Ay && a.By == b.By && a.Cy == b.Cy;
}

// Goes member by member with ==, so a member added to TemporalFrameState has to be added here too,
// or a change to it goes unnoticed by SamePlan.
bool SameState(const TemporalFrameState& a, const TemporalFrameState& b) {
    return a.width == b.width && a.height == b.height && a.frameIndex == b.frameIndex && a.viewId == b.viewId &&
           a.resetHistory == b.resetHistory && a.invalidateHistory == b.invalidateHistory &&
           a.preExposure == b.preExposure && a.transportKey == b.transportKey && a.viewX == b.viewX &&
           a.viewY == b.viewY && a.jitter == b.jitter && a.cameraToPrevious.rotation == b.cameraToPrevious.rotation &&
           a.cameraToPrevious.translation == b.cameraToPrevious.translation && a.motionDirection == b.motionDirection &&
           a.motionUnits == b.motionUnits && a.jitterConvention == b.jitterConvention &&
           a.reprojection == b.reprojection && a.hasSurfaceIds == b.hasSurfaceIds;
}

// This is what proves that a failed call wrote nothing. It covers the derived records as well as
// the byte image, because a planner could fill one and fail before the other. A new plan field
// must join the list, or a stray write to it would pass.
bool SamePlan(const PassFramePlan& a, const PassFramePlan& b) {
    return a.reasons == b.reasons && SameState(a.state, b.state) && SameCamera(a.camera, b.camera) &&
           a.hierarchy == b.hierarchy && a.hierarchyLevels == b.hierarchyLevels && a.levelSizes == b.levelSizes &&
           a.filterLevels == b.filterLevels && SameBytes(a.gatherParams, b.gatherParams) &&
           SameBytes(a.hierarchyParams, b.hierarchyParams) && SameBytes(a.temporalParams, b.temporalParams) &&
           SameBytes(a.filterParams, b.filterParams) && SameBytes(a.outputParams, b.outputParams) &&
           SameBytes(a.clearParams, b.clearParams) && SameBytes(a.upsampleParams, b.upsampleParams) &&
           a.parameterBytes == b.parameterBytes;
}

// Arguments of PlanPassFrame apart from the frame and the plan, set to values that plan
// successfully: 640 x 360 without a work scale, default settings, no optional input buffers,
// parameter offsets made for 256 and an empty history. Each test owns its own instance, so changes
// do not leak between cases.
struct Planner {
    PassExtent extent = MakeWorkScaleExtent(640, 360, 1);
    PassSettings settings = DefaultPassSettings();
    PassInputLayout inputs;
    PassParameterLayout layout = MakePassParameterLayout(256);
    TemporalHistoryState history;
    bool writeA = true;

    // Returns the planner's message, empty on success. The method is const and the history is a
    // member, so planning twice with one Planner starts from the same history unless the test
    // commits a state itself.
    std::string Plan(const PassFrame& frame, PassFramePlan& plan) const {
        return PlanPassFrame(extent, settings, inputs, layout, history, frame, plan, writeA);
    }
};

// The defaults differ from zero where zero would be refused or mean something else: planning
// rejects a pre-exposure of 0 and motion units of 0, as the failure cases below show.
TEST(PassFramePlan, AFreshPlanHoldsItsNonZeroDefaults) {
    const PassFramePlan plan;
    EXPECT_EQ(plan.reasons, 0u);
    EXPECT_EQ(plan.state.preExposure, 1.0);
    EXPECT_EQ(plan.state.cameraToPrevious.rotation, (RigidTransform{}.rotation));
    EXPECT_EQ(plan.state.motionDirection, 1u);
    EXPECT_EQ(plan.state.motionUnits, 1u);
    EXPECT_EQ(plan.state.jitterConvention, 1u);
    EXPECT_EQ(plan.state.reprojection, FlowAndDepth);
    EXPECT_TRUE(SameCamera(plan.camera, DepthCamera{DepthEncoding::Perspective, 0.1, 100.0}));
    EXPECT_EQ(plan.hierarchyLevels, 0u);
    EXPECT_TRUE(IsZero(plan.gatherParams));
    EXPECT_TRUE(plan.parameterBytes.empty());
}

// A row that breaks two rules pins the order of the checks. The first has an undeclared encoding
// and missing previous positions, and the camera message wins; the second lacks both optional
// buffers, and previous positions are reported before surface ids.
TEST(PassFramePlan, FailuresComeInCheckOrderAndLeaveThePlanUntouched) {
    struct Case {
        const char* name;
        void (*apply)(PassFrame&, PassInputLayout&);
        const char* message;
        // False for the motion, pre-exposure and jitter rows: only planning reports those, and
        // ValidatePassFrame returns an empty string for the same frame. Passing ValidatePassFrame
        // therefore does not mean that planning will succeed.
        bool validateFrame;  // ValidatePassFrame reports it too
    };
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in Case.
    const Case cases[] = {
        {"camera before inputs",
         [](PassFrame& f, PassInputLayout&) {
             f.camera.Encoding = DepthEncoding::Undeclared;
             f.reprojection = PreviousPositions;
         },
         "depth encoding is undeclared", true},
        {"previous positions without the buffer",
         [](PassFrame& f, PassInputLayout&) {
             f.reprojection = PreviousPositions;
             f.hasSurfaceIds = true;
         },
         "previous positions declared but not provided", true},
        {"previous positions with the buffer",
         [](PassFrame& f, PassInputLayout& l) {
             f.reprojection = PreviousPositions;
             l.previousPositions = true;
         },
         "", true},
        {"surface ids without the buffer", [](PassFrame& f, PassInputLayout&) { f.hasSurfaceIds = true; },
         "surface ids declared but not provided", true},
        {"surface ids with the buffer",
         [](PassFrame& f, PassInputLayout& l) {
             f.hasSurfaceIds = true;
             l.surfaceIds = true;
         },
         "", true},
        {"undeclared motion", [](PassFrame& f, PassInputLayout&) { f.motionUnits = 0; },
         "motion convention is undeclared", false},
        {"pre-exposure", [](PassFrame& f, PassInputLayout&) { f.preExposure = 0.0; },
         "pre-exposure must be finite and positive", false},
        {"jitter", [](PassFrame& f, PassInputLayout&) { f.jitter[0] = std::numeric_limits<double>::infinity(); },
         "jitter is not finite", false},
    };
    for (const Case& c : cases) {
        Planner p;
        PassFrame frame = GoodFrame();
        c.apply(frame, p.inputs);
        // A plan filled by an earlier frame of another size, so that any write would show.
        PassFramePlan plan;
        Planner other;
        // 320 x 200 at scale 2 works on 160 x 100, against 640 x 360 without a scale for the
        // planner under test, so sizes, camera and blocks would all change if the failing call
        // wrote them.
        other.extent = MakeWorkScaleExtent(320, 200, 2);
        ASSERT_EQ(other.Plan(GoodFrame(), plan), "");
        const PassFramePlan before = plan;
        EXPECT_EQ(p.Plan(frame, plan), c.message) << c.name;
        // Rows with an empty message plan successfully and are meant to overwrite the earlier
        // plan, so only the failing ones are compared with the copy.
        if (*c.message != '\0') {
            EXPECT_TRUE(SamePlan(plan, before)) << c.name;
        }
        // Runs on the same frame and inputs, so the row also shows whether the two entry points
        // agree on the message.
        EXPECT_EQ(std::string(ValidatePassFrame(frame, p.inputs)), c.validateFrame ? c.message : "") << c.name;
    }
}

TEST(PassFramePlan, WorkScaleCameraJitterAndTransportReachTheTemporalState) {
    Planner p;
    p.extent = MakeWorkScaleExtent(1920, 1080, 4);
    const PassFrame frame = GoodFrame();
    PassFramePlan plan;
    ASSERT_EQ(p.Plan(frame, plan), "");
    EXPECT_EQ(plan.state.width, 480u);
    EXPECT_EQ(plan.state.height, 270u);
    // The frame's jitter of 1 and -2 is in output pixels; divided by the scale of 4 it becomes
    // 0.25 and -0.5 work pixels.
    EXPECT_EQ(plan.state.jitter, (std::array<double, 2>{0.25, -0.5}));
    const DepthCamera work = WorkScaleCamera(frame.camera, p.extent);
    EXPECT_TRUE(SameCamera(plan.camera, work));
    EXPECT_EQ(plan.state.viewX, (std::array<double, 3>{work.Ax, work.Bx, work.Cx}));
    EXPECT_EQ(plan.state.viewY, (std::array<double, 3>{work.Ay, work.By, work.Cy}));
    // The key is derived from the settings and the normal source, so a frame with another normal
    // source has to be planned with that source in the key.
    EXPECT_EQ(plan.state.transportKey, PassTransportKey(p.settings, GeometricNormalSource::RendererFaceNormals));
    EXPECT_EQ(plan.state.frameIndex, 42u);
    EXPECT_EQ(plan.reasons, static_cast<std::uint32_t>(NoHistory));

    // Without a work scale the jitter stays in output pixels; a committed history is used.
    Planner full;
    // The committed state comes from the 480 x 270 plan, so its size and horizontal view row are
    // rewritten to those of the full-size frame. The history then fits the frame planned next, and
    // no reset reason is raised.
    full.history.Commit(plan.state);
    full.history.width = 640;
    full.history.height = 360;
    full.history.viewX = {frame.camera.Ax, frame.camera.Bx, frame.camera.Cx};
    PassFramePlan fullPlan;
    ASSERT_EQ(full.Plan(frame, fullPlan), "");
    EXPECT_EQ(fullPlan.state.jitter, frame.jitter);
    EXPECT_TRUE(SameCamera(fullPlan.camera, frame.camera));
    EXPECT_EQ(fullPlan.reasons, 0u);
    // The reset bit follows the reasons: clear when there are none, set for the first plan, which
    // had no history.
    EXPECT_EQ(fullPlan.temporalParams.extent[2] & kTemporalReset, 0u);
    EXPECT_NE(plan.temporalParams.extent[2] & kTemporalReset, 0u);
}

// The footprint and the cache are switched off together to get a plan without a hierarchy. The
// plan then reports zero levels, yet its eight blocks still hold the level count of 5 and the
// level sizes, so a reader of the blocks must not take them as a sign that the hierarchy is on.
TEST(PassFramePlan, HierarchyBlocksAreWrittenForEveryLevelEvenWithTheHierarchyOff) {
    for (bool on : {true, false}) {
        Planner p;
        if (!on) {
            p.settings.gather.HierarchyFootprint = false;
            p.settings.gather.Cache = CacheMode::Off;
        }
        PassFramePlan plan;
        ASSERT_EQ(p.Plan(GoodFrame(), plan), "");
        EXPECT_EQ(plan.hierarchy, on);
        EXPECT_EQ(plan.hierarchyLevels, on ? 5u : 0u);
        for (std::uint32_t l = 0; l < 8; ++l) {
            const M4ShaderParams& block = plan.hierarchyParams[l];
            EXPECT_EQ(block.build[0], l);
            EXPECT_EQ(block.features[2], 5u);
            EXPECT_EQ(plan.levelSizes[l][0], block.level[l][0]);
            EXPECT_EQ(plan.levelSizes[l][1], block.level[l][1]);
            // Resetting the level index on a copy leaves a block that must equal block 0 byte for
            // byte, which shows that the index is the only thing that differs between the eight.
            M4ShaderParams levelZero = block;
            levelZero.build[0] = 0;
            EXPECT_TRUE(SameBytes(levelZero, plan.hierarchyParams[0])) << "level " << l;
        }
        // Five levels over 640 x 360; rows past the level count stay zero.
        EXPECT_EQ(plan.levelSizes[4], (std::array<std::uint32_t, 2>{40, 23}));
        EXPECT_EQ(plan.levelSizes[5], (std::array<std::uint32_t, 2>{0, 0}));
    }
}

TEST(PassFramePlan, ShadingNormalsCarryToTheGatherBlock) {
    Planner p;
    PassFramePlan plain;
    ASSERT_EQ(p.Plan(GoodFrame(), plain), "");
    EXPECT_EQ(plain.gatherParams.modes[3] & kGatherCarryShading, 0u);
    p.settings.filter.shadingNormals = true;  // any stage's switch prepares the shading normals
    PassFramePlan shading;
    ASSERT_EQ(p.Plan(GoodFrame(), shading), "");
    // Comparing with the plain value plus one bit also shows that the switch leaves the other mode
    // bits alone.
    EXPECT_EQ(shading.gatherParams.modes[3], plain.gatherParams.modes[3] | kGatherCarryShading);
}

// The stored limit is the setting capped at 65504, so 100000 is stored as 65504 and 10 is kept.
// The clear block ignores the setting and holds 65504 throughout. The two blocks also differ in
// viewport[2], which is 0 for output and 1 for the clear.
TEST(PassFramePlan, OutputLimitsAndTheUpsampleBlock) {
    struct Case {
        double limit;
        float stored;
    };
    for (const Case& c : {Case{100000.0, 65504.0f}, Case{10.0, 10.0f}, Case{65504.0, 65504.0f}}) {
        Planner p;
        p.settings.outputLimit = c.limit;
        PassFramePlan plan;
        ASSERT_EQ(p.Plan(GoodFrame(), plan), "");
        EXPECT_EQ(plan.outputParams.limits[0], c.stored) << c.limit;
        EXPECT_EQ(plan.clearParams.limits[0], 65504.0f) << c.limit;
        EXPECT_EQ(plan.outputParams.viewport[2], 0u);
        EXPECT_EQ(plan.clearParams.viewport[2], 1u);
        // Without a work scale the upsample block stays zero, in the record and in the byte image.
        EXPECT_TRUE(IsZero(plan.upsampleParams));
        const std::vector<std::uint8_t> zero(sizeof(UpsampleShaderParams), 0);
        // The image is searched at the layout's upsample offset, so the space stays reserved and
        // zero when no upsample runs; later offsets do not depend on the work scale.
        EXPECT_TRUE(std::equal(zero.begin(), zero.end(), plan.parameterBytes.begin() + p.layout.upsample));
    }

    Planner p;
    p.extent = MakeWorkScaleExtent(1281, 721, 2);
    p.settings.outputLimit = 100.0;
    p.settings.upsampleShadingNormals = true;
    p.settings.upsampleHardEdgeRatio = 0.25;
    p.writeA = false;
    const PassFrame frame = GoodFrame();
    PassFramePlan plan;
    ASSERT_EQ(p.Plan(frame, plan), "");
    const UpsampleShaderParams& u = plan.upsampleParams;
    const DepthCamera work = WorkScaleCamera(frame.camera, p.extent);
    // The last word carries the shading switch as a flag bit. The work row below holds the
    // rounded-up grid, 1281 / 2 to 641 and 721 / 2 to 361, followed by the scale and the phase.
    const std::uint32_t outputExtent[4] = {1281, 721, 0, kUpsampleShadingNormals};
    const std::uint32_t workRow[4] = {641, 361, 2, 0};
    // The first three values are the frame's own camera row narrowed to float, and the fourth slot
    // carries the hard edge ratio.
    const float outputX[4] = {1.6f, 0.0f, -0.8f, 0.25f};
    const float outputY[4] = {0.0f, -0.9f, 0.45f, 0.0f};
    // The work row uses the converted camera, which differs from the output row: Ax becomes 1.6 *
    // 1282 / 1281, about 1.60125, because the 641 pixels reach one texel past the output.
    const float workX[4] = {float(work.Ax), float(work.Bx), float(work.Cx), 0.0f};
    const float surface[4] = {0.05f, 0.001f, 0.9f, 100.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(u.output_extent[k], outputExtent[k]) << k;
        EXPECT_EQ(u.work[k], workRow[k]) << k;
        EXPECT_EQ(u.output_x[k], outputX[k]) << k;
        EXPECT_EQ(u.output_y[k], outputY[k]) << k;
        EXPECT_EQ(u.work_x[k], workX[k]) << k;
        EXPECT_EQ(u.surface[k], surface[k]) << k;
    }
    // At a work scale the output block describes the whole output image.
    const std::uint32_t extentRow[4] = {1281, 721, 0, 0};
    const std::uint32_t viewportRow[4] = {1281, 721, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(plan.outputParams.extent[k], extentRow[k]);
        EXPECT_EQ(plan.outputParams.viewport[k], viewportRow[k]);
    }
}

// An inner viewport keeps buffer size and offset apart: the extent row is size then offset, the
// viewport row starts with the 50 x 40 area. No limit is passed, so limits[0] falls back to 65504.
TEST(PassFramePlan, MakeOutputShaderParamsOfAnInnerViewport) {
    const PassExtent inner{100, 80, 10, 5, 50, 40, 1, 0, 0, 0};
    const OutputShaderParams p = MakeOutputShaderParams(inner, 1, true);
    const std::uint32_t extent[4] = {100, 80, 10, 5};
    const std::uint32_t viewport[4] = {50, 40, 1, 1};
    const float limits[4] = {65504.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p.extent[k], extent[k]);
        EXPECT_EQ(p.viewport[k], viewport[k]);
        EXPECT_EQ(p.limits[k], limits[k]);
    }
}

TEST(PassFramePlan, ByteImageHoldsEachBlockAtItsOffsetAndZerosBetween) {
    Planner p;
    p.extent = MakeWorkScaleExtent(1280, 720, 2);
    SetPassShadingNormals(p.settings, true);
    PassFramePlan plan;
    // A reused plan whose image was larger must come out at the layout's size.
    plan.parameterBytes.assign(9000, 0xAB);
    ASSERT_EQ(p.Plan(GoodFrame(), plan), "");
    const PassParameterLayout& l = p.layout;
    ASSERT_EQ(plan.parameterBytes.size(), l.bytes);
    std::vector<std::uint8_t> expected(l.bytes, 0);
    std::vector<bool> covered(l.bytes, false);
    // Builds the expected image from the plan's own records and marks every byte it writes. A byte
    // marked twice means that two blocks share space in the layout, which a plain comparison of
    // the images could miss.
    const auto put = [&](std::uint32_t offset, const void* block, std::size_t size) {
        std::memcpy(expected.data() + offset, block, size);
        for (std::size_t i = 0; i < size; ++i) {
            EXPECT_FALSE(covered[offset + i]) << "blocks overlap at " << offset + i;
            covered[offset + i] = true;
        }
    };
    put(l.gather, &plan.gatherParams, sizeof(GatherShaderParams));
    for (int i = 0; i < 8; ++i) {
        put(l.hierarchy[i], &plan.hierarchyParams[i], sizeof(M4ShaderParams));
        put(l.filter[i], &plan.filterParams[i], sizeof(FilterParams));
    }
    put(l.temporal, &plan.temporalParams, sizeof(TemporalParams));
    put(l.output, &plan.outputParams, sizeof(OutputShaderParams));
    put(l.outputClear, &plan.clearParams, sizeof(OutputShaderParams));
    put(l.upsample, &plan.upsampleParams, sizeof(UpsampleShaderParams));
    // Bytes outside the blocks are still zero in the expected image, so this also fails if any
    // 0xAB from the old contents survived in a gap.
    EXPECT_TRUE(plan.parameterBytes == expected);
    // Guards the comparison above: at scale 2 the upsample block has contents, so its copy is not
    // just zeros matching zeros.
    EXPECT_FALSE(IsZero(plan.upsampleParams));
    // Each filter block carries its own level's tap step.
    for (std::uint32_t level = 0; level < 8; ++level) {
        // The step doubles per level, from 1 at level 0 to 128 at level 7, and all eight blocks
        // are filled whatever number of levels the settings run.
        EXPECT_EQ(plan.filterParams[level].extent[2], 1u << level);
    }
}

// The image takes its size from layout.bytes even when block offsets lie beyond it. Planning still
// succeeds, the gather block at the start is complete, and the records in the plan are filled as
// usual.
TEST(PassFramePlan, ALayoutShorterThanItsBlocksIsNotWrittenPast) {
    Planner p;
    p.layout = MakePassParameterLayout(16);
    p.layout.bytes = 200;  // room for the gather block only
    PassFramePlan plan;
    ASSERT_EQ(p.Plan(GoodFrame(), plan), "");
    ASSERT_EQ(plan.parameterBytes.size(), 200u);
    EXPECT_EQ(std::memcmp(plan.parameterBytes.data(), &plan.gatherParams, sizeof(GatherShaderParams)), 0);
}

// The part of a dispatch that the ping-pong test compares; index is the level for hierarchy and
// filter blocks. Offsets, areas and group counts are covered by the test after it.
struct Step {
    PassKernel kernel;
    PassParameterBlock block;
    std::uint32_t index;
    PassColourSource source;
    PassColourSource target;
};

// A filter level cannot read the image it writes, so the targets alternate: even levels write
// FilterPing, odd ones FilterPong, and level 0 reads the accumulated colour. The final source is
// the last target: three levels end in FilterPing, four in FilterPong, and none leaves
// Accumulated.
TEST(PassFrameSchedule, FilterLevelsPingPongAndTheOutputSource) {
    using K = PassKernel;
    using B = PassParameterBlock;
    using C = PassColourSource;
    const Step head[] = {
        {K::Normal, B::Hierarchy, 0, C::None, C::None},
        {K::HierarchyLevel0, B::Hierarchy, 0, C::None, C::None},
        {K::HierarchyReduce, B::Hierarchy, 1, C::None, C::None},
        {K::HierarchyReduce, B::Hierarchy, 2, C::None, C::None},
        {K::HierarchyReduce, B::Hierarchy, 3, C::None, C::None},
        {K::HierarchyReduce, B::Hierarchy, 4, C::None, C::None},
        {K::Gather, B::Hierarchy, 0, C::None, C::None},
        {K::Pack, B::Gather, 0, C::None, C::None},
        {K::Temporal, B::Temporal, 0, C::None, C::Accumulated},
    };
    const Step filters[] = {
        {K::Filter, B::Filter, 0, C::Accumulated, C::FilterPing},
        {K::Filter, B::Filter, 1, C::FilterPing, C::FilterPong},
        {K::Filter, B::Filter, 2, C::FilterPong, C::FilterPing},
        {K::Filter, B::Filter, 3, C::FilterPing, C::FilterPong},
    };
    const C outputSource[] = {C::Accumulated, C::FilterPing, C::FilterPong, C::FilterPing, C::FilterPong};
    for (std::uint32_t levels = 0; levels <= 4; ++levels) {
        Planner p;
        p.settings.filter.levels = levels;
        PassFramePlan plan;
        ASSERT_EQ(p.Plan(GoodFrame(), plan), "");
        const std::vector<PassDispatch> schedule = PassFrameSchedule(p.extent, p.layout, plan);
        // The workload counts dispatches from the settings alone, so the two must be kept in step:
        // nine fixed ones, one per filter level and the output, 14 for four levels. The assertion
        // also protects the loop below, which indexes the schedule by the expected length.
        ASSERT_EQ(schedule.size(), PassFrameWorkload(p.settings).dispatches) << levels << " levels";
        std::vector<Step> expected(std::begin(head), std::end(head));
        expected.insert(expected.end(), filters, filters + levels);
        expected.push_back({K::Output, B::Output, 0, outputSource[levels], C::None});
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const PassDispatch& d = schedule[i];
            SCOPED_TRACE(testing::Message() << levels << " filter levels, dispatch " << i);
            EXPECT_EQ(d.kernel, expected[i].kernel);
            EXPECT_EQ(d.block, expected[i].block);
            EXPECT_EQ(d.blockIndex, expected[i].index);
            EXPECT_EQ(d.source, expected[i].source);
            EXPECT_EQ(d.target, expected[i].target);
        }
        EXPECT_EQ(PassFinalColourSource(levels), outputSource[levels]);
    }
}

// Areas round up twice. Each reduce level halves the one before, 641 to 321, 161, 81 and 41, and
// each area is then split into groups of 8 x 8, so 641 needs 81 groups and 361 needs 46. Only the
// last dispatch covers the 1281 x 721 output, with 161 x 91 groups.
TEST(PassFrameSchedule, OffsetsAreasAndGroupsOfTheDefaults) {
    Planner p;
    p.extent = MakeWorkScaleExtent(1281, 721, 2);  // 641 x 361 work pixels
    PassFramePlan plan;
    ASSERT_EQ(p.Plan(GoodFrame(), plan), "");
    const std::vector<PassDispatch> s = PassFrameSchedule(p.extent, p.layout, plan);
    ASSERT_EQ(s.size(), 14u);
    const PassParameterLayout& l = p.layout;
    struct Row {
        bool dynamic;
        std::uint32_t offset, width, height, groupsX, groupsY;
    };
    // The offsets are compared with the layout's own fields, so the rows stay valid if block sizes
    // or alignment change. Normal, level 0 and gather share hierarchy block 0, while pack reads
    // the gather block.
    const Row rows[14] = {
        {true, l.hierarchy[0], 641, 361, 81, 46},  // normal
        {true, l.hierarchy[0], 641, 361, 81, 46},  // level 0
        {true, l.hierarchy[1], 321, 181, 41, 23},  // reduce 1
        {true, l.hierarchy[2], 161, 91, 21, 12},   // reduce 2
        {true, l.hierarchy[3], 81, 46, 11, 6},     // reduce 3
        {true, l.hierarchy[4], 41, 23, 6, 3},      // reduce 4
        {true, l.hierarchy[0], 641, 361, 81, 46},  // gather
        {false, l.gather, 641, 361, 81, 46},       // pack
        {false, l.temporal, 641, 361, 81, 46},     // temporal
        {true, l.filter[0], 641, 361, 81, 46},     // filter levels
        {true, l.filter[1], 641, 361, 81, 46},    {true, l.filter[2], 641, 361, 81, 46},
        {true, l.filter[3], 641, 361, 81, 46},    {true, l.upsample, 1281, 721, 161, 91},  // upsample over the output
    };
    for (std::size_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(testing::Message() << "dispatch " << i);
        EXPECT_EQ(s[i].dynamic, rows[i].dynamic);
        EXPECT_EQ(s[i].offset, rows[i].offset);
        EXPECT_EQ(s[i].width, rows[i].width);
        EXPECT_EQ(s[i].height, rows[i].height);
        EXPECT_EQ(s[i].groupsX, rows[i].groupsX);
        EXPECT_EQ(s[i].groupsY, rows[i].groupsY);
    }
    EXPECT_EQ(s.back().kernel, PassKernel::Upsample);
    EXPECT_EQ(s.back().block, PassParameterBlock::Upsample);
    // The default four filter levels end in FilterPong, so the upsample must read that image.
    EXPECT_EQ(s.back().source, PassColourSource::FilterPong);

    // Neither the normal source nor the shading switches change the schedule.
    SetPassShadingNormals(p.settings, true);
    PassFrame face = GoodFrame();
    face.normalSource = GeometricNormalSource::FromDepth;
    PassFramePlan shaded;
    ASSERT_EQ(p.Plan(face, shaded), "");
    // Compares whole dispatches, offsets included, so a switch that added a pass or moved a block
    // would show here.
    EXPECT_EQ(PassFrameSchedule(p.extent, p.layout, shaded), s);
}

}  // namespace
