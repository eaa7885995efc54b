#include "tests/frelk/wexor/gi/support/GatherScenes.h"

#include <cmath>
#include <cstddef>

namespace wexor::test::gi {

using Frelk::Renderer::DiffuseGi::DepthEncoding;
using Frelk::Renderer::DiffuseGi::GatherInput;
using Frelk::Renderer::DiffuseGi::GeometricNormalSource;

namespace {

constexpr double kNear = 0.1;
constexpr double kFar = 100.0;

}  // namespace

SceneTexel UnavailableTexel(std::uint32_t width, std::uint32_t height) {
    return {width / 8, height / 8};
}

SceneTexel NormalLessTexel(std::uint32_t width, std::uint32_t height) {
    return {width / 8, height - 1 - height / 8};
}

SceneTexel SkyTexel(std::uint32_t width, std::uint32_t height) {
    return {width - 1, height / 2};
}

GatherInput SteppedWall(std::uint32_t width, std::uint32_t height) {
    GatherInput input;
    input.BufferWidth = input.ViewportWidth = width;
    input.BufferHeight = input.ViewportHeight = height;
    input.Camera = {DepthEncoding::Linear, kNear, kFar, 1.6, 0.0, -0.8, 0.0, -1.2, 0.6};
    input.NormalSource = GeometricNormalSource::RendererFaceNormals;
    const std::size_t n = std::size_t{width} * height;
    input.Depth.assign(n, 0.0f);
    input.Classes.assign(n, 3);
    input.Radiance.assign(3 * n, 0.0f);
    input.FaceNormals.assign(3 * n, 0.0f);
    const SceneTexel unavailable = UnavailableTexel(width, height);
    const SceneTexel normalLess = NormalLessTexel(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t{y} * width + x;
            input.Radiance[3 * i] = 0.2f + 0.06f * static_cast<float>((7 * x + 3 * y) % 11);
            input.Radiance[3 * i + 1] = 0.5f;
            input.Radiance[3 * i + 2] = 0.25f * static_cast<float>((x + 2 * y) % 5);
            if (x + 3 > width) {
                continue;  // the sky border on the right
            }
            const bool plate = x >= width / 4 && x < width / 2 && y >= height / 4 && y < 3 * height / 4;
            // The background recedes toward the top of the image; the plate faces the camera.
            const double z = plate ? 3.6 : 4.0 + 0.02 * static_cast<double>(height - y);
            input.Depth[i] = static_cast<float>((z - kNear) / (kFar - kNear));
            input.Classes[i] = plate && x < width / 4 + 2 ? 2 : 1;
            const double ny = plate ? 0.0 : 0.3;
            const double length = std::sqrt(1.0 + ny * ny);
            input.FaceNormals[3 * i + 1] = static_cast<float>(ny / length);
            input.FaceNormals[3 * i + 2] = static_cast<float>(1.0 / length);
        }
    }
    const std::size_t u = std::size_t{unavailable.Y} * width + unavailable.X;
    input.Classes[u] = 0;
    const std::size_t m = std::size_t{normalLess.Y} * width + normalLess.X;
    input.FaceNormals[3 * m] = input.FaceNormals[3 * m + 1] = input.FaceNormals[3 * m + 2] = 0.0f;
    return input;
}

}  // namespace wexor::test::gi
