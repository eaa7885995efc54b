#pragma once
// What the water side path found out about one draw: its world-space bounds, the scene water body that
// covers it and whether any body reaches it, whether it samples a texture the water catalog names (with
// the catalog's flag bits), the body a flat catalog water draw makes of itself when no scene body reaches
// it, and its world-space triangles. An empty record (the default) means the draw is no water surface.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "frelk/interfaces/PicaSceneWater.h"

namespace Frelk {

struct NativePicaWaterSurface {
    std::optional<std::uint32_t> matchedBody;  // the scene body covering at least half of the x/z rectangle
    std::array<float, 3> boundsMin{};
    std::array<float, 3> boundsMax{};
    bool boundsValid = false;
    bool reachesBody = false;   // some scene body touches the bounds
    bool catalogWater = false;  // a texture of the draw is catalog water (flag bits 0 to 2)
    std::optional<RendererDuomar::PicaSceneWaterBody> derivedBody;
    std::uint8_t catalogFlags = 0;  // OR of the flag bytes of every listed texture
    std::shared_ptr<const RendererDuomar::PicaWaterTriangles> triangles;
    std::uint64_t trianglesKey = 0;

    bool Empty() const {
        return !matchedBody && !boundsValid && !reachesBody && !catalogWater && !derivedBody && catalogFlags == 0 &&
               !triangles;
    }
};

}  // namespace Frelk
