#pragma once
// One diffuse GI frame planned on the CPU: the validated per-frame inputs turned into the camera at work
// scale, the temporal frame state and history decision, every kernel parameter block and one byte image of
// all blocks at their PassParameterLayout offsets, which the pass uploads with one command-stream update.
// Planning is a pure function of its arguments; every check comes before the plan is written, so a failed
// frame leaves the plan as it was. Failures are static texts; nothing here throws.
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/DepthCamera.h"
#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/kernels/DiffuseGiOutputShader.h"
#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"
#include "frelk/wexor/gi/kernels/GatherShaderParams.h"
#include "frelk/wexor/gi/kernels/M4ShaderParams.h"
#include "frelk/wexor/gi/plan/PassExtent.h"
#include "frelk/wexor/gi/plan/PassParameterLayout.h"
#include "frelk/wexor/gi/plan/PassResourcePlan.h"
#include "frelk/wexor/gi/plan/PassSettings.h"
#include "frelk/wexor/gi/temporal/FilterParams.h"
#include "frelk/wexor/gi/temporal/RigidTransform.h"
#include "frelk/wexor/gi/temporal/TemporalFrameState.h"
#include "frelk/wexor/gi/temporal/TemporalHistoryState.h"
#include "frelk/wexor/gi/temporal/TemporalParams.h"

namespace Frelk::Renderer::DiffuseGi {

struct PassFrame {
    DepthCamera camera;  // the UV-to-ray map at output resolution
    GeometricNormalSource normalSource = GeometricNormalSource::FromDepth;
    std::uint64_t frameIndex = 0;  // also the gather's rotation-sequence frame
    std::uint32_t viewId = 0;
    bool resetHistory = false;
    bool invalidateHistory = false;
    double preExposure = 1.0;
    std::array<double, 2> jitter = {};  // output pixels
    RigidTransform cameraToPrevious;
    std::uint8_t motionDirection = 0;  // 0 undeclared
    std::uint8_t motionUnits = 0;
    std::uint8_t jitterConvention = 0;
    std::uint8_t reprojection = PreviousPositions;
    bool hasSurfaceIds = false;
};

namespace detail {
// The temporal state of a plan that nothing has filled yet.
inline TemporalFrameState FreshPlanState() {
    TemporalFrameState state;
    state.motionDirection = 1;
    state.motionUnits = 1;
    state.jitterConvention = 1;
    state.reprojection = FlowAndDepth;
    return state;
}
}  // namespace detail

struct PassFramePlan {
    std::uint32_t reasons = 0;  // reset-reason bits of this frame; 0 when the history is used
    TemporalFrameState state = detail::FreshPlanState();
    DepthCamera camera{DepthEncoding::Perspective, 0.1, 100.0};  // addresses work pixels
    bool hierarchy = false;
    std::uint32_t hierarchyLevels = 0;                                            // dispatched: 0 without the hierarchy
    std::array<std::array<std::uint32_t, 2>, kPassHierarchyBlocks> levelSizes{};  // cells per level
    std::uint32_t filterLevels = 0;
    GatherShaderParams gatherParams;
    std::array<M4ShaderParams, kPassHierarchyBlocks> hierarchyParams{};
    TemporalParams temporalParams;
    std::array<FilterParams, kPassFilterBlocks> filterParams{};
    OutputShaderParams outputParams;           // final mode
    OutputShaderParams clearParams;            // neutral mode
    UpsampleShaderParams upsampleParams;       // all zero without a work scale
    std::vector<std::uint8_t> parameterBytes;  // every block at its layout offset, zero between them
};

// `history` is only read; the pass commits it after recording. `writeA`: the current outputs include an
// accessibility image.
const char* PlanPassFrame(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& inputs,
                          const PassParameterLayout& layout, const TemporalHistoryState& history,
                          const PassFrame& frame, PassFramePlan& plan, bool writeA);

// The camera, previous-position and surface-id checks of PlanPassFrame on their own.
const char* ValidatePassFrame(const PassFrame& frame, const PassInputLayout& inputs);

// The output block for an extent in mode 0 (final) or 1 (neutral). At a work scale it covers the whole
// output image.
OutputShaderParams MakeOutputShaderParams(const PassExtent& extent, std::uint32_t mode, bool writeA);

}  // namespace Frelk::Renderer::DiffuseGi
