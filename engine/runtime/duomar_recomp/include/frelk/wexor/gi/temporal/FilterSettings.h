#pragma once
// The tuning of the diffuse GI edge-aware filter: how many a-trous levels run and how the plane, normal
// and luminance edge stops weigh the taps. The defaults are the pass defaults. Validation returns a static
// text, empty when valid, else the first failing rule's message; a NaN fails every rule it reaches.
#include <cstdint>

namespace Frelk::Renderer::DiffuseGi {

struct FilterSettings {
    std::uint32_t levels = 4;  // 0..8
    double luminanceSigma = 4.0;
    double relativeEpsilon = 0.01;
    double planeSine = 0.05;
    double planeDepth = 0.001;
    double normalCos = 0.9;
    std::uint32_t workerThreads = 1;  // CPU reference only
    bool shadingNormals = false;
    double hardEdgeRatio = 0.5;
};

const char* ValidateFilterSettings(const FilterSettings& settings);

}  // namespace Frelk::Renderer::DiffuseGi
