// The refresh of a memoised grass mesh for the current camera, against matrices computed with Eigen in
// double precision: the world matrix tolerance, the clip matrix with its flip, the uniform bounds and the
// shading of grass sources.
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "frelk/wexor/grass/intake/GrassDrawMemo.h"
#include "frelk/wexor/grass/scene/GrassShadingEnvironment.h"

namespace Frelk::Wexor {
namespace {

using Matrix4 = Eigen::Matrix4d;

// Writes the top rows of m as float registers of 16 bytes each, starting at byte 80 of the buffer.
// Register 4, column 3 lands at 80 + 64 + 12 = byte 156. There is no bounds check, so first + rows
// must stay within the 96 registers that fit in 1616 bytes.
void SetRows(std::vector<std::uint8_t>& uniforms, std::size_t first, std::size_t rows, const Matrix4& m) {
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            const float value = static_cast<float>(m(static_cast<int>(r), static_cast<int>(c)));
            // memcpy is used because the buffer holds plain bytes, which cannot be written through
            // a float pointer without breaking the aliasing rules.
            std::memcpy(uniforms.data() + 80 + 16 * (first + r) + 4 * c, &value, sizeof(value));
        }
    }
}

// Rotates first and translates afterwards, so the translation ends up unrotated in column 3. The
// axis is normalised here because AngleAxisd needs a unit vector and callers pass axes such as {1,
// 0.2, 0}.
Matrix4 Rigid(double angle, const Eigen::Vector3d& axis, const Eigen::Vector3d& translation) {
    Eigen::Affine3d a = Eigen::Translation3d(translation) * Eigen::AngleAxisd(angle, axis.normalized());
    return a.matrix();
}

// A draw whose matrices are known in double precision, together with the view that exposes them as
// uniform bytes. The view refers to the fixture's own vectors, so a test can change uniforms after
// construction and the refresh sees it. Each test case builds its own fixture.
struct RefreshFixture {
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(1616, 0);
    std::vector<std::uint8_t> fragment = std::vector<std::uint8_t>(6112, 0);
    Matrix4 projection;
    Matrix4 a;
    Matrix4 b;
    Matrix4 worldToView;
    RendererDuomar::PicaDrawView view;

    RefreshFixture() {
        // Eigen's comma initialiser fills row by row, so the last row is 0 0 -1 0 and the clip w
        // of a point is its negated view z.
        projection << 1.5, 0, 0, 0, 0, 2.0, 0, 0, 0, 0, -1.01, -2.0, 0, 0, -1, 0;
        a = Rigid(0.3, {0, 1, 0}, {10, -4, -300});
        b = Rigid(-0.7, {1, 0.2, 0}, {120, 35, -60});
        // Scales only the 3x3 part, so the world matrix is not a pure rotation and the tolerance
        // test also covers a scaled model.
        b.block<3, 3>(0, 0) *= 1.25;
        worldToView = Rigid(1.1, {0.1, 1, 0.3}, {-500, 20, 40});
        SetRows(uniforms, 0, 4, projection);
        SetRows(uniforms, 4, 3, a);
        // Registers 20 to 22 are the last ones written here. They end at 80 + 16 * 23 = byte 448,
        // which is the smallest uniform size the refresh accepts below.
        SetRows(uniforms, 20, 3, b);
        view.vertexUniformBytes = uniforms;
        view.fragmentUniformBytes = fragment;
        view.lightBinding.hasWorldToView = true;
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                // Stored column by column, so the translation sits at indices 12 to 14.
                view.lightBinding.worldToView[c * 4 + r] = static_cast<float>(worldToView(r, c));
            }
        }
    }

    // a * b takes the model into view space, and the inverse camera takes it from there to the
    // world.
    Matrix4 World() const { return worldToView.inverse() * a * b; }
    Matrix4 Clip() const { return projection * a * b; }

    // A mesh memoised at this camera, its world matrix moved by `delta` at (row, column).
    GrassSceneMesh Mesh(int row = 0, int column = 3, float delta = 0.0f) const {
        GrassSceneMesh mesh;
        const Matrix4 world = World();
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // model_matrix is row-major, unlike clip_matrix and worldToView. Mixing the two
                // orders would transpose the matrix.
                mesh.model_matrix[r * 4 + c] = static_cast<float>(world(r, c));
            }
        }
        // With the defaults this adds 0 to element 3, the x translation, and leaves the mesh as
        // memoised.
        mesh.model_matrix[row * 4 + column] += delta;
        mesh.shading.lightCount = 7;  // no decoded environment has this
        return mesh;
    }
};

TEST(GrassMemoRefreshTest, TheRefreshTakesTheCameraWithinTheTolerances) {
    // Each pair of deltas brackets a tolerance: between 0.04 and 0.06 for the translation, between
    // 5e-5 and 2e-4 for the 3x3 part.
    const struct {
        const char* name;
        int row;
        int column;
        float delta;
        std::size_t uniformBytes;
        bool passes;
    } rows[] = {
        {"unchanged", 0, 3, 0.0f, 1616, true},
        {"448 uniform bytes", 0, 3, 0.0f, 448, true},
        {"447 uniform bytes", 0, 3, 0.0f, 447, false},
        {"translation moved by 0.04", 0, 3, 0.04f, 1616, true},
        {"translation moved by 0.06", 1, 3, 0.06f, 1616, false},
        {"rotation off by 5e-5", 2, 1, 5e-5f, 1616, true},
        {"rotation off by 2e-4", 1, 0, 2e-4f, 1616, false},
    };
    for (const auto& row : rows) {
        RefreshFixture f;
        f.view.vertexUniformBytes = std::span(f.uniforms).first(row.uniformBytes);
        GrassSceneMesh mesh = f.Mesh(row.row, row.column, row.delta);
        ASSERT_EQ(RefreshGrassMemoDraw(mesh, f.view, nullptr), row.passes) << row.name;
        // A refused mesh is not looked at further; only the return value counts.
        if (!row.passes) {
            continue;
        }
        const Matrix4 world = f.World();
        const Matrix4 clip = f.Clip();
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // The row moved by 0.04 passes only if the refresh stores the newly computed world
                // matrix, since keeping the memoised one would be off by twenty times this limit.
                EXPECT_NEAR(mesh.model_matrix[r * 4 + c], world(r, c), 2e-3) << row.name << " world " << r << c;
                EXPECT_NEAR(mesh.clip_matrix[c * 4 + r], clip(r, c), 2e-3) << row.name << " clip " << r << c;
            }
        }
    }
}

TEST(GrassMemoRefreshTest, AFlippedTargetNegatesRowOneOfTheClipMatrix) {
    RefreshFixture f;
    GrassSceneMesh plain = f.Mesh();
    ASSERT_TRUE(RefreshGrassMemoDraw(plain, f.view, nullptr));
    f.view.flipped = true;
    GrassSceneMesh flipped = f.Mesh();
    ASSERT_TRUE(RefreshGrassMemoDraw(flipped, f.view, nullptr));
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Row 1 is the clip y. Negating a float is exact, so the comparison needs no
            // tolerance.
            const float expected = r == 1 ? -plain.clip_matrix[c * 4 + r] : plain.clip_matrix[c * 4 + r];
            EXPECT_EQ(flipped.clip_matrix[c * 4 + r], expected) << r << c;
        }
    }
    EXPECT_EQ(flipped.model_matrix, plain.model_matrix);
}

TEST(GrassMemoRefreshTest, UnknownSingularOrNonFiniteStatesFail) {
    {
        RefreshFixture f;
        f.view.lightBinding.hasWorldToView = false;
        GrassSceneMesh mesh = f.Mesh();
        EXPECT_FALSE(RefreshGrassMemoDraw(mesh, f.view, nullptr)) << "camera unknown";
    }
    {
        RefreshFixture f;
        // An all-zero matrix has no inverse. Mesh() works from the fixture's double matrices, so
        // the mesh itself stays valid and only the camera in the view is bad.
        f.view.lightBinding.worldToView = {};
        GrassSceneMesh mesh = f.Mesh();
        EXPECT_FALSE(RefreshGrassMemoDraw(mesh, f.view, nullptr)) << "singular camera";
    }
    // Register 21 is row 1 of b and reaches the world matrix. Register 1 is row 1 of the
    // projection and reaches only the clip matrix, so a check of the world matrix alone would let
    // it through.
    for (const std::size_t reg : {std::size_t{21}, std::size_t{1}}) {
        RefreshFixture f;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::memcpy(f.uniforms.data() + 80 + 16 * reg + 4, &nan, sizeof(nan));
        GrassSceneMesh mesh = f.Mesh();
        EXPECT_FALSE(RefreshGrassMemoDraw(mesh, f.view, nullptr)) << "NaN in register " << reg;
    }
}

TEST(GrassMemoRefreshTest, TheGivenInverseServesAndSourcesAloneAreShadedAnew) {
    RefreshFixture f;
    GrassDrawMemo memo;
    const std::array<float, 16>* inverse = memo.CameraInverse(f.view);
    ASSERT_NE(inverse, nullptr);
    GrassSceneMesh computed = f.Mesh();
    GrassSceneMesh given = f.Mesh();
    ASSERT_TRUE(RefreshGrassMemoDraw(computed, f.view, nullptr));
    // Passing nullptr makes the refresh invert the camera itself. Both ways must agree bit for
    // bit, otherwise a mesh would shift slightly depending on the caller.
    ASSERT_TRUE(RefreshGrassMemoDraw(given, f.view, inverse));
    EXPECT_EQ(computed.clip_matrix, given.clip_matrix);
    EXPECT_EQ(computed.model_matrix, given.model_matrix);
    const GrassShadingEnvironment decoded =
        DecodeGrassShadingEnvironment(f.uniforms, f.fragment, f.view.fragmentFeatures, *inverse);
    // The mesh started with a light count of 7, so equality with the decoded value shows that the
    // shading was replaced.
    EXPECT_EQ(given.shading.lightCount, decoded.lightCount);
    EXPECT_EQ(given.shading.depth.valid, decoded.depth.valid);

    // The refresh still succeeds and updates the matrices of an overlay mesh; a non-null
    // overlay_alpha is what exempts its shading.
    GrassSceneMesh overlay = f.Mesh();
    overlay.overlay_alpha = std::make_shared<GrassOverlayAlpha>();
    ASSERT_TRUE(RefreshGrassMemoDraw(overlay, f.view, inverse));
    EXPECT_EQ(overlay.shading.lightCount, 7) << "an overlay keeps its shading";
}

}  // namespace
}  // namespace Frelk::Wexor
