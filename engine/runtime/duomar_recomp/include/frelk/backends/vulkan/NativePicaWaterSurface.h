#pragma once
// What the water side-path found out about one draw: whether it matched one of the scene's water bodies,
// derived a body of its own or is a water texture of the catalog, with the body it derived and its
// world-space triangles. An empty record (the default) means the draw is no water surface. The side-path
// that fills it is not part of the renderer yet, so every draw reads as an empty record.
#include <cstdint>
#include <memory>
#include <optional>

#include "frelk/interfaces/PicaSceneWater.h"

namespace Frelk {

struct NativePicaWaterSurface {
    bool matchedSceneBody = false;  // the draw lies on a water body the light binding carries
    bool derivedBody = false;       // the draw's own geometry makes a body
    bool catalogWater = false;      // the draw samples a texture the water catalog names
    std::uint32_t triangleCount = 0;
    // The body a flat catalog water draw that no scene body reaches makes of itself.
    std::optional<RendererDuomar::PicaSceneWaterBody> derivedWaterBody;
    // The world-space triangles of a catalog water draw, and their identity.
    std::shared_ptr<const RendererDuomar::PicaWaterTriangles> triangles;
    std::uint64_t trianglesKey = 0;

    bool Empty() const {
        return !matchedSceneBody && !derivedBody && !catalogWater && triangleCount == 0 && !derivedWaterBody &&
               !triangles;
    }
};

}  // namespace Frelk
