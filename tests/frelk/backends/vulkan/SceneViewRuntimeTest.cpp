// The game's scene camera as the renderer sees it: which publications are taken, what a frustum-only
// publication keeps of an earlier camera, the projection and world-to-clip it builds, and the backend's
// forwarding of a frame's scene view with the scene-change flag.
#include "frelk/backends/vulkan/SceneViewRuntime.h"

#include <array>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <random>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VisualClock.h"
#include "frelk/interfaces/TitleSceneViewSubmission.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "tests/frelk/wexor/grass/scene/support/GrassSceneFixtures.h"

namespace Frelk::Wexor {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Multiplies a column-major matrix with a point.
std::array<float, 4> Apply(const std::array<float, 16>& m, const std::array<float, 3>& p) {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row) {
        // The point's w is taken as 1, so the fourth column is added whole. The result stays
        // homogeneous, and callers divide by the fourth component themselves.
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    }
    return out;
}

// The runtime is a process-wide singleton, so it is reset before and after each test; a camera
// left behind would otherwise make the checks for an empty state fail, here or in another suite.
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
    // Each row breaks one condition and keeps the rest valid, so a failure points at the check
    // that let it through.
    const Case cases[] = {
        {"near 0", -1, 1, -1, 1, 0, 10},      {"far = near", -1, 1, -1, 1, 2, 2},
        {"left = right", 1, 1, -1, 1, 1, 10}, {"bottom = top", -1, 1, 1, 1, 1, 10},
        {"NaN", kNan, 1, -1, 1, 1, 10},       {"negative near", -1, 1, -1, 1, -1, 10},
    };
    // The state stays empty from the fixture's reset through the whole loop, so a case that is
    // wrongly accepted also makes the later ones fail; the first name printed is the one to look
    // at.
    for (const Case& c : cases) {
        runtime.PublishPerspective(640, 480, c.left, c.right, c.bottom, c.top, c.nearPlane, c.farPlane);
        EXPECT_FALSE(runtime.LatestPerspective().has_value()) << c.what;
    }
    // The frustum is valid this time, so only the tiny distance between eye and target can be the
    // reason for refusing it. The combined call drops both parts, not just the camera.
    runtime.PublishPerspectiveCamera(640, 480, -1, 1, -1, 1, 1, 10, {0, 0, 0}, {0, 0, 1e-7f});
    EXPECT_FALSE(runtime.LatestPerspective().has_value()) << "eye and target 1e-7 apart";
}

TEST_F(SceneViewRuntimeTest, ProjectionMapsNearAndFarToDepthZeroAndOne) {
    runtime.PublishPerspective(640, 480, -2, 2, -1, 1, 1, 100);
    const auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->width, 640u);
    EXPECT_FALSE(state->cameraValid);
    // With near 1 and far 100 the depth row is about -1.0101 * z - 1.0101, and w is -z. At z = -1
    // that gives 0 / 1, at z = -100 it gives 100 / 100.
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
    // Kept so that the frustum-only publication below can be shown to take a later sequence.
    const std::uint64_t first = state->sequence;
    auto clip = Apply(state->worldToClip, {0, 0, 0});  // the target lies straight ahead
    EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-6f);
    EXPECT_NEAR(clip[1] / clip[3], 0.0f, 1e-6f);
    // Clip w is the distance along the viewing direction, from the eye at z = 10 to the origin.
    EXPECT_NEAR(clip[3], 10.0f, 1e-5f) << "ten units in front of the eye";

    // Only the near plane changes, from 1 to 2, and no camera is passed.
    runtime.PublishPerspective(640, 480, -1, 1, -1, 1, 2, 100);
    state = runtime.LatestPerspective();
    ASSERT_TRUE(state && state->cameraValid) << "the eye and target stay";
    EXPECT_GT(state->sequence, first);
    EXPECT_EQ(state->eye, (std::array<float, 3>{0, 0, 10}));
    // World-to-clip has to be rebuilt from the new projection and the kept camera. With the old
    // near plane of 1 this point would get a depth of about 0.5 instead of 0.
    clip = Apply(state->worldToClip, {0, 0, 8});  // the new near plane, two units ahead
    EXPECT_NEAR(clip[2] / clip[3], 0.0f, 1e-5f);

    runtime.PublishCamera({0, 0, 0}, {0, 0, 1e-7f});
    // An unchanged sequence shows that nothing was published at all, not merely that the values
    // came out the same.
    EXPECT_EQ(runtime.LatestPerspective()->sequence, state->sequence) << "a camera 1e-7 from its target is ignored";
}

TEST_F(SceneViewRuntimeTest, ACameraWithoutAFrustumIsNoPerspective) {
    // The eye and target are stored even with no frustum yet, so a reader gets a state whose
    // camera is valid but whose near plane is 0. It must check the near plane before projecting,
    // as the matrix is all zeros.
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
    // Both sequences are still 0, so the contents are compared and one differing field is enough.
    b.left = 1.0f;
    EXPECT_FALSE(SamePerspectiveState(a, b));
    // The left edges still differ from the step above, which proves that the contents are no
    // longer looked at.
    a.sequence = b.sequence = 7;
    EXPECT_TRUE(SamePerspectiveState(a, b)) << "published states are equal by sequence";
    // The camera flag counts even when the sequences agree.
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
    // A nonzero identity names the scene. The first one has nothing to be compared with, so it is
    // stored without raising the change flag.
    view.sceneIdentity = 11;
    EXPECT_TRUE(vulkan.PublishSceneView(view));
    auto state = runtime.LatestPerspective();
    ASSERT_TRUE(state.has_value());
    // The submission has no valid camera yet, so just its frustum reaches the runtime.
    EXPECT_FALSE(state->cameraValid);
    EXPECT_EQ(state->height, 240u);
    EXPECT_FALSE(vulkan.SceneChanged()) << "the first scene is no change";

    view.sceneIdentity = 0;  // unknown: keeps the stored one
    view.cameraValid = true;
    view.eye = {1, 2, 3};
    view.target = {1, 2, 0};
    EXPECT_TRUE(vulkan.PublishSceneView(view));
    EXPECT_TRUE(runtime.LatestPerspective()->cameraValid);
    // Had the 0 been stored, returning to scene 11 would look like a change, or a real change
    // would have no earlier identity to compare with.
    EXPECT_EQ(vulkan.SceneIdentity(), 11u);
    EXPECT_FALSE(vulkan.SceneChanged());

    // Going from 11 to 12 compares two known identities that differ, the one case in this test
    // that raises the flag.
    view.sceneIdentity = 12;
    EXPECT_TRUE(vulkan.PublishSceneView(view));
    EXPECT_EQ(vulkan.SceneIdentity(), 12u);
    EXPECT_TRUE(vulkan.SceneChanged());
}

// Eigen builds the frustum projection and the right-handed look-at view on its own; the runtime's
// world-to-clip must be their product for any camera, and every publication takes a later sequence.
TEST_F(SceneViewRuntimeTest, WorldToClipIsTheProjectionTimesTheLookAtView) {
    // A fixed seed repeats the same cameras on each run with the same standard library, so the
    // camera number in a failure message can be looked up again.
    std::mt19937 random(105);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
    // Extents are positive, so left and bottom are negative and right and top positive. The far
    // plane lies at least about 10 * 0.1 + 1 = 2 behind the near plane, which keeps all the frusta
    // valid.
    std::uniform_real_distribution<float> extent(0.1f, 2.0f);
    std::uint64_t lastSequence = 0;
    for (int i = 0; i < 100; ++i) {
        const float left = -extent(random), right = extent(random);
        const float bottom = -extent(random), top = extent(random);
        const float nearPlane = extent(random), farPlane = nearPlane + 10.0f * extent(random) + 1.0f;
        const std::array<float, 3> eye{coordinate(random), coordinate(random), coordinate(random)};
        const std::array<float, 3> target{coordinate(random), coordinate(random), coordinate(random)};
        // Every third camera goes through the two separate calls. Between them the new frustum is
        // briefly paired with the previous camera, and the second call must rebuild the matrix
        // with the new one.
        if (i % 3 == 0) {
            runtime.PublishPerspective(400, 240, left, right, bottom, top, nearPlane, farPlane);
            runtime.PublishCamera(eye, target);
        } else {
            runtime.PublishPerspectiveCamera(400, 240, left, right, bottom, top, nearPlane, farPlane, eye, target);
        }
        const auto state = runtime.LatestPerspective();
        ASSERT_TRUE(state.has_value());
        EXPECT_GT(state->sequence, lastSequence);
        lastSequence = state->sequence;

        // Worked in double from the same float inputs, so the reference adds little rounding of
        // its own. The third column holds the off-centre shift, since left and right are drawn
        // independently, and the -1 that turns -z into w.
        Eigen::Matrix4d projection = Eigen::Matrix4d::Zero();
        projection(0, 0) = 2.0 * nearPlane / (right - left);
        projection(1, 1) = 2.0 * nearPlane / (top - bottom);
        projection(0, 2) = (double(left) + right) / (double(right) - left);
        projection(1, 2) = (double(bottom) + top) / (double(top) - bottom);
        projection(2, 2) = farPlane / (double(nearPlane) - farPlane);
        projection(3, 2) = -1.0;
        projection(2, 3) = double(nearPlane) * farPlane / (double(nearPlane) - farPlane);
        const Eigen::Vector3d e(eye[0], eye[1], eye[2]);
        const Eigen::Vector3d forward = (Eigen::Vector3d(target[0], target[1], target[2]) - e).normalized();
        // The world's up direction is +y. This fails for a camera looking straight up or down,
        // where the cross product has no length; random targets practically never hit that.
        const Eigen::Vector3d side = forward.cross(Eigen::Vector3d::UnitY()).normalized();
        const Eigen::Vector3d up = side.cross(forward);
        Eigen::Matrix4d view = Eigen::Matrix4d::Identity();
        view.block<1, 3>(0, 0) = side.transpose();
        view.block<1, 3>(1, 0) = up.transpose();
        // The view looks along -z, so the third row is the negated forward axis. Its translation
        // below is therefore plus forward · eye, while the other two rows take a minus.
        view.block<1, 3>(2, 0) = -forward.transpose();
        view(0, 3) = -side.dot(e);
        view(1, 3) = -up.dot(e);
        view(2, 3) = forward.dot(e);
        const Eigen::Matrix4d expected = projection * view;
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                // The tolerance is relative above magnitude 1. An entry of 500, typical of
                // translations with coordinates this large, may be off by 0.05, whereas entries
                // below 1 get a flat 1e-4.
                const double tolerance = 1e-4 * std::max(1.0, std::abs(expected(row, column)));
                EXPECT_NEAR(state->worldToClip[column * 4 + row], expected(row, column), tolerance)
                    << "camera " << i << " row " << row << " column " << column;
            }
        }
    }
}

TEST_F(SceneViewRuntimeTest, ATitleResetDropsTheCameraTheVisualClockAndWhatTheGrassSceneBridgeSaw) {
    // Each kind of state is filled before the reset, because finding it empty afterwards would
    // otherwise prove nothing.
    runtime.PublishPerspectiveCamera(400, 240, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10.0f, {0.0f, 0.0f, 0.0f},
                                     {0.0f, 0.0f, -1.0f});
    Frelk::Wexor::GrassSceneBridge& grass = Frelk::Wexor::GrassSceneBridge::Instance();
    Frelk::Wexor::GrassOverlayFootprint overlap;
    overlap.area = 1.0;
    Frelk::Wexor::Testing::ObserveGrassFootprints(grass, {overlap});
    grass.HighlightMask(Frelk::Wexor::GrassTextureSelector{});
    // Confirms that the bridge really holds a mask at this point, after the footprint was observed
    // and the highlight asked for.
    ASSERT_EQ(grass.ObservedMasks().size(), 1u);
    const std::uint64_t resets = VisualClock::Instance().Snapshot().resetCount;
    Frelk::GfxRenderingAPIVulkan vulkan(nullptr);
    ASSERT_TRUE(vulkan.ResetTitleState(nullptr));
    EXPECT_FALSE(runtime.LatestPerspective().has_value());
    // The count rises by exactly one, so the title reset resets the clock once and does not merely
    // leave it looking empty.
    EXPECT_EQ(VisualClock::Instance().Snapshot().resetCount, resets + 1);
    EXPECT_EQ(vulkan.ScenePublication().ResolveDrawStream(), nullptr);
    EXPECT_TRUE(grass.ObservedMasks().empty());
    EXPECT_FALSE(grass.ActiveHighlight().has_value());
}

}  // namespace
}  // namespace Frelk::Wexor
