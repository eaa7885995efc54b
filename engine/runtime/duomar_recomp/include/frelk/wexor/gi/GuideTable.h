#pragma once
// Direction guiding of the GI gather: per-region tables of section-angle densities, the learnt per-region
// bin memory they come from, the blending rates, and the float layouts the kernels read them in.
#include <cstdint>
#include <vector>

namespace Frelk::Renderer::DiffuseGi {

struct GuideTable {
    std::uint32_t ViewportWidth = 0;
    std::uint32_t ViewportHeight = 0;
    std::uint32_t RegionSizeLog2 = 0;  // regions are 2^log2 pixels square
    std::uint32_t RegionsAcross = 0;
    std::uint32_t RegionsDown = 0;
    std::uint32_t Bins = 0;
    std::vector<double> Cdf;        // bins + 1 per region
    std::vector<double> Densities;  // bins per region
};

struct GuideField {
    std::uint32_t Bins = 0;
    std::vector<double> Memory;       // bins per region
    std::vector<std::uint8_t> Valid;  // one per region; its size is the region count
};

struct GuidingSettings {
    double Mix = 0.5;   // weight of the learnt share against the uniform one
    double Rate = 0.1;  // weight of a frame's estimate against the memory
};

// Per region its bins + 1 CDF values, then its bins densities; empty without regions.
std::vector<float> PackGuideTable(const GuideTable& table);
// Per region its bins memory values, then 1 when the region is valid, else 0.
std::vector<float> PackGuideState(const GuideField& field);

}  // namespace Frelk::Renderer::DiffuseGi
