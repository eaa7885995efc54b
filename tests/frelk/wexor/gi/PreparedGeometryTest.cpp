// The reference's prepared geometry and section setup, in both precisions: depth classes at the near
// plane's slack, normals rebuilt from depth against the analytic normal of the plane the depths came from,
// face and shading normals, and the section extents against the tangent of the grazing angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"
#include "frelk/wexor/gi/reference/SectionSetup.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// A linear-depth camera whose rays are (2u - 1, 2v - 1, -1), over a buffer with a one-texel border around
// the viewport so that the buffer indexing is exercised.
GatherInput Frame(std::uint32_t w, std::uint32_t h, double nearPlane = 1.0, double farPlane = 101.0) {
    GatherInput input;
    input.BufferWidth = w + 2;
    input.BufferHeight = h + 2;
    input.ViewportX = 1;
    input.ViewportY = 1;
    input.ViewportWidth = w;
    input.ViewportHeight = h;
    input.Camera.Encoding = DepthEncoding::Linear;
    input.Camera.Near = nearPlane;
    input.Camera.Far = farPlane;
    input.Camera.Ax = 2.0;
    input.Camera.Cx = -1.0;
    input.Camera.By = 2.0;
    input.Camera.Cy = -1.0;
    const std::size_t texels = std::size_t{input.BufferWidth} * input.BufferHeight;
    input.Depth.assign(texels, 0.0f);
    input.Classes.assign(texels, 0);
    input.Radiance.assign(3 * texels, 0.5f);
    return input;
}

std::size_t Texel(const GatherInput& input, std::uint32_t x, std::uint32_t y) {
    return std::size_t{input.ViewportY + y} * input.BufferWidth + input.ViewportX + x;
}

void SetGeometry(GatherInput& input, std::uint32_t x, std::uint32_t y, double z, std::uint8_t cls = 1) {
    const std::size_t t = Texel(input, x, y);
    input.Classes[t] = cls;
    input.Depth[t] = static_cast<float>((z - input.Camera.Near) / (input.Camera.Far - input.Camera.Near));
}

// 1/z of the plane at a pixel centre, affine in screen space: w = a + b (px - cx) + c (py - cy).
struct ScreenPlane {
    double a, b, c, cx, cy;
    double W(double px, double py) const { return a + b * (px - cx) + c * (py - cy); }
    // With rays (Ax u + Cx, By v + Cy, -1) the plane n . X = 1 holds when n . ray = w.
    Vec3 Normal(const GatherInput& input) const {
        const DepthCamera& cam = input.Camera;
        const double nx = b * input.ViewportWidth / cam.Ax;
        const double ny = c * input.ViewportHeight / cam.By;
        const double w0 = a - b * cx - c * cy;  // w at the pixel origin
        const double nz = nx * cam.Cx + ny * cam.Cy - w0;
        Vec3 n = Normalize({nx, ny, nz});
        return n.z < 0 ? Scale(n, -1.0) : n;  // the camera looks down -z; facing it means n.z > 0 here
    }
};

void ExpectNear(const Vec3& actual, const Vec3& expected, double tolerance, const std::string& where) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << where;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << where;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << where;
}

using Prepare = std::function<PreparedGeometry(const GatherInput&)>;
const std::vector<std::pair<std::string, Prepare>>& Precisions() {
    static const std::vector<std::pair<std::string, Prepare>> precisions = {{"double", PrepareGeometry},
                                                                            {"float", PrepareGeometryF32}};
    return precisions;
}

TEST(PreparedGeometry, ClassesFollowTheDecodedDepthAndTheInputClass) {
    struct Case {
        std::uint8_t inputClass;
        double depth;  // NaN: a stored NaN
        std::uint8_t expected;
    };
    // Near 1, far 2: the slack around both planes is 1e-5.
    const std::vector<Case> cases = {
        {1, 0.999, 0},   {1, 0.99999, 1}, {2, 1.5, 2},
        {2, 2.00001, 2}, {1, 2.001, 0},   {1, std::numeric_limits<double>::quiet_NaN(), 0},
        {3, 1.5, 3},     {7, 1.5, 0},     {0, 1.5, 0},
    };
    GatherInput input = Frame(static_cast<std::uint32_t>(cases.size()), 1, 1.0, 2.0);
    for (std::uint32_t i = 0; i < cases.size(); ++i) {
        SetGeometry(input, i, 0, cases[i].depth, cases[i].inputClass);
    }
    ASSERT_STREQ(ValidateGatherInput(input), "");
    for (const auto& [name, prepare] : Precisions()) {
        const PreparedGeometry geometry = prepare(input);
        ASSERT_EQ(geometry.Classes.size(), cases.size());
        for (std::uint32_t i = 0; i < cases.size(); ++i) {
            const std::string where = name + " case " + std::to_string(i);
            EXPECT_EQ(geometry.Classes[i], cases[i].expected) << where;
            if (cases[i].expected == 1 || cases[i].expected == 2) {
                EXPECT_NEAR(geometry.Depth[i], cases[i].depth, 1e-6) << where;
            } else {
                EXPECT_EQ(geometry.Depth[i], 0.0) << where;
            }
        }
    }
}

// A 7 x 5 viewport whose depths follow one plane left of column 3 and another right of it (they meet on
// column 3). Pixel (3, 2) on the crease sees every quadrant as planar within the tie; the verifications
// and the quadrant order decide, unless a neighbour is moved far enough off its plane.
TEST(PreparedGeometry, NormalFromDepthChoosesTheMostPlanarQuadrant) {
    const ScreenPlane left{0.2, 0.004, 0.003, 3.5, 2.5};
    const ScreenPlane right{0.2, -0.006, 0.003, 3.5, 2.5};
    struct Case {
        std::string name;
        std::vector<std::pair<int, int>> removed;  // pixels turned into sky
        bool moveRightNeighbour;                   // (4, 2) 5 % off its plane
        bool expectLeft;
    };
    const std::vector<Case> cases = {
        {"all planar: the first quadrant (+1, +1)", {}, false, false},
        {"fewer verifications on the left", {{1, 2}}, false, false},
        {"fewer verifications on the right", {{5, 2}}, false, true},
        {"a lower error beats more verifications", {{1, 2}}, true, true},
        {"only left and above", {{4, 2}, {3, 3}}, false, true},
    };
    for (const Case& c : cases) {
        GatherInput input = Frame(7, 5);
        for (std::uint32_t y = 0; y < 5; ++y) {
            for (std::uint32_t x = 0; x < 7; ++x) {
                const ScreenPlane& plane = x <= 3 ? left : right;
                SetGeometry(input, x, y, 1.0 / plane.W(x + 0.5, y + 0.5));
            }
        }
        if (c.moveRightNeighbour) {
            SetGeometry(input, 4, 2, 1.05 / right.W(4.5, 2.5));
        }
        for (const auto& [x, y] : c.removed) {
            input.Classes[Texel(input, x, y)] = 3;
        }
        ASSERT_STREQ(ValidateGatherInput(input), "");
        const Vec3 expected = (c.expectLeft ? left : right).Normal(input);
        ASSERT_LT(Dot(left.Normal(input), right.Normal(input)), 0.9999) << "the planes must be told apart";
        for (const auto& [name, prepare] : Precisions()) {
            const PreparedGeometry geometry = prepare(input);
            ExpectNear(geometry.Normals[2 * 7 + 3], expected, 1e-3, name + ": " + c.name);
        }
    }
}

TEST(PreparedGeometry, APixelWithoutAUsablePairHasNoNormalAndNoSection) {
    GatherInput input = Frame(3, 3);
    SetGeometry(input, 1, 1, 5.0);
    SetGeometry(input, 2, 1, 5.0);  // a neighbour in x alone makes no pair
    ASSERT_STREQ(ValidateGatherInput(input), "");
    for (const auto& [name, prepare] : Precisions()) {
        const PreparedGeometry geometry = prepare(input);
        EXPECT_EQ(geometry.Classes[4], 1) << name;
        ExpectNear(geometry.Normals[4], {}, 0.0, name);
        EXPECT_FALSE(SetupSection(input, geometry, 1, 1, 0.3, GatherSettings{}).Valid) << name;
    }
}

TEST(PreparedGeometry, FaceNormalsFaceTheCameraAndAZeroOneGivesNone) {
    struct Case {
        Vec3 face;
        Vec3 expected;
    };
    // The pixel's position has z < 0 and x, y near 0: a normal with z < 0 faces away.
    const std::vector<Case> cases = {
        {{0.0, 0.0, 2.0}, {0.0, 0.0, 1.0}},
        {{0.0, 0.0, -3.0}, {0.0, 0.0, 1.0}},
        {{0.0, -0.6, -0.8}, {0.0, 0.6, 0.8}},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    };
    GatherInput input = Frame(static_cast<std::uint32_t>(cases.size()), 1);
    input.NormalSource = GeometricNormalSource::RendererFaceNormals;
    input.FaceNormals.assign(input.Radiance.size(), 0.0f);
    for (std::uint32_t i = 0; i < cases.size(); ++i) {
        SetGeometry(input, i, 0, 4.0);
        const std::size_t t = Texel(input, i, 0);
        input.FaceNormals[3 * t] = static_cast<float>(cases[i].face.x);
        input.FaceNormals[3 * t + 1] = static_cast<float>(cases[i].face.y);
        input.FaceNormals[3 * t + 2] = static_cast<float>(cases[i].face.z);
    }
    ASSERT_STREQ(ValidateGatherInput(input), "");
    for (const auto& [name, prepare] : Precisions()) {
        const PreparedGeometry geometry = prepare(input);
        for (std::uint32_t i = 0; i < cases.size(); ++i) {
            ExpectNear(geometry.Normals[i], cases[i].expected, 1e-6, name + " case " + std::to_string(i));
        }
    }
}

TEST(PreparedGeometry, ShadingNormalsLieOnTheGeometricSideAndANonFiniteOneFallsBack) {
    GatherInput input = Frame(3, 1);
    input.NormalSource = GeometricNormalSource::RendererFaceNormals;
    input.FaceNormals.assign(input.Radiance.size(), 0.0f);
    input.ShadingNormals.assign(input.Radiance.size(), 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float shading[3][3] = {{0.0f, 0.6f, -0.8f}, {nan, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        SetGeometry(input, i, 0, 4.0);
        const std::size_t t = Texel(input, i, 0);
        input.FaceNormals[3 * t + 2] = 1.0f;
        for (int k = 0; k < 3; ++k) {
            input.ShadingNormals[3 * t + k] = shading[i][k];
        }
    }
    ASSERT_STREQ(ValidateGatherInput(input), "");
    GatherSettings settings;
    settings.ShadingNormals = true;
    for (const auto& [name, prepare] : Precisions()) {
        const PreparedGeometry geometry = prepare(input);
        ASSERT_EQ(geometry.ShadingNormals.size(), 3u) << name;
        ExpectNear(geometry.ShadingNormals[0], {0.0, -0.6, 0.8}, 1e-6, name + ": flipped");
        ExpectNear(geometry.ShadingNormals[1], {}, 0.0, name + ": non-finite");
        ExpectNear(geometry.ShadingNormals[2], {}, 0.0, name + ": zero");
        const SectionSetup flipped = SetupSection(input, geometry, 0, 0, 0.0, settings);
        ExpectNear(flipped.LobeNormal, {0.0, -0.6, 0.8}, 1e-6, name + ": lobe of the shading normal");
        for (std::uint32_t x : {1u, 2u}) {
            const SectionSetup fallback = SetupSection(input, geometry, x, 0, 0.0, settings);
            ASSERT_TRUE(fallback.Valid) << name;
            ExpectNear(fallback.LobeNormal, fallback.Normal, 0.0, name + ": lobe falls back");
        }
    }
    // Any other count of shading values leaves the prepared list empty.
    input.ShadingNormals.pop_back();
    EXPECT_TRUE(PrepareGeometry(input).ShadingNormals.empty());
}

// The centre of a 4 x 4 viewport looks straight down -z; the section at phi = pi/2 runs along +x, where the
// grazing ray at angle asin(R / |P|) lands tan(angle) x W / Ax pixels away.
TEST(SectionSetup, ExtentsReachTheSphereOrTheViewportDiagonal) {
    struct Case {
        double radius;
        double depth;
    };
    const std::vector<Case> cases = {{1.0, 4.0}, {3.0, 4.0}, {0.01, 4.0}, {4.0, 4.0}, {9.0, 4.0}};
    for (const Case& c : cases) {
        GatherInput input = Frame(4, 4, 1.0, 101.0);
        input.NormalSource = GeometricNormalSource::RendererFaceNormals;
        input.FaceNormals.assign(input.Radiance.size(), 0.0f);
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                SetGeometry(input, x, y, c.depth);
                input.FaceNormals[3 * Texel(input, x, y) + 2] = 1.0f;
            }
        }
        // Pixel (2, 2) has its centre at u = v = 0.625; move the ray map so that it is the optical axis.
        input.Camera.Cx = -1.25;
        input.Camera.Cy = -1.25;
        ASSERT_STREQ(ValidateGatherInput(input), "");
        GatherSettings settings;
        settings.Radius = c.radius;
        const std::string where = "R " + std::to_string(c.radius);
        const double diagonal = std::sqrt(32.0);
        const double expected =
            c.radius < c.depth ? std::min(diagonal, std::tan(std::asin(c.radius / c.depth)) * 4.0 / 2.0) : diagonal;
        for (const auto& [name, prepare] : Precisions()) {
            const PreparedGeometry geometry = prepare(input);
            const SectionSetup s = SetupSection(input, geometry, 2, 2, std::numbers::pi / 2, settings);
            ASSERT_TRUE(s.Valid) << where;
            ExpectNear(s.ViewDir, {0.0, 0.0, 1.0}, 1e-7, name + " " + where);
            ExpectNear(s.Tangent, {1.0, 0.0, 0.0}, 1e-7, name + " " + where);
            EXPECT_NEAR(s.DirX, 1.0, 1e-7) << name << " " << where;
            EXPECT_NEAR(s.Extent[0], expected, 1e-5 * expected) << name << " " << where;
            EXPECT_NEAR(s.Extent[1], expected, 1e-5 * expected) << name << " " << where;
            EXPECT_NEAR(s.LobeA, 1.0, 1e-7) << name << " " << where;
        }
    }
}

// A receiver so close to the camera that |P|^2 underflows has no view vector, so its tangent projects to
// nothing on the screen.
TEST(SectionSetup, AZeroLengthTangentMakesTheSectionInvalid) {
    GatherInput input = Frame(1, 1, 1e-200, 1.0);
    input.NormalSource = GeometricNormalSource::RendererFaceNormals;
    input.FaceNormals.assign(input.Radiance.size(), 0.0f);
    input.Classes[Texel(input, 0, 0)] = 1;
    input.Depth[Texel(input, 0, 0)] = 0.0f;
    input.FaceNormals[3 * Texel(input, 0, 0) + 2] = 1.0f;
    ASSERT_STREQ(ValidateGatherInput(input), "");
    const PreparedGeometry geometry = PrepareGeometry(input);
    ASSERT_EQ(geometry.Classes[0], 1);
    const SectionSetup s = SetupSection(input, geometry, 0, 0, 0.4, GatherSettings{});
    EXPECT_FALSE(s.Valid);
}

}  // namespace
