/*
 * Carries actors from published simulation frames to the moments at which they are drawn.
 * PublishFrame stores a short history; SelectSample blends two stored frames, derives motion from
 * its own previous selection and leaves the result for LatestActors. A frame must be published
 * before it is selected, or the selection is empty. PublishTavik and LatestTavik handle one
 * separate actor outside that history. One mutex guards the state, and readers get copies.
 */
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

namespace {

using Frelk::RendererDuomar::PicaFrameTemporalSample;

bool Finite(const std::array<float, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Velocity is not checked because SelectSample replaces it.
bool ValidCollider(const GrassInteractor& actor) {
    return std::isfinite(actor.radius) && actor.radius > 0.0f && std::isfinite(actor.height) && actor.height > 0.0f &&
           Finite(actor.position);
}

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Never overshoots b and gives exactly a at w = 0 and b at w = 1, so an actor standing still between two
// frames does not jitter.
float MonotonicLerp(float a, float b, float w) {
    if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f)) {
        return w * b + (1.0f - w) * a;
    }
    const float x = a + w * (b - a);
    // For w from 0 to 1 the result stops at b: rising from 2 to 6 takes the smaller of b and x,
    // falling takes the larger. Beyond 1 the choice flips, so extrapolation cannot fall short of
    // b.
    return w > 1.0f == (b > a) ? std::max(b, x) : std::min(b, x);
}

const GrassInteractor* FindActor(const std::vector<GrassInteractor>& actors, const GrassInteractor& like) {
    for (const GrassInteractor& actor : actors) {
        if (actor.identity == like.identity && actor.context == like.context) {
            return &actor;
        }
    }
    return nullptr;
}

}  // namespace

// A radius of 30 gives 500, the floor; a radius of 50 gives 600.
float GrassTeleportDistance(float radius) {
    return std::max(12.0f * radius, 500.0f);
}

GrassInteractionBridge& GrassInteractionBridge::Instance() {
    static GrassInteractionBridge bridge;
    return bridge;
}

PicaFrameTemporalSample GrassInteractionBridge::EmptySample() {
    PicaFrameTemporalSample sample;
    sample.multiplier = 1;
    sample.alpha = 1.0f;
    return sample;
}

// The caller must hold the mutex for as long as it uses the returned pointer.
const GrassInteractionBridge::Frame* GrassInteractionBridge::Find(std::uint64_t frame) const {
    for (const Frame& stored : mFrames) {
        if (stored.frame == frame) {
            return &stored;
        }
    }
    return nullptr;
}

void GrassInteractionBridge::PublishFrame(std::uint64_t frame, std::span<const GrassInteractor> interactors) {
    std::lock_guard lock(mMutex);
    // Frame numbers must rise. Publishing 10 twice keeps the first; publishing 7 after 10 counts
    // as a restart and drops the history and selection.
    if (!mFrames.empty() && mFrames.back().frame >= frame) {
        if (mFrames.back().frame == frame) {
            return;
        }
        mFrames.clear();
        mLatest.clear();
        mSample = EmptySample();
    }
    Frame stored{frame, {}};
    stored.interactors.reserve(interactors.size());
    for (const GrassInteractor& actor : interactors) {
        if (ValidCollider(actor)) {
            stored.interactors.push_back(actor);
        }
    }
    mFrames.push_back(std::move(stored));
    while (mFrames.size() > kMaximumFrames) {
        mFrames.pop_front();
    }
}

void GrassInteractionBridge::SelectSample(const PicaFrameTemporalSample& sample) {
    std::lock_guard lock(mMutex);
    // Repeating a selection would measure the actors against themselves and lose their motion and
    // velocity.
    if (sample.currentSource == mSample.currentSource && sample.previousSource == mSample.previousSource &&
        sample.continuityEpoch == mSample.continuityEpoch && sample.alpha == mSample.alpha) {
        return;
    }
    const Frame* current = Find(sample.currentSource);
    const Frame* earlier = Find(sample.previousSource);
    const bool discontinuous = sample.historyReset || sample.continuityEpoch != mSample.continuityEpoch;
    // The last drawn positions are the base for this selection's motion. They are dropped when the
    // current frame is not stored, so actors then come back as teleported.
    std::vector<GrassInteractor> old = std::move(mLatest);
    mLatest.clear();
    mSample = sample;
    ++mSelections;
    if (current == nullptr) {
        return;
    }
    const float w = sample.alpha;
    mLatest.reserve(current->interactors.size());
    for (GrassInteractor actor : current->interactors) {
        const float jump = GrassTeleportDistance(actor.radius);
        if (!discontinuous && earlier != nullptr && earlier != current) {
            const GrassInteractor* before = FindActor(earlier->interactors, actor);
            // Beyond the teleport distance the actor appears at its new position instead of
            // gliding there.
            if (before != nullptr && Distance(before->position, actor.position) <= jump) {
                for (int axis = 0; axis < 3; ++axis) {
                    actor.position[axis] = MonotonicLerp(before->position[axis], actor.position[axis], w);
                }
            }
        }
        const GrassInteractor* last = discontinuous ? nullptr : FindActor(old, actor);
        // Motion is measured between drawn positions, not published ones: 5 units over an interval
        // of 0.05 give a velocity of 100. An interval of zero gives zero velocity.
        if (last != nullptr && Distance(last->position, actor.position) <= jump) {
            const float scale = sample.presentationInterval;
            actor.previous = last->position;
            actor.teleported = false;
            for (int axis = 0; axis < 3; ++axis) {
                actor.velocity[axis] = scale > 0.0f ? (actor.position[axis] - last->position[axis]) / scale : 0.0f;
            }
        } else {
            actor.previous = actor.position;
            actor.velocity = {};
            actor.teleported = true;
        }
        // The published frame number is replaced by the selection counter; GrassInteractionField
        // compares it to avoid stamping the same motion twice.
        actor.frame = mSelections;
        mLatest.push_back(actor);
    }
}

// Unlike a restart in PublishFrame, this also forgets the separately published actor and the
// selection count.
void GrassInteractionBridge::Reset() {
    std::lock_guard lock(mMutex);
    mHero.reset();
    mFrames.clear();
    mLatest.clear();
    mSample = EmptySample();
    mSelections = 0;
}

std::vector<GrassInteractor> GrassInteractionBridge::LatestActors() const {
    std::lock_guard lock(mMutex);
    return mLatest;
}

void GrassInteractionBridge::PublishTavik(const std::array<float, 3>& position, float radius, float height,
                                          std::uint64_t frame) {
    // The short form has no velocity and uses identity 1 in context 0, so mixing it with other
    // identities registers as a jump.
    PublishTavik(position, {0.0f, 0.0f, 0.0f}, radius, height, frame, 1, 0);
}

void GrassInteractionBridge::PublishTavik(const std::array<float, 3>& position, const std::array<float, 3>& velocity,
                                          float radius, float height, std::uint64_t frame, std::uint64_t identity,
                                          std::uint64_t context) {
    // NaN is kept out of the collider too: max() with a NaN first operand would pass it through.
    radius = radius > 0.01f ? radius : 0.01f;
    height = height > 0.01f ? height : 0.01f;
    std::lock_guard lock(mMutex);
    GrassInteractor hero;
    hero.kind = 0;
    hero.identity = identity;
    hero.context = context;
    hero.position = position;
    hero.velocity = velocity;
    hero.radius = radius;
    hero.height = height;
    hero.frame = frame;
    if (mHero) {
        const GrassInteractor& stored = *mHero;
        const bool same = identity == stored.identity && context == stored.context;
        // A second publish in the same frame keeps the first one's previous position, so the
        // frame's motion is not lost.
        if (same && frame == stored.frame) {
            hero.previous = stored.previous;
            hero.teleported = stored.teleported;
        } else {
            // A change of actor, a step back or a long gap counts as a jump: after frame 10, frame
            // 14 continues and 15 does not. Negating the distance test makes a NaN position a jump
            // too.
            const bool jump = !same || frame > stored.frame + 4 || frame < stored.frame ||
                              !(Distance(stored.position, position) <= GrassTeleportDistance(radius));
            hero.previous = jump ? position : stored.position;
            hero.teleported = jump;
        }
    } else {
        hero.previous = position;
        hero.teleported = true;
    }
    mHero = hero;
}

std::optional<GrassInteractor> GrassInteractionBridge::LatestTavik() const {
    std::lock_guard lock(mMutex);
    return mHero;
}

}  // namespace Frelk::Wexor
