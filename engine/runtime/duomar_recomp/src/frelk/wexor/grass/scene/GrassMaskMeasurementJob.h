#pragma once
// The mask measurement that the scene bridge runs on a thread of its own: how much of each overlay's
// texture covers one grass source, as one footprint per overlay. It works only on the copies it is
// given and the shared, immutable overlay set, never on the bridge.
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"

namespace Frelk::Wexor {

struct GrassMaskMeasurementJob {
    GrassSceneMesh source;
    std::vector<GrassSceneMesh> candidates;  // each with an overlay alpha of its own
    std::shared_ptr<const GrassOverlaySet> set;
    std::uint64_t generation = 0;
};

// The footprints of the candidates over the source's triangles, those with an area above 0 in candidate
// order; one diagnostics line per footprint when KESTROWE_GRASS_MASK_DIAGNOSTICS is set. Whatever an
// overlay's texture resolver throws leaves the job.
GrassSceneBridge::MaskMeasurement RunGrassMaskMeasurement(GrassMaskMeasurementJob job);

}  // namespace Frelk::Wexor
