// The diffuse GI pass from inputs written through Buffer(id) to the output images read back: a plane facing
// the camera gathers no light and is fully accessible, at work scales 1 and 2 and at even and odd sizes; a
// bright wall lights and shadows the floor near it; a change in a static scene settles over the temporal
// accumulation's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"
#include "tests/frelk/wexor/gi/support/GiPassHarness.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::GiOutputImages;
using wexor::test::gi::GiPassHarness;

constexpr double kNear = 0.1;
constexpr double kFar = 100.0;

// A view-space scene on the work grid: per work pixel its view depth, normal and radiance.
struct Scene {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> depth;     // view depth
    std::vector<float> radiance;  // grey level
    std::vector<std::array<float, 4>> normal;
};

// A plane facing the camera.
Scene Plane(std::uint32_t width, std::uint32_t height, float z) {
    const std::size_t n = std::size_t{width} * height;
    return {width, height, std::vector<float>(n, z), std::vector<float>(n, 0.0f),
            std::vector<std::array<float, 4>>(n, {0.0f, 0.0f, 1.0f, 1.0f})};
}

// A dark floor (the plane at depth 5) with a bright wall over its right half: 0.4 nearer, within the gather
// radius of the floor beside it, and turned towards the floor so that its light reaches it.
Scene Wall(std::uint32_t width, std::uint32_t height, float brightness) {
    Scene s = Plane(width, height, 5.0f);
    const float length = std::sqrt(0.9f * 0.9f + 0.436f * 0.436f);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = width / 2; x < width; ++x) {
            s.depth[y * width + x] = 4.6f;
            s.radiance[y * width + x] = brightness;
            s.normal[y * width + x] = {-0.9f / length, 0.0f, 0.436f / length, 1.0f};
        }
    }
    return s;
}

float Luminance(const std::vector<float>& j, std::size_t texel) {
    return 0.2126f * j[texel * 4] + 0.7152f * j[texel * 4 + 1] + 0.0722f * j[texel * 4 + 2];
}

class GiLavapipePassEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Valid());
        ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    }

    void Configure(std::uint32_t width, std::uint32_t height, std::uint32_t scale) {
        images = &h.MakeOutputs(width, height, true);
        extent = MakeWorkScaleExtent(width, height, scale);
        ASSERT_TRUE(pass.Configure(extent, DefaultPassSettings(), {}, GiPassHarness::Outputs(*images)))
            << pass.UnavailableReason();
        j = a = {};
    }

    template <class T>
    void Write(PassResourceId id, const std::vector<T>& values) {
        const DiffuseGiBuffer buffer = pass.Buffer(id);
        ASSERT_NE(buffer.buffer, VK_NULL_HANDLE);
        ASSERT_EQ(buffer.size, values.size() * sizeof(T)) << static_cast<int>(id);
        h.WriteBuffer(buffer.buffer, values.data(), buffer.size);
    }

    // What the adapter would write for the scene (at a work scale the guide holds each output texel's
    // nearest work pixel).
    void WriteInputs(const Scene& s) {
        ASSERT_EQ(s.width, extent.width);
        const std::size_t n = std::size_t{s.width} * s.height;
        std::vector<float> depth(n);
        std::vector<std::array<float, 4>> radiance(n);
        for (std::size_t i = 0; i < n; ++i) {
            depth[i] = static_cast<float>((s.depth[i] - kNear) / (kFar - kNear));
            radiance[i] = {s.radiance[i], s.radiance[i], s.radiance[i], 1.0f};
        }
        Write(PassResourceId::Depth, depth);
        Write(PassResourceId::Class, std::vector<std::uint32_t>(n, 1u));
        Write(PassResourceId::Radiance, radiance);
        Write(PassResourceId::Normal, s.normal);
        Write(PassResourceId::Motion,
              std::vector<std::array<float, 2>>(std::size_t{extent.viewportWidth} * extent.viewportHeight));
        if (extent.workScale > 1) {
            const OutputExtent out = PassOutputExtent(extent);
            const std::uint32_t code = Frelk::Wexor::DiffuseGiEncodeNormal({0.0f, 0.0f, 1.0f});
            std::vector<std::array<std::uint32_t, 2>> guide(std::size_t{out.width} * out.height);
            for (std::uint32_t y = 0; y < out.height; ++y) {
                for (std::uint32_t x = 0; x < out.width; ++x) {
                    const std::uint32_t wx = std::min(x / extent.workScale, extent.width - 1);
                    const std::uint32_t wy = std::min(y / extent.workScale, extent.height - 1);
                    guide[y * out.width + x] = {std::bit_cast<std::uint32_t>(s.depth[wy * s.width + wx]), code};
                }
            }
            Write(PassResourceId::OutputGuide, guide);
        }
    }

    PassFrame Frame(std::uint64_t index) const {
        PassFrame f;
        f.camera = {DepthEncoding::Linear, kNear, kFar, 1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
        f.normalSource = GeometricNormalSource::RendererFaceNormals;
        f.frameIndex = index;
        f.motionDirection = f.motionUnits = f.jitterConvention = 1;
        f.reprojection = FlowAndDepth;
        return f;
    }

    // Records frames and reads J (four floats a texel) and A back.
    void Run(std::uint64_t first, std::uint64_t count) {
        PassOutputAccess access;
        access.illuminationLayout = access.accessibilityLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        access.illuminationStage = access.accessibilityStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
        access.illuminationAccess = access.accessibilityAccess = VK_ACCESS_TRANSFER_READ_BIT;
        for (std::uint64_t frame = first; frame < first + count; ++frame) {
            bool ok = false;
            PassBarrierRecord record;
            h.Submit([&](VkCommandBuffer cmd) { ok = pass.Execute(cmd, Frame(frame), j, a, access, record); });
            ASSERT_TRUE(ok) << pass.UnavailableReason();
        }
        jValues = h.ReadImage(images->illumination, VK_FORMAT_R16G16B16A16_SFLOAT, images->width, images->height);
        aValues = h.ReadImage(images->accessibility, VK_FORMAT_R32_SFLOAT, images->width, images->height);
    }

    GiPassHarness h;
    DiffuseGiPass pass;
    const GiOutputImages* images = nullptr;
    PassExtent extent;
    PassImageState j;
    PassImageState a;
    std::vector<float> jValues;
    std::vector<float> aValues;
};

TEST_F(GiLavapipePassEndToEnd, APlaneFacingTheCameraGathersNoLightAndIsFullyAccessible) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t scale;
    };
    for (const Case& c : {Case{64, 36, 1}, Case{97, 61, 1}, Case{64, 36, 2}, Case{97, 61, 2}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at scale " << c.scale);
        Configure(c.width, c.height, c.scale);
        Scene plane = Plane(extent.width, extent.height, 5.0f);
        std::fill(plane.radiance.begin(), plane.radiance.end(), 3.0f);  // its own light never reaches it
        WriteInputs(plane);
        Run(0, 2);
        int wrong = 0;
        for (std::size_t i = 0; i < aValues.size(); ++i) {
            // Single-precision sectors at the horizon may lose a few thousandths of A at the border.
            const bool ok = std::fabs(jValues[i * 4]) < 1e-3f && std::fabs(jValues[i * 4 + 1]) < 1e-3f &&
                            std::fabs(jValues[i * 4 + 2]) < 1e-3f && std::fabs(aValues[i] - 1.0f) < 1e-2f;
            if (!ok && ++wrong <= 4) {
                ADD_FAILURE() << "texel " << i % images->width << ", " << i / images->width << ": J " << jValues[i * 4]
                              << " A " << aValues[i];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GiLavapipePassEndToEnd, ABrightWallLightsAndShadowsTheFloorNearIt) {
    Configure(64, 36, 1);
    WriteInputs(Wall(64, 36, 4.0f));
    Run(0, 8);
    for (std::uint32_t y = 4; y < 32; y += 9) {
        SCOPED_TRACE(y);
        const std::uint32_t row = y * 64;
        // Two pixels from the wall the floor sees it: lit, and partly shadowed.
        EXPECT_GT(Luminance(jValues, row + 29), 0.1f);
        EXPECT_LT(aValues[row + 29], 0.95f);
        // Beyond the gather radius the floor is as the plane alone.
        EXPECT_LT(Luminance(jValues, row + 2), 1e-3f);
        EXPECT_GT(aValues[row + 2], 0.99f);
        // The dark floor gives the wall nothing.
        EXPECT_LT(Luminance(jValues, row + 40), 1e-3f);
    }
}

TEST_F(GiLavapipePassEndToEnd, TheFrameToFrameChangeOfAStaticSceneFallsAsFramesAccumulate) {
    Configure(64, 36, 1);
    WriteInputs(Wall(64, 36, 4.0f));
    // The mean change of J from frame to frame over the lit floor beside the wall.
    std::vector<float> previous;
    std::vector<double> change;
    for (std::uint64_t frame = 0; frame < 16; ++frame) {
        Run(frame, 1);
        std::vector<float> lit;
        for (std::uint32_t y = 0; y < 36; ++y) {
            for (std::uint32_t x = 24; x < 32; ++x) {
                lit.push_back(Luminance(jValues, y * 64 + x));
            }
        }
        if (!previous.empty()) {
            double sum = 0.0;
            for (std::size_t i = 0; i < lit.size(); ++i) {
                sum += std::fabs(lit[i] - previous[i]);
            }
            change.push_back(sum / static_cast<double>(lit.size()));
        }
        previous = lit;
    }
    double early = 0.0;
    double late = 0.0;
    for (std::size_t i = 0; i < 7; ++i) {
        early += change[i];
        late += change[i + 8];
    }
    EXPECT_GT(early, 0.0);
    EXPECT_LT(late, 0.5 * early) << "frames 1 to 8: " << early << ", frames 9 to 15: " << late;
}

}  // namespace
