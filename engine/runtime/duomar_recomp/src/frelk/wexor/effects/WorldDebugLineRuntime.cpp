/*
 * Passes debug lines from a publisher to readers as an immutable shared set, and turns a set into
 * triangle vertices in clip space. Publish and Clear swap one pointer under the mutex, and Latest
 * copies it, so a reader's set stays alive after it has been replaced. BuildWorldDebugLineVertices
 * touches none of that state and works on the set it is given.
 */
#include "frelk/wexor/effects/WorldDebugLineRuntime.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Frelk::Wexor {

WorldDebugLineRuntime& WorldDebugLineRuntime::Instance() {
    static WorldDebugLineRuntime runtime;
    return runtime;
}

void WorldDebugLineRuntime::Publish(WorldDebugLineSet set) {
    std::shared_ptr<const WorldDebugLineSet> next;
    // An empty set is stored as null, so readers see the same as after Clear.
    if (!set.lines.empty()) {
        next = std::make_shared<const WorldDebugLineSet>(std::move(set));
    }
    std::lock_guard lock(mutex_);
    latest_.swap(next);
    // The previous set is released after the lock, outside the critical section.
}

void WorldDebugLineRuntime::Clear() {
    // Declared before the lock so that it is destroyed after it: the old set is then freed with
    // the mutex already released.
    std::shared_ptr<const WorldDebugLineSet> previous;
    std::lock_guard lock(mutex_);
    latest_.swap(previous);
}

std::shared_ptr<const WorldDebugLineSet> WorldDebugLineRuntime::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

namespace {

using Clip = std::array<float, 4>;

// The matrix is column-major, with the translation in m[12] to m[14], and the point has an implied
// w of 1.
Clip Transform(const std::array<float, 16>& m, const std::array<float, 3>& p) {
    Clip out{};
    for (int row = 0; row < 4; ++row) {
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    }
    return out;
}

Clip Lerp(const Clip& a, const Clip& b, float t) {
    Clip out{};
    for (int i = 0; i < 4; ++i) {
        out[i] = a[i] + (b[i] - a[i]) * t;
    }
    return out;
}

// The native target is stored a quarter turn from camera clip space; the jitter moves it in that frame.
Clip ToTargetOrientation(const Clip& c, const std::array<float, 2>& offset) {
    // Scaling the offset by w makes it a constant shift once the position is divided by w.
    return {c[1] + offset[0] * c[3], -c[0] + offset[1] * c[3], c[2], c[3]};
}

}  // namespace

std::vector<WorldDebugLineVertex> BuildWorldDebugLineVertices(const WorldDebugLineSet& set,
                                                              const std::array<float, 16>& world_to_clip,
                                                              const std::array<float, 2>& clip_offset) {
    // Lines past the limit are dropped without notice; the first ones are kept.
    const std::size_t count = std::min(set.lines.size(), kMaxWorldDebugLineSegments);
    std::vector<WorldDebugLineVertex> vertices;
    vertices.reserve(count * 6);
    // Two triangles per line. The first number is 0 at the from end and 1 at the to end, the
    // second is the side.
    static constexpr std::array<std::array<float, 2>, 6> kCorners{
        {{0.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {0.0f, -1.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
    for (std::size_t i = 0; i < count; ++i) {
        const WorldDebugLine& line = set.lines[i];
        Clip from = Transform(world_to_clip, line.from);
        Clip to = Transform(world_to_clip, line.to);
        const bool finite = std::all_of(from.begin(), from.end(), [](float v) { return std::isfinite(v); }) &&
                            std::all_of(to.begin(), to.end(), [](float v) { return std::isfinite(v); });
        if (!finite) {
            continue;
        }
        // Signed distances to a plane just inside z = 0; negative means in front of the near
        // limit.
        const float dFrom = from[2] - 0.000001f * from[3];
        const float dTo = to[2] - 0.000001f * to[3];
        if (dFrom < 0.0f && dTo < 0.0f) {
            continue;
        }
        if (dFrom < 0.0f) {
            // The crossing point replaces the clipped end: distances of -1 and 3 give t = 0.25.
            from = Lerp(from, to, dFrom / (dFrom - dTo));
        } else if (dTo < 0.0f) {
            to = Lerp(to, from, dTo / (dTo - dFrom));
        }
        // Both ends need a positive w for the later division. The negated form also rejects NaN.
        if (!(from[3] > 0.0f && to[3] > 0.0f)) {
            continue;
        }
        const Clip targetFrom = ToTargetOrientation(from, clip_offset);
        const Clip targetTo = ToTargetOrientation(to, clip_offset);
        for (const auto& corner : kCorners) {
            vertices.push_back({targetFrom, targetTo, line.color, corner, {0.0f, 0.0f}});
        }
    }
    return vertices;
}

}  // namespace Frelk::Wexor
