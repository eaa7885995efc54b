/*
 * Packs a frame, the settings and the history plan into rows of four shader values, narrowing
 * doubles to float on the way. The plan must come from TemporalHistoryState::Prepare for the same
 * frame, because its reset flag decides which history inputs are filled in. Nothing is validated
 * here, so the ranges tested by the Validate functions are preconditions.
 */
#include "frelk/wexor/gi/temporal/TemporalParams.h"

#include <algorithm>
#include <array>

namespace Frelk::Renderer::DiffuseGi {

namespace {

void SetMapRow(float (&row)[4], const std::array<double, 3>& map) {
    row[0] = static_cast<float>(map[0]);
    row[1] = static_cast<float>(map[1]);
    row[2] = static_cast<float>(map[2]);
    row[3] = 0.0f;
}

// Builds one row of a 3 x 4 matrix. Row 1, for example, takes rotation[3] to rotation[5] and puts
// translation[1] in the fourth place.
void SetRotationRow(float (&row)[4], const RigidTransform& transform, int r) {
    row[0] = static_cast<float>(transform.rotation[r * 3 + 0]);
    row[1] = static_cast<float>(transform.rotation[r * 3 + 1]);
    row[2] = static_cast<float>(transform.rotation[r * 3 + 2]);
    row[3] = static_cast<float>(transform.translation[r]);
}

}  // namespace

TemporalParams MakeTemporalShaderParams(const TemporalFrameState& frame, const TemporalSettings& settings,
                                        const TemporalHistoryState::Plan& plan) {
    TemporalParams p;
    // The exponent is capped at 3, so the edge is 1, 2, 4 or 8. An edge of 8 gives radius 4, while
    // the untiled case uses radius 1 instead of half of 1, which would be 0.
    const std::uint32_t tileEdge = 1u << std::min<std::uint32_t>(settings.tileLog2, 3);
    const bool tiled = settings.tileLog2 > 0;
    const std::uint32_t radius = tiled ? tileEdge / 2 : 1;
    const std::uint32_t flags =
        (plan.reset ? kTemporalReset : 0u) | (settings.shadingNormals ? kTemporalShadingNormals : 0u);
    p.extent[0] = frame.width;
    p.extent[1] = frame.height;
    p.extent[2] = flags;
    p.extent[3] = radius;
    p.modes[0] = tileEdge;
    // The reconstruct setting has no effect without tiles.
    p.modes[1] = tiled && settings.reconstruct ? 1u : 0u;
    p.modes[2] = frame.reprojection == FlowAndDepth ? 1u : 0u;
    p.modes[3] = frame.hasSurfaceIds ? 1u : 0u;
    SetMapRow(p.view_x, frame.viewX);
    SetMapRow(p.view_y, frame.viewY);
    // On a reset the plan holds the current maps, so these rows equal view_x and view_y.
    SetMapRow(p.prev_x, plan.previousViewX);
    SetMapRow(p.prev_y, plan.previousViewY);
    SetRotationRow(p.rot0, frame.cameraToPrevious, 0);
    SetRotationRow(p.rot1, frame.cameraToPrevious, 1);
    SetRotationRow(p.rot2, frame.cameraToPrevious, 2);
    // A motion vector that points from the previous position to the pixel is followed backwards.
    const double sign = frame.motionDirection == 1 ? 1.0 : -1.0;
    const bool imageUnits = frame.motionUnits == 1;
    // Image-relative motion is scaled to pixels: 0.5 at width 1920 becomes 960, or -960 for the
    // reversed direction. For other units only the sign is applied.
    p.motion[0] = static_cast<float>(sign * (imageUnits ? static_cast<double>(frame.width) : 1.0));
    p.motion[1] = static_cast<float>(sign * (imageUnits ? static_cast<double>(frame.height) : 1.0));
    // The jitter difference is previous minus current, so 0.25 before and -0.25 now gives 0.5. It
    // is skipped on a reset, where the stored jitter belongs to an unusable history.
    if (frame.jitterConvention == 2 && !plan.reset) {
        p.motion[2] = static_cast<float>(plan.previousJitter[0] - frame.jitter[0]);
        p.motion[3] = static_cast<float>(plan.previousJitter[1] - frame.jitter[1]);
    }
    p.accumulate[0] = static_cast<float>(settings.alphaMin);
    p.accumulate[1] = static_cast<float>(settings.varianceFrames);
    p.accumulate[2] = static_cast<float>(plan.exposureRatio);
    // An alphaMin of 0.1 gives 10 here. The division needs alphaMin above 0, which
    // ValidateTemporalSettings demands.
    p.accumulate[3] = static_cast<float>(1.0 / settings.alphaMin);
    p.change[0] = static_cast<float>(settings.changeLow);
    p.change[1] = static_cast<float>(settings.changeHigh);
    p.change[2] = static_cast<float>(settings.changeFloorJ);
    p.change[3] = static_cast<float>(settings.changeFloorA);
    p.geometry[0] = static_cast<float>(settings.planeSine);
    p.geometry[1] = static_cast<float>(settings.planeDepth);
    p.geometry[2] = static_cast<float>(settings.normalCos);
    // Without shading normals the ratio is sent as 0, in step with the missing
    // kTemporalShadingNormals flag.
    p.geometry[3] = settings.shadingNormals ? static_cast<float>(settings.hardEdgeRatio) : 0.0f;
    p.moving[0] = static_cast<float>(settings.movingFlow);
    p.moving[1] = static_cast<float>(settings.movingDepth);
    p.moving[2] = static_cast<float>(settings.movingConfidence);
    return p;
}

}  // namespace Frelk::Renderer::DiffuseGi
