#pragma once
// The filter's input record and its per-level std140 FilterParams block (five rows of four 32-bit values,
// copied into the parameter buffer unchanged). The GPU path reads only the extent and the UV-to-ray map of
// a FilterInput; the per-pixel vectors (row-major, index y * width + x) serve the CPU reference.
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/temporal/FilterSettings.h"

namespace Frelk::Renderer::DiffuseGi {

struct FilterInput {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<double, 3> viewX = {};  // UV-to-ray map of the current view
    std::array<double, 3> viewY = {};
    std::vector<double> depth;      // one per pixel, above 0 for a surface
    std::vector<double> normals;    // three per pixel, geometric
    std::vector<double> colour;     // three per pixel, J
    std::vector<double> a;          // one per pixel
    std::vector<double> varianceJ;  // of J's luminance
    std::vector<double> varianceA;
    std::vector<double> shadingNormals;  // three per pixel, or empty
};

struct FilterParams {
    std::uint32_t extent[4] = {};  // width, height, tap step, 0
    float view_x[4] = {};
    float view_y[4] = {};
    float weights[4] = {};  // luminanceSigma, relativeEpsilon, planeSine, planeDepth
    float normals[4] = {};  // normalCos; hardEdgeRatio and 1 with shading normals, else 0 and 0; 0
};
static_assert(sizeof(FilterParams) == 80, "FilterParams is five std140 rows of 16 bytes");

// The block of one level: taps 2 to the min(level, 30) pixels apart.
FilterParams MakeFilterShaderParams(const FilterInput& input, const FilterSettings& settings, unsigned level);

}  // namespace Frelk::Renderer::DiffuseGi
