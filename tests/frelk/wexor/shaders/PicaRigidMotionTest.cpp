// The rigid origin decoder against a matrix product in double precision, its refusals, the tracker's frame
// rule, and the rigid motion guide variant of generated fragment shaders (shaderc and spirv-val).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaRigidMotion.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/frelk/wexor/shaders/support/VertexVariantCorpus.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Wexor;
using wexor::test::VertexUniformImage;
using Vec4 = std::array<float, 4>;
using Matrix = std::array<Vec4, 4>;

// A perspective projection (w = -z), a view with a rotation about y and a translation, a model with a
// translation: the decoder's three matrices as the game's programs read them.
constexpr Matrix kProjection = {{{1.5f, 0, 0.1f, 0}, {0, 2.0f, -0.2f, 0}, {0, 0, -0.5f, -1.0f}, {0, 0, -1.0f, 0}}};
// Matrices are indexed [row][column] and multiply column vectors, so the translation is in the
// last column. With the model below, the origin (3, 0.5, -4) gets the view-space z -1.8 - 3.2 - 10
// = -15, hence w = 15.
constexpr Matrix kView = {{{0.8f, 0, 0.6f, 1.0f}, {0, 1, 0, -2.0f}, {-0.6f, 0, 0.8f, -10.0f}, {0, 0, 0, 1}}};
constexpr Matrix kModel = {{{1, 0, 0, 3.0f}, {0, 1, 0, 0.5f}, {0, 0, 1, -4.0f}, {0, 0, 0, 1}}};

VertexUniformImage Uniforms(const Matrix& projection, const Matrix& view, const Matrix& model) {
    VertexUniformImage image;
    // The rows go to registers 0 to 3, 4 to 6 and 20 to 22. View and model upload only three rows,
    // since their fourth is always (0, 0, 0, 1) in these tests.
    image.Rows(0, projection).Rows(4, view, 3).Rows(20, model, 3);
    return image;
}

// The sums are kept in double so that the rounding of the reference is far below the 1e-5
// tolerance, and a difference can be blamed on the decoder.
std::array<double, 4> Product(const Matrix& m, const std::array<double, 4>& v) {
    std::array<double, 4> r{};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k)
            r[i] += double{m[i][k]} * v[k];
    }
    return r;
}

TEST(DecodeCommonRigidOriginClip, MatchesTheMatrixProductOfTheModelOrigin) {
    const std::vector<std::byte> bytes = Uniforms(kProjection, kView, kModel).bytes;
    // A model matrix applied to (0, 0, 0, 1) gives just its last column, so no third product is
    // needed.
    const std::array<double, 4> origin = {kModel[0][3], kModel[1][3], kModel[2][3], 1.0};
    const std::array<double, 4> r = Product(kProjection, Product(kView, origin));
    for (const bool flip : {false, true}) {
        std::array<float, 4> clip{};
        // Only f[0..22] are read: 448 bytes suffice.
        ASSERT_TRUE(DecodeCommonRigidOriginClip(std::span(bytes).first(448), flip, clip));
        EXPECT_NEAR(clip[0], r[0], 1e-5);
        // The flip changes the sign of y and nothing else.
        EXPECT_NEAR(clip[1], flip ? -r[1] : r[1], 1e-5);
        // z is negated with or without the flip: the product gives 0.5 * 15 - 1 = 6.5, and the
        // decoder must return -6.5.
        EXPECT_NEAR(clip[2], -r[2], 1e-5);
        EXPECT_NEAR(clip[3], r[3], 1e-5);
    }
}

TEST(DecodeCommonRigidOriginClip, Refusals) {
    // A model translation that puts the origin on the camera plane (view-space z = -0.6 x + 0.8 z - 10 = 0,
    // hence w = 0): (0, 0, 12.5).
    Matrix on_camera_plane = kModel;
    on_camera_plane[0][3] = 0.0f;
    on_camera_plane[1][3] = 0.0f;
    on_camera_plane[2][3] = 12.5f;
    Matrix nan_projection = kProjection;
    // This entry feeds only clip z, so the refusal shows that z has to be finite too, not just the
    // x, y and w needed for a screen position.
    nan_projection[2][1] = std::numeric_limits<float>::quiet_NaN();
    Matrix infinite_view = kView;
    // The infinite entry is multiplied by the model's y of 0.5 and reaches the clip position
    // through the projection.
    infinite_view[1][1] = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
    };
    const std::vector<std::byte> valid = Uniforms(kProjection, kView, kModel).bytes;
    // 447 bytes is one less than the size the decoder accepts above, so the first row tests the
    // exact limit.
    const Case cases[] = {
        {"447 bytes", std::vector<std::byte>(valid.begin(), valid.begin() + 447)},
        {"no bytes", {}},
        {"skinned (boolean bit 2)", Uniforms(kProjection, kView, kModel).Booleans(1u << 2).bytes},
        {"origin on the camera plane", Uniforms(kProjection, kView, on_camera_plane).bytes},
        {"NaN in the projection", Uniforms(nan_projection, kView, kModel).bytes},
        {"infinity in the view", Uniforms(kProjection, infinite_view, kModel).bytes},
    };
    for (const Case& c : cases) {
        // The sevens are a marker value: any write before a refusal would show up in the
        // comparison below, so callers can rely on their output being untouched.
        std::array<float, 4> clip = {7, 7, 7, 7};
        EXPECT_FALSE(DecodeCommonRigidOriginClip(c.bytes, false, clip)) << c.name;
        EXPECT_EQ(clip, (std::array<float, 4>{7, 7, 7, 7})) << c.name << ": clip written on failure";
    }
    // Other boolean bits do not matter.
    std::array<float, 4> clip{};
    // Every boolean except bit 2 is set, so a decoder that tested the whole word or a neighbouring
    // bit would refuse.
    EXPECT_TRUE(
        DecodeCommonRigidOriginClip(Uniforms(kProjection, kView, kModel).Booleans(~(1u << 2)).bytes, false, clip));
}

TEST(PicaRigidMotionTracker, MotionNeedsTheFrameRightBeforeAndAValidSample) {
    const std::array<float, 2> offset = {0, 0};
    // Screen x of clip x / w: 0.5 + 0.5 x / w; +0.4 in x / w moves the screen position by +0.2.
    const std::array<float, 4> here = {0.0f, 0.0f, 0.5f, 2.0f};
    // x / w is 0.8 / 2 = 0.4, so the screen x goes from 0.5 to 0.7.
    const std::array<float, 4> moved = {0.8f, 0.0f, 0.5f, 2.0f};
    {
        PicaRigidMotionTracker tracker;
        EXPECT_FALSE(tracker.Track(1, 5, here, offset).valid) << "first sample";
        // Motion is the previous position minus the current one: 0.5 - 0.7 = -0.2, pointing back
        // to where the object was.
        const PicaRigidMotionTracker::Motion motion = tracker.Track(1, 6, moved, offset);
        EXPECT_TRUE(motion.valid);
        EXPECT_NEAR(motion.motion[0], -0.2f, 1e-6f);
        EXPECT_NEAR(motion.motion[1], 0.0f, 1e-6f);
    }
    {
        PicaRigidMotionTracker tracker;
        tracker.Track(1, 5, here, offset);
        const PicaRigidMotionTracker::Motion motion = tracker.Track(1, 7, moved, offset);
        EXPECT_FALSE(motion.valid) << "a frame was skipped";
        // An invalid result still carries zero motion, not the difference to the outdated sample.
        EXPECT_EQ(motion.motion, (std::array<float, 2>{0, 0}));
        EXPECT_TRUE(tracker.Track(1, 8, here, offset).valid) << "the record of frame 7 replaced frame 5's";
    }
    {
        PicaRigidMotionTracker tracker;
        tracker.Track(1, 5, here, offset);
        tracker.Track(2, 5, here, offset);
        // With w = 0 there is no x / w and so no screen position, although frame 5 is right before
        // frame 6.
        EXPECT_FALSE(tracker.Track(1, 6, {0.0f, 0.0f, 0.5f, 0.0f}, offset).valid) << "w = 0";
        // Frame 6 left no usable position and frame 5 is too old, so key 1 has to start again.
        EXPECT_FALSE(tracker.Track(1, 7, here, offset).valid) << "after an invalid sample";
        // The position goes from 0.5 to 0.5 + 0.5 * 9 = 5, a jump of 4.5 screens, which is
        // rejected as motion.
        EXPECT_FALSE(tracker.Track(2, 6, {9.0f, 0.0f, 0.5f, 1.0f}, offset).valid) << "moved by more than the screen";
        EXPECT_FALSE(tracker.Track(3, 6, here, offset).valid) << "another key";
    }
    {
        PicaRigidMotionTracker tracker;
        tracker.Track(1, 5, here, offset);
        tracker.Track(2, 6, here, offset);
        // Records older than frame 6 are dropped and those of frame 6 itself stay. Size is read
        // before the next Track call because tracking adds records.
        tracker.PruneBeforeFrame(6);
        EXPECT_EQ(tracker.Size(), 1u);
        // Without the pruning this would be valid, since key 1 had a sample in frame 5.
        EXPECT_FALSE(tracker.Track(1, 6, here, offset).valid) << "pruned";
        EXPECT_TRUE(tracker.Track(2, 7, here, {0.1f, 0.0f}).valid) << "kept; the offset moves the position";
        tracker.Reset();
        EXPECT_EQ(tracker.Size(), 0u);
    }
}

TEST(PicaRigidMotionShaderVariant, GuideVariantsOfGeneratedShadersCompile) {
    using namespace wexor::test;
    for (const bool lighting : {false, true}) {
        FragmentShaderDraw draw;
        if (lighting) draw.Lighting().Enable(true).LightCount(1).AllTablesOff();
        draw.Texture(0, true);
        const FragmentShaderBuild build = draw.Generate(WexorNativeGame::WexorPicaTevMode::Specialized);
        ASSERT_TRUE(build.ok) << build.error;
        const PicaRigidMotionShaderVariant variant = BuildPicaRigidMotionShaderVariant(build.shader->source, 0x55);
        ASSERT_TRUE(variant.applied);
        // The tag keeps the variant's key apart from that of the base shader it was made from.
        EXPECT_EQ(variant.key, 0x55 ^ kPicaRigidMotionKeyTag);
        // A missing declaration would make find return npos, the largest value, so this comparison
        // also fails if nothing was inserted.
        EXPECT_LT(variant.source.find("out vec4 pica_rigid_motion_guide"), variant.source.find("void main()"));
        // The guide is written before the last brace and thus inside main.
        EXPECT_LT(variant.source.rfind("pica_rigid_motion_guide = wexor_motion;"), variant.source.rfind('}'));
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(variant.source, vulkan::ShaderStage::Fragment,
                                                 lighting ? "rigid_lit.frag" : "rigid.frag"));
    }
    // The texts are empty, have no body, or have their only closing brace before main. In the last
    // one both search terms exist but in the wrong order, so finding each of them is not enough.
    for (const std::string_view text : {"", "void main", "}\nvoid main() {"}) {
        const PicaRigidMotionShaderVariant variant = BuildPicaRigidMotionShaderVariant(text, 3);
        EXPECT_FALSE(variant.applied) << text;
        EXPECT_TRUE(variant.source.empty()) << text;
    }
}

}  // namespace
