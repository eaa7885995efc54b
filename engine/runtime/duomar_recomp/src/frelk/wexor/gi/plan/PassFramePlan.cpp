/*
 * Builds the shader parameters for one frame and packs them into a byte image at the offsets of a
 * PassParameterLayout. PlanPassFrame runs its checks first and returns their reason before it
 * touches the plan, so a refused frame leaves the caller's plan unchanged. Once they pass, the
 * plan is rebuilt from defaults and only the byte storage is carried over. Gather, temporal and
 * filter parameters share one work-resolution camera, and the finished plan also holds the level
 * counts and sizes that PassFrameSchedule reads.
 */
#include "frelk/wexor/gi/plan/PassFramePlan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "frelk/wexor/gi/plan/PassWorkload.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// The largest finite 16-bit float, (2 - 1/1024) * 32768.
constexpr double kHalfMax = 65504.0;

// A layout not made by MakePassParameterLayout may place a block past its end; that block is left out
// rather than written beyond the image.
template <typename Block>
void Place(std::vector<std::uint8_t>& bytes, std::uint32_t offset, const Block& block) {
    // The first test keeps the subtraction in the second from wrapping when the offset lies beyond
    // the image.
    if (offset <= bytes.size() && sizeof(Block) <= bytes.size() - offset) {
        std::memcpy(bytes.data() + offset, &block, sizeof(Block));
    }
}

UpsampleShaderParams MakeUpsampleParams(const PassExtent& extent, const PassSettings& settings,
                                        const DepthCamera& output, const DepthCamera& work, bool writeA, float limit) {
    UpsampleShaderParams p;
    p.output_extent[0] = extent.outputWidth;
    p.output_extent[1] = extent.outputHeight;
    p.output_extent[2] = writeA ? 1u : 0u;
    p.work[0] = extent.width;
    p.work[1] = extent.height;
    p.work[2] = extent.workScale;
    p.work[3] = extent.workPhase;
    // Stores one camera row as three coefficients and a zero fourth component.
    const auto row = [](float(&dst)[4], double a, double b, double c) {
        dst[0] = static_cast<float>(a);
        dst[1] = static_cast<float>(b);
        dst[2] = static_cast<float>(c);
        dst[3] = 0.0f;
    };
    row(p.output_x, output.Ax, output.Bx, output.Cx);
    row(p.output_y, output.Ay, output.By, output.Cy);
    row(p.work_x, work.Ax, work.Bx, work.Cx);
    row(p.work_y, work.Ay, work.By, work.Cy);
    p.surface[0] = static_cast<float>(settings.upsamplePlaneSine);
    p.surface[1] = static_cast<float>(settings.upsamplePlaneDepth);
    p.surface[2] = static_cast<float>(settings.upsampleNormalCos);
    p.surface[3] = limit;
    // Must follow the row calls: the ratio travels in the fourth component of output_x, which row
    // has just set to zero.
    if (settings.upsampleShadingNormals) {
        p.output_extent[3] = kUpsampleShadingNormals;
        p.output_x[3] = static_cast<float>(settings.upsampleHardEdgeRatio);
    }
    return p;
}

}  // namespace

OutputShaderParams MakeOutputShaderParams(const PassExtent& extent, std::uint32_t mode, bool writeA) {
    OutputShaderParams p;
    const std::uint32_t a = writeA ? 1u : 0u;
    // A work-scale pass writes its whole output, so no viewport offset is stored. Otherwise the
    // outputs share the buffer extent and the viewport's offset and size are passed on.
    if (extent.workScale > 1) {
        p.extent[0] = extent.outputWidth;
        p.extent[1] = extent.outputHeight;
        p.viewport[0] = extent.outputWidth;
        p.viewport[1] = extent.outputHeight;
    } else {
        p.extent[0] = extent.width;
        p.extent[1] = extent.height;
        p.extent[2] = extent.viewportX;
        p.extent[3] = extent.viewportY;
        p.viewport[0] = extent.viewportWidth;
        p.viewport[1] = extent.viewportHeight;
    }
    p.viewport[2] = mode;
    p.viewport[3] = a;
    p.limits[0] = static_cast<float>(kHalfMax);
    return p;
}

const char* ValidatePassFrame(const PassFrame& frame, const PassInputLayout& inputs) {
    if (const char* m = ValidateDepthCamera(frame.camera); *m != '\0') {
        return m;
    }
    // The check runs one way: a frame may not declare an input the layout lacks, but it may leave
    // unused one that the layout provides.
    if (frame.reprojection == PreviousPositions && !inputs.previousPositions) {
        return "previous positions declared but not provided";
    }
    if (frame.hasSurfaceIds && !inputs.surfaceIds) {
        return "surface ids declared but not provided";
    }
    return "";
}

const char* PlanPassFrame(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& inputs,
                          const PassParameterLayout& layout, const TemporalHistoryState& history,
                          const PassFrame& frame, PassFramePlan& plan, bool writeA) {
    if (const char* m = ValidatePassFrame(frame, inputs); *m != '\0') {
        return m;
    }
    // Equals frame.camera when there is no work scale. Stages that run on the work buffer must use
    // this one; the frame's own camera is needed again just for the upsample, which relates both
    // grids.
    const DepthCamera work = WorkScaleCamera(frame.camera, extent);

    GatherInput input;
    input.BufferWidth = extent.width;
    input.BufferHeight = extent.height;
    input.ViewportX = extent.viewportX;
    input.ViewportY = extent.viewportY;
    input.ViewportWidth = extent.viewportWidth;
    input.ViewportHeight = extent.viewportHeight;
    input.Camera = work;
    input.NormalSource = frame.normalSource;
    // A copy, so that setting the frame index does not alter the caller's settings.
    GatherSettings gather = settings.gather;
    gather.Sequence.Frame = frame.frameIndex;

    TemporalFrameState state;
    state.width = extent.viewportWidth;
    state.height = extent.viewportHeight;
    state.frameIndex = frame.frameIndex;
    state.viewId = frame.viewId;
    state.resetHistory = frame.resetHistory;
    state.invalidateHistory = frame.invalidateHistory;
    state.preExposure = frame.preExposure;
    state.transportKey = PassTransportKey(settings, frame.normalSource);
    state.viewX = {work.Ax, work.Bx, work.Cx};
    state.viewY = {work.Ay, work.By, work.Cy};
    state.jitter = frame.jitter;
    // At scale 2, a jitter of 0.5 output pixels becomes 0.25 work pixels. At scale 1 the two units
    // are the same and the value stays as given.
    if (extent.workScale >= 2) {
        // The temporal stage measures jitter in work pixels.
        state.jitter = {frame.jitter[0] / extent.workScale, frame.jitter[1] / extent.workScale};
    }
    state.cameraToPrevious = frame.cameraToPrevious;
    state.motionDirection = frame.motionDirection;
    state.motionUnits = frame.motionUnits;
    state.jitterConvention = frame.jitterConvention;
    state.reprojection = frame.reprojection;
    state.hasSurfaceIds = frame.hasSurfaceIds;
    if (const char* m = ValidateTemporalFrameState(state); *m != '\0') {
        return m;
    }

    // Every check has passed: from here on the plan is written. The byte image keeps its storage across
    // frames.
    std::vector<std::uint8_t> bytes = std::move(plan.parameterBytes);
    // The byte storage had to be moved out before this reset, which would otherwise discard it.
    // Fields that are not assigned below hold their defaults, not last frame's values.
    plan = PassFramePlan{};
    plan.state = state;
    plan.camera = work;

    plan.gatherParams = MakeGatherShaderParams(input, gather);
    // MakeGatherShaderParams receives only the gather settings, so this pass-level choice is added
    // to its mode bits afterwards.
    if (PassUsesShadingNormals(settings)) {
        plan.gatherParams.modes[3] |= kGatherCarryShading;
    }
    plan.hierarchy = PassUsesHierarchy(settings);

    const M4ShaderParams m4 = MakeM4ShaderParams(input, gather, settings.hierarchy, nullptr, nullptr, nullptr, false);
    // The blocks are copies that differ only in build[0], the level they are for. All of them are
    // filled whatever hierarchyLevels says; PassFrameSchedule picks how many to dispatch and takes
    // their sizes from levelSizes.
    for (std::uint32_t l = 0; l < kPassHierarchyBlocks; ++l) {
        plan.hierarchyParams[l] = m4;
        plan.hierarchyParams[l].build[0] = l;
        plan.levelSizes[l] = {m4.level[l][0], m4.level[l][1]};
    }
    plan.hierarchyLevels = PassHierarchyLevels(settings);

    // The decision and the temporal parameters must come from the same state and settings, and the
    // plan keeps that state beside them.
    const TemporalHistoryState::Plan decision = history.Prepare(state, settings.temporal);
    plan.reasons = decision.reasons;
    plan.temporalParams = MakeTemporalShaderParams(state, settings.temporal, decision);

    FilterInput filter;
    filter.width = extent.viewportWidth;
    filter.height = extent.viewportHeight;
    filter.viewX = state.viewX;
    filter.viewY = state.viewY;
    plan.filterLevels = settings.filter.levels;
    // Blocks past settings.filter.levels are filled as well, so the byte image has the same set of
    // blocks whatever the level count.
    for (std::uint32_t l = 0; l < kPassFilterBlocks; ++l) {
        plan.filterParams[l] = MakeFilterShaderParams(filter, settings.filter, l);
    }

    // A setting above the half-float range is cut to it: 100000 becomes 65504.
    const float limit = static_cast<float>(std::min(settings.outputLimit, kHalfMax));
    plan.outputParams = MakeOutputShaderParams(extent, 0, writeA);
    // Replaces the default from MakeOutputShaderParams; the clear block made next keeps that
    // default.
    plan.outputParams.limits[0] = limit;
    plan.clearParams = MakeOutputShaderParams(extent, 1, writeA);
    // Without a work scale the upsample block keeps its defaults, yet it is still placed in the
    // image below.
    if (extent.workScale > 1) {
        plan.upsampleParams = MakeUpsampleParams(extent, settings, frame.camera, work, writeA, limit);
    }

    // Zeroes the whole image, so the alignment gaps between blocks never hold bytes from an
    // earlier frame.
    bytes.assign(layout.bytes, 0);
    Place(bytes, layout.gather, plan.gatherParams);
    for (std::uint32_t l = 0; l < kPassHierarchyBlocks; ++l) {
        Place(bytes, layout.hierarchy[l], plan.hierarchyParams[l]);
    }
    Place(bytes, layout.temporal, plan.temporalParams);
    for (std::uint32_t l = 0; l < kPassFilterBlocks; ++l) {
        Place(bytes, layout.filter[l], plan.filterParams[l]);
    }
    Place(bytes, layout.output, plan.outputParams);
    Place(bytes, layout.outputClear, plan.clearParams);
    Place(bytes, layout.upsample, plan.upsampleParams);
    plan.parameterBytes = std::move(bytes);
    return "";
}

}  // namespace Frelk::Renderer::DiffuseGi
