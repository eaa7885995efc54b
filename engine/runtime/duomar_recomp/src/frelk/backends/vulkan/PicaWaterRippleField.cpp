/*
 * Turns moving objects into ripples on water, kept in a fixed ring buffer. Advance tests each
 * mover against the water boxes, compares the result with the track stored under its id, and emits
 * a ripple on entry, after enough movement or after a spell without it. Rings then returns a copy,
 * judging age by the time of the last Advance.
 */
#include "frelk/backends/vulkan/PicaWaterRippleField.h"

#include <algorithm>
#include <cmath>

namespace Frelk::RendererDuomar {

namespace {

constexpr float kRingLifetime = 3.0f;
constexpr float kForgetAfter = 1.0f;
constexpr float kStandingInterval = 1.1f;

// Bounds are inclusive, and the surface gets 2 units of slack both ways: with a body at height 10,
// a mover with y 3 and height 5 reaches 8 and still counts as in the water.
bool InWater(const PicaWaterMover& mover, const PicaSceneWaterBodies& bodies) {
    const std::uint32_t count = std::min(bodies.count, kPicaSceneWaterBodyCapacity);
    for (std::uint32_t i = 0; i < count; ++i) {
        const PicaSceneWaterBody& body = bodies.bodies[i];
        if (body.minX <= mover.x && mover.x <= body.maxX && body.minZ <= mover.z && mover.z <= body.maxZ &&
            mover.y <= body.height + 2.0f && mover.y + mover.height >= body.height - 2.0f) {
            return true;
        }
    }
    return false;
}

}  // namespace

void PicaWaterRippleField::Emit(float x, float z, float time, float strength) {
    rings[nextRing] = {x, z, time, strength};
    // The mask wraps correctly only for a power-of-two ring count: with 8 rings, 7 + 1 becomes 0.
    // The oldest ripple is overwritten, even if it has not expired.
    nextRing = (nextRing + 1) & (kPicaWaterRingCount - 1);
}

void PicaWaterRippleField::Advance(float time, const PicaWaterMover* movers, std::size_t moverCount,
                                   const PicaSceneWaterBodies& bodies) {
    // Start times later than the current time would give negative ages, so such ripples and tracks
    // would outstay their limits.
    if (time < lastTime) {
        Reset();
    }
    lastTime = time;
    for (std::size_t m = 0; m < moverCount; ++m) {
        const PicaWaterMover& mover = movers[m];
        const bool inWater = InWater(mover, bodies);
        const auto track = std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.id == mover.id; });
        if (track == tracks.end()) {
            tracks.push_back({mover.id, mover.x, mover.z, time, time, inWater});
            if (inWater) {
                Emit(mover.x, mover.z, time, 0.3f);
            }
            continue;
        }
        track->lastSeen = time;
        if (inWater && track->inWater) {
            const float distance = std::hypot(mover.x - track->ringX, mover.z - track->ringZ);
            // The floor keeps the speed division below away from zero when two calls carry the
            // same time.
            const float dt = std::max(time - track->ringTime, 0.001f);
            if (distance >= std::max(mover.radius * 0.8f, 8.0f)) {
                // Speed sets the strength: 40 units in 0.5 s is 80 per second, so 80 / 200 + 0.35
                // = 0.75.
                Emit(mover.x, mover.z, time, std::clamp(distance / dt / 200.0f + 0.35f, 0.35f, 1.0f));
                track->ringX = mover.x;
                track->ringZ = mover.z;
                track->ringTime = time;
            } else if (dt >= kStandingInterval) {
                Emit(mover.x, mover.z, time, 0.2f);
                // Only the time moves on. The old position stays, so a slow drift still adds up to
                // the distance threshold.
                track->ringTime = time;
            }
        } else if (inWater) {
            // The track was dry at its last sighting, so this is an entry and gets the strongest
            // ripple; a mover first seen already in water gets only 0.3.
            Emit(mover.x, mover.z, time, 1.4f);
            track->ringX = mover.x;
            track->ringZ = mover.z;
            track->ringTime = time;
        }
        track->inWater = inWater;
    }
    // A mover that returns after being dropped here counts as first seen.
    std::erase_if(tracks, [&](const Track& t) { return time - t.lastSeen > kForgetAfter; });
}

PicaWaterRings PicaWaterRippleField::Rings() const {
    PicaWaterRings out = rings;
    for (PicaWaterRing& ring : out) {
        // Clears expired ripples in the copy only; the stored ones stay until overwritten or
        // reset.
        if (lastTime - ring.startTime > kRingLifetime) {
            ring = {};
        }
    }
    return out;
}

void PicaWaterRippleField::Reset() {
    tracks.clear();
    rings = {};
    nextRing = 0;
    lastTime = 0.0f;
}

}  // namespace Frelk::RendererDuomar
