// The GTAO root constants: the view rows for upright and mirrored surfaces, the depth row for linear and
// projected depth, the settings rows and the normal quantisation per guide format; and the C++ layout
// against glslangValidator's reflection of the block in both kernels.
#include <cstddef>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/GtaoState.h"
#include "frelk/wexor/shaders/MultiscaleGtaoShaders.h"
#include "tests/frelk/wexor/passes/support/GlslBlockReflection.h"

namespace Frelk::Wexor {
namespace {

// A perspective camera with distinct elements so that a row taking the wrong element shows.
PicaPerspectiveCameraState Camera() {
    PicaPerspectiveCameraState camera;
    camera.nearPlane = 0.5f;
    camera.farPlane = 200.0f;
    // Clears the whole matrix, so an expectation that needs an element not set below would meet a
    // zero. Element 14 stays zero, which means the expected near * far of 100 comes from the plane
    // fields and not from the matrix.
    camera.projection = {};
    camera.projection[0] = 1.25f;
    camera.projection[5] = 2.5f;
    camera.projection[8] = 0.25f;
    camera.projection[9] = -0.5f;
    camera.projection[10] = -1.0f;
    camera.projection[11] = -1.0f;
    return camera;
}

// The values differ from one another, so two settings swapped in the rows that BuildGtaoState
// packs make a comparison fail.
AmbientOcclusionSettings Settings() {
    AmbientOcclusionSettings s;
    s.Quality = 7;
    s.DetailRadius = 0.3f;
    s.Radius = 2.0f;
    s.FadeOutFrom = 40.0f;
    s.FadeOutTo = 90.0f;
    s.DetailStrength = 0.6f;
    s.Strength = 0.9f;
    s.ShadowPower = 1.7f;
    s.ShadowClamp = 0.8f;
    s.Sharpness = 0.4f;
    return s;
}

// Taking the row as a reference to exactly four floats makes a member of another length a compile
// error. EXPECT_FLOAT_EQ allows four units in the last place, so the tolerance shrinks with the
// value and still tells very small numbers apart.
void ExpectRow(const float (&row)[4], std::array<float, 4> expected, const char* name) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(row[i], expected[i]) << name << "[" << i << "]";
    }
}

// Runs the four combinations of mirroring and depth encoding. Mirroring may change view_x alone,
// and the encoding may change the depth row alone.
TEST(GtaoStateTest, ViewAndDepthRowsFollowTheSurfaceOrientationAndTheDepthEncoding) {
    const PicaPerspectiveCameraState camera = Camera();
    for (const bool mirrored : {false, true}) {
        for (const bool linear : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mirrored " << mirrored << " linear " << linear);
            const GtaoState s = BuildGtaoState(
                400, 240, camera, linear, Settings(),
                mirrored ? PicaSurfaceCoordinates::QuarterTurnMirrored : PicaSurfaceCoordinates::QuarterTurn,
                VK_FORMAT_R8G8B8A8_UNORM);
            const float sign = mirrored ? -1.0f : 1.0f;
            EXPECT_EQ(s.extent[0], 400u);
            EXPECT_EQ(s.extent[1], 240u);
            EXPECT_EQ(s.padding, 0u);
            EXPECT_EQ(s.quality, 7u);
            // At unit distance x = (ndc + P8) / P0, with ndc = sign * (2v - 1). Upright that is a
            // slope of 1.6 and an offset of -0.6; mirrored it is -1.6 and 1.0. Both give 0.2 at v
            // = 0.5. The first entry is zero because x does not depend on u.
            ExpectRow(s.view_x, {0.0f, sign * 2.0f / 1.25f, (0.25f - sign) / 1.25f, 0.0f}, "view_x");
            // The same inverse for y, driven by u: slope 0.8 and offset -0.6. No sign enters,
            // since mirroring leaves this axis as it is.
            ExpectRow(s.view_y, {2.0f / 2.5f, 0.0f, (-0.5f - 1.0f) / 2.5f, 0.0f}, "view_y");
            if (linear) {
                // Linear depth needs near + d * (far - near), so the row starts with the near
                // plane; the last entry marks the encoding.
                ExpectRow(s.depth, {0.5f, 200.0f, 199.5f, 1.0f}, "depth");
            } else {
                // Projected depth starts with near * far, the numerator of near * far / (far - d *
                // (far - near)). Here that gives 100 / 200 = 0.5 at d = 0 and 100 / 0.5 = 200 at d
                // = 1.
                ExpectRow(s.depth, {100.0f, 200.0f, 199.5f, 0.0f}, "depth");
            }
            ExpectRow(s.radius_fade, {0.3f, 2.0f, 40.0f, 90.0f}, "radius_fade");
            ExpectRow(s.response, {0.6f, 0.9f, 1.7f, 0.8f}, "response");
        }
    }
}

TEST(GtaoStateTest, EdgeFilterCarriesTheSharpnessAndTheSquaredNormalQuantisation) {
    // Eight UNORM bits spread over [-1, 1] have a step of 2 / 255, and 2^-20 is the square of
    // 2^-10, the relative step of a half float's ten mantissa bits. The other formats listed get
    // 0, including the sRGB variant of an accepted layout.
    const std::pair<VkFormat, float> formats[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, (2.0f / 255.0f) * (2.0f / 255.0f)},
        {VK_FORMAT_B8G8R8A8_UNORM, (2.0f / 255.0f) * (2.0f / 255.0f)},
        {VK_FORMAT_R16G16B16A16_SFLOAT, 0x1p-20f},
        {VK_FORMAT_R32G32B32A32_SFLOAT, 0.0f},
        {VK_FORMAT_R32_SFLOAT, 0.0f},
        {VK_FORMAT_R8G8B8A8_SRGB, 0.0f},
        {VK_FORMAT_UNDEFINED, 0.0f},
    };
    for (const auto& [format, squared] : formats) {
        const GtaoState s =
            BuildGtaoState(8, 8, Camera(), false, Settings(), PicaSurfaceCoordinates::QuarterTurn, format);
        ExpectRow(s.edge_filter, {0.4f, squared, 0.0f, 0.0f}, "edge_filter");
    }
    // Repeats the half-float case with exact equality, which is possible because a power of two
    // has no rounding.
    EXPECT_EQ(BuildGtaoState(8, 8, Camera(), false, Settings(), PicaSurfaceCoordinates::QuarterTurn,
                             VK_FORMAT_R16G16B16A16_SFLOAT)
                  .edge_filter[1],
              0x1p-20f);
}

// The block is handed over as raw bytes, so a member at another offset would be read as a
// different value without any error. The names in this map must match the shader's member names
// letter for letter.
TEST(GtaoStateTest, TheCppLayoutMatchesTheBlockBothKernelsDeclare) {
    const std::map<std::string, int> layout = {
        {"extent", offsetof(GtaoState, extent)},           {"padding", offsetof(GtaoState, padding)},
        {"quality", offsetof(GtaoState, quality)},         {"view_x", offsetof(GtaoState, view_x)},
        {"view_y", offsetof(GtaoState, view_y)},           {"depth", offsetof(GtaoState, depth)},
        {"radius_fade", offsetof(GtaoState, radius_fade)}, {"response", offsetof(GtaoState, response)},
        {"edge_filter", offsetof(GtaoState, edge_filter)},
    };
    // The offsets alone would not notice extra bytes after the last member; the size does.
    EXPECT_EQ(sizeof(GtaoState), Renderer::kMultiscaleGtaoPushConstantBytes);
    for (const auto& [name, text] : {std::pair{"estimate", Renderer::BuildMultiscaleGtaoShader()},
                                     std::pair{"resolve", Renderer::BuildMultiscaleGtaoResolveShader()}}) {
        SCOPED_TRACE(name);
        // Comparing whole maps also catches a member that one side has and the other lacks, not
        // just a moved one.
        EXPECT_EQ(wexor::test::ReflectBlockOffsets(text, "GtaoState", name), layout);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
