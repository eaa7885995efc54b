#pragma once
// What every diffuse GI gather receives: the buffers of the frame and the camera. Per-texel vectors cover
// the whole buffer, row-major; viewport pixel (x, y) is texel (ViewportY + y) x BufferWidth + ViewportX + x,
// and three-component vectors store x, y, z (or r, g, b) at three times that index.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/DepthCamera.h"

namespace Frelk::Renderer::DiffuseGi {

enum class GeometricNormalSource : std::uint8_t {
    FromDepth = 0,            // normals are reconstructed from depth
    RendererFaceNormals = 1,  // normals come from FaceNormals
};

// The single-precision twin of Vec3.
struct Vec3F {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct GatherInput {
    std::uint32_t BufferWidth = 0;
    std::uint32_t BufferHeight = 0;
    std::uint32_t ViewportX = 0;
    std::uint32_t ViewportY = 0;
    std::uint32_t ViewportWidth = 0;
    std::uint32_t ViewportHeight = 0;
    DepthCamera Camera;
    std::vector<float> Depth;
    // 1 one-sided geometry, 2 two-sided geometry, 3 sky, anything else unavailable.
    std::vector<std::uint8_t> Classes;
    std::vector<float> Radiance;
    GeometricNormalSource NormalSource = GeometricNormalSource::FromDepth;
    std::vector<float> FaceNormals;
    std::vector<float> ShadingNormals;  // or empty
};

// Empty when the input is usable, else the first failing test's message (the camera's last). Sizes are
// computed in 64 bits. Never throws.
const char* ValidateGatherInput(const GatherInput& input);

}  // namespace Frelk::Renderer::DiffuseGi
