// The grass distance rules. Everything is float arithmetic in one fixed order: the evaluator's shortcut and
// the GPU selection must reproduce these results bit for bit.

#include "frelk/wexor/grass/selection/GrassLodPolicy.h"

#include <algorithm>
#include <cmath>

#include "frelk/wexor/grass/culling/GrassStableVisibility.h"

namespace Frelk::Wexor {
namespace {

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

float Smoothstep(float u) {
    return u * u * (3.0f - 2.0f * u);
}

// Negative (but not -0), infinite and NaN distances, distances beyond the draw distance and a draw
// distance that is not positive draw nothing.
bool DistanceOutOfRange(const GrassLodPolicy& policy, float distance) {
    // The negated comparison is what catches NaN, since every ordered comparison with NaN is
    // false.
    return !(distance >= 0.0f) || std::isinf(distance) || policy.drawDistance <= 0.0f || distance > policy.drawDistance;
}

float ReferenceDistance(const GrassLodPolicy& policy) {
    return policy.lodReferenceDistance > 0.0f ? policy.lodReferenceDistance : policy.drawDistance;
}

// Density is full up to the start fraction, falls along a fourth power to farDensity at t = 1,
// then with the inverse square, and both branches meet at 1. With start 0.2 and farDensity 0.1, t
// = 0.6 gives x = 0.5 and a retention of 0.15625, while t = 2 gives 0.025.
float DensityRetention(const GrassLodPolicy& policy, float t) {
    if (t <= policy.lodStartFraction) {
        return 1.0f;
    }
    if (t > 1.0f) {
        return policy.farDensity / (t * t);
    }
    const float x = Clamp01((1.0f - t) / std::max(1.0f - policy.lodStartFraction, 1e-6f));
    const float x2 = x * x;
    return policy.farDensity + x2 * x2 * (1.0f - policy.farDensity);
}

// Rises from 0 at the LOD end fraction to 1 once the transition width has passed. A width of zero
// turns it into a step that already counts as complete at the end fraction itself.
float TransitionWeight(const GrassLodPolicy& policy, float t) {
    const float e = policy.lodEndFraction;
    const float end = e + policy.tuftTransitionFraction;
    float u = 0.0f;
    if (end > e) {
        u = Clamp01((t - e) / (end - e));
    } else {
        u = t >= e ? 1.0f : 0.0f;
    }
    return Smoothstep(u);
}

// The share of an anchor's blades that a tuft of n + 1 blades represents at transition g; below 0.01 the
// power series of g + (1 - g) log1p(-g) avoids its cancellation.
float TuftShare(float g) {
    if (g <= 0.0f) {
        return 0.0f;
    }
    // At g = 1 the formula below would multiply zero by minus infinity and yield NaN, so this end
    // is returned directly.
    if (g >= 1.0f) {
        return 1.0f;
    }
    if (g < 0.01f) {
        return g * g * (0.5f + g * (0.16666667f + g * (0.083333336f + g * 0.05f)));
    }
    return g + (1.0f - g) * std::log1p(-g);
}

float TuftBlades(const GrassLodPolicy& policy) {
    // Counts the blades beyond the first. The floor of 1 makes a configured count of 0 behave like
    // a single blade instead of going negative.
    return static_cast<float>(std::max<int>(policy.farTuftBladeCount, 1) - 1);
}

float RetentionFromNormalized(const GrassLodPolicy& policy, float t) {
    const float r = DensityRetention(policy, t);
    float m = 1.0f;
    if (policy.farTufts) {
        const float g = TransitionWeight(policy, t);
        // Fewer anchors are kept as each one comes to stand for more blades. With 5 blades per
        // tuft and density 1, a complete transition gives 1 / 5, so a fifth of the anchors remain;
        // at g = 0 the factor is 1.
        m = (g * (policy.farTuftDensity - 1.0f) + 1.0f) / (TuftShare(g) * TuftBlades(policy) + 1.0f);
    }
    return Clamp01(m * r);
}

float Ramp(float z, float a, float b) {
    if (a < b) {
        return Clamp01((z - a) / (b - a));
    }
    return z >= a ? 1.0f : 0.0f;
}

struct SegmentRamps {
    float s1 = 0.0f;
    float s2 = 0.0f;
};

// The two ramps are centred on one third and two thirds of the segment range, and softness sets
// their width. Softness 1 spans 1/6 to 1/2 and 1/2 to 5/6; softness 0 makes both of them steps.
SegmentRamps SegmentSteps(const GrassLodPolicy& policy, float z) {
    const float k = policy.segmentLodSoftness / 6.0f;
    const float e1 = Ramp(z, 0.33333334f - k, 0.33333334f + k);
    const float e2 = Ramp(z, 0.6666667f - k, 0.6666667f + k);
    return {Smoothstep(e1), Smoothstep(e2)};
}

// v as an unsigned fixed-point number with 24 fraction bits, truncated and saturated.
std::uint32_t VisibilityFixedPoint(float visibility) {
    const float scaled = visibility * 16777216.0f;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    // Converting a float too large for the integer type is undefined, so such values saturate
    // first. In range, 0.5 becomes 8388608.
    if (scaled >= 4294967296.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(scaled);
}

// Retention is 1 here although nothing is drawn, so callers must go by the visible flag.
constexpr GrassLodDecision kInvalidDecision{false, 1, 2, 1.0f, false};

}  // namespace

std::uint32_t GrassSelectionBin(const GrassLodDecision& decision) {
    if (decision.tuft) {
        return 24;
    }
    const std::uint32_t segments = std::clamp<std::uint32_t>(decision.segments, 1, 12);
    const std::uint32_t blades = std::clamp<std::uint32_t>(decision.bladesPerInstance, 1, 2);
    // Segments 1 to 12 with 1 or 2 blades fill bins 0 to 23 without gaps: 3 segments and 1 blade
    // give 4, 12 and 2 give 23.
    return 2 * segments + blades - 3;
}

GrassLodPolicy BuildGrassLodPolicy(const InteractiveGrassSettings& settings) {
    const GrassPerformanceSettings& performance = settings.Performance;
    GrassLodPolicy policy;
    policy.drawDistance = settings.Budget.DrawDistance;
    policy.lodStartFraction = std::clamp(performance.LodStartFraction, 0.0f, 1.0f);
    // The already clamped start is the lower limit, so the end never precedes it and the clamp
    // limits stay in order.
    policy.lodEndFraction = std::clamp(performance.LodEndFraction, policy.lodStartFraction, 1.0f);
    policy.farDensity = performance.FarDensity;
    policy.segmentLodStartDistance = performance.SegmentLodStartDistance;
    policy.segmentLodEndDistance = performance.SegmentLodEndDistance;
    policy.bladeSegments = settings.Appearance.BladeSegments;
    policy.farBladeSegments = std::min(performance.FarBladeSegments, settings.Appearance.BladeSegments);
    policy.lodReferenceDistance =
        performance.LodReferenceDistance > 0.0f ? performance.LodReferenceDistance : settings.Budget.DrawDistance;
    // Mid-range clusters take the place of far tufts, so enabling them turns tufts off for the
    // whole policy.
    policy.farTufts = performance.FarTuftsEnabled && !performance.MidrangeClustersEnabled;
    policy.farTuftBladeCount = performance.FarTuftBladeCount;
    policy.tuftTransitionFraction = performance.TuftTransitionFraction;
    policy.farTuftDensity = performance.FarTuftDensity;
    policy.segmentLodSoftness = performance.SegmentLodSoftness;
    return policy;
}

float GrassLodRetention(const GrassLodPolicy& policy, float distance) {
    if (DistanceOutOfRange(policy, distance)) {
        return 0.0f;
    }
    return RetentionFromNormalized(policy, distance / ReferenceDistance(policy));
}

float GrassLodRetention(const InteractiveGrassSettings& settings, float distance) {
    return GrassLodRetention(BuildGrassLodPolicy(settings), distance);
}

float GrassLodRetentionUpperBound(const GrassLodPolicy& policy, float distance) {
    if (DistanceOutOfRange(policy, distance)) {
        return 0.0f;
    }
    // With a tuft density above 1, retention can rise with distance as the transition grows, so
    // its value at a near point does not bound farther ones. The bound below therefore uses the
    // full density as numerator at once: density 2 at g = 0.5 uses 2 where the retention uses 1.5.
    if (!policy.farTufts || policy.farTuftDensity <= 1.0f) {
        return GrassLodRetention(policy, distance);
    }
    const float t = distance / ReferenceDistance(policy);
    const float g = TransitionWeight(policy, t);
    const float bound = std::min(
        policy.farTuftDensity * DensityRetention(policy, t) / (TuftShare(g) * TuftBlades(policy) + 1.0f), 1.0f);
    // The bound and the retention round in different orders; where the tuft term is complete they are the
    // same number one unit apart, and a bound below the retention would cull a blade that is visible.
    return std::max(bound, RetentionFromNormalized(policy, t));
}

GrassLodDecision ResolveGrassLodWithStableVisibility(const GrassLodPolicy& policy, float distance, float visibility) {
    if (DistanceOutOfRange(policy, distance)) {
        return kInvalidDecision;
    }
    float z = 0.0f;
    if (distance > policy.segmentLodStartDistance) {
        // An empty or reversed segment range switches straight to the far end past the start
        // distance, which avoids a zero or negative divisor.
        if (policy.segmentLodEndDistance <= policy.segmentLodStartDistance) {
            z = 1.0f;
        } else {
            z = Clamp01((distance - policy.segmentLodStartDistance) /
                        (policy.segmentLodEndDistance - policy.segmentLodStartDistance));
        }
    }
    // A second value from the same blade keeps segment and tuft choices stable yet independent of the
    // visibility test.
    const float w = GrassStableVisibilityValue(VisibilityFixedPoint(visibility));
    const SegmentRamps ramps = SegmentSteps(policy, z);
    // The middle step is half the near count rounded up, but never below the far count: 7 near
    // segments give 4.
    const std::uint8_t mid =
        std::max<std::uint8_t>(policy.farBladeSegments, static_cast<std::uint8_t>((policy.bladeSegments + 1) / 2));

    GrassLodDecision decision;
    // The far threshold is tested first because it is the smaller one. With s2 = 0.3 and s1 = 0.8,
    // a w of 0.2 takes the far count, 0.5 the middle and 0.9 the near count.
    decision.segments = w < ramps.s2 ? policy.farBladeSegments : (w < ramps.s1 ? mid : policy.bladeSegments);
    const float t = distance / ReferenceDistance(policy);
    const float g = TransitionWeight(policy, t);
    decision.retention = GrassLodRetention(policy, distance);
    decision.visible = visibility <= decision.retention;
    // Tufts use the same test as the blade count, so a tuft decision always carries one blade per
    // instance.
    decision.bladesPerInstance = w < g ? 1 : 2;
    decision.tuft = policy.farTufts && w < g;
    return decision;
}

GrassLodDecision ResolveGrassLodWithStableVisibility(const InteractiveGrassSettings& settings, float distance,
                                                     float visibility) {
    return ResolveGrassLodWithStableVisibility(BuildGrassLodPolicy(settings), distance, visibility);
}

GrassLodDecision ResolveGrassLod(const InteractiveGrassSettings& settings, float distance, std::uint32_t seed) {
    return ResolveGrassLodWithStableVisibility(settings, distance, GrassStableVisibilityValue(seed));
}

GrassLodEvaluator::GrassLodEvaluator(const GrassLodPolicy& policy)
    : policy_(policy),
      referenceDistance_(ReferenceDistance(policy)),
      tuftEnd_(policy.lodEndFraction + policy.tuftTransitionFraction) {
    if (policy.farTufts) {
        // The subtraction and addition of 1 must not be simplified. They repeat the rounding of
        // RetentionFromNormalized at g = 1, which can differ from the plain density in the last
        // bit.
        fullTuftCompensation_ = ((policy.farTuftDensity - 1.0f) + 1.0f) / (TuftBlades(policy) + 1.0f);
    }
    // The shortcut needs both segment ramps complete at the far end. Softness 3 would stretch the
    // second ramp to about 1.17, leaving some blades with more segments, so the full path is used.
    const SegmentRamps atEnd = SegmentSteps(policy, 1.0f);
    farShortcut_ =
        atEnd.s1 == 1.0f && atEnd.s2 == 1.0f && policy.tuftTransitionFraction >= 0.0f && referenceDistance_ > 0.0f;
}

GrassLodDecision GrassLodEvaluator::Resolve(float distance, float visibility) const {
    // These tests restate the range check in positive form, so NaN falls through to the full path.
    // The start distance matters too: with start 50 and end 40, a distance of 45 still takes near
    // segments.
    if (farShortcut_ && distance >= 0.0f && std::isfinite(distance) && policy_.drawDistance > 0.0f &&
        distance <= policy_.drawDistance && distance > policy_.segmentLodStartDistance &&
        distance >= policy_.segmentLodEndDistance) {
        const float t = distance / referenceDistance_;
        // From here on the transition weight is 1 and the second stable value no longer affects
        // the result, so it is not computed.
        if (t >= tuftEnd_) {
            const float retention = Clamp01(DensityRetention(policy_, t) * fullTuftCompensation_);
            return {visibility <= retention, policy_.farBladeSegments, 1, retention, policy_.farTufts};
        }
    }
    return ResolveGrassLodWithStableVisibility(policy_, distance, visibility);
}

}  // namespace Frelk::Wexor
