#pragma once
// Fits the published perspective camera to what the frame's draws agreed on: their projection scales (a
// zoom the game applied in its own matrices) and their view matrix (the camera's actual place).
#include <array>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/scene/PicaProjectionDecoding.h"

namespace Frelk::Wexor {

// The state with its projection and world-to-clip x and y rows scaled by sample / |state scale| and its
// frustum narrowed to match; unchanged unless both ratios are finite and strictly between 0.25 and 4.
PicaPerspectiveCameraState ApplySampleProjection(const PicaPerspectiveCameraState& state,
                                                 const SampleProjection& projection);

// The state placed by the view matrix (eye and look direction from its inverse, world-to-clip =
// projection × view, sequence 0); unchanged when the matrix does not invert or has no look direction.
PicaPerspectiveCameraState ResolveSamplePerspective(const PicaPerspectiveCameraState& state,
                                                    const std::array<float, 16>& view);

}  // namespace Frelk::Wexor
