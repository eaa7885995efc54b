/*
 * Builds two inputs for the grass pass tests, both returned by value with no shared state. One is
 * a provider plan with three flags raised and its other members left at their defaults; the other
 * is a camera whose worldToClip is worked out here as projection times view. The eye and target
 * must differ and must not lie straight above one another, or a normalisation divides by zero.
 */
#pragma once
// What the grass pass tests share: the geometry-provider plan the compiled effect graph gives the pass, and
// a perspective camera looking from `eye` at `target` (column-major, depth 0..1, 60 degrees, near 10, far
// 10,000), looking down on the tests' grids by default.
#include <array>
#include <cmath>

#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"

namespace wexor::test::grass {

inline Frelk::Wexor::EffectGeometryProviderPlan GrassProviderPlan() {
    Frelk::Wexor::EffectGeometryProviderPlan plan;
    plan.valid = true;
    plan.producesGeometry = true;
    plan.exportsGeometry = true;
    return plan;
}

inline Frelk::Wexor::PicaPerspectiveCameraState LookDownCamera(std::array<float, 3> eye = {100.0f, 300.0f, -300.0f},
                                                               std::array<float, 3> target = {100.0f, 0.0f, 100.0f}) {
    Frelk::Wexor::PicaPerspectiveCameraState camera;
    camera.cameraValid = true;
    camera.eye = eye;
    camera.target = target;
    const auto sub = [](auto a, auto b) { return std::array<float, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto norm = [](std::array<float, 3> v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    const auto cross = [](auto a, auto b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](auto a, auto b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto f = norm(sub(camera.target, camera.eye));
    // For the default arguments f is (0, -0.6, 0.8), so s comes out as (-1, 0, 0) and u as (0,
    // 0.8, 0.6).
    const auto s = norm(cross(f, std::array<float, 3>{0, 1, 0}));
    const auto u = cross(s, f);
    const float view[4][4] = {{s[0], s[1], s[2], -dot(s, camera.eye)},
                              {u[0], u[1], u[2], -dot(u, camera.eye)},
                              {-f[0], -f[1], -f[2], dot(f, camera.eye)},
                              {0, 0, 0, 1}};
    const float n = 10.0f, fr = 10000.0f, focal = 1.7320508f;
    // View space looks down negative z, so w is -z: a point at z = -10 gets depth 0 and one at z =
    // -10,000 gets depth 1. The same focal on x and y means a square aspect.
    const float projection[4][4] = {
        {focal, 0, 0, 0}, {0, focal, 0, 0}, {0, 0, fr / (n - fr), n * fr / (n - fr)}, {0, 0, -1, 0}};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += projection[r][k] * view[k][c];
            }
            camera.worldToClip[c * 4 + r] = sum;
        }
    }
    return camera;
}

}  // namespace wexor::test::grass
