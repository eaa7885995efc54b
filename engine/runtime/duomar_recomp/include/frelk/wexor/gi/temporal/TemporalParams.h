#pragma once
// The temporal kernel's std140 TemporalParams block as a C++ record (fourteen rows of four 32-bit values,
// copied into the parameter buffer unchanged) and the function that fills it from the frame, the settings
// and the frame's reset decision. Doubles are narrowed to float, counts stay unsigned.
#include <cstdint>

#include "frelk/wexor/gi/temporal/TemporalFrameState.h"
#include "frelk/wexor/gi/temporal/TemporalHistoryState.h"
#include "frelk/wexor/gi/temporal/TemporalSettings.h"

namespace Frelk::Renderer::DiffuseGi {

// Flag bits of extent[2].
inline constexpr std::uint32_t kTemporalReset = 1;
inline constexpr std::uint32_t kTemporalShadingNormals = 2;

struct TemporalParams {
    std::uint32_t extent[4] = {};  // width, height, flags, window radius
    std::uint32_t modes[4] = {};   // tile edge, reconstruct, flow and depth, surface ids
    float view_x[4] = {};
    float view_y[4] = {};
    float prev_x[4] = {};
    float prev_y[4] = {};
    float rot0[4] = {};  // rotation row, then that row's translation
    float rot1[4] = {};
    float rot2[4] = {};
    float motion[4] = {};      // motion scale x, y; jitter compensation x, y
    float accumulate[4] = {};  // alphaMin, varianceFrames, exposure ratio, 1 / alphaMin
    float change[4] = {};      // changeLow, changeHigh, changeFloorJ, changeFloorA
    float geometry[4] = {};    // planeSine, planeDepth, normalCos, hardEdgeRatio (0 without shading normals)
    float moving[4] = {};      // movingFlow, movingDepth, movingConfidence, 0
};
static_assert(sizeof(TemporalParams) == 224, "TemporalParams is fourteen std140 rows of 16 bytes");

TemporalParams MakeTemporalShaderParams(const TemporalFrameState& frame, const TemporalSettings& settings,
                                        const TemporalHistoryState::Plan& plan);

}  // namespace Frelk::Renderer::DiffuseGi
