#pragma once
// One frame's geometry as every reference gather reads it: depths decoded once into view depths, the
// effective texel classes, a camera-facing geometric normal per geometry pixel (from the renderer's face
// normals or reconstructed from depth) and, when the input carries them, shading normals on the geometric
// normal's side. Vectors are viewport-dense: pixel (x, y) is entry y x Width + x.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "frelk/wexor/gi/DepthCamera.h"
#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/SectorModel.h"

namespace Frelk::Renderer::DiffuseGi {

template <class T>
using Vec3Of = std::conditional_t<std::is_same_v<T, float>, Vec3F, Vec3>;

template <class T>
struct GeometryData {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::vector<T> Depth;  // view depth of geometry pixels, 0 elsewhere
    // 1 or 2 geometry with a usable depth, 3 sky, 0 unavailable.
    std::vector<std::uint8_t> Classes;
    std::vector<Vec3Of<T>> Normals;         // unit, facing the camera, or zero
    std::vector<Vec3Of<T>> ShadingNormals;  // unit, on the geometric normal's side, or zero; or empty
};

struct PreparedGeometry : GeometryData<double> {
    // The UV-to-ray map at u = px / Width, v = py / Height (z = -1).
    Vec3 Ray(const DepthCamera& camera, double px, double py) const;
    // The ray through the pixel centre times the pixel's depth.
    Vec3 Position(const DepthCamera& camera, std::uint32_t x, std::uint32_t y) const;
};

// The input is expected to have passed ValidateGatherInput; nothing is checked here.
PreparedGeometry PrepareGeometry(const GatherInput& input);
// The same three passes computed in float, widened to double.
PreparedGeometry PrepareGeometryF32(const GatherInput& input);

}  // namespace Frelk::Renderer::DiffuseGi
