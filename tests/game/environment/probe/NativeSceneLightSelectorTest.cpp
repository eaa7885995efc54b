// The point-light selector: forced lights, the active budget, fading, distance weights, exposure and ties.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/environment/probe/NativeSceneLightSelector.h"

namespace {

using Frelk::RendererDuomar::PicaScenePointLight;
using Frelk::RendererDuomar::PicaScenePointLights;
using WexorNativeGame::NativeSceneLightSelector;

using Position = std::array<float, 3>;
const std::optional<Position> kNoReference;

PicaScenePointLight Light(std::uint64_t id, std::uint32_t group, Position position = {}, float radius = 100.0f,
                          float grey = 1.0f) {
    PicaScenePointLight light;
    light.sourceIdentity = id;
    light.positionWorld = position;
    light.color = {grey, grey, grey};
    light.radius = radius;
    light.group = group;
    light.flag = true;
    return light;
}

std::vector<std::uint64_t> Ids(const PicaScenePointLights& out) {
    std::vector<std::uint64_t> ids;
    for (std::uint32_t i = 0; i < out.count; ++i) {
        ids.push_back(out.lights[i].sourceIdentity);
    }
    return ids;
}

TEST(NativeSceneLightSelector, ForcedLightsComeFirstWithinTheCapacity) {
    std::vector<PicaScenePointLight> candidates;
    for (std::uint64_t i = 0; i < 40; ++i) {
        candidates.push_back(Light(100 + i, i % 2));
    }
    candidates.push_back(Light(1, 2));
    NativeSceneLightSelector selector;
    PicaScenePointLights out;
    selector.Select(candidates, kNoReference, false, out);
    ASSERT_EQ(out.count, 32u);
    for (std::uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(out.lights[i].sourceIdentity, 100 + i);
        EXPECT_EQ(out.lights[i].color[0], 1.0f);  // forced lights are copied unchanged
    }
    EXPECT_EQ(selector.Candidates(), 41u);
}

TEST(NativeSceneLightSelector, SixteenScoredLightsAreActiveBesideTheForcedOnes) {
    std::vector<PicaScenePointLight> candidates;
    for (std::uint64_t i = 0; i < 10; ++i) {
        candidates.push_back(Light(1000 + i, 0));
    }
    for (std::uint64_t i = 0; i < 30; ++i) {
        // Brighter lights first, so the ranking is fixed.
        candidates.push_back(Light(i + 1, 2, {}, 100.0f, 1.0f - 0.01f * static_cast<float>(i)));
    }
    NativeSceneLightSelector selector;
    PicaScenePointLights out;
    for (int frame = 0; frame < 10; ++frame) {
        selector.Select(candidates, kNoReference, false, out);
        EXPECT_LE(out.count, 32u);
        EXPECT_EQ(out.count, 26u) << frame;
    }
    EXPECT_EQ(selector.Selected(), 16u);
    EXPECT_EQ(selector.Fading(), 0u);
    const std::vector<std::uint64_t> ids = Ids(out);
    EXPECT_EQ(ids[10], 1u);
    EXPECT_EQ(ids[25], 16u);

    // The dimmest active light drops below a brighter newcomer and fades out while it fades in.
    candidates.push_back(Light(99, 2, {}, 100.0f, 2.0f));
    selector.Select(candidates, kNoReference, false, out);
    EXPECT_EQ(out.count, 27u);
    EXPECT_EQ(selector.Fading(), 2u);
}

TEST(NativeSceneLightSelector, ANewLightFadesInOverSevenFrames) {
    const std::vector<PicaScenePointLight> candidates = {Light(7, 2)};
    const float expected[] = {0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f, 1.0f, 1.0f};
    NativeSceneLightSelector selector;
    for (float e : expected) {
        PicaScenePointLights out;
        selector.Select(candidates, kNoReference, false, out);
        ASSERT_EQ(out.count, 1u);
        EXPECT_NEAR(out.lights[0].color[0], e, 1e-5f);
    }
    EXPECT_EQ(selector.Selected(), 1u);

    // A frame without the light forgets it: it starts again from nothing.
    PicaScenePointLights out;
    selector.Select({}, kNoReference, false, out);
    selector.Select(candidates, kNoReference, false, out);
    EXPECT_NEAR(out.lights[0].color[0], 0.15f, 1e-5f);
    // So does a reset.
    selector.Select(candidates, kNoReference, true, out);
    EXPECT_NEAR(out.lights[0].color[0], 0.15f, 1e-5f);
}

TEST(NativeSceneLightSelector, DistanceWeightsFallOverTheFadeDistance) {
    struct Case {
        float distance;  // from the reference; the light's radius is 100
        std::optional<float> colour;
    };
    const Case cases[] = {
        {1300.0f, 0.15f},         // near distance beyond the radius: full weight
        {1700.0f, 0.15f * 0.5f},  // half the fade distance further
        {2100.0f, std::nullopt},  // near + fade: weight 0, skipped
    };
    for (const Case& c : cases) {
        NativeSceneLightSelector selector;
        PicaScenePointLights out;
        const std::vector<PicaScenePointLight> candidates = {Light(1, 2, {c.distance, 0.0f, 0.0f})};
        selector.Select(candidates, Position{0.0f, 0.0f, 0.0f}, false, out);
        if (!c.colour) {
            EXPECT_EQ(out.count, 0u) << c.distance;
            continue;
        }
        ASSERT_EQ(out.count, 1u) << c.distance;
        EXPECT_NEAR(out.lights[0].color[0], *c.colour, 1e-5f) << c.distance;
    }
}

TEST(NativeSceneLightSelector, ExposureFallsAndRisesAtItsBoundedRates) {
    // One light at the reference gives its luminance there once fully faded in.
    NativeSceneLightSelector selector;
    PicaScenePointLights out;
    const Position here{5.0f, 5.0f, 5.0f};
    for (int frame = 0; frame < 7; ++frame) {
        selector.Select(std::vector{Light(1, 2, here, 1000.0f, 1.0f)}, here, false, out);
    }
    EXPECT_FLOAT_EQ(selector.PublishedExposure(), 1.0f);
    const std::vector<PicaScenePointLight> bright = {Light(1, 2, here, 1000.0f, 6.0f)};
    selector.Select(bright, here, false, out);
    EXPECT_FLOAT_EQ(selector.EnergyAtReference(), 6.0f);
    EXPECT_FLOAT_EQ(selector.PublishedExposure(), 0.7f);
    selector.Select(bright, here, false, out);
    EXPECT_FLOAT_EQ(selector.PublishedExposure(), 0.5f);
    EXPECT_FLOAT_EQ(out.lights[0].color[0], 1.0f);  // 6 * 0.5 clamped

    // Without a reference there is no energy, and the exposure climbs back by 0.06 per frame.
    selector.Select(bright, kNoReference, false, out);
    EXPECT_EQ(selector.EnergyAtReference(), 0.0f);
    EXPECT_FLOAT_EQ(selector.PublishedExposure(), 0.56f);
}

TEST(NativeSceneLightSelector, DuplicatesAreDroppedAndTiesGoToTheLowerId) {
    std::vector<PicaScenePointLight> candidates = {Light(5, 2, {}, 100.0f, 0.5f), Light(5, 2, {}, 100.0f, 1.0f)};
    // Seventeen equal lights for sixteen active places, listed in falling id order.
    for (std::uint64_t id = 40; id > 23; --id) {
        candidates.push_back(Light(id, 2, {}, 100.0f, 0.25f));
    }
    NativeSceneLightSelector selector;
    PicaScenePointLights out;
    selector.Select(candidates, kNoReference, false, out);
    ASSERT_EQ(out.count, 16u);
    EXPECT_EQ(out.lights[0].sourceIdentity, 5u);
    EXPECT_NEAR(out.lights[0].color[0], 0.5f * 0.15f, 1e-6f);  // the first of the two
    std::vector<std::uint64_t> ids = Ids(out);
    std::vector<std::uint64_t> expected = {5};
    for (std::uint64_t id = 24; id <= 38; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(ids, expected);  // 39 and 40 lose the tie

    EXPECT_FLOAT_EQ(NativeSceneLightSelector::ScenePointLightAt(Light(1, 2, {}, 100.0f, 1.0f), {50.0f, 0.0f, 0.0f}),
                    0.75f * 0.75f);
    EXPECT_EQ(NativeSceneLightSelector::ScenePointLightAt(Light(1, 2, {}, 0.0f, 1.0f), {}), 0.0f);
}

}  // namespace
