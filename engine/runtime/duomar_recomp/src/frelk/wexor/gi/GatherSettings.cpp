/*
 * Adds up gather statistics and checks gather settings. The validator runs its tests in order and
 * returns the message of the first one that fails, or an empty string when the settings are
 * usable. Limits on candidates, footprint and rotation tiles are tested only when the chosen
 * schedule, acceleration or rotation kind makes them matter.
 */
#include "frelk/wexor/gi/GatherSettings.h"

#include <cmath>

namespace Frelk::Renderer::DiffuseGi {

namespace {

// [lo, hi) with NaN outside.
bool InHalfOpen(double value, double lo, double hi) {
    return value >= lo && value < hi;
}

// Both ends belong to the range, and NaN fails because its comparisons are false.
bool InClosed(double value, double lo, double hi) {
    return value >= lo && value <= hi;
}

}  // namespace

// Plain field-by-field sums, so partial counts can be merged in whatever order. A counter added to
// the struct must be added here too, or its merged total stays too low.
GatherCounters& GatherCounters::operator+=(const GatherCounters& other) {
    Scheduled += other.Scheduled;
    Valid += other.Valid;
    Sky += other.Sky;
    Hidden += other.Hidden;
    OutsideRadius += other.OutsideRadius;
    NearReceiver += other.NearReceiver;
    BackFacing += other.BackFacing;
    MissingNormal += other.MissingNormal;
    Duplicates += other.Duplicates;
    Covering += other.Covering;
    Coarse += other.Coarse;
    Refinements += other.Refinements;
    ContactClamped += other.ContactClamped;
    return *this;
}

const char* ValidateGatherSettings(const GatherSettings& s) {
    // The negated form refuses NaN, and isfinite refuses infinity as well.
    if (!(std::isfinite(s.Radius) && s.Radius > 0.0)) {
        return "radius R must be finite and positive";
    }
    if (!(std::isfinite(s.Thickness) && s.Thickness >= 0.0)) {
        return "thickness must be finite and non-negative";
    }
    if (s.Sections == 0) {
        return "at least one section";
    }
    if (s.Sectors < 1 || s.Sectors > 256) {
        return "sector count outside [1, 256]";
    }
    if (!InHalfOpen(s.Rotation, 0.0, 1.0)) {
        return "rotation outside [0, 1)";
    }
    const bool radial = s.Schedule == RadialSchedule::Radial || s.Schedule == RadialSchedule::M4Radial;
    // Either hierarchy footprints or a cache mode other than Off brings in the extra limits below.
    const bool accelerated = s.HierarchyFootprint || s.Cache != CacheMode::Off;
    if (radial) {
        if (s.Candidates == 0) {
            return "radial schedule needs candidates";
        }
        if (!(std::isfinite(s.RadialExponent) && s.RadialExponent >= 1.0)) {
            return "radial exponent must be >= 1";
        }
        if (!InHalfOpen(s.RadialJitter, 0.0, 1.0)) {
            return "radial jitter outside [0, 1)";
        }
    } else if (s.Schedule == RadialSchedule::EveryTexel && accelerated) {
        return "hierarchy and cache act on radial schedules (EveryTexel is the reference)";
    }
    // The limit of 256 covers M4Radial and accelerated settings: a plain Radial schedule with 300
    // candidates passes, but the same one with a cache is refused.
    if ((s.Schedule == RadialSchedule::M4Radial || accelerated) && s.Candidates > 256) {
        return "M4 radial schedules take at most 256 candidates per side";
    }
    // Footprint level and spacing scale are ignored without acceleration, so unused values there
    // do not fail the check.
    if (accelerated) {
        if (s.FootprintLevel < 1 || s.FootprintLevel > 7) {
            return "hierarchy footprint level outside [1, 7]";
        }
        if (!InClosed(s.SpacingScale, 0.5, 4.0)) {
            return "hierarchy spacing scale outside [0.5, 4]";
        }
    }
    if (!(s.SelfToleranceAngular >= 0.0) || !(s.SelfToleranceDepth >= 0.0)) {
        return "negative self tolerance";
    }
    if (!InHalfOpen(s.ChordEpsilon, 0.0, 0.5)) {
        return "chord epsilon outside [0, 0.5)";
    }
    // NaN makes the comparison false and is refused along with values outside the range.
    if (!(std::fabs(s.OwnSurfaceCosine) <= 1.0)) {
        return "own-surface cosine outside [-1, 1]";
    }
    if (!InClosed(s.HardEdgeRatio, 0.0, 1.0)) {
        return "hard-edge ratio outside [0, 1]";
    }
    if (s.Sequence.Kind == RotationKind::Stratified) {
        // The tile side is 2^TileLog2, so 3 gives 8 pixels. The sequence helpers clamp to the same
        // limits.
        if (s.Sequence.TileLog2 > 3) {
            return "rotation tile larger than 8 x 8";
        }
        if (s.Sequence.Cycle < 1 || s.Sequence.Cycle > 64) {
            return "rotation cycle outside [1, 64]";
        }
    }
    return "";
}

}  // namespace Frelk::Renderer::DiffuseGi
