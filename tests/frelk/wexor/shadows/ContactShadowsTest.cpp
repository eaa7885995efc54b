// Contact shadows' pure parts: the camera projection with its reversed infinite depth, the dispatch of the
// light's screen position or direction with the settings' safe ranges, and the compute shader of each
// length class through shaderc and spirv-val.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/shadows/ContactShadows.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::Wexor::BuildContactShadowProjection;
using Frelk::Wexor::ContactShadowComputeShader;
using Frelk::Wexor::ContactShadowDispatch;
using Frelk::Wexor::ContactShadowSettings;
using Frelk::Wexor::InvertDirectionalShadowMatrix;
using Frelk::Wexor::ResolveContactShadowDispatch;
using Matrix = std::array<float, 16>;
namespace vk = wexor::test::vulkan;

// A symmetric perspective camera (view looks down -z, clip z in 0..1) and its clip-to-world matrix for a
// camera at the origin.
Matrix Perspective(float fovY, float aspect, float nearPlane, float farPlane) {
    const float f = 1.0f / std::tan(fovY / 2.0f);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = farPlane / (nearPlane - farPlane);
    m[11] = -1.0f;
    m[14] = nearPlane * farPlane / (nearPlane - farPlane);
    return m;
}

Matrix Identity() {
    return Frelk::Wexor::IdentityDirectionalShadowMatrix();
}

Matrix Inverse(const Matrix& m) {
    Matrix inverse{};
    EXPECT_TRUE(InvertDirectionalShadowMatrix(m, inverse));
    return inverse;
}

std::array<float, 4> Apply(const Matrix& m, const std::array<float, 4>& v) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) {
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
    }
    return out;
}

ContactShadowSettings Defaults() {
    return {};
}

TEST(ContactShadowProjection, PerspectiveGivesClipWEqualToDepthAndReversedInfiniteZ) {
    const Matrix projection = Perspective(1.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    // A camera translated and turned: the product recovers the projection whatever the view.
    Matrix viewToWorld = Identity();
    viewToWorld[12] = 3.0f;
    viewToWorld[13] = -2.0f;
    viewToWorld[14] = 5.0f;
    const Matrix worldToView = Inverse(viewToWorld);
    const Matrix clipToWorld = Inverse(Frelk::Wexor::MultiplyDirectionalShadowMatrices(projection, worldToView));
    const std::optional<Matrix> k = BuildContactShadowProjection(clipToWorld, viewToWorld);
    ASSERT_TRUE(k.has_value());
    for (const float depth : {0.5f, 4.0f, 60.0f}) {
        SCOPED_TRACE(depth);
        const std::array<float, 4> clip = Apply(*k, {0.3f, -0.2f, -depth, 1.0f});
        EXPECT_NEAR(clip[3], depth, 1e-3f * depth);
        EXPECT_NEAR(clip[2], 1.0f, 1e-6f);  // stored depth 1 / w: nearer is larger
        EXPECT_NEAR(clip[0], projection[0] * 0.3f, 1e-3f);
    }
    EXPECT_EQ((*k)[2], 0.0f);
    EXPECT_EQ((*k)[6], 0.0f);
    EXPECT_EQ((*k)[10], 0.0f);
    EXPECT_EQ((*k)[14], 1.0f);
}

TEST(ContactShadowProjection, OrthographicSingularAndNonFiniteCamerasGetNone) {
    Matrix ortho = Identity();
    ortho[0] = 0.1f;
    ortho[5] = 0.1f;
    ortho[10] = -0.01f;
    EXPECT_FALSE(BuildContactShadowProjection(Inverse(ortho), Identity()).has_value()) << "orthographic";
    Matrix singular{};
    singular[0] = 1.0f;
    EXPECT_FALSE(BuildContactShadowProjection(singular, Identity()).has_value()) << "singular";
    Matrix infinite = Identity();
    infinite[12] = INFINITY;
    const Matrix clip = Inverse(Perspective(1.0f, 1.0f, 0.1f, 10.0f));
    EXPECT_FALSE(BuildContactShadowProjection(clip, infinite).has_value()) << "non-finite view";
}

TEST(ContactShadowDispatchTest, EmptySizesGiveTheEmptyDispatch) {
    const Matrix k = *BuildContactShadowProjection(Inverse(Perspective(1.0f, 1.0f, 0.1f, 10.0f)), Identity());
    for (const auto& [w, h] : {std::pair{0u, 720u}, std::pair{1280u, 0u}}) {
        const ContactShadowDispatch d = ResolveContactShadowDispatch(k, {0.0f, 0.0f, 1.0f}, w, h, Defaults(), 5);
        EXPECT_EQ(d.surface_thickness, 0.01f);
        EXPECT_EQ(d.opacity, 1.0f);
        EXPECT_EQ(d.blur, 1.0f);
        EXPECT_EQ(d.groupCounts[0], 0u);
        EXPECT_EQ(d.groupCounts[1], 0u);
        EXPECT_EQ(d.waveSize, 0u);
        EXPECT_EQ(d.screen_size[0], 0);
    }
}

TEST(ContactShadowDispatchTest, ScreenPositionsWaveIndicesAndGroupCounts) {
    const Matrix k = *BuildContactShadowProjection(Inverse(Perspective(1.0f, 16.0f / 9.0f, 0.1f, 100.0f)), Identity());
    // Along the view axis: the screen centre, in front (w +1 for a light behind the camera's back,
    // -1 in front, by the sign of clip w).
    for (const float z : {1.0f, -1.0f}) {
        SCOPED_TRACE(z);
        const ContactShadowDispatch d = ResolveContactShadowDispatch(k, {0.0f, 0.0f, z}, 1920, 1080, Defaults(), 0);
        EXPECT_FLOAT_EQ(d.light_coordinate[0], 960.0f);
        EXPECT_FLOAT_EQ(d.light_coordinate[1], 540.0f);
        EXPECT_EQ(d.light_coordinate[3], z > 0.0f ? -1.0f : 1.0f);
        // bx = floor(-960 / 64) - 1 = -16, ex = ceil(960 / 64) + 2 = 17; by -10, ey 11.
        EXPECT_EQ(d.groupCounts[0], 33u);
        EXPECT_EQ(d.groupCounts[1], 21u);
        EXPECT_EQ(d.light_offset[0], -1024);
        EXPECT_EQ(d.light_offset[1], -640);
        EXPECT_EQ(d.waveSize, 64u);
        EXPECT_EQ(d.screen_size[0], 1920);
        EXPECT_EQ(d.screen_size[1], 1080);
    }
    // Parallel to the image plane: w 0 and the larger component of unit size.
    const ContactShadowDispatch side = ResolveContactShadowDispatch(k, {1.0f, 0.25f, 0.0f}, 1920, 1080, Defaults(), 0);
    EXPECT_EQ(side.light_coordinate[3], 0.0f);
    EXPECT_FLOAT_EQ(std::max(std::fabs(side.light_coordinate[0]), std::fabs(side.light_coordinate[1])), 1.0f);
}

TEST(ContactShadowDispatchTest, ParallelDirectionsSetTheirFirstAndEndWaves) {
    // A projection that is the identity in x and y and has no w row, so a direction maps straight to its
    // screen direction: px = dx, py = dy, pw = 0. With W 1920 and H 1080 the direction (a, b) reaches the
    // screen as (a * 960, b * 540): pick (a, b) so that it normalises to (+-1, 0.5).
    Matrix k{};
    k[0] = 1.0f;
    k[5] = 1.0f;
    k[15] = 1.0f;
    struct Case {
        float dx;
        std::int32_t bx, by;
        std::uint32_t ex, ey;
    };
    const float b = 0.5f * 960.0f / 540.0f;
    for (const Case& c : {Case{1.0f, 0, -1, 30, 17}, Case{-1.0f, 0, -1, 31, 17}}) {
        SCOPED_TRACE(c.dx);
        const ContactShadowDispatch d = ResolveContactShadowDispatch(k, {c.dx, b, 0.0f}, 1920, 1080, Defaults(), 0);
        EXPECT_FLOAT_EQ(d.light_coordinate[0], c.dx);
        EXPECT_FLOAT_EQ(d.light_coordinate[1], 0.5f);
        EXPECT_EQ(d.light_coordinate[3], 0.0f);
        EXPECT_EQ(d.light_offset[0], 64 * c.bx);
        EXPECT_EQ(d.light_offset[1], 64 * c.by);
        EXPECT_EQ(d.groupCounts[0], c.ex - c.bx);
        EXPECT_EQ(d.groupCounts[1], static_cast<std::uint32_t>(static_cast<std::int32_t>(c.ey) - c.by));
    }
    // A direction that projects to nothing, and one far outside the 4,096 groups, give the empty dispatch.
    EXPECT_EQ(ResolveContactShadowDispatch(k, {0.0f, 0.0f, 1.0f}, 1920, 1080, Defaults(), 0).groupCounts[0], 0u);
    const Matrix p = *BuildContactShadowProjection(Inverse(Perspective(1.0f, 1.0f, 0.1f, 100.0f)), Identity());
    // A light far off the screen still marches it; an image wider than 4,096 groups does not.
    EXPECT_EQ(ResolveContactShadowDispatch(p, {1.0f, 0.0f, -1e-5f}, 1920, 1080, Defaults(), 0).groupCounts[0], 34u);
    EXPECT_EQ(ResolveContactShadowDispatch(p, {0.0f, 0.0f, 1.0f}, 4092 * 64, 64, Defaults(), 0).groupCounts[0], 4095u);
    EXPECT_EQ(ResolveContactShadowDispatch(p, {0.0f, 0.0f, 1.0f}, 4093 * 64, 64, Defaults(), 0).groupCounts[0], 0u);
    EXPECT_EQ(ResolveContactShadowDispatch(p, {NAN, 0.0f, 1.0f}, 1920, 1080, Defaults(), 0).groupCounts[0], 0u);
}

TEST(ContactShadowDispatchTest, SettingsAreClampedAndTheCounterWraps) {
    const Matrix k = *BuildContactShadowProjection(Inverse(Perspective(1.0f, 1.0f, 0.1f, 100.0f)), Identity());
    struct Case {
        float thickness, opacity, blur;
        std::uint64_t counter;
        float wantThickness, wantOpacity, wantBlur, wantCounter;
    };
    for (const Case& c : {Case{0.0f, 3.0f, -2.0f, 1025, 1e-5f, 1.0f, 0.0f, 1.0f},
                          Case{0.25f, -1.0f, 0.5f, 1023, 0.25f, 0.0f, 0.5f, 1023.0f},
                          Case{NAN, NAN, NAN, 2048, 1e-5f, 0.0f, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.counter);
        ContactShadowSettings s;
        s.SurfaceThickness = c.thickness;
        s.Opacity = c.opacity;
        s.Blur = c.blur;
        const ContactShadowDispatch d = ResolveContactShadowDispatch(k, {0.2f, 0.3f, 1.0f}, 640, 360, s, c.counter);
        ASSERT_NE(d.groupCounts[0], 0u);
        EXPECT_EQ(d.surface_thickness, c.wantThickness);
        EXPECT_EQ(d.opacity, c.wantOpacity);
        EXPECT_EQ(d.blur, c.wantBlur);
        EXPECT_EQ(d.taa_frame_count, c.wantCounter);
    }
}

// How many stores the compute shader makes to each texel of the contact output, from a CPU copy of its
// wave layout: per thread the first pixel of its ray segment (GLSL's mix, x * (1 - a) + y * a), groups
// wholly off the screen stopping, the write position the integer part of that pixel, stores outside the
// image skipped. Keep it in step with the shader's index arithmetic.
struct ContactPoint {
    float x = 0.0f;
    float y = 0.0f;
};

ContactPoint Mix(ContactPoint a, ContactPoint b, float t) {
    return {a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t};
}

float Sign(float v) {
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

std::vector<std::uint32_t> ContactStoresPerTexel(const ContactShadowDispatch& d) {
    const int width = d.screen_size[0];
    const int height = d.screen_size[1];
    std::vector<std::uint32_t> stores(std::size_t(width) * std::size_t(height), 0);
    const ContactPoint light{d.light_coordinate[0], d.light_coordinate[1]};
    const float converging = -d.light_coordinate[3];
    for (std::uint32_t gz = 0; gz < d.groupCounts[1]; ++gz) {
        for (std::uint32_t gy = 0; gy < d.groupCounts[0]; ++gy) {
            for (std::uint32_t gx = 0; gx < d.waveSize; ++gx) {
                ContactPoint xy{float(int(gy) * 64 + d.light_offset[0]), float(int(gz) * 64 + d.light_offset[1])};
                ContactPoint start;
                ContactPoint end;
                if (converging != 0.0f) {
                    const ContactPoint centre{std::floor(light.x) + 0.5f, std::floor(light.y) + 0.5f};
                    const ContactPoint frac{light.x - centre.x, light.y - centre.y};
                    const ContactPoint s{Sign(xy.x), Sign(xy.y)};
                    const bool horizontal = std::fabs(xy.y) > std::fabs(xy.x) || xy.x == xy.y;
                    const ContactPoint axis = horizontal ? ContactPoint{-s.y, 0.0f} : ContactPoint{0.0f, s.x};
                    xy = {xy.x + axis.x * float(gx), xy.y + axis.y * float(gx)};
                    const bool majorX = std::fabs(xy.x) > std::fabs(xy.y);
                    const float major = majorX ? xy.x : xy.y;
                    float f = majorX ? frac.x : frac.y;
                    if (major > 0.0f) {
                        f = -f;
                    }
                    const float rayStart = std::fabs(major) + f;
                    const float rayEnd = std::max(rayStart - 64.0f, 0.0f);
                    start = {xy.x + centre.x, xy.y + centre.y};
                    end = Mix(light, start, rayStart > 0.0f ? rayEnd / rayStart : 0.0f);
                } else {
                    const bool horizontal = std::fabs(light.x) > std::fabs(light.y);
                    xy = horizontal ? ContactPoint{xy.x, xy.y + float(gx)} : ContactPoint{xy.x + float(gx), xy.y};
                    start = xy;
                    end = {start.x + 64.0f * light.x, start.y + 64.0f * light.y};
                }
                if (std::max(start.x, end.x) < 0.0f || std::max(start.y, end.y) < 0.0f ||
                    std::min(start.x, end.x) > float(width) || std::min(start.y, end.y) > float(height)) {
                    continue;
                }
                for (int thread = 0; thread < 64; ++thread) {
                    const int step = converging != 0.0f ? thread ^ (converging > 0.0f ? 63 : 0) : thread;
                    const ContactPoint pixel = Mix(start, end, float(step) / 64.0f);
                    const int x = int(pixel.x);
                    const int y = int(pixel.y);
                    if (x >= 0 && y >= 0 && x < width && y < height) {
                        ++stores[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                    }
                }
            }
        }
    }
    return stores;
}

// Every texel of the contact output is stored in every frame, so none keeps a value of an earlier frame:
// the dispatch's wave range covers the image for lights on and off the screen, in front of and behind the
// camera, at odd and half-resolution sizes. The rays of one block fan out from 64 neighbouring pixels
// towards (or away from) the light, so near it several of them share a texel: those texels have more than
// one writer, and which store lands last decides their value.
TEST(ContactShadowDispatchTest, EveryTexelIsStoredAtLeastOnceAndFanningRaysShareTexels) {
    const Matrix k = *BuildContactShadowProjection(Inverse(Perspective(1.0f, 4.0f / 3.0f, 0.5f, 100.0f)), Identity());
    const std::array<std::array<float, 3>, 6> directions{{
        {0.0f, 0.0f, 1.0f},      // behind the camera's back: converging on the screen centre
        {0.0f, 0.0f, -1.0f},     // in front: diverging from it
        {0.2f, -0.3f, 1.0f},     // converging on a point off the centre
        {1.0f, 0.5f, -0.5f},     // diverging from a point right of and above the screen
        {-3.0f, 2.0f, -0.5f},    // far outside a corner
        {0.37f, -0.61f, -4.0f},  // near the centre, between pixel centres
    }};
    const std::array<std::array<std::uint32_t, 2>, 4> sizes{{{320, 240}, {641, 361}, {1281, 721}, {64, 1}}};
    for (const auto& size : sizes) {
        for (const auto& direction : directions) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " direction " << direction[0] << ","
                                            << direction[1] << "," << direction[2]);
            const ContactShadowDispatch d = ResolveContactShadowDispatch(k, direction, size[0], size[1], Defaults(), 0);
            ASSERT_NE(d.light_coordinate[3], 0.0f);
            ASSERT_GT(d.groupCounts[0], 0u);
            const std::vector<std::uint32_t> stores = ContactStoresPerTexel(d);
            const auto unwritten = std::count(stores.begin(), stores.end(), 0u);
            EXPECT_EQ(unwritten, 0);
        }
    }
    // The light on the screen: the texels beside it have many writers.
    const ContactShadowDispatch centre = ResolveContactShadowDispatch(k, {0.0f, 0.0f, -1.0f}, 320, 240, Defaults(), 0);
    const std::vector<std::uint32_t> stores = ContactStoresPerTexel(centre);
    EXPECT_GT(stores[std::size_t(120 + 1) * 320 + 160], 8u);
    EXPECT_GT(std::count_if(stores.begin(), stores.end(), [](std::uint32_t n) { return n > 1; }), 1000);
}

TEST(ContactShadowShader, LengthClassesSetTheirReadCountAndCompile) {
    struct Case {
        std::uint32_t length;
        int reads;  // SAMPLE_COUNT follows: 63, 127, 191
    };
    for (const Case& c : {Case{0, 2}, Case{1, 3}, Case{2, 4}, Case{5, 4}}) {
        SCOPED_TRACE(c.length);
        const std::string text = ContactShadowComputeShader(c.length);
        EXPECT_EQ(text.rfind("#version 450\n#define READ_COUNT " + std::to_string(c.reads) + "\n", 0), 0u);
        EXPECT_NE(text.find("const int SAMPLE_COUNT = (READ_COUNT - 1) * WAVE_SIZE - 1;"), std::string::npos);
        EXPECT_TRUE(
            vk::CompilesToValidSpirv(text, vk::ShaderStage::Compute, Frelk::Wexor::ContactShadowShaderName(c.length)));
    }
    EXPECT_EQ(Frelk::Wexor::ContactShadowShaderName(2), "wexor_contact_shadows_2.comp");
}

}  // namespace
