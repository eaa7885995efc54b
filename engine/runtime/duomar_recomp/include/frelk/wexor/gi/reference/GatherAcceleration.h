#pragma once
// What an accelerated reference gather may lean on besides the frame; every pointer may be null: a depth
// hierarchy for the footprint and the caches, a guide table for guided sections and their records, a
// blue-noise mask for the rotations, and a list that receives one guide record per pixel and section.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"

namespace Frelk::Renderer::DiffuseGi {

struct DepthHierarchy;
struct GuideTable;
struct NoiseMask;

// One section of one pixel, as the guide records keep it. A reset record is (0, 0, 0, all ones).
struct GuideSample {
    double Luminance = 0.0;  // of the section's radiance sum
    double Density = 0.0;    // of the section's angle; 1/pi for a uniform section
    double Phi = 0.0;
    std::uint32_t Bin = 0xFFFFFFFFu;  // all ones for none
};

struct GatherAcceleration {
    const DepthHierarchy* Hierarchy = nullptr;
    const GuideTable* Guide = nullptr;
    const NoiseMask* Noise = nullptr;
    std::vector<GuideSample>* Records = nullptr;
};

// Empty when the acceleration carries everything the settings switch on, for this input's viewport; else
// the first failing test's message. Never throws.
const char* ValidateGatherAcceleration(const GatherInput& input, const GatherSettings& settings,
                                       const GatherAcceleration& acceleration);

}  // namespace Frelk::Renderer::DiffuseGi
