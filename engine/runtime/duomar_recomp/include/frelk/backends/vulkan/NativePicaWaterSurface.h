#pragma once
// What the water side-path found out about one draw: whether it matched one of the scene's water bodies,
// derived a body of its own or is a water texture of the catalog. An empty record (the default) means the
// draw is no water surface. The side-path that fills it is not part of the renderer yet, so every draw
// reads as an empty record.
#include <cstdint>

namespace Frelk {

struct NativePicaWaterSurface {
    bool matchedSceneBody = false;  // the draw lies on a water body the light binding carries
    bool derivedBody = false;       // the draw's own geometry makes a body
    bool catalogWater = false;      // the draw samples a texture the water catalog names
    std::uint32_t triangleCount = 0;

    bool Empty() const { return !matchedSceneBody && !derivedBody && !catalogWater && triangleCount == 0; }
};

}  // namespace Frelk
