/*
 * Picks the direction for an environment's key light and works out how strongly a scene
 * directional light casts its shadow. The authored direction is the fallback; when the environment
 * asks for a scene-based one and a main light is found, the direction is derived from that light
 * or from the brightest other lit one. Scene directions pass a shared lit test and normalisation
 * that answer a zero vector for unusable input, so the later steps work on unit or zero vectors.
 * No state is kept between calls.
 */
#include "frelk/wexor/shadows/PicaEnvironmentKeyLight.h"

#include <algorithm>
#include <cmath>

#include "runtime/pica/frontend/PicaSceneShadowCasterTracker.h"

namespace Frelk::RendererDuomar {
namespace {

using Vector = std::array<float, 3>;

// Bounds luminance, lengths and squared lengths alike; as a squared length it stands for a length
// of 0.001.
constexpr float kLitThreshold = 1e-6f;
constexpr float kSinOneDegree = 0.0174524f;
constexpr float kSinEightMinusOneDegree = 0.1217207f;
constexpr float kOneMinusSinOneDegree = 0.9825476f;
constexpr float kHalfPi = 1.5707964f;

float Dot(const Vector& a, const Vector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector Cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vector Scale(const Vector& v, float s) {
    return {v[0] * s, v[1] * s, v[2] * s};
}

// Negative channels count as zero, so they cannot cancel positive ones. A NaN channel passes
// through and fails the finite test in IsLit.
float Luminance(const Vector& color) {
    return 0.2126f * std::max(color[0], 0.0f) + 0.7152f * std::max(color[1], 0.0f) + 0.0722f * std::max(color[2], 0.0f);
}

// The unit vector along v; zero when its length is not finite or not above the threshold.
Vector NormalizedOrZero(const Vector& v) {
    const float length = std::sqrt(Dot(v, v));
    if (!std::isfinite(length) || length <= kLitThreshold) {
        return {};
    }
    return Scale(v, 1.0f / length);
}

// Lit: a finite luminance and a finite squared direction length, both above the threshold.
bool IsLit(const PicaSceneDirectionalLight& light) {
    const float luminance = Luminance(light.color);
    const float length2 = Dot(light.directionTowardSource, light.directionTowardSource);
    return std::isfinite(luminance) && luminance > kLitThreshold && std::isfinite(length2) && length2 > kLitThreshold;
}

Vector UnitDirectionOrZero(const PicaSceneDirectionalLight& light) {
    return IsLit(light) ? NormalizedOrZero(light.directionTowardSource) : Vector{};
}

// Ties keep the earlier light. The main light is recognised by address, so main must refer to an
// element of lights, not to a copy.
Vector AmbientDirection(const PicaSceneDirectionalLights& lights, const PicaSceneDirectionalLight& main,
                        const Vector& m) {
    const PicaSceneDirectionalLight* brightest = nullptr;
    float best = 0.0f;
    const std::uint32_t count = std::min<std::uint32_t>(lights.count, lights.lights.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        const PicaSceneDirectionalLight& light = lights.lights[i];
        if (&light == &main || !IsLit(light)) {
            continue;
        }
        const float luminance = Luminance(light.color);
        if (brightest == nullptr || luminance > best) {
            brightest = &light;
            best = luminance;
        }
    }
    if (brightest == nullptr) {
        return m;
    }
    const Vector a = NormalizedOrZero(brightest->directionTowardSource);
    // Flipped into the half-space of m: for m (0, 1, 0), a light at (0, -1, 0) gives (0, 1, 0).
    return Dot(a, m) < 0.0f ? Scale(a, -1.0f) : a;
}

// Reads m as azimuth and elevation in the frame up v, forward u, side w = v x u, adds the offsets
// and converts back. With v (0, 1, 0) and u = m = (0, 0, 1), w is (1, 0, 0), and an azimuth offset
// of a quarter turn gives (1, 0, 0). The result has unit length when up and forward are
// perpendicular.
Vector OffsetMainDirection(const PicaEnvironmentLighting& environment, const Vector& m) {
    if (environment.keyLightAzimuthOffset == 0.0f && environment.keyLightElevationOffset == 0.0f) {
        return m;
    }
    const Vector v = NormalizedOrZero(environment.keyLightOffsetUp);
    const Vector u = NormalizedOrZero(environment.keyLightOffsetForward);
    const Vector w = Cross(v, u);
    // Zero or parallel axes span no frame, so m stays as it is.
    if (Dot(w, w) <= kLitThreshold) {
        return m;
    }
    const float azimuth = std::atan2(Dot(w, m), Dot(u, m)) + environment.keyLightAzimuthOffset;
    // The inner clamp keeps rounding from pushing asin out of its domain; the outer one stops at
    // the pole, so 80 degrees plus 20 gives 90.
    const float elevation = std::clamp(
        std::asin(std::clamp(Dot(v, m), -1.0f, 1.0f)) + environment.keyLightElevationOffset, -kHalfPi, kHalfPi);
    const float horizontal = std::cos(elevation);
    const float along = std::sin(elevation);
    Vector result{};
    for (std::size_t c = 0; c < 3; ++c) {
        result[c] = v[c] * along + horizontal * (u[c] * std::cos(azimuth) + w[c] * std::sin(azimuth));
    }
    return result;
}

}  // namespace

std::array<float, 3> ResolvePicaEnvironmentKeyDirection(const PicaEnvironmentLighting& environment,
                                                        const PicaSceneDirectionalLights* lights) {
    const Vector authored = environment.directionalLights[0].directionTowardSource;
    if (lights == nullptr || environment.keyLightDirection == KeyLightDirection::Authored) {
        return authored;
    }
    const PicaSceneDirectionalLight* main = FindPicaSceneMainDirectional(*lights);
    if (main == nullptr) {
        return authored;
    }
    const Vector m = UnitDirectionOrZero(*main);
    if (environment.keyLightDirection == KeyLightDirection::SceneAmbient) {
        return AmbientDirection(*lights, *main, m);
    }
    return OffsetMainDirection(environment, m);
}

// The recorded shadow caster takes the scene's own strength. Another lit light fades in with its
// height over the plane across the reference direction, from 0 at 1 degree to 1 at 8 degrees; at 4
// degrees t is about 0.43 and the result about 0.395.
float PicaSceneMainShadowStrength(const PicaSceneDirectionalLights& lights, const PicaSceneDirectionalLight& light) {
    if (lights.shadowCasterIdentity != 0 && lights.shadowCasterIdentity == light.sourceIdentity) {
        return std::clamp(lights.shadowStrength, 0.0f, 1.0f);
    }
    if (!IsLit(light)) {
        return 0.0f;
    }
    const Vector& up = lights.referenceDirection;
    const float upLength = std::sqrt(Dot(up, up));
    // Stands for a light straight along the reference, about 8.07 before the clamp, so a missing
    // reference gives full strength.
    float t = kOneMinusSinOneDegree / kSinEightMinusOneDegree;
    if (std::isfinite(upLength) && upLength > kLitThreshold) {
        const Vector d = NormalizedOrZero(light.directionTowardSource);
        t = (Dot(up, d) / upLength - kSinOneDegree) / kSinEightMinusOneDegree;
    }
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace Frelk::RendererDuomar
