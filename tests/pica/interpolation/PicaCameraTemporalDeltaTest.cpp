// Camera motion between two frames of a scene draw, and the cuts the transition analysis finds with it:
// a turned or jumped camera is a cut, a small move is not, and skinned or non-opaque draws are not
// measured at all.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/interpolation/PicaCameraTemporalDelta.h"
#include "runtime/pica/interpolation/WexorPicaPreparedVisualTransition.h"
#include "runtime/pica/interpolation/WexorPicaVisualContinuityTracker.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Frelk::RendererDuomar::PicaFloatUniforms;
using Frelk::RendererDuomar::PicaVertexTransformLayout;

// Projection in 0..3, view in 4..6, model in 7..9.
PicaVertexTransformLayout Layout() {
    PicaVertexTransformLayout layout;
    layout.operation = 1;
    layout.projection_first_uniform = 0;
    layout.projection_rows = 4;
    layout.view_first_uniform = 4;
    // Three rows, with the fourth taken as (0, 0, 0, 1). The measuring test sets this to 4 to get
    // a layout that is refused.
    layout.view_rows = 3;
    layout.model_first_uniform = 7;
    layout.model_rows = 3;
    layout.position_input = 0;
    layout.normal_input = 1;
    return layout;
}

// A perspective projection whose near plane lies 0.1 from the eye, an identity model matrix and the
// given view rows.
PicaFloatUniforms Uniforms(std::array<std::array<float, 4>, 3> view) {
    PicaFloatUniforms u{};
    u[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    u[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    // With the row below, clip z is -z - 0.2 and w is -z. At z = -0.1 that gives -0.1 and 0.1, so
    // z = -w there, which is the near plane at distance 0.1.
    u[2] = {0.0f, 0.0f, -1.0f, -0.2f};
    u[3] = {0.0f, 0.0f, -1.0f, 0.0f};
    for (std::size_t k = 0; k < 3; ++k) {
        u[4 + k] = view[k];
        u[7 + k] = {0.0f, 0.0f, 0.0f, 0.0f};
        u[7 + k][k] = 1.0f;
    }
    return u;
}

constexpr std::array<std::array<float, 4>, 3> kStill = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
// A proper 90 degree rotation about y with no translation, so the rotation is the sole thing that
// can make it a cut.
constexpr std::array<std::array<float, 4>, 3> kTurned = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}};
constexpr std::array<std::array<float, 4>, 3> kStepped = {{{1, 0, 0, 2}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
// Twice the offset of kStepped: 4 / 0.1 = 40 near-plane distances against 20. The cases below
// accept 20 and reject 40, so the two constants bracket the limit for a cut.
constexpr std::array<std::array<float, 4>, 3> kJumped = {{{1, 0, 0, 4}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

TEST(PicaCameraTemporalDelta, MeasuresTurnsMovesAndRefusesWhatItCannotMeasure) {
    const auto turned = MeasurePicaCameraTemporalDelta(Layout(), Uniforms(kStill), Uniforms(kTurned));
    ASSERT_TRUE(turned);
    // The value equals the chord a unit vector covers when it turns by 90 degrees, 2 sin(45
    // degrees) = sqrt(2). It is not the angle in radians, which would be about 1.571.
    EXPECT_NEAR(turned->rotation, std::sqrt(2.0), 1e-9);
    EXPECT_EQ(turned->projection, 0.0);

    const auto stepped = MeasurePicaCameraTemporalDelta(Layout(), Uniforms(kStill), Uniforms(kStepped));
    ASSERT_TRUE(stepped);
    EXPECT_EQ(stepped->rotation, 0.0);
    EXPECT_NEAR(stepped->translation, 20.0, 1e-4) << "2 units over a near plane 0.1 away";

    PicaFloatUniforms singular = Uniforms(kStill);
    // Row 5 is the second view row. With its first three entries zero the 3x3 part has rank 2, so
    // the view has no inverse.
    singular[5] = {0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(MeasurePicaCameraTemporalDelta(Layout(), Uniforms(kStill), singular));
    PicaFloatUniforms nan = Uniforms(kStill);
    // The NaN sits in the projection while the view stays valid, so checking the view alone would
    // not refuse this input.
    nan[1][1] = std::nanf("");
    EXPECT_FALSE(MeasurePicaCameraTemporalDelta(Layout(), Uniforms(kStill), nan)) << "projection not finite";
    PicaVertexTransformLayout unusable = Layout();
    unusable.view_rows = 4;
    EXPECT_FALSE(MeasurePicaCameraTemporalDelta(unusable, Uniforms(kStill), Uniforms(kStill)));
}

TEST(PicaCameraTemporalDelta, RigidViewFoldsTheModelMatrixIntoTheView) {
    // The view moves one way and the model the other: the world-to-view transform does not change.
    PicaFloatUniforms previous = Uniforms(kStill);
    PicaFloatUniforms current = Uniforms(kJumped);
    // Row 7 is the first model row. The view adds 4 to x and the model takes 4 away, so view times
    // model is the identity, as in the previous frame.
    current[7][3] = -4.0f;
    const auto rigid = MeasurePicaRigidViewTemporalDelta(Layout(), previous, current);
    ASSERT_TRUE(rigid);
    EXPECT_EQ(rigid->translation, 0.0);
    // The camera measure does not fold in the model matrix, so for the same uniforms it still sees
    // 4 / 0.1 = 40.
    EXPECT_GT(MeasurePicaCameraTemporalDelta(Layout(), previous, current)->translation, 32.0);
}

// Skinned and unskinned draws carry the same skeleton description and differ in boolean 3 alone. A
// test of this draw therefore depends on the uniform's value, not on whether a skeleton is
// described.
WexorPicaVulkanDrawPlan SceneDraw(std::uint64_t id, const std::array<std::array<float, 4>, 3>& view,
                                  bool skinned = false, std::uint8_t layer = 1) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(id);
    plan.layer = layer;
    // Each call makes a new program, so the two frames of a case hold equal descriptions in
    // distinct objects. The expected camera counts hold without a shared pointer.
    auto program = std::make_shared<WexorPicaTemporalVertexProgram>();
    program->hook_layout.transform = Layout();
    auto& skeleton = program->hook_layout.skeleton;
    skeleton.operation = 1;
    skeleton.enable_boolean_uniform = 3;
    skeleton.multiple_influence_boolean_uniform = 255;
    skeleton.palette_first_uniform = 20;
    skeleton.rows_per_matrix = 3;
    skeleton.bone_index_input = 2;
    skeleton.bone_weight_input = 3;
    skeleton.maximum_influences = 1;
    plan.vertexShader.temporal_program = std::move(program);
    plan.vertexShader.uniforms.Mutable().f = Uniforms(view);
    plan.vertexShader.uniforms.Mutable().b = skinned ? 1u << 3 : 0u;
    return plan;
}

WexorPicaVisualFrame Frame(std::uint64_t sequence, WexorPicaVulkanDrawPlan draw) {
    WexorPicaVisualFrame frame;
    frame.sequence = sequence;
    // Reads the draw's submission id before the next statement moves the draw into the frame.
    frame.scanout = SyntheticTransfer(100 + sequence, draw.submissionId);
    frame.draws.push_back(std::move(draw));
    return frame;
}

TEST(PicaCameraTemporalDelta, TheAnalysisCountsCutsAndTheTrackerRejectsThem) {
    struct Case {
        const char* name;
        WexorPicaVulkanDrawPlan after;
        std::uint64_t cameraDraws;
        std::uint64_t cutDraws;
        bool accepted;
    };
    std::vector<Case> cases;
    cases.push_back({"still camera", SceneDraw(2, kStill), 1, 0, true});
    cases.push_back({"turned by 90 degrees", SceneDraw(2, kTurned), 1, 1, false});
    cases.push_back({"small step", SceneDraw(2, kStepped), 1, 0, true});
    cases.push_back({"jump", SceneDraw(2, kJumped), 1, 1, false});
    // The same turn is a cut in the second case. Here the draw is skinned, so it is not measured:
    // no camera draws, hence no cuts, and the tracker accepts the transition.
    cases.push_back({"skinned draw is not a camera", SceneDraw(2, kTurned, true), 0, 0, true});
    for (Case& c : cases) {
        // Taken from the draw before it is moved into the current frame two lines down. The
        // previous draw gets the same skinning and layer, which leaves the view as the difference
        // between the frames, apart from ids and sequence.
        const bool skinned = c.after.vertexShader.uniforms->b != 0;
        const WexorPicaVisualFrame previous = Frame(1, SceneDraw(1, kStill, skinned, c.after.layer));
        const WexorPicaVisualFrame current = Frame(2, std::move(c.after));
        WexorPicaPreparedVisualTransition transition;
        ASSERT_TRUE(transition.Prepare(previous, current, nullptr)) << c.name;
        const WexorPicaVisualTransitionStats& stats = transition.Stats();
        // The skinned draw counts as a scene draw too, so its zero camera draws come from the
        // camera measurement and not from the draw being left out of the scene.
        EXPECT_EQ(stats.sceneDraws, 1u) << c.name;
        EXPECT_EQ(stats.cameraDraws, c.cameraDraws) << c.name;
        EXPECT_EQ(stats.cutDraws, c.cutDraws) << c.name;
        // A new tracker for each case, so the verdict rests on these statistics and not on earlier
        // cases.
        WexorPicaVisualContinuityTracker tracker;
        EXPECT_EQ(tracker.Accept(stats), c.accepted) << c.name;
    }
}

}  // namespace
}  // namespace wexor::test
