/*
 * Picks which of at most two directional lights casts the scene's shadow and how strong that
 * shadow is, without visible jumps when the choice changes. Each update ranks the lit lights by
 * energy and elevation, then compares the winner with the caster remembered from earlier updates.
 * A clearly stronger rival first fades the old shadow out, then takes over and fades in. The
 * result is written back into the light set as an identity and a strength, so updates must run in
 * time order on one tracker.
 */
#include "runtime/pica/frontend/PicaSceneShadowCasterTracker.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Frelk::RendererDuomar {
namespace {

constexpr float kLitThreshold = 1e-6f;
constexpr float kSinOneDegree = 0.0174524f;
constexpr float kSinEightMinusOneDegree = 0.1217207f;
constexpr float kSinFourDegrees = 0.0697565f;
// A rival must beat the caster by a tenth to start a change but only stay above it to finish one,
// so two lights of nearly equal energy don't keep swapping.
constexpr float kChallengerMargin = 1.1f;
constexpr float kCrossFadeSeconds = 0.2f;

float Luminance(const PicaSceneDirectionalLight& light) {
    // With the colour as first argument, std::max passes a NaN through, and IsLit then rejects the
    // light.
    return 0.2126f * std::max(light.color[0], 0.0f) + 0.7152f * std::max(light.color[1], 0.0f) +
           0.0722f * std::max(light.color[2], 0.0f);
}

float SquaredLength(const std::array<float, 3>& v) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

bool IsLit(const PicaSceneDirectionalLight& light) {
    const float luminance = Luminance(light);
    const float length2 = SquaredLength(light.directionTowardSource);
    return std::isfinite(luminance) && luminance > kLitThreshold && std::isfinite(length2) && length2 > kLitThreshold;
}

// The cosine of the light's elevation above the plane normal to `up`; nothing when up is degenerate.
std::optional<float> Elevation(const PicaSceneDirectionalLight& light, const std::array<float, 3>& up) {
    const float upLength = std::sqrt(SquaredLength(up));
    if (!std::isfinite(upLength) || upLength <= kLitThreshold) {
        return std::nullopt;
    }
    const auto& d = light.directionTowardSource;
    const float length = std::sqrt(SquaredLength(d));
    // This is the cosine of the angle to up, which equals the sine of the elevation, so it
    // compares directly with the sine constants: 1 along up, 0 on the plane, -1 opposite. The
    // light's own length isn't checked, so callers pass only lit lights.
    return (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / length / upLength;
}

float SmoothStep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

const PicaSceneDirectionalLight* FindLit(const PicaSceneDirectionalLights& lights, std::uint64_t id) {
    const std::uint32_t count = std::min<std::uint32_t>(lights.count, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (lights.lights[i].sourceIdentity == id && IsLit(lights.lights[i])) {
            return &lights.lights[i];
        }
    }
    return nullptr;
}

}  // namespace

float PicaSceneDirectHorizon(const PicaSceneDirectionalLight& light, const std::array<float, 3>& up) {
    if (!light.skyLight || !IsLit(light)) {
        return 1.0f;
    }
    const std::optional<float> e = Elevation(light, up);
    // Rises from 0 at four degrees below the plane to 1 on it; two degrees below gives about 0.5.
    // A degenerate up counts as fully above.
    return SmoothStep(((e ? *e : 1.0f) + kSinFourDegrees) / kSinFourDegrees);
}

float PicaSceneShadowCandidateEnergy(const PicaSceneDirectionalLight& light, const std::array<float, 3>& up) {
    if (!IsLit(light)) {
        return 0.0f;
    }
    const std::optional<float> e = Elevation(light, up);
    if (e && *e <= 0.0f) {
        return 0.0f;
    }
    return Luminance(light) * PicaSceneDirectHorizon(light, up);
}

const PicaSceneDirectionalLight* FindPicaSceneMainDirectional(const PicaSceneDirectionalLights& lights) {
    // The set has two slots, so a larger count must not reach the loops below.
    if (lights.count >= 3) {
        return nullptr;
    }
    if (lights.shadowCasterIdentity != 0 && lights.count > 0) {
        // The first light carrying the caster's id decides, lit or not.
        for (std::uint32_t i = 0; i < lights.count; ++i) {
            const PicaSceneDirectionalLight& light = lights.lights[i];
            if (light.sourceIdentity == lights.shadowCasterIdentity) {
                if (IsLit(light)) {
                    return &light;
                }
                break;
            }
        }
    }
    const PicaSceneDirectionalLight* aligned = nullptr;
    float bestAlignment = 0.0f;
    // Energy is positive only above the plane. When no lit light is up there, the one with the
    // highest elevation is returned instead.
    const PicaSceneDirectionalLight* energetic = nullptr;
    float bestEnergy = 0.0f;
    for (std::uint32_t i = 0; i < lights.count; ++i) {
        const PicaSceneDirectionalLight& light = lights.lights[i];
        if (!IsLit(light)) {
            continue;
        }
        const std::optional<float> e = Elevation(light, lights.referenceDirection);
        const float alignment = e ? *e : 1.0f;
        if (aligned == nullptr || alignment > bestAlignment) {
            aligned = &light;
            bestAlignment = alignment;
        }
        const float energy = PicaSceneShadowCandidateEnergy(light, lights.referenceDirection);
        // Equal energies go to the smaller identity, so the choice doesn't depend on slot order.
        if (energy > 0.0f && (energetic == nullptr || energy > bestEnergy ||
                              (energy == bestEnergy && light.sourceIdentity < energetic->sourceIdentity))) {
            energetic = &light;
            bestEnergy = energy;
        }
    }
    return energetic != nullptr ? energetic : aligned;
}

void PicaSceneShadowCasterTracker::Update(PicaSceneDirectionalLights& lights, float elapsedSeconds, bool continuous) {
    if (lights.count >= 3) {
        caster = 0;
        candidate = 0;
        blend = 1.0f;
        return;
    }
    // Cleared before the search, since a caster identity left in the set would win over the
    // ranking.
    lights.shadowCasterIdentity = 0;
    const PicaSceneDirectionalLight* main = FindPicaSceneMainDirectional(lights);
    // The share of a full fade this update covers: 0.05 seconds gives 0.25, so a fade takes four
    // updates.
    const float rate = std::clamp(elapsedSeconds, 0.0f, 1.0f) / kCrossFadeSeconds;
    const auto energy = [&](const PicaSceneDirectionalLight& light) {
        return PicaSceneShadowCandidateEnergy(light, lights.referenceDirection);
    };

    const PicaSceneDirectionalLight* tracked = caster != 0 ? FindLit(lights, caster) : nullptr;
    bool settled = false;  // the caster was just chosen: skip the blend's recovery
    if (tracked == nullptr || !continuous) {
        // A vanished caster's successor fades in from nothing; a fresh start is at full strength.
        blend = (caster == 0 || !continuous) ? 1.0f : 0.0f;
        caster = main != nullptr ? main->sourceIdentity : 0;
        candidate = 0;
        settled = true;
    } else {
        const float current = energy(*tracked);
        if (current <= 0.0f) {
            // A caster at or below the plane already has strength 0, so the successor takes over
            // at once, with no fade-out.
            if (main != nullptr && main != tracked && energy(*main) > 0.0f) {
                caster = main->sourceIdentity;
                candidate = 0;
                blend = 0.0f;
                settled = true;
            } else {
                candidate = 0;
            }
        } else if (candidate != 0) {
            const PicaSceneDirectionalLight* challenger = FindLit(lights, candidate);
            // The rival is gone, unlit or no longer stronger: the change is called off, and the
            // blend starts recovering in this same update.
            if (challenger == nullptr || energy(*challenger) <= current) {
                candidate = 0;
            } else {
                blend -= rate;
                if (blend <= 0.0f) {
                    caster = candidate;
                    candidate = 0;
                    blend = 0.0f;
                    settled = true;
                }
            }
        } else if (main != nullptr && main != tracked && energy(*main) > kChallengerMargin * current) {
            candidate = main->sourceIdentity;
        }
    }
    // The blend holds still on the update that names a candidate and falls on later ones; it
    // climbs back only once no change is under way.
    if (!settled && candidate == 0 && blend < 1.0f) {
        blend = std::min(blend + rate, 1.0f);
    }

    // Looked up again because the caster may have changed above. Identity 0 means no caster.
    const PicaSceneDirectionalLight* shadow = caster != 0 ? FindLit(lights, caster) : nullptr;
    if (shadow == nullptr) {
        lights.shadowCasterIdentity = 0;
        lights.shadowStrength = 0.0f;
        return;
    }
    const std::optional<float> e = Elevation(*shadow, lights.referenceDirection);
    // The strength ramps from 0 at one degree of elevation to full at eight: 4.5 degrees gives h
    // of about 0.5. This hides the shadow before the caster reaches the plane.
    const float h = ((e ? *e : 1.0f) - kSinOneDegree) / kSinEightMinusOneDegree;
    lights.shadowCasterIdentity = caster;
    lights.shadowStrength = std::clamp(blend, 0.0f, 1.0f) * SmoothStep(h);
}

}  // namespace Frelk::RendererDuomar
