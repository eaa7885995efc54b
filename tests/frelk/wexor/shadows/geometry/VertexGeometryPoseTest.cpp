// The vertex pose against a double-precision reference (Eigen): rigid placement through extra, view and
// model rows, the records that make a pose invalid, and linear-blend skinning with its bone index checks,
// bone rows at the end of the register file and the bone-count thresholds.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/shadows/geometry/VertexGeometryPose.h"
#include "tests/frelk/wexor/shadows/support/ShadowGeometryFixtures.h"

namespace {

using namespace shadow_geometry_test;
using VertexGeometry::Pose;

// Builds a pose from a fixture program's layout, booleans and uniform registers, places positions
// with it and compares them with the same products worked out in double precision. Each case
// starts from a fresh program, and its rows and layout fields are set before the pose is
// constructed. Faults in the transform or the scale and count registers show up as an invalid
// pose, while a bad bone index or bone row fails only the call that places the vertex. The skinned
// cases share one reference function that sums weighted bones.
Eigen::Matrix4d ToEigen(const Matrix4& m) {
    // Eigen's matrices are column-major by default, so this map takes the 16 floats column by
    // column. Widening to double happens before any product, which keeps float rounding out of the
    // reference.
    return Eigen::Map<const Eigen::Matrix<float, 4, 4>>(m.data()).cast<double>();
}

Eigen::Vector4d ToEigen(const Float4& v) {
    return Eigen::Vector4d(v[0], v[1], v[2], v[3]);
}

// Rounding in float at each of the pose's steps stays within a few steps of the largest magnitude.
void ExpectNearReference(const std::array<float, 3>& out, const Eigen::Vector3d& reference, const std::string& name) {
    // The largest coordinate sets the tolerance for all three axes, because a small result may be
    // the difference of large terms and carries their rounding. A reference of 3000 allows 0.012;
    // below 1 the limit stays at 4e-6.
    const double scale = std::max(1.0, reference.cwiseAbs().maxCoeff());
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(out[axis], reference[axis], 4e-6 * scale) << name << " axis " << axis;
    }
}

TEST(VertexGeometryPoseTest, RigidPositionsAreExtraTimesViewTimesModel) {
    struct Case {
        std::string name;
        Matrix4 extra;
        Matrix4 view;
        Matrix4 model;
        Float4 position;
        std::array<float, 3> exact;  // checked bit for bit when the case's arithmetic is exact
        bool checkExact;
    };
    const std::vector<Case> cases = {
        {"model translation",
         VertexGeometry::kIdentityMatrix,
         VertexGeometry::kIdentityMatrix,
         Translation(1, 2, 3),
         {0.5f, -4, 8, 1},
         {1.5f, -2, 11},
         true},
        // w takes part in the model product only; the view translation is always added.
        {"w of 0",
         VertexGeometry::kIdentityMatrix,
         Translation(5, 0, 0),
         Translation(1, 2, 3),
         {1, 1, 1, 0},
         {6, 1, 1},
         true},
        {"extra, view and model",
         Affine(0.3f, 2.0f, 1, -2, 0.5f),
         Affine(1.1f, 0.5f, -7, 3, 11),
         Affine(-0.7f, 1.5f, 0.25f, 9, -4),
         {0.25f, -3, 7, 1},
         {},
         false},
        {"large world placement",
         Affine(2.9f, 1.0f, 3000, -1500, 250),
         Affine(-0.2f, 1.0f, 10, 20, 30),
         Affine(0.1f, 64.0f, -8, 0, 2),
         {-1.5f, 2.25f, 0.125f, 1},
         {},
         false},
    };
    for (const Case& c : cases) {
        FixtureProgram program;
        program.SetAffine(kViewRegister, c.view);
        program.SetAffine(kModelRegister, c.model);
        Pose pose(program.layout, 0, program.uniforms, c.extra);
        ASSERT_TRUE(pose.valid) << c.name;
        EXPECT_FALSE(pose.skinned) << c.name;
        std::array<float, 3> out{};
        ASSERT_TRUE(pose.Position(c.position, {}, {}, out)) << c.name;
        Eigen::Vector4d model = ToEigen(c.model) * ToEigen(c.position);
        // The view sees a w of 1 whatever the position's w was. In the case with w 0 the model
        // product is (1, 1, 1, 0), and only after this reset does the view's translation of 5 give
        // the expected x of 6.
        model[3] = 1.0;
        const Eigen::Vector4d reference = ToEigen(c.extra) * ToEigen(c.view) * model;
        ExpectNearReference(out, reference.head<3>(), c.name);
        if (c.checkExact) {
            EXPECT_EQ(out, c.exact) << c.name;
        }
    }
}

TEST(VertexGeometryPoseTest, AnIncompleteOrUnreadableTransformMakesThePoseInvalid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Three rows are read from each first register and the last register is 95, so a first
    // register of 94 would need a row 96 that does not exist.
    const std::vector<std::pair<std::string, std::function<void(FixtureProgram&)>>> cases = {
        {"view register 94", [](FixtureProgram& p) { p.layout.transform.view_first_uniform = 94; }},
        {"model register 94", [](FixtureProgram& p) { p.layout.transform.model_first_uniform = 94; }},
        {"projection rows 3", [](FixtureProgram& p) { p.layout.transform.projection_rows = 3; }},
        {"transform not found", [](FixtureProgram& p) { p.layout.transform.operation = 0; }},
        {"position input 16", [](FixtureProgram& p) { p.layout.transform.position_input = 16; }},
        {"NaN in a model row",
         [=](FixtureProgram& p) {
             p.SetRow(kModelRegister + 2, {0, 0, 1, nan});
         }},
        {"infinity in a view row",
         [](FixtureProgram& p) {
             p.SetRow(kViewRegister, {std::numeric_limits<float>::infinity(), 0, 0, 0});
         }},
        {"uniforms end inside the model rows", [](FixtureProgram& p) { p.uniforms.resize((kModelRegister + 2) * 16); }},
        // A skinning program whose surface record lacks the position scale cannot be posed.
        {"skinned without a position scale",
         [](FixtureProgram& p) {
             p.Skin(1, false);
             p.layout.surface.position_scale = {};
         }},
        {"skinned with a NaN index scale",
         [=](FixtureProgram& p) {
             // The index scale is the x of this register, and here it is read when the pose is
             // built, so a NaN invalidates the pose before any vertex is placed.
             p.Skin(1, false);
             p.SetRow(kScaleRegister, {nan, 1, 1, 1});
         }},
        {"weighted with a NaN bone count",
         [=](FixtureProgram& p) {
             p.Skin(2, true);
             p.SetRow(kCountRegister, {nan, 0, 0, 0});
         }},
    };
    for (const auto& [name, change] : cases) {
        FixtureProgram program;
        change(program);
        Pose pose(program.layout, program.bools, program.uniforms, VertexGeometry::kIdentityMatrix);
        EXPECT_FALSE(pose.valid) << name;
        // The sevens are a marker: an invalid pose must refuse the call and leave the caller's
        // output as it was.
        std::array<float, 3> out{7, 7, 7};
        EXPECT_FALSE(pose.Position({1, 2, 3, 1}, {}, {}, out)) << name;
        EXPECT_EQ(out, (std::array<float, 3>{7, 7, 7})) << name;
    }
}

// The skinned position as the program computes it: the weighted sum of each active bone's matrix (in front
// of it the view's linear part) times the scaled position, plus the view translation.
Eigen::Vector3d SkinnedReference(const Matrix4& view, const std::vector<std::pair<Matrix4, double>>& bones,
                                 const Float4& scaled) {
    // The view's translation is taken out of the sum and added once at the end. Left inside, it
    // would be multiplied by the weights, so bones of 0.5 and 0.25 would apply only three quarters
    // of it.
    Eigen::Matrix4d linear = ToEigen(view);
    const Eigen::Vector3d translation = linear.block<3, 1>(0, 3);
    linear.block<3, 1>(0, 3).setZero();
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const auto& [bone, weight] : bones) {
        // Weights are used as given and not normalised; one case expects 1.0 and 0.5, which sum to
        // 1.5.
        sum += weight * (linear * ToEigen(bone) * ToEigen(scaled)).head<3>();
    }
    return sum + translation;
}

TEST(VertexGeometryPoseTest, SkinnedPositionsBlendTheSelectedBones) {
    const Matrix4 view = Affine(0.4f, 1.0f, 3, -1, 2);
    const Matrix4 extra = Affine(-1.2f, 1.0f, 100, 0, -50);
    const Matrix4 extraView = VertexGeometry::Multiply(extra, view);
    // The four matrices all differ, so choosing the wrong bone moves the result.
    const std::array<Matrix4, 4> bones = {Affine(0.2f, 1.0f, 1, 0, 0), Affine(-0.5f, 2.0f, 0, 1, 0),
                                          Affine(1.0f, 0.5f, 0, 0, 1), Affine(2.0f, 1.0f, -1, -1, -1)};
    const Float4 position{0.5f, -1.0f, 2.0f, 1.0f};
    const Float4 weights{0.5f, 0.25f, 0.125f, 0.125f};
    struct Case {
        std::string name;
        std::uint8_t influences;
        bool weighted;
        std::function<void(FixtureProgram&)> change;
        Float4 indices;
        // The first number is a register offset into the palette, not a bone number, and the
        // weight is the one left after scaling.
        std::vector<std::pair<int, double>> expected;  // bone, weight; empty: the call fails
        float positionScale = 1.0f;
    };
    // Bone indices address rows: the fixture's four bones sit at offsets 0, 3, 6 and 9.
    const std::vector<Case> cases = {
        {"one bone", 1, false, {}, {6, 0, 0, 0}, {{6, 1.0}}},
        // Without a multiple-bones switch one influence counts, at weight 1, whatever the weights say.
        {"multiple-bones bit 255",
         4,
         true,
         [](FixtureProgram& p) { p.layout.skeleton.multiple_influence_boolean_uniform = 255; },
         {3, 6, 9, 0},
         {{3, 1.0}}},
        {"multiple-bones bit clear", 4, false, {}, {9, 6, 3, 0}, {{9, 1.0}}},
        {"two weighted bones", 2, true, {}, {0, 9, 3, 3}, {{0, 0.5}, {9, 0.25}}},
        {"four weighted bones", 4, true, {}, {0, 3, 6, 9}, {{0, 0.5}, {3, 0.25}, {6, 0.125}, {9, 0.125}}},
        // A threshold above the bone count switches its influence off, even with four bones per vertex.
        {"bone 2 threshold above the count",
         4,
         true,
         [](FixtureProgram& p) {
             // x is the bone count, y and z the thresholds of influences 2 and 3. As 3 > 2,
             // influence 2 drops out, while 1 <= 2 keeps influence 3: each threshold is judged
             // separately, and a later influence can stay on after an earlier one goes off.
             p.SetRow(kCountRegister, {2, 3, 1, 0});
         },
         {0, 3, 6, 9},
         {{0, 0.5}, {3, 0.25}, {9, 0.125}}},
        {"bone 3 threshold above the count",
         4,
         true,
         [](FixtureProgram& p) {
             // A threshold equal to the count keeps its influence (2 <= 2); 2.5 is above it and
             // switches influence 3 off.
             p.SetRow(kCountRegister, {2, 2, 2.5f, 0});
         },
         {0, 3, 6, 9},
         {{0, 0.5}, {3, 0.25}, {6, 0.125}}},
        {"index, weight and position scales",
         2,
         true,
         [](FixtureProgram& p) {
             // x scales the indices, y the weights and w the position: 12 and 18 become offsets 6
             // and 9, the weights 0.5 and 0.25 become 1.0 and 0.5, and the position is tripled.
             p.SetRow(kScaleRegister, {0.5f, 2, 1, 3});
         },
         {12, 18, 0, 0},
         {{6, 1.0}, {9, 0.5}},
         3.0f},
        {"index -0.0 selects offset 0", 1, false, {}, {-0.0f, 0, 0, 0}, {{0, 1.0}}},
        {"index 0.9 selects offset 0", 1, false, {}, {0.9f, 0, 0, 0}, {{0, 1.0}}},
        {"index 95.5 fails", 1, false, {}, {95.5f, 0, 0, 0}, {}},
        {"index product 95.5 fails",
         1,
         false,
         [](FixtureProgram& p) {
             // The range check applies to the scaled index: 191 x 0.5 = 95.5 fails just as an
             // unscaled 95.5 does.
             p.SetRow(kScaleRegister, {0.5f, 1, 1, 1});
         },
         {191, 0, 0, 0},
         {}},
        {"index -1 fails", 1, false, {}, {-1, 0, 0, 0}, {}},
        {"index NaN fails", 1, false, {}, {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}, {}},
        // A bone whose rows run past the register file.
        {"bone at register 90 offset 4 fails",
         1,
         false,
         [](FixtureProgram& p) { p.layout.skeleton.palette_first_uniform = 90; },
         {4, 0, 0, 0},
         {}},
        {"bone row NaN fails",
         1,
         false,
         [](FixtureProgram& p) {
             // Offset 4 is the middle row of the bone at offset 3, the one this case's index
             // selects.
             p.SetRow(kPaletteRegister + 4, {std::nanf(""), 0, 0, 0});
         },
         {3, 0, 0, 0},
         {}},
    };
    for (const Case& c : cases) {
        FixtureProgram program;
        program.SetAffine(kViewRegister, view);
        program.Skin(c.influences, c.weighted);
        for (int bone = 0; bone < 4; ++bone) {
            program.SetBone(3 * bone, bones[bone]);
        }
        // Cases without a change hold an empty std::function, and calling one throws.
        if (c.change) {
            // Runs after the common setup, so that nothing above can overwrite what the case sets.
            c.change(program);
        }
        Pose pose(program.layout, program.bools, program.uniforms, extra);
        // This holds for the failing cases too: which bones are read depends on the vertex's
        // indices, so their faults can only surface in the call below.
        ASSERT_TRUE(pose.valid) << c.name;
        EXPECT_TRUE(pose.skinned) << c.name;
        std::array<float, 3> out{};
        const bool ok = pose.Position(position, c.indices, weights, out);
        if (c.expected.empty()) {
            EXPECT_FALSE(ok) << c.name;
            continue;
        }
        ASSERT_TRUE(ok) << c.name;
        std::vector<std::pair<Matrix4, double>> used;
        for (const auto& [offset, weight] : c.expected) {
            used.push_back({bones[offset / 3], weight});
        }
        // w is scaled along with x, y and z, so a position scale of 3 also triples what each
        // bone's translation contributes.
        const Float4 scaled{position[0] * c.positionScale, position[1] * c.positionScale, position[2] * c.positionScale,
                            position[3] * c.positionScale};
        ExpectNearReference(out, SkinnedReference(extraView, used, scaled), c.name);
    }
}

TEST(VertexGeometryPoseTest, BoneRowsMayEndAtTheLastRegister) {
    FixtureProgram program;
    program.Skin(1, false);
    program.layout.skeleton.palette_first_uniform = 90;
    const Matrix4 bone = Affine(0.75f, 1.5f, 4, 5, 6);
    program.SetAffine(93, bone);  // offset 3: registers 93 to 95
    Pose pose(program.layout, program.bools, program.uniforms, VertexGeometry::kIdentityMatrix);
    std::array<float, 3> out{};
    ASSERT_TRUE(pose.Position({1, 2, 3, 1}, {3, 0, 0, 0}, {}, out));
    ExpectNearReference(out, SkinnedReference(VertexGeometry::kIdentityMatrix, {{bone, 1.0}}, {1, 2, 3, 1}),
                        "offset 3");
    // A span that ends inside the last bone row cannot be read.
    program.uniforms.resize(95 * 16 + 8);
    Pose shortPose(program.layout, program.bools, program.uniforms, VertexGeometry::kIdentityMatrix);
    EXPECT_FALSE(shortPose.Position({1, 2, 3, 1}, {3, 0, 0, 0}, {}, out));
}

TEST(VertexGeometryPoseTest, WithNoActiveInfluenceThePositionIsTheViewTranslation) {
    FixtureProgram program;
    program.SetAffine(kViewRegister, Translation(1, 2, 3));
    program.Skin(4, true);
    // A count below both thresholds keeps only influences 0 and 1; their weights of 0 leave the translation.
    program.SetRow(kCountRegister, {1, 2, 2, 0});
    Pose pose(program.layout, program.bools, program.uniforms, VertexGeometry::kIdentityMatrix);
    std::array<float, 3> out{};
    // The weights of 0.5 belong to influences 2 and 3, which the thresholds switch off (2 > 1), so
    // they must not reach the sum. What remains is zero plus the translation, which is why exact
    // equality can be asked for.
    ASSERT_TRUE(pose.Position({9, 9, 9, 1}, {0, 0, 0, 0}, {0, 0, 0.5f, 0.5f}, out));
    EXPECT_EQ(out, (std::array<float, 3>{1, 2, 3}));
}

}  // namespace
