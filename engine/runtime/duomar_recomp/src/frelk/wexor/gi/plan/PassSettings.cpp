/*
 * Builds, checks and fingerprints the settings of the diffuse GI pass. The defaults select the M4
 * schedule with hierarchy footprints, ValidatePassSettings reports the first rule that a set of
 * settings breaks, and PassTransportKey condenses the gather and hierarchy settings into one
 * 64-bit value. Two predicates tell whether the hierarchy and the shading normals are in use, and
 * resource planning relies on both.
 */
#include "frelk/wexor/gi/plan/PassSettings.h"

#include <bit>
#include <cmath>
#include <type_traits>

namespace Frelk::Renderer::DiffuseGi {

namespace {

bool FiniteAtLeastZero(double v) {
    return std::isfinite(v) && v >= 0.0;
}

// FNV-1a over 64-bit words, each hashed lowest byte first so that the key is the same on every host.
class TransportHash {
public:
    template <typename T>
    void Add(T value) {
        std::uint64_t word = 0;
        if constexpr (std::is_same_v<T, double>) {
            // The bit pattern is hashed, not the numeric value, so 0.0 and -0.0 give different
            // keys although they compare equal.
            word = std::bit_cast<std::uint64_t>(value);
        } else if constexpr (std::is_enum_v<T>) {
            word = static_cast<std::uint64_t>(static_cast<std::underlying_type_t<T>>(value));
        } else {
            word = static_cast<std::uint64_t>(value);
        }
        // All eight bytes go in, whatever the width of T: true becomes the word 1 and is hashed as
        // 01 followed by seven zero bytes.
        for (int i = 0; i < 8; ++i) {
            hash_ ^= (word >> (8 * i)) & 0xffu;
            hash_ *= 0x100000001b3ull;
        }
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

// Fields not set here keep their own initialisers. ShOrder must stay 0, since ValidatePassSettings
// rejects any other order.
PassSettings DefaultPassSettings() {
    PassSettings s;
    s.gather.Sections = 1;
    s.gather.Schedule = RadialSchedule::M4Radial;
    s.gather.Sequence.Kind = RotationKind::Stratified;
    s.gather.SequenceJitter = true;
    s.gather.HierarchyFootprint = true;
    s.gather.Cache = CacheMode::Mean;
    s.hierarchy.ShOrder = 0;
    return s;
}

// EveryTexel visits single texels, so it needs no hierarchy even with a footprint or cache
// switched on.
bool PassUsesHierarchy(const PassSettings& settings) {
    const GatherSettings& g = settings.gather;
    return g.Schedule != RadialSchedule::EveryTexel && (g.HierarchyFootprint || g.Cache != CacheMode::Off);
}

bool PassUsesShadingNormals(const PassSettings& settings) {
    return settings.gather.ShadingNormals || settings.temporal.shadingNormals || settings.filter.shadingNormals ||
           settings.upsampleShadingNormals;
}

// Sets all four switches together, so that PassUsesShadingNormals afterwards returns exactly the
// value of on.
void SetPassShadingNormals(PassSettings& settings, bool on) {
    settings.gather.ShadingNormals = on;
    settings.temporal.shadingNormals = on;
    settings.filter.shadingNormals = on;
    settings.upsampleShadingNormals = on;
}

// Returns an empty string for valid settings, otherwise the message of the first failed check. The
// result is never null, so callers test the first character.
const char* ValidatePassSettings(const PassSettings& settings) {
    const GatherSettings& g = settings.gather;
    if (const char* m = ValidateGatherSettings(g); *m != '\0') {
        return m;
    }
    if (g.Mask != MaskMode::CentreRule) {
        return "the pass runs the centre rule (continuous intervals are the reference)";
    }
    if (g.Sections > 64) {
        return "more than 64 sections per pixel and frame";
    }
    if (g.Guiding) {
        return "guiding is not part of the runtime pass (M4: off, open point 20)";
    }
    if (g.Cache == CacheMode::Sh) {
        return "the SH backend is not part of the runtime pass (M4: off, open point 20)";
    }
    if (g.Sequence.Kind == RotationKind::BlueNoise) {
        return "blue-noise rotations are not part of the runtime pass (M4: off, open point 20)";
    }
    if (const char* m = ValidateHierarchySettings(settings.hierarchy); *m != '\0') {
        return m;
    }
    if (settings.hierarchy.ShOrder != 0) {
        return "the runtime pass builds no SH sums (SH order must be 0)";
    }
    // Unsigned on purpose: a level count of 0 wraps and accepts every footprint level here.
    if (PassUsesHierarchy(settings) && g.FootprintLevel > settings.hierarchy.Levels - 1u) {
        return "footprint level beyond the hierarchy levels";
    }
    if (const char* m = ValidateTemporalSettings(settings.temporal); *m != '\0') {
        return m;
    }
    // The two tile sizes are compared only for stratified rotations; other kinds leave the
    // temporal tile free.
    if (g.Sequence.Kind == RotationKind::Stratified && settings.temporal.tileLog2 != g.Sequence.TileLog2) {
        return "the reconstruction tile must equal the rotation tile";
    }
    if (const char* m = ValidateFilterSettings(settings.filter); *m != '\0') {
        return m;
    }
    // The comparisons are written so that NaN fails them: fabs(NaN) <= 1.0 is false and its
    // negation reports the error.
    if (!FiniteAtLeastZero(settings.upsamplePlaneSine) || !FiniteAtLeastZero(settings.upsamplePlaneDepth) ||
        !(std::fabs(settings.upsampleNormalCos) <= 1.0)) {
        return "upsample surface tolerances out of range";
    }
    if (!(settings.upsampleHardEdgeRatio >= 0.0 && settings.upsampleHardEdgeRatio <= 1.0)) {
        return "upsample hard-edge ratio outside [0, 1]";
    }
    if (!(settings.outputLimit > 0.0) || !std::isfinite(settings.outputLimit)) {
        return "output limit must be finite and positive";
    }
    return "";
}

// Temporal, filter, upsample and output-limit settings are left out, so changing them keeps the
// key. The order of the Add calls is part of the result: moving, adding or removing one changes
// the key.
std::uint64_t PassTransportKey(const PassSettings& settings, GeometricNormalSource normalSource) {
    const GatherSettings& g = settings.gather;
    const HierarchySettings& h = settings.hierarchy;
    TransportHash key;
    key.Add(g.Radius);
    key.Add(g.Thickness);
    key.Add(g.Sections);
    key.Add(g.Sectors);
    key.Add(g.Rotation);
    key.Add(g.Schedule);
    key.Add(g.Candidates);
    key.Add(g.RadialExponent);
    key.Add(g.RadialJitter);
    key.Add(g.Mask);
    key.Add(g.HorizonTest);
    key.Add(g.SelfToleranceAngular);
    key.Add(g.SelfToleranceDepth);
    key.Add(g.InterleaveSides);
    key.Add(g.ChordEpsilon);
    key.Add(g.Sequence.Kind);
    key.Add(g.Sequence.TileLog2);
    key.Add(g.Sequence.Cycle);
    key.Add(g.SequenceJitter);
    key.Add(g.HierarchyFootprint);
    key.Add(g.Cache);
    key.Add(g.FootprintLevel);
    key.Add(g.SpacingScale);
    key.Add(g.Guiding);
    key.Add(g.GuidedVisibility);
    key.Add(h.Levels);
    key.Add(h.PlaneTolerance);
    key.Add(h.NormalCosine);
    key.Add(h.ShOrder);
    key.Add(normalSource);
    // The shading values enter only while the gather uses them; with the switch off, editing
    // OwnSurfaceCosine leaves the key unchanged.
    if (g.ShadingNormals) {
        key.Add(std::uint64_t{1});
        key.Add(g.OwnSurfaceCosine);
        key.Add(g.HardEdgeRatio);
    }
    return key.Value();
}

}  // namespace Frelk::Renderer::DiffuseGi
