/*
 * Chooses the light that the directional shadow is cast along and works out how much of a
 * receiver's lighting that light supplies. The first draw record that carries scene directional
 * lights decides the choice alone. Without one, the native fragment lights of all records are
 * turned into world space, grouped by direction and weighed by luminance, and the heaviest group
 * wins. The receiver query then matches a draw's own lights against the chosen direction with the
 * same cosine limit that formed the groups. Selections hold pointers to the caller's records,
 * which must outlive them.
 */
#include "frelk/wexor/shadows/PicaDirectionalShadowLightSelection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/PicaEnvironmentKeyLight.h"
#include "runtime/pica/frontend/PicaSceneShadowCasterTracker.h"

namespace Frelk::RendererDuomar {
namespace {

using Vec3 = std::array<float, 3>;

constexpr float kLitLuminance = 1e-6f;
constexpr float kDirectionLength2 = 1e-6f;

float Luminance(const Vec3& color) {
    // Negative channels count as zero, so they cannot cancel the light of the others. A NaN
    // channel makes the result NaN, which fails the "greater than" tests of the callers.
    return 0.2126f * std::max(color[0], 0.0f) + 0.7152f * std::max(color[1], 0.0f) + 0.0722f * std::max(color[2], 0.0f);
}

float Length2(const Vec3& v) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

float Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool UsableDirection(const Vec3& v) {
    const float length2 = Length2(v);
    // The limit is on the squared length, so a vector must be longer than 0.001. The finite test
    // also catches components so large that their squares overflow.
    return std::isfinite(length2) && length2 > kDirectionLength2;
}

// Divides without a check, so the vector has to pass UsableDirection first.
Vec3 Normalised(const Vec3& v) {
    const float length = std::sqrt(Length2(v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

bool SceneLightUsable(const PicaSceneDirectionalLight& light) {
    return Luminance(light.color) > kLitLuminance && UsableDirection(light.directionTowardSource);
}

PicaDirectionalShadowLightSelection FromSceneLights(const PicaResolvedDrawRecord& record,
                                                    const PicaSceneDirectionalLights& lights) {
    PicaDirectionalShadowLightSelection selection;
    // A count beyond the array rejects the whole set, since the loop below would read past its
    // end.
    if (lights.count > lights.lights.size()) {
        return selection;
    }
    for (std::uint32_t i = 0; i < lights.count; ++i) {
        selection.candidateCount += SceneLightUsable(lights.lights[i]) ? 1 : 0;
    }
    selection.clusterCount = selection.candidateCount;
    const PicaSceneDirectionalLight* main = FindPicaSceneMainDirectional(lights);
    if (main == nullptr) {
        return selection;
    }
    // The main light can fail this test. The direction then keeps its default while record, index,
    // energy and strength are still filled in, so a set record does not prove a usable direction.
    if (SceneLightUsable(*main)) {
        selection.direction = Normalised(main->directionTowardSource);
    }
    selection.record = &record;
    // The subtraction needs main to point into this very array and not to a copy of the light.
    selection.lightIndex = static_cast<std::uint32_t>(main - lights.lights.data());
    selection.energy = Luminance(main->color);
    selection.strength = PicaSceneMainShadowStrength(lights, *main);
    return selection;
}

struct Cluster {
    Vec3 sum{};
    Vec3 direction{};
    float total = 0.0f;
    std::uint32_t count = 0;
    // Starts below every possible weight, so the first light added always supplies the record and
    // the index.
    float heaviest = -1.0f;
    const PicaResolvedDrawRecord* record = nullptr;
    std::uint32_t lightIndex = 0;
};

// The directional native lights of a record in world space, each with its weight.
void AddNativeLights(const PicaResolvedDrawRecord& record, std::vector<Cluster>& clusters) {
    const Wexor::PicaNativeLightingState& lighting = record.nativeLighting;
    if (!lighting.fragmentLightingPresent || !lighting.fragmentLightingEnabled || !record.worldToViewValid) {
        return;
    }
    Wexor::DirectionalShadowMatrix viewToWorld{};
    // A matrix that cannot be inverted drops all lights of the record, as none of them could be
    // brought into world space.
    if (!Wexor::InvertDirectionalShadowMatrix(record.worldToView, viewToWorld)) {
        return;
    }
    // The records carry no draw multiplier: every draw weighs once.
    const float multiplier = 1.0f;
    for (std::uint32_t i = 0; i < lighting.fragmentLights.size(); ++i) {
        const Wexor::PicaNativeFragmentLight& light = lighting.fragmentLights[i];
        const float luminance = Luminance(light.diffuse);
        // A positional light has no direction to cast along.
        if (!light.present || !lighting.lightingLayout.lights[i].directional || !(luminance > kLitLuminance)) {
            continue;
        }
        const Vec3 world = Wexor::TransformPicaLightDirectionToWorld(light.position, viewToWorld);
        if (!UsableDirection(world)) {
            continue;
        }
        const float weight = luminance * multiplier;
        // Takes the first group within the limit, not the closest, so the grouping can depend on
        // the order of records and lights.
        auto found = std::find_if(clusters.begin(), clusters.end(), [&](const Cluster& cluster) {
            return Dot(cluster.direction, world) >= kPicaDirectionalShadowLightCosine;
        });
        if (found == clusters.end()) {
            clusters.push_back({});
            // The push may move the storage, so the iterator is taken afresh.
            found = clusters.end() - 1;
        }
        Cluster& cluster = *found;
        for (std::size_t c = 0; c < 3; ++c)
            cluster.sum[c] += world[c] * weight;
        cluster.total += weight;
        ++cluster.count;
        if (weight > cluster.heaviest) {
            cluster.heaviest = weight;
            cluster.record = &record;
            cluster.lightIndex = i;
        }
        // The direction follows the weighted sum as lights join. For very faint lights the sum is
        // too short to normalise: a unit direction weighted 0.0005 has a squared length of
        // 0.00000025, under the limit, and the light's own direction is used instead.
        cluster.direction = UsableDirection(cluster.sum) ? Normalised(cluster.sum) : world;
    }
}

}  // namespace

PicaDirectionalShadowLightSelection ResolvePicaDirectionalShadowLightSelection(
    std::span<const PicaResolvedDrawRecord* const> records) {
    // Scene lights end the search even when they yield an empty selection; native lights are not
    // tried after that.
    for (const PicaResolvedDrawRecord* record : records) {
        if (record != nullptr && record->lightSnapshots.directionalLights != nullptr) {
            return FromSceneLights(*record, *record->lightSnapshots.directionalLights);
        }
    }
    std::vector<Cluster> clusters;
    for (const PicaResolvedDrawRecord* record : records) {
        if (record != nullptr) AddNativeLights(*record, clusters);
    }
    const Cluster* best = nullptr;
    std::uint32_t candidates = 0;
    for (const Cluster& cluster : clusters) {
        candidates += cluster.count;
        // The total decides, not the strongest single light: a group of 0.4 and 0.5 beats a lone
        // 0.8. On a tie the earlier group stays.
        if (best == nullptr || cluster.total > best->total) best = &cluster;
    }
    PicaDirectionalShadowLightSelection selection;
    if (best == nullptr || best->record == nullptr || !(best->total > kLitLuminance)) {
        return selection;
    }
    selection.direction = best->direction;
    selection.record = best->record;
    selection.candidateCount = candidates;
    selection.clusterCount = static_cast<std::uint32_t>(clusters.size());
    selection.lightIndex = best->lightIndex;
    selection.energy = best->total;
    selection.strength = 1.0f;
    return selection;
}

// The status tells how far the match got: 1 for lighting switched off, 2 for no light worth
// shadowing, 3 for no light along the shadow direction, 4 for a usable share. Absent lighting
// leaves the default.
PicaDirectionalShadowReceiverLight ResolvePicaDirectionalShadowReceiverLight(
    const Wexor::PicaNativeLightingState& lighting, const std::array<float, 16>& viewToWorld,
    const std::array<float, 3>& shadowDirection) {
    PicaDirectionalShadowReceiverLight result;
    if (!lighting.fragmentLightingPresent) return result;
    result.status = 1;
    if (!lighting.fragmentLightingEnabled) return result;
    result.status = 3;
    if (!UsableDirection(shadowDirection)) return result;
    const Vec3 shadow = Normalised(shadowDirection);
    Vec3 diffuse{};
    Vec3 ambient{};
    Vec3 matched{};
    std::uint32_t lit = 0;
    for (std::uint32_t i = 0; i < lighting.fragmentLights.size(); ++i) {
        const Wexor::PicaNativeFragmentLight& light = lighting.fragmentLights[i];
        if (!light.present) continue;
        // Every present light adds to the denominator, even one too dim to count as lit, because
        // the share is measured against all the light the receiver gets.
        for (std::size_t c = 0; c < 3; ++c) {
            diffuse[c] += std::max(light.diffuse[c], 0.0f);
            ambient[c] += std::max(light.ambient[c], 0.0f);
        }
        if (!(Luminance(light.diffuse) > kLitLuminance)) continue;
        ++lit;
        const Vec3 world = Wexor::TransformPicaLightDirectionToWorld(light.position, viewToWorld);
        if (UsableDirection(world) && Dot(world, shadow) >= kPicaDirectionalShadowLightCosine) {
            ++result.matched;
            for (std::size_t c = 0; c < 3; ++c)
                matched[c] += std::max(light.diffuse[c], 0.0f);
        }
    }
    for (std::size_t c = 0; c < 3; ++c) {
        const float denominator = diffuse[c] + ambient[c];
        // With 0.6 matched, 0.2 of other diffuse and 0.2 ambient in a channel, the share is 0.6 /
        // 1.0 = 0.6. A channel without light gets 0 and avoids the division.
        result.share[c] = denominator > 1e-6f ? std::clamp(matched[c] / denominator, 0.0f, 1.0f) : 0.0f;
    }
    if (lit == 0) {
        result.status = 2;
    } else if (result.matched == 0) {
        result.status = 3;
    } else {
        result.status = Luminance(result.share) > kLitLuminance ? 4 : 2;
    }
    return result;
}

}  // namespace Frelk::RendererDuomar
