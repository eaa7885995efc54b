#pragma once
// The reference statement of the diffuse GI edge-aware filter: every a-trous level of the filter kernel
// step by step in double or single precision on 1 to 16 worker threads, alternating two working pairs of
// colour and variance like the pass's filter ping and pong. Nothing in the running system calls it.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/DepthHierarchy.h"
#include "frelk/wexor/gi/reference/TemporalAccumulator.h"
#include "frelk/wexor/gi/reference/TemporalFrame.h"
#include "frelk/wexor/gi/temporal/FilterParams.h"
#include "frelk/wexor/gi/temporal/FilterSettings.h"

namespace Frelk::Renderer::DiffuseGi {

// The defaults are those of a pixel without a surface.
struct FilteredPixel {
    bool valid = false;  // finite non-zero normal, finite depth above 0
    Rgb colour;          // filtered J
    double a = 1.0;
    double aClamped = 1.0;
    double varianceJ = 0.0;
    double varianceA = 0.0;
};

// The accumulated frame as filter input: geometry from the frame, J, A and variances from the pixels
// whose history was written; zero colour, A 1 and zero variance elsewhere.
FilterInput MakeFilterInput(const TemporalFrame& frame, const TemporalResult& result);

// All `levels` levels; with 0 levels the input passes through. Empty when the extent is 0, the settings
// fail ValidateFilterSettings or a per-pixel vector does not match the extent (shading normals are used
// only when they hold three values per pixel). A worker thread that cannot be started ends the call with
// its std::system_error.
std::vector<FilteredPixel> FilterImage(const FilterInput& input, const FilterSettings& settings, Precision precision);

}  // namespace Frelk::Renderer::DiffuseGi
