#pragma once
// Small classifiers of a draw's camera: whether its vertex uniforms carry a perspective projection, the
// projection's x and y scales (upright, or turned by a quarter as the console's screens are), and the
// widened field of view of widescreen presentation. Pure and total; no exception on any input.
#include <cstdint>
#include <optional>
#include <span>

namespace Frelk::Wexor {

// The x and y scales of a projection.
struct SampleProjection {
    float xScale = 0.0f;
    float yScale = 0.0f;
};

struct PerspectiveFovInput {
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float multiplier = 1.0f;  // of the vertical half angle, used within 1..1.5
    float aspectScaleX = 1.0f;
    float aspectScaleY = 1.0f;
    bool enabled = false;
};

struct PerspectiveFovResult {
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float tangentScale = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool changed = false;
};

// Register c3 of a perspective projection is (0, 0, c, 0) with |c| > 1e-5 (within 1e-5 on the zeros).
bool UsesPicaPerspectiveProjection(std::span<const std::uint8_t> vertexUniformBytes);

// The scales of the projection in c0..c3; nothing when the registers are short, not finite or no
// perspective projection.
std::optional<SampleProjection> DecodePicaPerspectiveProjection(std::span<const std::uint8_t> vertexUniformBytes);

// The frustum widened by the multiplier (its half angle capped at 1.553343 rad) and the aspect scales;
// returned unchanged when not enabled.
PerspectiveFovResult ResolvePerspectiveFov(const PerspectiveFovInput& input);

}  // namespace Frelk::Wexor
