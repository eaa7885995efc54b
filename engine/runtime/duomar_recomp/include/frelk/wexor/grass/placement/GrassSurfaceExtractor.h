#pragma once
// Blade anchors from one grass source surface and the scalar mask of its grass texture: candidates in
// proportion to each triangle's area within the anchor budget, thinned by the rule's mask level, the
// cluster noise and the overlays, then by minimum spacing. A pure function of its inputs: the same
// anchors in the same order whatever the thread count. Unusable input (no budget or density, an empty
// mask, degenerate, non-finite or too steep triangles, bad indices) yields fewer anchors, never an error.
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/placement/GrassAnchor.h"
#include "frelk/wexor/grass/placement/GrassSourceSurface.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

class GrassSurfaceExtractor {
public:
    // At most budget anchors. A view-limited surface is first cut so that no piece has an edge longer
    // than 400 world units (within a depth limit), and the budget goes mostly to what the camera sees.
    static std::vector<GrassAnchor> Extract(const GrassSourceSurface& surface, const GrassPlacementRule& rule,
                                            const GrassGenerationSettings& generation, const GrassScalarMask& mask,
                                            std::uint32_t budget);

    // The extraction proper, on the surface as it is.
    static std::vector<GrassAnchor> ExtractAnchors(const GrassSourceSurface& surface, const GrassPlacementRule& rule,
                                                   const GrassGenerationSettings& generation,
                                                   const GrassScalarMask& mask, std::uint32_t budget);
};

}  // namespace Frelk::Wexor
