// The game's scene camera as the renderer sees it: which publications are taken, what a frustum-only
// publication keeps of an earlier camera, the projection and world-to-clip it builds, and the backend's
// forwarding of a frame's scene view with the scene-change flag.
#include "frelk/backends/vulkan/SceneViewRuntime.h"

#include <array>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/interfaces/TitleSceneViewSubmission.h"

namespace Frelk::Wexor {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Multiplies a column-major matrix with a point.
std::array<float, 4> Apply(const std::array<float, 16>& m, const std::array<float, 3>& p) {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row) {
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    }
    return out;
}

class SceneViewRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { SceneViewRuntime::Instance().Reset(); }
    void TearDown() override { SceneViewRuntime::Instance().Reset(); }
    SceneViewRuntime& runtime = SceneViewRuntime::Instance();
};

TEST_F(SceneViewRuntimeTest, DegenerateOrNonFiniteFrustaAreIgnored) {
    struct Case {
        const char* what;
        float left, right, bottom, top, nearPlane, farPlane;
    };
    const Case cases[] = {
        {"near 0", -1, 1, -1, 1, 0, 10},      {"far = near", -1, 1, -1, 1, 2, 2},
        {"left = right", 1, 1, -1, 1, 1, 10}, {"bottom = top", -1, 1, 1, 1, 1, 10},
        {"NaN", kNan, 1, -1, 1, 1, 10},       {"negative near", -1, 1, -1, 1, -1, 10},
    };
    for (const Case& c : cases) {
        runtime.PublishPerspective(640, 480, c.left, c.right, c.bottom, c.top, c.nearPlane, c.farPlane);
        EXPECT_FALSE(runtime.LatestPerspective().has_value()) << c.what;
    }
    runtime.PublishPerspectiveCamera(640, 480, -1, 1, -1, 1, 1, 10, {0, 0, 0}, {0, 0, 1e-7f});
    EXPECT_FALSE(runtime.LatestPerspective().has_value()) << "eye and target 1e-7 apart";
}

TEST_F(SceneViewRuntimeTest, ProjectionMapsNearAndFarToDepthZeroAndOne) {
    runtime.PublishPerspective(640, 480, -2, 2, -1, 1, 1, 100);
    const auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->width, 640u);
    EXPECT_FALSE(state->cameraValid);
    for (const auto& [z, depth] : {std::pair{-1.0f, 0.0f}, std::pair{-100.0f, 1.0f}}) {
        const auto clip = Apply(state->projection, {0, 0, z});
        EXPECT_NEAR(clip[2] / clip[3], depth, 1e-5f) << z;
    }
    const auto corner = Apply(state->projection, {2, 1, -1});  // the near plane's top-right corner
    EXPECT_NEAR(corner[0] / corner[3], 1.0f, 1e-6f);
    EXPECT_NEAR(corner[1] / corner[3], 1.0f, 1e-6f);
}

TEST_F(SceneViewRuntimeTest, ACameraPlacesTheFrustumAndAFrustumAloneKeepsIt) {
    runtime.PublishPerspectiveCamera(640, 480, -1, 1, -1, 1, 1, 100, {0, 0, 10}, {0, 0, 0});
    auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state && state->cameraValid);
    const std::uint64_t first = state->sequence;
    auto clip = Apply(state->worldToClip, {0, 0, 0});  // the target lies straight ahead
    EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-6f);
    EXPECT_NEAR(clip[1] / clip[3], 0.0f, 1e-6f);
    EXPECT_NEAR(clip[3], 10.0f, 1e-5f) << "ten units in front of the eye";

    runtime.PublishPerspective(640, 480, -1, 1, -1, 1, 2, 100);
    state = runtime.LatestPerspective();
    ASSERT_TRUE(state && state->cameraValid) << "the eye and target stay";
    EXPECT_GT(state->sequence, first);
    EXPECT_EQ(state->eye, (std::array<float, 3>{0, 0, 10}));
    clip = Apply(state->worldToClip, {0, 0, 8});  // the new near plane, two units ahead
    EXPECT_NEAR(clip[2] / clip[3], 0.0f, 1e-5f);

    runtime.PublishCamera({0, 0, 0}, {0, 0, 1e-7f});
    EXPECT_EQ(runtime.LatestPerspective()->sequence, state->sequence) << "a camera 1e-7 from its target is ignored";
}

TEST_F(SceneViewRuntimeTest, ACameraWithoutAFrustumIsNoPerspective) {
    runtime.PublishCamera({0, 0, 5}, {0, 0, 0});
    const auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->cameraValid);
    EXPECT_EQ(state->nearPlane, 0.0f);
    EXPECT_EQ(state->worldToClip, (std::array<float, 16>{})) << "nothing to project with";
}

TEST_F(SceneViewRuntimeTest, SameStateComparesSequencesOnceEitherWasPublished) {
    PicaPerspectiveCameraState a;
    PicaPerspectiveCameraState b;
    EXPECT_TRUE(SamePerspectiveState(a, b));
    b.left = 1.0f;
    EXPECT_FALSE(SamePerspectiveState(a, b));
    a.sequence = b.sequence = 7;
    EXPECT_TRUE(SamePerspectiveState(a, b)) << "published states are equal by sequence";
    b.cameraValid = true;
    EXPECT_FALSE(SamePerspectiveState(a, b));
}

TEST_F(SceneViewRuntimeTest, TheBackendForwardsTheSceneViewAndNoticesANewScene) {
    GfxRenderingAPIVulkan vulkan(nullptr);
    TitleSceneViewSubmission view;
    view.viewportWidth = 400;
    view.viewportHeight = 240;
    view.left = -1;
    view.right = 1;
    view.bottom = -0.6f;
    view.top = 0.6f;
    view.nearPlane = 0.5f;
    view.farPlane = 500;
    view.sceneIdentity = 11;
    EXPECT_TRUE(vulkan.PublishSceneView(view));
    auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(state->cameraValid);
    EXPECT_EQ(state->height, 240u);
    EXPECT_FALSE(vulkan.SceneChanged()) << "the first scene is no change";

    view.sceneIdentity = 0;  // unknown: keeps the stored one
    view.cameraValid = true;
    view.eye = {1, 2, 3};
    view.target = {1, 2, 0};
    EXPECT_TRUE(vulkan.PublishSceneView(view));
    EXPECT_TRUE(runtime.LatestPerspective()->cameraValid);
    EXPECT_EQ(vulkan.SceneIdentity(), 11u);
    EXPECT_FALSE(vulkan.SceneChanged());

    view.sceneIdentity = 12;
    EXPECT_TRUE(vulkan.PublishSceneView(view));
    EXPECT_EQ(vulkan.SceneIdentity(), 12u);
    EXPECT_TRUE(vulkan.SceneChanged());
}

}  // namespace
}  // namespace Frelk::Wexor
