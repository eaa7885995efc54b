#pragma once
// One frame of input to the reference's temporal accumulation: the scalar state the pass's frame plan
// also carries, and the per-pixel buffers the temporal kernel reads, in double precision. Per-pixel
// vectors are row-major, index y x width + x, n = width x height.
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/reference/PixelGather.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"
#include "frelk/wexor/gi/temporal/RigidTransform.h"
#include "frelk/wexor/gi/temporal/TemporalFrameState.h"

namespace Frelk::Renderer::DiffuseGi {

struct TemporalFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t frameIndex = 0;
    std::uint32_t viewId = 0;
    bool resetHistory = false;
    bool invalidateHistory = false;
    double preExposure = 1.0;
    std::uint64_t transportKey = 0;
    std::vector<double> depth;    // n, above 0 for a surface
    std::vector<double> normals;  // 3n, geometric
    std::vector<double> raw;      // 4n: J (r, g, b) and A
    std::array<double, 3> viewX = {};
    std::array<double, 3> viewY = {};
    std::array<double, 2> jitter = {};
    RigidTransform cameraToPrevious;
    std::uint8_t motionDirection = 0;
    std::uint8_t motionUnits = 0;
    std::uint8_t jitterConvention = 0;
    std::vector<double> motion;  // 2n
    std::uint8_t reprojection = PreviousPositions;
    std::vector<double> previousPositions;  // 3n, or empty; required with PreviousPositions
    std::vector<std::uint32_t> surfaceIds;  // n, or empty; 0 = none
    std::vector<double> shadingNormals;     // used only when it holds exactly 3n values
};

// "" or the first failing test: the extent, the buffer sizes, the previous positions, the ids, then the
// frame state's own validation.
const char* ValidateTemporalFrame(const TemporalFrame& frame);

// The scalar fields; hasSurfaceIds when the frame carries ids.
TemporalFrameState TemporalStateOf(const TemporalFrame& frame);

// A frame for a static camera from a CPU gather: viewport extent, the camera's UV-to-ray map, identity
// cameraToPrevious, every convention 1, flow and depth, zero motion; raw J and A from the gathered pixels,
// with depth and normals (and shading normals, when the geometry holds one per pixel) of the receivers.
TemporalFrame MakeTemporalFrame(const GatherInput& input, const PreparedGeometry& geometry,
                                const std::vector<PixelGather>& pixels);

}  // namespace Frelk::Renderer::DiffuseGi
