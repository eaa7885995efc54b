#pragma once
// The distance rules of grass: how many blades survive at a distance (the retention, compared with each
// blade's stable visibility value so thinning never flickers), how many segments a blade gets and when an
// anchor turns from two blades into one or into part of a distant tuft. Pure and thread-safe.
#include <cstdint>

#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

// The distance settings of one frame, clamped once so per-blade evaluation needs no checks.
struct GrassLodPolicy {
    float drawDistance = 0.0f;
    float lodStartFraction = 0.0f;
    float lodEndFraction = 0.0f;
    float farDensity = 0.0f;
    float segmentLodStartDistance = 200.0f;
    float segmentLodEndDistance = 800.0f;
    std::uint8_t bladeSegments = 1;
    std::uint8_t farBladeSegments = 1;
    float lodReferenceDistance = 0.0f;
    bool farTufts = false;
    std::uint8_t farTuftBladeCount = 5;
    float tuftTransitionFraction = 0.2f;
    float farTuftDensity = 1.0f;
    float segmentLodSoftness = 0.5f;

    // Floats compare with ==, so a policy holding NaN never equals another.
    friend bool operator==(const GrassLodPolicy&, const GrassLodPolicy&) = default;
};

struct GrassLodDecision {
    bool visible = false;
    std::uint8_t segments = 1;
    std::uint8_t bladesPerInstance = 2;  // a near anchor is two blades, a transitioned one a single blade
    float retention = 1.0f;
    bool tuft = false;

    friend bool operator==(const GrassLodDecision&, const GrassLodDecision&) = default;
};

// Bins 0..23 are (segments 1..12) x (one or two blades); bin 24 holds tufts. Each bin is drawn with its own
// index range of the blade topology.
inline constexpr std::uint32_t kGrassSelectionBinCount = 25;
std::uint32_t GrassSelectionBin(const GrassLodDecision& decision);

GrassLodPolicy BuildGrassLodPolicy(const InteractiveGrassSettings& settings);

// In [0, 1]; 0 for a negative (not -0), infinite or NaN distance, a distance beyond drawDistance or a
// drawDistance that is not positive.
float GrassLodRetention(const GrassLodPolicy& policy, float distance);
float GrassLodRetention(const InteractiveGrassSettings& settings, float distance);

// At least the retention of every blade at that distance: culling compares stable values with this, so a
// cluster is dropped only when none of its blades can be visible.
float GrassLodRetentionUpperBound(const GrassLodPolicy& policy, float distance);

// Invalid distances give {false, 1, 2, 1.0, false}. A blade is visible when visibility <= retention.
GrassLodDecision ResolveGrassLodWithStableVisibility(const GrassLodPolicy& policy, float distance, float visibility);
GrassLodDecision ResolveGrassLodWithStableVisibility(const InteractiveGrassSettings& settings, float distance,
                                                     float visibility);
GrassLodDecision ResolveGrassLod(const InteractiveGrassSettings& settings, float distance, std::uint32_t seed);

// A policy prepared for many blades: beyond the segment and tuft transitions every decision has the same
// shape, so those blades skip the second hash, the ramps and the logarithm. Resolve returns exactly what
// ResolveGrassLodWithStableVisibility returns.
class GrassLodEvaluator {
public:
    explicit GrassLodEvaluator(const GrassLodPolicy& policy);

    GrassLodDecision Resolve(float distance, float visibility) const;

    const GrassLodPolicy& Policy() const { return policy_; }
    bool FarShortcut() const { return farShortcut_; }

private:
    GrassLodPolicy policy_;
    float referenceDistance_ = 0.0f;
    float tuftEnd_ = 0.0f;
    float fullTuftCompensation_ = 1.0f;
    bool farShortcut_ = false;
};

}  // namespace Frelk::Wexor
