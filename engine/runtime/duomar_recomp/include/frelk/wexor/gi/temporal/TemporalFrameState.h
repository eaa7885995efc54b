#pragma once
// The per-frame inputs of the diffuse GI temporal stage, filled by the frame plan from the pass frame, and
// their validation (a static text, empty when valid, else the first failing rule's message).
#include <array>
#include <cstdint>

#include "frelk/wexor/gi/temporal/RigidTransform.h"

namespace Frelk::Renderer::DiffuseGi {

// Where each pixel's previous view-space position comes from.
enum TemporalReprojection : std::uint8_t {
    PreviousPositions = 0,  // supplied per pixel
    FlowAndDepth = 1,       // cameraToPrevious applied to the reconstructed position; motion detects movers
};

struct TemporalFrameState {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t frameIndex = 0;  // carried along; no decision reads it
    std::uint32_t viewId = 0;
    bool resetHistory = false;
    bool invalidateHistory = false;
    double preExposure = 1.0;
    std::uint64_t transportKey = 0;
    // The UV-to-ray map: for u, v in 0..1 the view-space ray is
    // (viewX[0] u + viewX[1] v + viewX[2], viewY[0] u + viewY[1] v + viewY[2], -1).
    std::array<double, 3> viewX = {};
    std::array<double, 3> viewY = {};
    std::array<double, 2> jitter = {};  // work pixels
    RigidTransform cameraToPrevious;
    // 0 undeclared; 1 from the pixel to its previous position; 2 from the previous position to the pixel.
    std::uint8_t motionDirection = 0;
    // 0 undeclared; 1 image units (times the extent); 2 pixels.
    std::uint8_t motionUnits = 0;
    // 0 undeclared; 1 no correction; 2 corrected by previous minus current jitter.
    std::uint8_t jitterConvention = 0;
    std::uint8_t reprojection = PreviousPositions;
    bool hasSurfaceIds = false;
};

const char* ValidateTemporalFrameState(const TemporalFrameState& frame);

}  // namespace Frelk::Renderer::DiffuseGi
