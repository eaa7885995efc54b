/*
 * Computes how far one actor pushes a single grass blade. It finds the closest point on the
 * actor's horizontal path, checks horizontal and then vertical reach, and scales the push by how
 * deep the root lies inside the radius. No value means no contact.
 */
#include "frelk/wexor/grass/interaction/GrassCollisionPush.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

std::optional<GrassCollisionPush> ResolveGrassCollision(const std::array<float, 3>& root, float bladeHeight,
                                                        const GrassInteractor& a,
                                                        const GrassInteractionSettings& settings) {
    if (!(bladeHeight > 0.0f) || !(settings.CollisionPush > 0.0f)) {
        return std::nullopt;
    }
    const float sx = a.position[0] - a.previous[0];
    const float sz = a.position[2] - a.previous[2];
    const float length2 = sx * sx + sz * sz;
    // A teleported or still actor is tested at its current position, since its path is meaningless
    // or too short to divide by.
    const float t =
        a.teleported || length2 <= 1e-6f
            ? 1.0f
            : std::clamp(((root[0] - a.previous[0]) * sx + (root[2] - a.previous[2]) * sz) / length2, 0.0f, 1.0f);
    const float ox = root[0] - (a.previous[0] + sx * t);
    const float oz = root[2] - (a.previous[2] + sz * t);
    const float d = std::sqrt(ox * ox + oz * oz);
    const float r = std::max(a.radius * settings.ColliderRadiusMultiplier, 0.01f);
    if (!(d < r)) {
        return std::nullopt;
    }
    const float foot = a.previous[1] + t * (a.position[1] - a.previous[1]);
    const float top = std::max(r, 2.0f * a.height * settings.ColliderHeightMultiplier);
    // The blade's span from root to tip must overlap the actor's foot-to-top span, widened by the
    // margin at both ends.
    if (!(root[1] + bladeHeight >= foot - settings.VerticalMargin) ||
        !(root[1] <= foot + top + settings.VerticalMargin)) {
        return std::nullopt;
    }
    std::array<float, 2> dir{1.0f, 0.0f};
    const float speed = std::sqrt(a.velocity[0] * a.velocity[0] + a.velocity[2] * a.velocity[2]);
    const float length = std::sqrt(length2);
    // At the centre the radial direction is undefined, so velocity, then path, then +X stands in.
    if (d > 1e-5f) {
        dir = {ox / d, oz / d};
    } else if (speed > 1e-5f) {
        dir = {a.velocity[0] / speed, a.velocity[2] / speed};
    } else if (length > 1e-5f) {
        dir = {sx / length, sz / length};
    }
    const float strength = settings.CollisionPush * (1.0f - d / r);
    // The cap applies to the displacement; the returned strength stays raw. At d = r / 4 it is
    // 0.75 of CollisionPush.
    const float push = std::min(settings.MaximumBend, strength);
    return GrassCollisionPush{{dir[0] * push, dir[1] * push}, strength};
}

}  // namespace Frelk::Wexor
