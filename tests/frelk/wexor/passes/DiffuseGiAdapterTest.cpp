// The GI adapter's per-frame values: the guide camera's rays against the projection they undo, the
// current-to-previous transform against Eigen, the push constants, and the CPU form's per-texel rules.
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::Renderer::DiffuseGi::PassExtent;
using Matrix4 = Eigen::Matrix4d;

// Flattens column by column, so m(r, c) lands at c * 4 + r and m(0, 2) becomes element 8. The cast
// narrows to float, which is why later expectations are built from the rounded array and not from
// the double matrix.
std::array<float, 16> ToArray(const Matrix4& m) {
    std::array<float, 16> out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = static_cast<float>(m(r, c));
        }
    }
    return out;
}

// Reads the same column-major order back. The values keep the float rounding that ToArray applied,
// so FromArray(ToArray(p)) is the projection as the adapter sees it, not p itself.
Matrix4 FromArray(const std::array<float, 16>& a) {
    Matrix4 m;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            m(r, c) = a[c * 4 + r];
        }
    }
    return m;
}

// A right-handed perspective projection (depth 0 at near, 1 at far) with an off-centre term and jitter.
Matrix4 Perspective(double fovY, double aspect, double nearPlane, double farPlane, double jx = 0, double jy = 0) {
    // The cotangent of half the vertical angle: a point at that angle above the axis lands on ndc
    // y = 1 before the off-centre term.
    const double f = 1.0 / std::tan(fovY / 2);
    Matrix4 p = Matrix4::Zero();
    p(0, 0) = f / aspect;
    p(1, 1) = f;
    // These two terms multiply view z and end up as elements 8 and 9. After the division by w = -z
    // they shift ndc by a constant, which is how both the off-centre view and the jitter act.
    p(0, 2) = 0.05 + jx;
    p(1, 2) = -0.03 + jy;
    // With the next term this gives depth 0 at view z = -nearPlane, where the two products cancel,
    // and farPlane / farPlane = 1 at view z = -farPlane.
    p(2, 2) = farPlane / (nearPlane - farPlane);
    p(2, 3) = nearPlane * farPlane / (nearPlane - farPlane);
    p(3, 2) = -1;
    return p;
}

// Rotates first and translates second, with no scale, so the result is a rigid motion. The axis is
// normalised because AngleAxisd needs a unit vector.
Matrix4 View(const Eigen::Vector3d& axis, double angle, const Eigen::Vector3d& translation) {
    Eigen::Affine3d view = Eigen::Translation3d(translation) * Eigen::AngleAxisd(angle, axis.normalized());
    return view.matrix();
}

// Builds the two matrices in double and rounds them once at the end. Put between inverse(P) and P
// with equal projections, their product reduces to viewBefore * inverse(viewNow); different
// projections leave a factor inverse(P) * projectionBefore in front.
TemporalViewState Reprojection(const Matrix4& projectionNow, const Matrix4& projectionBefore, const Matrix4& viewNow,
                               const Matrix4& viewBefore) {
    TemporalViewState state;
    state.previousClipFromWorld = ToArray(projectionBefore * viewBefore);
    state.worldFromCurrentClip = ToArray((projectionNow * viewNow).inverse());
    return state;
}

// Bakes a jitter into the projection, hands the same jitter to DiffuseGiGuideCamera and expects
// rays that fit the projection without it. Both surface orientations run, since mirroring flips
// the image's column axis.
TEST(DiffuseGiAdapterCamera, RaysGoThroughTheUnjitteredTexelCentres) {
    for (const PicaSurfaceCoordinates coordinates :
         {PicaSurfaceCoordinates::QuarterTurn, PicaSurfaceCoordinates::QuarterTurnMirrored}) {
        SCOPED_TRACE(static_cast<int>(coordinates));
        const double s = PicaSurfaceMirrored(coordinates) ? -1.0 : 1.0;
        // The two offsets differ in size and sign, so swapping the axes or losing a sign shows.
        // Unmirrored, element 8 gains 2 * -0.125 = -0.25 and element 9 gains 2 * 0.25 = 0.5.
        const std::array<float, 2> jitter = {0.25f, -0.125f};
        PicaPerspectiveCameraState camera;
        camera.nearPlane = 0.5f;
        camera.farPlane = 400.0f;
        // The jitter enters the projection as offsets of P8 and P9 along the image's rows and columns.
        camera.projection = ToArray(Perspective(1.0, 1.6, 0.5, 400.0, 2.0 * s * jitter[1], 2.0 * jitter[0]));
        const auto out = DiffuseGiGuideCamera(camera, coordinates, false, jitter);
        EXPECT_EQ(out.Encoding, Frelk::Renderer::DiffuseGi::DepthEncoding::Perspective);
        EXPECT_EQ(out.Near, 0.5);
        EXPECT_EQ(out.Far, 400.0);
        // The third argument alone switches the encoding here; the camera and the jitter are those
        // of the call above.
        EXPECT_EQ(DiffuseGiGuideCamera(camera, coordinates, true, jitter).Encoding,
                  Frelk::Renderer::DiffuseGi::DepthEncoding::Linear);
        // The unjittered projection maps each ray's view point back to the texel it came from: rows of the
        // image run along the camera's y axis, columns along x (mirrored by s).
        const Matrix4 unjittered = Perspective(1.0, 1.6, 0.5, 400.0);
        // The centre alone would hide a swap of u and v, so two asymmetric points join it.
        for (const auto& [u, v] : {std::pair{0.5, 0.5}, std::pair{0.1, 0.9}, std::pair{0.75, 0.2}}) {
            const double z = 7.0;
            // A ray is stored as x and y per unit of distance, linear in u and v, so scaling by z
            // gives the view point at that distance. The camera looks down -z, hence the -z in the
            // clip product below.
            const double x = (out.Ax * u + out.Bx * v + out.Cx) * z;
            const double y = (out.Ay * u + out.By * v + out.Cy) * z;
            const Eigen::Vector4d clip = unjittered * Eigen::Vector4d(x, y, -z, 1.0);
            const double ndcX = clip.x() / clip.w();
            const double ndcY = clip.y() / clip.w();
            // The quarter turn makes ndc x follow v and ndc y follow u. For (0.1, 0.9) the
            // expected pair is (0.8, -0.8) unmirrored and (-0.8, -0.8) mirrored.
            EXPECT_NEAR(ndcX, s * (2.0 * v - 1.0), 1e-5);
            EXPECT_NEAR(ndcY, 2.0 * u - 1.0, 1e-5);
        }
    }
}

TEST(DiffuseGiAdapterTransform, InverseMatchesEigenAndSingularMatricesAreRefused) {
    const Matrix4 p = Perspective(0.9, 1.5, 0.1, 1000.0);
    // Holds the float-rounded projection widened to double, so the adapter and Eigen invert
    // identical numbers and the tight tolerance below is fair.
    std::array<double, 16> widened{};
    std::array<double, 16> inverse{};
    for (int i = 0; i < 16; ++i) {
        widened[i] = ToArray(p)[i];
    }
    ASSERT_TRUE(InvertDiffuseGiMatrix(widened, inverse));
    // Rebuilt from the widened array because p still has the unrounded doubles; inverting p would
    // add the float rounding to the difference.
    Matrix4 pd;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            pd(r, c) = widened[c * 4 + r];
        }
    }
    const Matrix4 expected = pd.inverse();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // The bound is absolute for elements near zero and relative for large ones, because
            // the elements of a projection's inverse differ widely in size.
            EXPECT_NEAR(inverse[c * 4 + r], expected(r, c), 1e-9 * (1.0 + std::fabs(expected(r, c))));
        }
    }
    // Doubling is exact in binary floating point, so the two columns are exactly dependent and the
    // matrix has rank 3.
    std::array<double, 16> singular = widened;
    for (int r = 0; r < 4; ++r) {
        singular[4 + r] = 2.0 * singular[r];  // column 1 = 2 * column 0
    }
    EXPECT_FALSE(InvertDiffuseGiMatrix(singular, inverse));
    std::array<double, 16> notFinite = widened;
    // A comparison with NaN is false, so a test for a zero determinant would not catch this input
    // by itself.
    notFinite[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(InvertDiffuseGiMatrix(notFinite, inverse));
}

// Follows a point from current view space to current clip, world, previous clip and previous view
// space, and compares the adapter's split into rotation and translation with that product.
TEST(DiffuseGiAdapterTransform, AcceptsRigidMotionsAsEigenComputesThem) {
    const Matrix4 p = Perspective(0.9, 1.5, 0.1, 1000.0);
    const Matrix4 viewNow = View({0.2, 1.0, 0.1}, 0.3, {1.0, -2.0, 5.0});
    // The three previous views cover no motion, a small step between frames and a large turn about
    // another axis.
    for (const Matrix4& viewBefore : {viewNow, Matrix4(View({0.2, 1.0, 0.1}, 0.32, {1.1, -2.0, 4.9})),
                                      Matrix4(View({1.0, 0.0, 0.3}, -0.1, {0.0, 0.5, 6.0}))}) {
        const TemporalViewState temporal = Reprojection(p, p, viewNow, viewBefore);
        const auto out = DiffuseGiCurrentToPrevious(ToArray(p), temporal);
        ASSERT_TRUE(out.valid);
        // The adapter receives the projection as floats, so the expectation starts from the same
        // rounded values.
        const Matrix4 pf = FromArray(ToArray(p));
        const Matrix4 expected =
            pf.inverse() * FromArray(temporal.previousClipFromWorld) * FromArray(temporal.worldFromCurrentClip) * pf;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // The rotation is stored row by row, r * 3 + c, unlike the column-major 4 x 4
                // arrays that go in.
                EXPECT_NEAR(out.rotation[r * 3 + c], expected(r, c), 1e-6);
            }
            EXPECT_NEAR(out.translation[r], expected(r, 3), 1e-4);
        }
        // And it is the view motion itself, up to float rounding of the inputs.
        const Matrix4 motion = viewBefore * viewNow.inverse();
        // These bounds are wider because motion comes from the unrounded views, while the result
        // passed through float matrices and an inverse. An off-diagonal element is used since a
        // transposed rotation would put the opposite turn there.
        EXPECT_NEAR(out.rotation[1], motion(0, 1), 1e-3);
        EXPECT_NEAR(out.translation[2], motion(2, 3), 1e-2);
    }
}

TEST(DiffuseGiAdapterTransform, RefusesAChangedFieldOfViewAndASingularProjection) {
    const Matrix4 p = Perspective(0.9, 1.5, 0.1, 1000.0);
    const Matrix4 wider = Perspective(1.2, 1.5, 0.1, 1000.0);
    const Matrix4 view = View({0, 1, 0}, 0.1, {0, 0, 3});
    // With equal views, x and y are scaled by tan(0.45) / tan(0.6), about 0.71, while z keeps its
    // scale. That is not a rotation, so the result has to be invalid.
    EXPECT_FALSE(DiffuseGiCurrentToPrevious(ToArray(p), Reprojection(p, wider, view, view)).valid);
    std::array<float, 16> singular = ToArray(p);
    // Element 0 is the one non-zero entry of the first column, so clearing it leaves a zero column
    // and no inverse. The temporal state stays well formed, which leaves the projection as the
    // cause of the refusal.
    singular[0] = 0.0f;
    const auto out = DiffuseGiCurrentToPrevious(singular, Reprojection(p, p, view, view));
    EXPECT_FALSE(out.valid);
    // A refused result carries a zero rotation, not a half-computed one.
    EXPECT_EQ(out.rotation, (std::array<double, 9>{}));
}

TEST(DiffuseGiAdapterParams, FillsExtentScaleDepthAndMotion) {
    Frelk::Renderer::DiffuseGi::DepthCamera camera;
    camera.Encoding = Frelk::Renderer::DiffuseGi::DepthEncoding::Linear;
    camera.Near = 0.5;
    camera.Far = 250.0;
    // Work size 320 x 180 at factor 2 stands for a 640 x 360 output; the phase of 1 differs from
    // the factor so the two can't be swapped unnoticed.
    const PassExtent half{
        .width = 320, .height = 180, .workScale = 2, .workPhase = 1, .outputWidth = 640, .outputHeight = 360};
    const DiffuseGiAdapterParams params = MakeDiffuseGiAdapterParams(half, camera, true);
    // The output size comes first and the work size second; the scale row below starts with factor
    // and phase.
    EXPECT_EQ(params.extent, (std::array<std::uint32_t, 4>{640, 360, 320, 180}));
    EXPECT_EQ(params.scale, (std::array<std::uint32_t, 4>{2, 1, 3, 3}));
    EXPECT_EQ(params.depth, (std::array<float, 4>{0.5f, 250.0f, 0.0f, 0.0f}));
    // The motion multipliers stay 1 although the work size is half the output size.
    EXPECT_EQ(params.motion, (std::array<float, 4>{1.0f, 1.0f, 0.0f, 0.0f}));

    // Factor 1 with phase 0: every guide texel is a work texel, no guide outputs.
    camera.Encoding = Frelk::Renderer::DiffuseGi::DepthEncoding::Perspective;
    const PassExtent full{
        .width = 640, .height = 360, .workScale = 1, .workPhase = 0, .outputWidth = 640, .outputHeight = 360};
    const DiffuseGiAdapterParams fullParams = MakeDiffuseGiAdapterParams(full, camera, false);
    EXPECT_EQ(fullParams.scale, (std::array<std::uint32_t, 4>{1, 0, 1, 0}));
    EXPECT_EQ(fullParams.extent, (std::array<std::uint32_t, 4>{640, 360, 640, 360}));
    // A work factor of 0 counts as 1.
    EXPECT_EQ(
        MakeDiffuseGiAdapterParams(
            PassExtent{
                .width = 640, .height = 360, .workScale = 0, .workPhase = 0, .outputWidth = 640, .outputHeight = 360},
            camera, false)
            .scale[0],
        1u);
}

TEST(DiffuseGiAdapterTexel, ClassesReceiversAndCodes) {
    Frelk::Renderer::DiffuseGi::DepthCamera camera;
    camera.Encoding = Frelk::Renderer::DiffuseGi::DepthEncoding::Linear;
    // The span of 100 makes the linear distance easy to follow: depth 0.5 gives 1 + 0.5 * 100 =
    // 51.
    camera.Near = 1.0;
    camera.Far = 101.0;
    const DiffuseGiAdapterParams params = MakeDiffuseGiAdapterParams(
        PassExtent{.width = 8, .height = 8, .workScale = 2, .workPhase = 0, .outputWidth = 16, .outputHeight = 16},
        camera, true);
    const std::uint32_t up = (32768u << 16) | 32768u;  // the PICA code of roughly +z
    const std::array<float, 4> lit = {0.0f, 0.0f, 0.0f, 1.0f};
    // Each component maps from [0, 1] to [-1, 1], so 0.5, 0.5, 1 decodes to the normal (0, 0, 1)
    // expected in texel.shading.
    const std::array<float, 4> facing = {0.5f, 0.5f, 1.0f, 1.0f};
    struct Case {
        const char* name;
        float depth;
        std::array<std::uint32_t, 4> geometry;
        std::array<float, 4> surface;
        std::uint32_t cls;
        bool receiver;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Class and receiver are separate results: the last two cases keep class 1 but lack a usable
    // normal, so their guides stay 0. A NaN depth is classed like the sky.
    for (const Case& c :
         {Case{"surface", 0.5f, {0, up, 1, 0}, lit, 1, true}, Case{"sky", 1.0f, {0, up, 1, 0}, lit, 3, false},
          Case{"NaN depth", nan, {0, up, 1, 0}, lit, 3, false},
          Case{"no coverage", 0.5f, {0, up, 1, 0}, {0, 0, 0, 0}, 0, false},
          Case{"no normal", 0.5f, {0, up, 0, 0}, lit, 1, false},
          Case{"zero code", 0.5f, {0, 0, 1, 0}, lit, 1, false}}) {
        SCOPED_TRACE(c.name);
        const DiffuseGiAdapterTexel texel =
            DiffuseGiAdapterTexelF32(params, c.depth, c.geometry, c.surface, {2, -4}, facing);
        EXPECT_EQ(texel.cls, c.cls);
        // Compared as bits because NaN is unequal to itself; the depth must pass through unchanged
        // in the NaN case too.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(texel.depth), std::bit_cast<std::uint32_t>(c.depth));
        // Zero in the first guide word means no receiver. A real receiver can't collide with it,
        // since the word holds the bits of a positive distance.
        EXPECT_EQ(texel.guide[0] != 0, c.receiver);
        EXPECT_EQ(texel.shadingGuide != 0, c.receiver);
        // Motion is expected for non-receivers as well, so it does not depend on class or normal.
        EXPECT_EQ(texel.motion, (std::array<float, 2>{2 * params.motion[0], -4 * params.motion[1]}));
        if (c.receiver) {
            EXPECT_EQ(texel.guide[0], std::bit_cast<std::uint32_t>(1.0f + 0.5f * 100.0f));
            EXPECT_NEAR(texel.normal[2], 1.0f, 1e-4f);
            EXPECT_EQ(texel.normal[3], 1.0f);
            EXPECT_EQ(texel.shading, (std::array<float, 4>{0, 0, 1, 1}));
            // The guide must encode the very normal the texel outputs, so both describe the same
            // direction.
            EXPECT_EQ(texel.guide[1], DiffuseGiEncodeNormal({texel.normal[0], texel.normal[1], texel.normal[2]}));
        }
    }
}

TEST(DiffuseGiAdapterTexel, NormalCodeKeepsZeroForNoneAndRadianceReadsTheLowByte) {
    EXPECT_EQ(DiffuseGiEncodeNormal({0, 0, 0}), 0u);
    // For these axis vectors x sits in the low half and y in the high half, as 32768 + 32767 *
    // value: 0 gives 32768, 1 gives 65535 and -1 gives 1. Stopping at 1 leaves code 0 free for "no
    // normal".
    EXPECT_EQ(DiffuseGiEncodeNormal({0, 0, 1}), (32768u << 16) | 32768u);
    EXPECT_EQ(DiffuseGiEncodeNormal({1, 0, 0}), (32768u << 16) | 65535u);
    EXPECT_EQ(DiffuseGiEncodeNormal({0, -1, 0}), (1u << 16) | 32768u);
    for (const std::array<float, 3>& n :
         {std::array<float, 3>{0, 0, -1}, {-0.6f, 0.0f, -0.8f}, {0.3f, -0.4f, 0.866f}}) {
        EXPECT_NE(DiffuseGiEncodeNormal(n), 0u);
    }
    Frelk::Renderer::DiffuseGi::DepthCamera camera;
    const DiffuseGiAdapterParams params = MakeDiffuseGiAdapterParams(
        PassExtent{.width = 4, .height = 4, .workScale = 1, .workPhase = 0, .outputWidth = 4, .outputHeight = 4},
        camera, false);
    // 0x1280 / 65535: high byte 0x12 (ignored), low byte 0x80.
    const float channel = static_cast<float>(0x1280) / 65535.0f;
    // The geometry words are zero, so there is no normal here, yet radiance is still decoded from
    // the surface colour.
    const DiffuseGiAdapterTexel texel =
        DiffuseGiAdapterTexelF32(params, 0.5f, {}, {channel, 0.0f, 1.0f, 1.0f}, {0, 0}, {});
    // The sRGB decoding of byte 128: 128 / 255 is about 0.502, which gives about 0.216 linear.
    // Using the whole 16-bit value would give a far darker result.
    EXPECT_NEAR(texel.radiance[0], std::pow((128.0f / 255.0f + 0.055f) / 1.055f, 2.4f), 1e-6f);
    // Exactly 0 needs the linear segment of the sRGB curve; the power formula would give about
    // 0.0008 for a zero byte.
    EXPECT_EQ(texel.radiance[1], 0.0f);
    EXPECT_NEAR(texel.radiance[2], 1.0f, 1e-6f);         // 0xFFFF: low byte 255
    EXPECT_EQ(texel.shading, (std::array<float, 4>{}));  // no shading outputs without the flag
}

}  // namespace
