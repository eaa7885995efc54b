// The in-between frame: exact ends, guarded values, texture scrolls around their period, vertex data,
// shared light snapshots, and a skinned model that moves rigidly as one body, including a part drawn only
// in the current frame. Eigen's exp(t log M) is the oracle of the rigid motion.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <unsupported/Eigen/MatrixFunctions>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/interpolation/WexorPicaVisualDrawInterpolation.h"
#include "runtime/pica/interpolation/WexorPicaVisualFrameSampling.h"
#include "tests/pica/interpolation/InterpolationFixtures.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Frelk::RendererDuomar::PicaScenePointLights;

struct Pair {
    WexorPicaVisualFrame previous;
    WexorPicaVisualFrame current;
    VisualDrawMatching matching;
    std::vector<VisualDrawDeltaFlags> flags;

    Pair(std::vector<WexorPicaVulkanDrawPlan> before, std::vector<WexorPicaVulkanDrawPlan> after,
         std::initializer_list<int> pairs)
        : previous(FrameOf(1, std::move(before))), current(FrameOf(2, std::move(after))) {
        matching = MatchingOf(pairs, previous.draws.size());
        AnalyzeVisualTransitionWithMatching(previous, current, matching, &flags);
    }

    WexorPicaVisualFrameViewSample View(float t) const {
        WexorPicaVisualFrameViewSample sample;
        EXPECT_TRUE(SampleVisualFrameViewWithMatching(previous, current, t, matching, sample, flags));
        return sample;
    }
};

// Vertex uniforms at the ends are the frames' own, bit for bit; an unmatched part of a model gets an
// estimated previous state only strictly between them, where palettes exist.
TEST(WexorPicaVisualFrameSampling, TheEndsAreTheFramesOwnUniforms) {
    WexorPicaVulkanDrawPlan before = ModelDraw(1, 0x100);
    WexorPicaVulkanDrawPlan after = ModelDraw(2, 0x100);
    for (std::size_t v = 0; v < 96; ++v) {
        after.vertexShader.uniforms.Mutable().f[v][0] += 0.1f * static_cast<float>(v % 7) + 0.0123f;
    }
    const Pair pair({std::move(before)}, {std::move(after)}, {0});
    for (const float t : {0.0f, 1.0f}) {
        const WexorPicaVisualFrameViewSample sample = pair.View(t);
        ASSERT_TRUE(sample.draws[0].vertexUniforms);
        const auto& out = sample.draws[0].vertexUniforms->f;
        const auto& end = (t == 0.0f ? pair.previous : pair.current).draws[0].vertexShader.uniforms->f;
        for (std::size_t v = 0; v < 96; ++v) {
            const bool blended = v <= 91 && v != 89;
            const auto& expected = blended ? end[v] : pair.current.draws[0].vertexShader.uniforms->f[v];
            EXPECT_EQ(std::memcmp(&out[v], &expected, sizeof(WexorPicaVec4)), 0) << t << " vector " << v;
        }
    }
}

TEST(WexorPicaVisualFrameSampling, NonFinitePreviousValuesGiveTheCurrentOnes) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    WexorPicaVulkanDrawPlan before = ModelDraw(1, 0x100);
    before.vertexShader.uniforms.Mutable().f[0] = {kNaN, 0.0f, std::numeric_limits<float>::infinity(), 2.0f};
    before.fragmentShader.uniforms.Mutable().fog_color = {kNaN, 0.0f, 0.0f, 0.0f};
    PutVertex(before, 0, 1, 0, kNaN);
    // Finite ends whose difference leaves the float range: a + t(b - a) would be infinite.
    constexpr float kLargest = std::numeric_limits<float>::max();
    before.vertexShader.uniforms.Mutable().f[1][0] = -kLargest;
    before.fragmentShader.uniforms.Mutable().fog_color[3] = -kLargest;
    PutVertex(before, 0, 2, 0, -kLargest);
    WexorPicaVulkanDrawPlan after = ModelDraw(2, 0x100);
    after.vertexShader.uniforms.Mutable().f[0] = {4.0f, 4.0f, 4.0f, 4.0f};
    after.vertexShader.uniforms.Mutable().f[1][0] = kLargest;
    after.fragmentShader.uniforms.Mutable().fog_color = {0.5f, 1.0f, 0.0f, kLargest};
    PutVertex(after, 0, 1, 0, 8.0f);
    PutVertex(after, 0, 2, 0, kLargest);
    const Pair pair({std::move(before)}, {std::move(after)}, {0});
    const WexorPicaVisualFrameViewSample sample = pair.View(0.5f);
    const WexorPicaVisualDrawView& view = sample.draws[0];
    ASSERT_TRUE(view.vertexUniforms && view.fragmentUniforms && view.vertexBindings);
    EXPECT_EQ(view.vertexUniforms->f[0], (WexorPicaVec4{4.0f, 2.0f, 4.0f, 3.0f}));
    EXPECT_EQ(view.fragmentUniforms->fog_color, (WexorPicaVec4{0.5f, 0.5f, 0.0f, kLargest}));
    EXPECT_EQ(GetVertex<float>(*view.vertexBindings, 0, 1, 0), 8.0f);
    EXPECT_EQ(view.vertexUniforms->f[1][0], kLargest);
    EXPECT_EQ(GetVertex<float>(*view.vertexBindings, 0, 2, 0), kLargest);
    // Vertex data takes the fraction unclamped; beyond the ends the same holds.
    std::vector<WexorPicaVulkanVertexBinding> beyond = pair.current.draws[0].vertexBindings;
    InterpolateVertexValues(pair.previous.draws[0], pair.current.draws[0], 0.0f, WexorPicaVertexInputRate::PerVertex,
                            beyond);
    EXPECT_EQ(GetVertex<float>(beyond, 0, 2, 0), kLargest) << "t = 0 of an infinite difference is not a number";
    // A NaN fraction is the current frame.
    const WexorPicaVisualFrameViewSample nan = pair.View(kNaN);
    EXPECT_EQ(nan.draws[0].vertexUniforms->f[0], (WexorPicaVec4{4.0f, 4.0f, 4.0f, 4.0f}));
}

// Coordinate set 0 of unit 0 scrolls by the w of vector 10 under repeat: 0.9 to 0.1 is a forward step of
// 0.2 around the period, so the middle is 1.0, not the linear 0.5.
TEST(WexorPicaVisualFrameSampling, ATextureScrollTakesTheShortWayAroundItsPeriod) {
    const auto scrolling = [](std::uint64_t id, float scroll, std::uint8_t wrap) {
        WexorPicaVulkanDrawPlan plan = ModelDraw(id, 0x100);
        plan.vertexShader.uniforms.Mutable().b |= 1u << 1 | 1u << 6;
        plan.drawState.textures[0].enabled = true;
        plan.drawState.textures[0].wrap_s = wrap;
        plan.vertexShader.uniforms.Mutable().f[10] = {0.0f, 0.0f, 0.3f, scroll};
        return plan;
    };
    struct Row {
        float from;
        float to;
        float middle;
        std::uint8_t wrap;  // 2 repeat (period 1), 3 mirrored repeat (period 2), 0 clamped
        std::uint32_t fragmentFlags;
    };
    const Row rows[] = {
        {0.9f, 0.1f, 1.0f, 2, 0},        {0.2f, 0.4f, 0.3f, 2, 0},
        {1.9f, 0.1f, 2.0f, 3, 0},        {0.9f, 0.1f, 0.5f, 0, 0},  // a clamped texture has no period
        {0.9f, 0.1f, 0.5f, 2, 1u << 10},                            // the procedural texture rules scrolling out
    };
    for (const Row& row : rows) {
        WexorPicaVulkanDrawPlan before = scrolling(1, row.from, row.wrap);
        WexorPicaVulkanDrawPlan after = scrolling(2, row.to, row.wrap);
        before.fragmentShader.uniforms.Mutable().fragment_control[2] =
            after.fragmentShader.uniforms.Mutable().fragment_control[2] = row.fragmentFlags;
        const Pair pair({std::move(before)}, {std::move(after)}, {0});
        const WexorPicaVisualFrameViewSample sample = pair.View(0.5f);
        ASSERT_TRUE(sample.draws[0].vertexUniforms);
        EXPECT_FLOAT_EQ(sample.draws[0].vertexUniforms->f[10][3], row.middle)
            << row.from << " wrap " << int(row.wrap) << " flags " << row.fragmentFlags;
    }
}

// Vertex data: floats are guarded, int16 rounds half away from zero (-32768 to 32767 at 0.5 is -0.5, so
// -1), bone indices and texture coordinates stay current, and the current plan's bytes are not written.
TEST(WexorPicaVisualFrameSampling, VertexDataIsBlendedExceptIndicesAndCoordinates) {
    const auto draw = [](std::uint64_t id, std::int16_t value, float y, float u, std::int16_t bone) {
        WexorPicaVulkanDrawPlan plan = ModelDraw(id, 0x100);
        plan.vertexAttributes.push_back({5, 0, 2, 1, 14});  // an int16 after the bone index
        PutVertex(plan, 0, 0, 14, value);
        PutVertex(plan, 0, 0, 4, y);
        PutVertex(plan, 0, 0, 16, u);
        PutVertex(plan, 0, 0, 12, bone);
        return plan;
    };
    const Pair pair({draw(1, -32768, 1.0f, 0.0f, 0)}, {draw(2, 32767, 3.0f, 1.0f, 1)}, {0});
    const WexorPicaVisualFrameViewSample sample = pair.View(0.5f);
    ASSERT_TRUE(sample.draws[0].vertexBindings);
    const auto& bindings = *sample.draws[0].vertexBindings;
    EXPECT_EQ(GetVertex<std::int16_t>(bindings, 0, 0, 14), -1);
    EXPECT_EQ(GetVertex<float>(bindings, 0, 0, 4), 2.0f);
    EXPECT_EQ(GetVertex<float>(bindings, 0, 0, 16), 1.0f);
    EXPECT_EQ(GetVertex<std::int16_t>(bindings, 0, 0, 12), 1);
    EXPECT_EQ(GetVertex<float>(pair.current.draws[0].vertexBindings, 0, 0, 4), 3.0f);
    EXPECT_EQ(sample.vertexDraws, 1u);
    EXPECT_EQ(sample.instanceVertexDraws, 0u);

    // The frame path gives the same plan values and counts without the analysis's flags.
    WexorPicaVisualFrameSample frame;
    ASSERT_TRUE(SampleVisualFrameWithMatching(pair.previous, pair.current, 0.5f, pair.matching, frame, nullptr));
    EXPECT_EQ(frame.draws[0].vertexBindings[0].Bytes(), bindings[0].Bytes());
    EXPECT_FALSE(sample.draws[0].vertexUniforms) << "unchanged uniforms are not copied";
    EXPECT_EQ(frame.draws[0].vertexShader.uniforms.Get(), pair.current.draws[0].vertexShader.uniforms.Get());
    EXPECT_EQ(frame.vertexDraws, 1u);
    EXPECT_EQ(frame.interpolatedDraws, sample.interpolatedDraws);
}

// A draw whose base vertex changed has other vertices behind the same bytes: its per-vertex data stays
// current and its geometry keeps its identity, unless per-instance data changed.
TEST(WexorPicaVisualFrameSampling, AChangedBaseVertexKeepsTheCurrentGeometry) {
    for (const bool instanceChanged : {false, true}) {
        WexorPicaVulkanDrawPlan before = ModelDraw(1, 0x100);
        before.geometryIdentityAvailable = true;
        WexorPicaVulkanDrawPlan after = ModelDraw(2, 0x100);
        after.geometryIdentityAvailable = true;
        after.baseVertex = 1;
        PutVertex(after, 0, 0, 4, 3.0f);
        if (instanceChanged) {
            PutVertex(after, 1, 0, 0, 3.0f);
        }
        WexorPicaVulkanDrawPlan out;
        ASSERT_TRUE(InterpolateWexorPicaVisualDraw(before, after, 0.5f, out));
        EXPECT_EQ(GetVertex<float>(out.vertexBindings, 0, 0, 4), 3.0f);
        EXPECT_EQ(GetVertex<float>(out.vertexBindings, 1, 0, 0), instanceChanged ? 2.0f : 1.0f);
        EXPECT_EQ(out.geometryIdentityAvailable, !instanceChanged);
    }
    WexorPicaVulkanDrawPlan other = ModelDraw(3, 0x100);
    other.vertexCount = 3;
    WexorPicaVulkanDrawPlan untouched;
    untouched.submissionId = 99;
    EXPECT_FALSE(InterpolateWexorPicaVisualDraw(ModelDraw(1, 0x100), other, 0.5f, untouched));
    EXPECT_EQ(untouched.submissionId, 99u);
}

// Draws that reference one pair of snapshots get one interpolated snapshot; lights pair by identity and
// group; a transform only the current binding has is dropped.
TEST(WexorPicaVisualFrameSampling, LightBindingsShareInterpolatedSnapshots) {
    auto before = std::make_shared<PicaScenePointLights>();
    before->count = 2;
    before->lights[0] = {11, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 2.0f, 1, false};
    before->lights[1] = {12, {5.0f, 5.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, 0, false};
    auto after = std::make_shared<PicaScenePointLights>(*before);
    after->lights[0].positionWorld = {2.0f, 4.0f, 6.0f};
    after->lights[1].group = 2;  // another light by now
    after->lights[1].positionWorld = {9.0f, 9.0f, 9.0f};
    std::vector<WexorPicaVulkanDrawPlan> previousDraws;
    std::vector<WexorPicaVulkanDrawPlan> currentDraws;
    for (std::uint32_t k = 0; k < 2; ++k) {
        previousDraws.push_back(ModelDraw(1 + k, 0x100 * (k + 1)));
        previousDraws.back().lightBinding.scenePointLights = before;
        currentDraws.push_back(ModelDraw(3 + k, 0x100 * (k + 1)));
        currentDraws.back().lightBinding.scenePointLights = after;
    }
    currentDraws[1].lightBinding.hasWorldToView = true;
    currentDraws[1].lightBinding.worldToView[0] = 1.0f;
    const Pair pair(std::move(previousDraws), std::move(currentDraws), {0, 1});
    const WexorPicaVisualFrameViewSample sample = pair.View(0.5f);
    ASSERT_TRUE(sample.draws[0].lightBinding && sample.draws[1].lightBinding);
    const auto& shared = sample.draws[0].lightBinding->scenePointLights;
    EXPECT_EQ(shared, sample.draws[1].lightBinding->scenePointLights);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared.get(), after.get());
    EXPECT_EQ(shared->lights[0].positionWorld, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(shared->lights[1].positionWorld, (std::array<float, 3>{9.0f, 9.0f, 9.0f}));
    EXPECT_FALSE(sample.draws[1].lightBinding->hasWorldToView);
    EXPECT_EQ(after->lights[0].positionWorld, (std::array<float, 3>{2.0f, 4.0f, 6.0f})) << "inputs are only read";
}

// The rest of a binding: selected lights blend only as the same light (kind and non-zero identity),
// directional snapshots only within one continuity epoch (the shadow strength only for the same caster),
// and the camera moves rigidly only when the uniforms did, otherwise and for a projective matrix linearly.
TEST(WexorPicaVisualFrameSampling, LightBindingValuesBlendOnlyAsTheSameLightOrCamera) {
    using Frelk::RendererDuomar::PicaNativeLightBinding;
    using Frelk::RendererDuomar::PicaSceneDirectionalLights;
    PicaNativeLightBinding before;
    PicaNativeLightBinding after;
    before.selectedLights[0] = {1, 5, {0.0f, 0.0f, 0.0f}, {}, 2.0f};
    after.selectedLights[0] = {1, 5, {2.0f, 0.0f, 0.0f}, {}, 4.0f};
    before.selectedLights[1] = {1, 6, {}, {}, 2.0f};
    after.selectedLights[1] = {2, 6, {}, {}, 4.0f};  // another kind
    before.selectedLights[2].radius = 2.0f;
    after.selectedLights[2].radius = 4.0f;  // no identity
    auto directional = std::make_shared<PicaSceneDirectionalLights>();
    directional->count = 1;
    directional->continuityEpoch = 3;
    directional->shadowCasterIdentity = 9;
    directional->shadowStrength = 0.2f;
    directional->lights[0] = {11, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, false};
    auto turned = std::make_shared<PicaSceneDirectionalLights>(*directional);
    turned->shadowStrength = 0.6f;
    turned->lights[0].directionTowardSource = {0.0f, 1.0f, 0.0f};
    before.sceneDirectionalLights = directional;
    after.sceneDirectionalLights = turned;
    // Column-major cameras: the identity, then 90 degrees about z with a translation.
    before.hasWorldToView = after.hasWorldToView = true;
    before.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    after.worldToView = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};

    VisualSceneLightInterpolation cache;
    PicaNativeLightBinding linear;
    InterpolateVisualLightBinding(before, after, 0.5f, linear, cache, false);
    EXPECT_EQ(linear.selectedLights[0].positionWorld, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(linear.selectedLights[0].radius, 3.0f);
    EXPECT_EQ(linear.selectedLights[1].radius, 4.0f);
    EXPECT_EQ(linear.selectedLights[2].radius, 4.0f);
    ASSERT_NE(linear.sceneDirectionalLights, nullptr);
    EXPECT_NE(linear.sceneDirectionalLights, turned);
    EXPECT_EQ(linear.sceneDirectionalLights->lights[0].directionTowardSource, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
    EXPECT_FLOAT_EQ(linear.sceneDirectionalLights->shadowStrength, 0.4f);
    EXPECT_EQ(linear.worldToView[0], 0.5f);
    EXPECT_EQ(linear.worldToView[12], 0.5f);

    PicaNativeLightBinding rigid;
    InterpolateVisualLightBinding(before, after, 0.5f, rigid, cache, true);
    EXPECT_EQ(rigid.sceneDirectionalLights, linear.sceneDirectionalLights) << "the cache holds this pair";
    std::array<float, 16> screw{};
    ASSERT_TRUE(
        Frelk::RendererDuomar::InterpolatePicaRigidCameraMatrix(before.worldToView, after.worldToView, 0.5f, screw));
    EXPECT_EQ(rigid.worldToView, screw);
    EXPECT_NEAR(rigid.worldToView[0], std::sqrt(0.5f), 1e-6f) << "turned 45 degrees, not shrunk";

    PicaNativeLightBinding projective = after;
    projective.worldToView[11] = -1.0f;
    PicaNativeLightBinding fallback;
    InterpolateVisualLightBinding(before, projective, 0.5f, fallback, cache, true);
    EXPECT_EQ(fallback.worldToView[0], 0.5f);
    EXPECT_EQ(fallback.worldToView[11], -0.5f);

    auto otherEpoch = std::make_shared<PicaSceneDirectionalLights>(*turned);
    otherEpoch->continuityEpoch = 4;
    auto otherCaster = std::make_shared<PicaSceneDirectionalLights>(*turned);
    otherCaster->shadowCasterIdentity = 10;
    PicaNativeLightBinding cut = after;
    cut.sceneDirectionalLights = otherEpoch;
    VisualSceneLightInterpolation fresh;
    PicaNativeLightBinding out;
    InterpolateVisualLightBinding(before, cut, 0.5f, out, fresh, false);
    EXPECT_EQ(out.sceneDirectionalLights, otherEpoch);
    cut.sceneDirectionalLights = otherCaster;
    InterpolateVisualLightBinding(before, cut, 0.5f, out, fresh, false);
    ASSERT_NE(out.sceneDirectionalLights, otherCaster);
    EXPECT_EQ(out.sceneDirectionalLights->shadowStrength, 0.6f);
    EXPECT_EQ(out.sceneDirectionalLights->lights[0].directionTowardSource, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
}

Eigen::Matrix4d Rigid(double angle, const Eigen::Vector3d& axis, const Eigen::Vector3d& translation) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
    m.topRightCorner<3, 1>() = translation;
    return m;
}

std::array<std::array<float, 4>, 3> Rows(const Eigen::Matrix4d& m) {
    std::array<std::array<float, 4>, 3> rows{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = static_cast<float>(m(r, c));
        }
    }
    return rows;
}

void ExpectBone(const std::array<WexorPicaVec4, 96>& f, std::size_t slot, const Eigen::Matrix4d& expected,
                const char* what) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(f[20 + 3 * slot + r][c], expected(r, c), 2e-5) << what << " slot " << slot;
        }
    }
}

// A two-bone model turned and moved as one body: both bones travel the screw path of the model's motion
// (exp(t log M) P), the part drawn only in the current frame moves with them by the same motion, and the
// frame sample gives the view sample's values.
TEST(WexorPicaVisualFrameSampling, ATwoBoneModelMovesRigidlyWithItsUnmatchedPart) {
    const Eigen::Matrix4d motion = Rigid(std::numbers::pi / 3, {0.0, 0.2, 1.0}, {2.0, 0.0, 1.0});
    const std::array<Eigen::Matrix4d, 2> bones = {Rigid(0.0, {0, 0, 1}, {0.0, 1.0, 0.0}),
                                                  Rigid(0.5, {1, 0, 0}, {1.0, 0.0, 0.0})};
    const auto part = [&](std::uint64_t id, std::uint64_t partNumber, bool moved) {
        WexorPicaVulkanDrawPlan plan = ModelDraw(id, 0x100 * partNumber);
        plan.temporalIdentity = {5, 6, partNumber, 0, 9};
        for (std::size_t j = 0; j < 2; ++j) {
            PutMatrix(plan, 20 + 3 * j, Rows(moved ? Eigen::Matrix4d(motion * bones[j]) : bones[j]));
        }
        return plan;
    };
    WexorPicaVulkanDrawPlan onlyNow = part(4, 2, true);
    onlyNow.vertexCount = 3;  // vertices 0 and 1 on bone 0, vertex 2 on bone 1
    const Pair pair({part(1, 1, false)}, {part(3, 1, true), std::move(onlyNow)}, {0, -1});

    const WexorPicaVisualFrameViewSample sample = pair.View(0.5f);
    const Eigen::Matrix4d halfway = (0.5 * motion.log()).exp();
    ASSERT_TRUE(sample.draws[0].vertexUniforms);
    ASSERT_TRUE(sample.draws[1].vertexUniforms) << "the unmatched part follows the model";
    for (std::size_t j = 0; j < 2; ++j) {
        ExpectBone(sample.draws[0].vertexUniforms->f, j, halfway * bones[j], "matched part");
        ExpectBone(sample.draws[1].vertexUniforms->f, j, halfway * bones[j], "unmatched part");
    }
    EXPECT_EQ(sample.interpolatedDraws, 2u);

    WexorPicaVisualFrameSample frame;
    ASSERT_TRUE(SampleVisualFrameWithMatching(pair.previous, pair.current, 0.5f, pair.matching, frame, nullptr));
    ASSERT_EQ(frame.draws.size(), 2u);
    EXPECT_EQ(frame.draws[0].vertexShader.uniforms.Get(), *sample.draws[0].vertexUniforms);
    EXPECT_EQ(frame.draws[1].vertexShader.uniforms.Get(), *sample.draws[1].vertexUniforms);
    EXPECT_EQ(frame.interpolatedDraws, 2u);
    EXPECT_EQ(frame.memoryFills.size(), pair.current.memoryFills.size());

    // At the ends no palette exists: the unmatched part is simply the current one.
    for (const float t : {0.0f, 1.0f}) {
        EXPECT_FALSE(pair.View(t).draws[1].vertexUniforms) << t;
    }
}

}  // namespace
}  // namespace wexor::test
