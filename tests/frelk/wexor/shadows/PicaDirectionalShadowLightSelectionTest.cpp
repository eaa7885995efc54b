// The frame's shadow light: the scene's main directional light decides when a record carries the scene's
// lights (more than two give nothing); otherwise the draws' native directional lights cluster by
// direction and the heaviest cluster wins with its weight-averaged direction. Beside it, a draw's share of
// native light along the shadow direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/PicaDirectionalShadowLightSelection.h"
#include "frelk/wexor/shadows/PicaEnvironmentKeyLight.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace {

using namespace Frelk::RendererDuomar;
using Matrix = std::array<float, 16>;
using Vec3 = std::array<float, 3>;

// With this as worldToView, a light's view-space vector is also its world direction, so the
// expectations can be read straight off the inputs.
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A unit vector in the xy plane, measured from +y towards +x: 0 gives (0, 1, 0) and 1 degree about
// (0.01745, 0.99985, 0). The trigonometry runs in double and is narrowed only at the end.
Vec3 Tilted(double degrees) {
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    return {static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians)), 0.0f};
}

// A record whose view is the world (identity) with directional fragment lights of these directions and
// diffuse colours.
PicaResolvedDrawRecord NativeRecord(const std::vector<std::pair<Vec3, Vec3>>& lights) {
    PicaResolvedDrawRecord record;
    record.worldToView = kIdentity;
    // The validity flag stands apart from the matrix, so a test can clear the flag and keep the
    // matrix, or break the matrix and keep the flag.
    record.worldToViewValid = true;
    record.nativeLighting.fragmentLightingPresent = true;
    record.nativeLighting.fragmentLightingEnabled = true;
    // The index is not checked against the fixed light slots, so a caller must pass no more lights
    // than fragmentLights holds.
    for (std::size_t i = 0; i < lights.size(); ++i) {
        Frelk::Wexor::PicaNativeFragmentLight& light = record.nativeLighting.fragmentLights[i];
        light.present = true;
        // For a directional light the position field carries the direction, and the selection is
        // expected to return it with its sign unchanged.
        light.position = lights[i].first;
        light.diffuse = lights[i].second;
        // Whether a light is directional is kept in the layout, not in the light itself; the two
        // arrays are paired by index.
        record.nativeLighting.lightingLayout.lights[i].directional = true;
    }
    return record;
}

// Rec. 709 luminance. The weights add up to 1, so a grey gives its own value: (0.5, 0.5, 0.5)
// gives 0.5.
float Luminance(const Vec3& c) {
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

TEST(PicaDirectionalShadowLightSelection, NativeLightsOneDegreeApartFormOneWeightAveragedCluster) {
    const Vec3 a = Tilted(0.0);
    const Vec3 b = Tilted(1.0);
    const Vec3 bright{1.0f, 1.0f, 1.0f};
    const Vec3 dim{0.5f, 0.5f, 0.5f};
    // The extra light along +x lies 90 degrees from the other two, so it counts as a third
    // candidate but forms a cluster of its own.
    const PicaResolvedDrawRecord first = NativeRecord({{a, bright}, {{1, 0, 0}, {0.2f, 0.2f, 0.2f}}});
    const PicaResolvedDrawRecord second = NativeRecord({{b, dim}});
    const PicaResolvedDrawRecord* records[] = {&first, &second};
    const PicaDirectionalShadowLightSelection selection = ResolvePicaDirectionalShadowLightSelection(records);
    EXPECT_EQ(selection.record, &first);  // the heaviest member's record
    EXPECT_EQ(selection.lightIndex, 0u);
    EXPECT_EQ(selection.candidateCount, 3u);
    EXPECT_EQ(selection.clusterCount, 2u);
    // Only the winning cluster's members add up: 1.0 + 0.5 = 1.5, without the 0.2 of the light
    // along +x.
    EXPECT_FLOAT_EQ(selection.energy, Luminance(bright) + Luminance(dim));
    EXPECT_EQ(selection.strength, 1.0f);
    // The weight-averaged direction, in double precision.
    const double wa = Luminance(bright);
    // With weights 1 and 0.5 the sum is about (0.0087, 1.4999, 0), a third of a degree from a. An
    // unweighted mean would lie at half a degree, which the 1e-6 tolerance tells apart.
    const double wb = Luminance(dim);
    double sum[3];
    double length = 0.0;
    for (int c = 0; c < 3; ++c) {
        sum[c] = a[c] * wa + b[c] * wb;
        length += sum[c] * sum[c];
    }
    length = std::sqrt(length);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(selection.direction[c], sum[c] / length, 1e-6) << c;
}

// Each record starts as one that would qualify and has a single property spoiled, so a candidate
// count above zero means one of the exclusions no longer holds.
TEST(PicaDirectionalShadowLightSelection, LocalUnlitAndUnknownViewsTakeNoPart) {
    PicaResolvedDrawRecord local = NativeRecord({{{0, 1, 0}, {1, 1, 1}}});
    local.nativeLighting.lightingLayout.lights[0].directional = false;
    // The light is present and directional, but a black diffuse colour has zero luminance and so
    // no weight to give a cluster.
    PicaResolvedDrawRecord unlit = NativeRecord({{{0, 1, 0}, {0, 0, 0}}});
    PicaResolvedDrawRecord unknownView = NativeRecord({{{0, 1, 0}, {1, 1, 1}}});
    unknownView.worldToViewValid = false;
    PicaResolvedDrawRecord singular = NativeRecord({{{0, 1, 0}, {1, 1, 1}}});
    // The matrix becomes all zeros while worldToViewValid stays true, so the selection has to
    // notice by itself that no inverse exists.
    singular.worldToView = {};
    PicaResolvedDrawRecord disabled = NativeRecord({{{0, 1, 0}, {1, 1, 1}}});
    disabled.nativeLighting.fragmentLightingEnabled = false;
    // The list may hold null entries; the last one must be passed over without being read.
    const PicaResolvedDrawRecord* records[] = {&local, &unlit, &unknownView, &singular, &disabled, nullptr};
    const PicaDirectionalShadowLightSelection selection = ResolvePicaDirectionalShadowLightSelection(records);
    EXPECT_EQ(selection.record, nullptr);
    EXPECT_EQ(selection.direction, (Vec3{}));
    EXPECT_EQ(selection.candidateCount, 0u);
}

// The native record stands first and is brighter, luminance 5 against about 0.914, yet must lose:
// neither list order nor energy counts once a record carries scene lights.
TEST(PicaDirectionalShadowLightSelection, TheFirstRecordWithSceneLightsDecidesAlone) {
    auto lights = std::make_shared<PicaSceneDirectionalLights>();
    lights->count = 2;
    lights->lights[0] = {11, {0.0f, 0.0f, 4.0f}, {0.2f, 0.2f, 0.2f}, false};
    lights->lights[1] = {12, {0.0f, 3.0f, 0.0f}, {1.0f, 0.9f, 0.8f}, false};
    // The caster is named by identity, not by index: 12 belongs to the second entry, hence the
    // lightIndex of 1 below.
    lights->shadowCasterIdentity = 12;
    const PicaResolvedDrawRecord native = NativeRecord({{{1, 0, 0}, {5, 5, 5}}});
    PicaResolvedDrawRecord scene;
    scene.lightSnapshots.directionalLights = lights;
    const PicaResolvedDrawRecord* records[] = {&native, &scene};
    const PicaDirectionalShadowLightSelection selection = ResolvePicaDirectionalShadowLightSelection(records);
    EXPECT_EQ(selection.record, &scene);
    EXPECT_EQ(selection.lightIndex, 1u);
    // The input has length 3, so this also checks that the direction comes back normalised.
    EXPECT_EQ(selection.direction, (Vec3{0.0f, 1.0f, 0.0f}));
    // Both counts cover the scene's two lights only; the native light is not among the candidates.
    EXPECT_EQ(selection.candidateCount, 2u);
    EXPECT_EQ(selection.clusterCount, 2u);
    EXPECT_FLOAT_EQ(selection.energy, Luminance(lights->lights[1].color));
    // The expected value comes from the shared helper and not from a literal, so this checks that
    // the selection uses the same strength rule for the chosen light.
    EXPECT_FLOAT_EQ(selection.strength, PicaSceneMainShadowStrength(*lights, lights->lights[1]));

    // Three scene lights: the empty selection, though native lights are there.
    lights->count = 3;
    // The scene record shares the lights object through its pointer, so the new count takes effect
    // without rebuilding the record list.
    const PicaDirectionalShadowLightSelection empty = ResolvePicaDirectionalShadowLightSelection(records);
    EXPECT_EQ(empty.record, nullptr);
    EXPECT_EQ(empty.direction, (Vec3{}));
    EXPECT_EQ(empty.candidateCount, 0u);
    EXPECT_EQ(empty.strength, 1.0f);
}

// The statuses are walked from 4 down to 0 by taking away one condition at a time from the same
// lighting state, so the order of the steps matters.
TEST(PicaDirectionalShadowLightSelection, TheReceiverShareCountsMatchedDiffuseAgainstAllLight) {
    PicaResolvedDrawRecord record = NativeRecord({{{0, 1, 0}, {0.6f, 0.6f, 0.6f}}, {{1, 0, 0}, {0.2f, 0.2f, 0.2f}}});
    Frelk::Wexor::PicaNativeLightingState& lighting = record.nativeLighting;
    lighting.fragmentLights[0].ambient = {0.2f, 0.2f, 0.2f};
    // The shadow direction has length 2 and still matches light 0 fully, so callers need not
    // normalise it.
    const PicaDirectionalShadowReceiverLight matched =
        ResolvePicaDirectionalShadowReceiverLight(lighting, kIdentity, {0.0f, 2.0f, 0.0f});
    EXPECT_EQ(matched.status, 4);
    EXPECT_EQ(matched.matched, 1u);
    // Matched diffuse over all light: 0.6 / (0.6 + 0.2 + 0.2 ambient) = 0.6. Light 0's ambient
    // goes into the divisor but not into the matched part.
    EXPECT_FLOAT_EQ(matched.share[0], 0.6f / 1.0f);
    // +z is perpendicular to both lights, so there is light but none along the shadow. The zero
    // direction on the next line gives the same status.
    EXPECT_EQ(ResolvePicaDirectionalShadowReceiverLight(lighting, kIdentity, {0.0f, 0.0f, 1.0f}).status, 3);
    EXPECT_EQ(ResolvePicaDirectionalShadowReceiverLight(lighting, kIdentity, {0.0f, 0.0f, 0.0f}).status, 3);
    lighting.fragmentLightingEnabled = false;
    EXPECT_EQ(ResolvePicaDirectionalShadowReceiverLight(lighting, kIdentity, {0.0f, 1.0f, 0.0f}).status, 1);
    // Both flags are now false, and the result is 0 rather than 1: absence is reported ahead of
    // being disabled.
    lighting.fragmentLightingPresent = false;
    EXPECT_EQ(ResolvePicaDirectionalShadowReceiverLight(lighting, kIdentity, {0.0f, 1.0f, 0.0f}).status, 0);
    // Lighting is present and enabled here but has no lights set, which is told apart from lights
    // that merely do not match.
    Frelk::Wexor::PicaNativeLightingState dark;
    dark.fragmentLightingPresent = true;
    dark.fragmentLightingEnabled = true;
    EXPECT_EQ(ResolvePicaDirectionalShadowReceiverLight(dark, kIdentity, {0.0f, 1.0f, 0.0f}).status, 2);
}

}  // namespace
