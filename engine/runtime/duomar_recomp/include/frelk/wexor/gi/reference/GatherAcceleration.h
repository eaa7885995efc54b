#pragma once
// What an accelerated reference gather may lean on besides the frame; every pointer may be null. So far
// only the hierarchy is read.
#include <cstdint>
#include <vector>

namespace Frelk::Renderer::DiffuseGi {

struct DepthHierarchy;
struct GuideTable;
struct NoiseMask;

// One section of one pixel, as the guide records keep it. A reset record is (0, 0, 0, all ones).
struct GuideSample {
    double Luminance = 0.0;
    double Density = 0.0;
    double Phi = 0.0;
    std::uint32_t Bin = 0xFFFFFFFFu;
};

struct GatherAcceleration {
    const DepthHierarchy* Hierarchy = nullptr;
    const GuideTable* Guide = nullptr;
    const NoiseMask* Noise = nullptr;
    std::vector<GuideSample>* Records = nullptr;
};

}  // namespace Frelk::Renderer::DiffuseGi
