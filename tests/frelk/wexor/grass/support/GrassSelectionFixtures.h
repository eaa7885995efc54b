/*
 * Turns a few numbers into repeatable test inputs: nothing is random and no state is kept between
 * calls, so equal arguments give equal results. The matrices are computed in double and narrowed
 * to float only when stored. A camera carries its eye next to the combined matrix because the
 * selection calls take both. A placement goes from anchors to clusters to a world placement, each
 * step using the result of the one before.
 */
#pragma once
// Placements and cameras for the grass culling and selection tests: lattices of anchors run through the real placement
// chain, and cameras built as perspective x look-at (column-major) with Eigen.
#include <cmath>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "frelk/wexor/grass/culling/GrassFrustum.h"
#include "frelk/wexor/grass/placement/GrassPlacementSet.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "frelk/wexor/grass/selection/GrassLodPolicy.h"

namespace Frelk::Wexor::GrassSelectionFixtures {

inline GrassMatrix ColumnMajor(const Eigen::Matrix4d& m) {
    GrassMatrix out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Indexing by row and column makes the layout independent of how Eigen stores the
            // matrix. The x translation m(0, 3), for example, lands at index 12.
            out[column * 4 + row] = static_cast<float>(m(row, column));
        }
    }
    return out;
}

inline Eigen::Matrix4d Perspective(double fovY, double aspect, double nearPlane, double farPlane) {
    const double f = 1.0 / std::tan(fovY / 2.0);
    Eigen::Matrix4d p = Eigen::Matrix4d::Zero();
    p(0, 0) = f / aspect;
    p(1, 1) = f;
    // Depth runs from 0 to 1: a point at z = -near gets 0 and one at z = -far gets 1 after the
    // division by w. The two planes must differ.
    p(2, 2) = farPlane / (nearPlane - farPlane);
    p(2, 3) = nearPlane * farPlane / (nearPlane - farPlane);
    // This makes w equal to -z, the distance in front of the camera, so points behind it have a
    // negative w.
    p(3, 2) = -1.0;
    return p;
}

inline Eigen::Matrix4d Orthographic(double halfWidth, double halfHeight, double depth) {
    Eigen::Matrix4d p = Eigen::Matrix4d::Identity();
    p(0, 0) = 1.0 / halfWidth;
    p(1, 1) = 1.0 / halfHeight;
    // The bottom row stays that of the identity, so w is 1 and z = -depth maps straight to depth
    // 1.
    p(2, 2) = -1.0 / depth;
    return p;
}

// Eye and target must differ, and the view must not run parallel to up: the cross product would be
// zero and leave no side axis.
inline Eigen::Matrix4d LookAt(const Eigen::Vector3d& eye, const Eigen::Vector3d& target,
                              const Eigen::Vector3d& up = Eigen::Vector3d::UnitY()) {
    const Eigen::Vector3d f = (target - eye).normalized();
    const Eigen::Vector3d s = f.cross(up).normalized();
    // Needs no normalizing, as s and f are unit vectors at right angles.
    const Eigen::Vector3d u = s.cross(f);
    Eigen::Matrix4d v = Eigen::Matrix4d::Identity();
    v.block<1, 3>(0, 0) = s.transpose();
    v.block<1, 3>(1, 0) = u.transpose();
    v.block<1, 3>(2, 0) = -f.transpose();
    // The three offsets move the eye to the origin of view space.
    v(0, 3) = -s.dot(eye);
    v(1, 3) = -u.dot(eye);
    v(2, 3) = f.dot(eye);
    return v;
}

struct Camera {
    GrassMatrix matrix{};
    GrassPoint eye{};
};

// The angle is in radians, so the default 1.0 is about 57 degrees. The view is applied first and
// therefore stands on the right of the product.
inline Camera PerspectiveCamera(const Eigen::Vector3d& eye, const Eigen::Vector3d& target, double fov = 1.0) {
    return {ColumnMajor(Perspective(fov, 1.6, 1.0, 5000.0) * LookAt(eye, target)),
            {static_cast<float>(eye.x()), static_cast<float>(eye.y()), static_cast<float>(eye.z())}};
}

// count x count anchors spaced `spacing` apart on the ground from `origin`, grouped into cells of `cell`.
inline GrassWorldPlacement Lattice(int count, float spacing, float cell, const Eigen::Vector3d& origin = {0, 0, 0},
                                   std::uint64_t version = 3) {
    std::vector<GrassAnchor> anchors;
    anchors.reserve(static_cast<std::size_t>(count) * count);
    for (int z = 0; z < count; ++z) {
        for (int x = 0; x < count; ++x) {
            GrassAnchor anchor;
            anchor.position = {static_cast<float>(origin.x() + x * spacing), static_cast<float>(origin.y()),
                               static_cast<float>(origin.z() + z * spacing)};
            anchor.normal = {0.0f, 1.0f, 0.0f};
            // The multiplication wraps at 32 bits, and as the factor is odd, different anchor
            // numbers still get different seeds.
            anchor.seed = static_cast<std::uint32_t>(z * count + x) * 2654435761u + 17u;
            // Heights cycle through 6 to 10: x = 2, z = 0 gives 14 % 5 = 4 and so 10.
            anchor.height = 6.0f + static_cast<float>((x * 7 + z * 3) % 5);
            anchors.push_back(anchor);
        }
    }
    const GrassPlacementSet set = BuildGrassPlacementSet(std::move(anchors), cell);
    GrassWorldPlacementRequest request;
    request.world = 0x77;
    // Lets a test present the same anchors as a changed placement.
    request.version = version;
    request.anchors = set.anchors;
    request.anchorClusters = set.clusters;
    return BuildGrassWorldPlacement(request);
}

// Settings not named here keep their defaults. The far density defaults to 0.3, so tests that want
// it full must pass 1.
inline GrassLodPolicy Policy(float drawDistance, float tuftDensity = 1.0f, float farDensity = 0.3f) {
    InteractiveGrassSettings settings;
    settings.Budget.DrawDistance = drawDistance;
    settings.Performance.FarTuftDensity = tuftDensity;
    settings.Performance.FarDensity = farDensity;
    return BuildGrassLodPolicy(settings);
}

}  // namespace Frelk::Wexor::GrassSelectionFixtures
