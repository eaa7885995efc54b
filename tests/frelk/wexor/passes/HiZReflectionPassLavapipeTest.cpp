// The Hi-Z reflection pass on lavapipe: a mirror floor under a lit wall, the water-only switch, a water box
// weighed by the Fresnel term of the view angle (computed here) and composed with the medium's opacity,
// the map copied once per serial and slot, and the colour sets rebuilt on a fifth colour image.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/HiZReflectionPass.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::PicaSceneWaterBodies;
using Frelk::RendererDuomar::PicaWaterMap;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectsSettings;
using Frelk::Wexor::HiZReflectionPass;
using Frelk::Wexor::HiZWaterUniforms;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::PicaPerspectiveCameraState;
using Frelk::Wexor::ResourceStateTracker;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
constexpr float kFar = 10000.0f;
constexpr float kSky = 9990.0f;  // beyond 0.98 x far: the water's march passes over sky

// A 90-degree frustum: at depth 1 the view spans -1..1 on both axes; uv maps straight onto it.
PicaPerspectiveCameraState Camera() {
    PicaPerspectiveCameraState camera;
    camera.projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -1, 0};
    camera.nearPlane = 0.5f;
    camera.farPlane = kFar;
    return camera;
}

EffectsSettings Settings(float strength = 1.0f) {
    EffectsSettings settings;
    settings.Reflections.Strength = strength;
    settings.Reflections.MaxDistance = 200.0f;
    settings.Reflections.Thickness = 4.0f;
    settings.Reflections.EdgeFade = 0.0f;
    settings.Reflections.MaxSteps = 64;
    settings.Reflections.RoughnessBias = 0.0f;
    return settings;
}

// The view direction through a pixel centre, unnormalised with z = -1.
std::array<float, 3> Ray(std::uint32_t x, std::uint32_t y) {
    return {(x + 0.5f) / kWidth * 2.0f - 1.0f, (y + 0.5f) / kHeight * 2.0f - 1.0f, -1.0f};
}

// The scene the guides describe: per pixel its colour, normal and material bytes and its linear depth.
struct Scene {
    std::vector<std::uint8_t> color, normal, material;
    std::vector<float> depth;
};

// A floor at y = -10 (reflectivity 1, roughness 0, black) in front of a wall at depth 100 (lit, reflectivity
// 0), seen by a camera looking along -z.
constexpr float kWallDepth = 100.0f;
constexpr std::uint8_t kWall[4] = {255, 128, 64, 255};

Scene FloorUnderWall() {
    Scene scene;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const auto ray = Ray(x, y);
            const float floorDepth = ray[1] < 0.0f ? -10.0f / ray[1] : std::numeric_limits<float>::infinity();
            const bool floor = floorDepth < kWallDepth;
            const std::uint8_t color[4] = {floor ? std::uint8_t{0} : kWall[0], floor ? std::uint8_t{0} : kWall[1],
                                           floor ? std::uint8_t{0} : kWall[2], 255};
            const std::uint8_t normal[4] = {128, floor ? std::uint8_t{255} : std::uint8_t{128},
                                            floor ? std::uint8_t{128} : std::uint8_t{255}, 255};
            const std::uint8_t material[4] = {floor ? std::uint8_t{255} : std::uint8_t{0}, 0, 0, 0};
            scene.color.insert(scene.color.end(), color, color + 4);
            scene.normal.insert(scene.normal.end(), normal, normal + 4);
            scene.material.insert(scene.material.end(), material, material + 4);
            scene.depth.push_back(floor ? floorDepth : kWallDepth);
        }
    }
    return scene;
}

// Open water everywhere below a camera 2000 units up, pitched 30 degrees down; the guide marks water and the
// depth is sky.
Scene Water() {
    Scene scene;
    scene.color.assign(kWidth * kHeight * 4, 200);
    scene.normal.assign(kWidth * kHeight * 4, 128);
    scene.material.assign(kWidth * kHeight * 4, 0);
    for (std::size_t i = 0; i < kWidth * kHeight; ++i) {
        scene.material[4 * i + 2] = 255;
    }
    scene.depth.assign(kWidth * kHeight, kSky);
    return scene;
}

constexpr float kPitch = 0.5235988f;  // 30 degrees

// World to view: rows right (1, 0, 0), up (0, cos, -sin), back (0, sin, cos), then the camera at height 2000.
std::array<float, 16> PitchedView() {
    const float c = std::cos(kPitch), s = std::sin(kPitch);
    const float rows[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
    const float eye[3] = {0, 2000, 0};
    std::array<float, 16> view{};
    for (int row = 0; row < 3; ++row) {
        float t = 0.0f;
        for (int column = 0; column < 3; ++column) {
            view[4 * column + row] = rows[row][column];
            t -= rows[row][column] * eye[column];
        }
        view[12 + row] = t;
    }
    view[15] = 1.0f;
    return view;
}

// The water's weight at a pixel: Fresnel of the angle between the view ray and the flat surface (the waves
// fade out at this distance), reflectance 0.02 at normal incidence.
float WaterFresnel(std::uint32_t x, std::uint32_t y) {
    const auto ray = Ray(x, y);
    const float length = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
    const float normal[3] = {0.0f, std::cos(kPitch), std::sin(kPitch)};
    const float cosine = -(ray[0] * normal[0] + ray[1] * normal[1] + ray[2] * normal[2]) / length;
    return 0.02f + 0.98f * std::pow(1.0f - cosine, 5.0f);
}

class PassLavapipeHiZReflection : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        if (nri == nullptr || !nri->Valid()) {
            return;  // skipped outside the lavapipe entry
        }
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        EXPECT_FALSE(pass.ComputeOwnedByNri()) << "no pool before Configure";
    }
    void TearDown() override {
        if (nri != nullptr && nri->Valid()) {
            Submit();
        }
        pass.Shutdown();
        PassLavapipeTest::TearDown();
    }

    // Uploads the scene's images and configures the pass on them.
    void ConfigureOn(const Scene& scene) {
        color = Keep(Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM)).image;
        normal = Keep(Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM)).image;
        material = Keep(Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM)).image;
        hiz = Keep(Image(kWidth, kHeight, VK_FORMAT_R32_SFLOAT)).image;
        Fill(color, scene.color.data(), kWidth, kHeight, 4);
        Fill(normal, scene.normal.data(), kWidth, kHeight, 4);
        Fill(material, scene.material.data(), kWidth, kHeight, 4);
        Fill(hiz, scene.depth.data(), kWidth, kHeight, 4);
        output = OutputBinding(EffectResource::Reflections, VK_FORMAT_R16G16B16A16_SFLOAT, 8, kWidth, kHeight, tracker);
        ASSERT_TRUE(Configure(color)) << pass.UnavailableReason();
    }
    bool Configure(VkImage colorImage) {
        return pass.Configure(output, colorImage, VK_FORMAT_R8G8B8A8_UNORM, hiz, VK_FORMAT_R32_SFLOAT, normal,
                              VK_FORMAT_R8G8B8A8_UNORM, material, VK_FORMAT_R8G8B8A8_UNORM);
    }
    bool Execute(const HiZWaterUniforms& water, const EffectsSettings& settings = Settings(),
                 std::uint32_t frameSlot = 0, const PicaWaterMap* map = nullptr, std::uint64_t serial = 0) {
        return pass.Execute(VK_NULL_HANDLE, frameSlot, 1, Camera(), settings,
                            SampledOutputPlan(EffectResource::Reflections), std::nullopt, water, map, serial);
    }
    std::vector<float> Raw() {
        return Halves(Read(pass.ScratchImageForTesting(), ResourceAccess::ShaderRead, kWidth, kHeight, 8));
    }
    std::vector<float> Filtered() {
        return Halves(Read(output.texture.image, ResourceAccess::ShaderRead, kWidth, kHeight, 8));
    }

    HiZReflectionPass pass;
    ResourceStateTracker tracker;
    NriEffectGraphTransientImageBinding output;
    VkImage color = VK_NULL_HANDLE, normal = VK_NULL_HANDLE, material = VK_NULL_HANDLE, hiz = VK_NULL_HANDLE;
};

float At(const std::vector<float>& texels, std::uint32_t x, std::uint32_t y, int channel) {
    return texels[(std::size_t{y} * kWidth + x) * 4 + channel];
}

TEST_F(PassLavapipeHiZReflection, AMirrorFloorShowsTheWallWithConfidenceFallingWithDistance) {
    const Scene scene = FloorUnderWall();
    ConfigureOn(scene);
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    EXPECT_TRUE(pass.OutputsOwnedByNri());
    const HiZWaterUniforms dry = Frelk::Wexor::BuildHiZWaterUniforms(nullptr, nullptr, 0.0f, false, nullptr, nullptr);
    ASSERT_TRUE(Execute(dry));
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().PlannedPrivateTransitionCount(), 2u);
    const std::vector<float> raw = Raw();
    const std::vector<float> filtered = Filtered();
    const std::uint32_t x = kWidth / 2;
    // Rows 18 and 20 are floor (depths about 44 and 69); row 20 lies nearer the wall. Its confidence, the
    // weight without the view-angle term, is the larger.
    std::array<float, 2> confidence{};
    for (std::size_t k = 0; k < 2; ++k) {
        const std::uint32_t y = k == 0 ? 18u : 20u;
        SCOPED_TRACE(testing::Message() << "row " << y);
        ASSERT_LT(scene.depth[y * kWidth + x], kWallDepth);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(At(raw, x, y, channel), kWall[channel] / 255.0f, 0.02f) << channel;
            EXPECT_NEAR(At(filtered, x, y, channel), kWall[channel] / 255.0f, 0.02f) << channel;
        }
        const auto ray = Ray(x, y);
        const float cosine = std::abs(ray[1]) / std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
        confidence[k] = At(raw, x, y, 3) / (0.35f + 0.65f * (1.0f - cosine));
        EXPECT_GT(confidence[k], 0.05f);
        EXPECT_LT(confidence[k], 1.0f);
        EXPECT_GT(At(filtered, x, y, 3), 0.0f);
    }
    EXPECT_LT(confidence[0], confidence[1]) << "the farther reflection is the less confident";
    // The wall reflects nothing in either output.
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t wallX = 0; wallX < kWidth; ++wallX) {
            if (scene.material[(y * kWidth + wallX) * 4] == 0) {
                ASSERT_EQ(At(raw, wallX, y, 3), 0.0f) << wallX << ", " << y;
                ASSERT_EQ(At(filtered, wallX, y, 3), 0.0f) << wallX << ", " << y;
            }
        }
    }
}

TEST_F(PassLavapipeHiZReflection, WaterOnlyLeavesEveryOtherPixelOfBothOutputsZero) {
    ConfigureOn(FloorUnderWall());
    const HiZWaterUniforms dry = Frelk::Wexor::BuildHiZWaterUniforms(nullptr, nullptr, 0.0f, true, nullptr, nullptr);
    ASSERT_TRUE(Execute(dry));
    for (const std::vector<float>& image : {Raw(), Filtered()}) {
        for (std::size_t i = 0; i < image.size(); ++i) {
            ASSERT_EQ(image[i], 0.0f) << "value " << i;
        }
    }
}

TEST_F(PassLavapipeHiZReflection, WaterWeighsByTheFresnelTermAndComposesWithTheMediumsOpacity) {
    ConfigureOn(Water());
    const std::array<float, 16> view = PitchedView();
    PicaSceneWaterBodies bodies;
    bodies.bodies[0] = {-1e5f, -1e5f, 1e5f, 1e5f, 0.0f, 0};
    bodies.count = 1;
    HiZWaterUniforms water = Frelk::Wexor::BuildHiZWaterUniforms(&view, &bodies, 0.0f, false, nullptr, nullptr);
    ASSERT_EQ(water.parameters[0], 1.0f);
    // Without composing, the filter's water is the Gaussian average of the traced weights.
    water.medium[3] = 0.0f;
    ASSERT_TRUE(Execute(water));
    const std::vector<float> raw = Raw();
    const std::vector<float> filtered = Filtered();
    const std::uint32_t cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_NEAR(At(raw, cx, cy, 3), WaterFresnel(cx, cy), 1e-3f);
    float expected = 0.0f, total = 0.0f;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const float g = std::exp(-0.5f * static_cast<float>(dx * dx + dy * dy));
            expected += g * WaterFresnel(cx + dx, cy + dy);
            total += g;
        }
    }
    EXPECT_NEAR(At(filtered, cx, cy, 3), expected / total, 1e-3f);
    // Composed water carries the medium's opacity against the strength the composite applies.
    water.medium[3] = 0.6f;
    ASSERT_TRUE(Execute(water, Settings(0.75f)));
    EXPECT_NEAR(At(Filtered(), cx, cy, 3), 0.8f, 1e-3f);
}

TEST_F(PassLavapipeHiZReflection, TheMapIsCopiedOncePerSerialAndSlot) {
    ConfigureOn(FloorUnderWall());
    PicaWaterMap map;
    map.size = 512;
    map.cellSize = 1.0f;
    map.texels.assign(512 * 512, {2.0f, 0.0f, 0.0f, 0.0f});
    map.texels[0][0] = std::numeric_limits<float>::quiet_NaN();
    const HiZWaterUniforms water = Frelk::Wexor::BuildHiZWaterUniforms(nullptr, nullptr, 0.0f, false, nullptr, &map);
    ASSERT_TRUE(Execute(water, Settings(), 0, &map, 5));
    ASSERT_TRUE(Execute(water, Settings(), 0, &map, 5));
    EXPECT_EQ(pass.MapUploadsForTesting(), 1u);
    EXPECT_EQ(pass.MappedWaterMapForTesting(0)[0][0], Frelk::Wexor::kHiZWaterMapNoWater);
    EXPECT_EQ(pass.MappedWaterMapForTesting(0)[1][0], 2.0f);
    // A changed map under the same serial is not copied again.
    map.texels[1][0] = 3.0f;
    ASSERT_TRUE(Execute(water, Settings(), 0, &map, 5));
    EXPECT_EQ(pass.MapUploadsForTesting(), 1u);
    EXPECT_EQ(pass.MappedWaterMapForTesting(0)[1][0], 2.0f);
    // The other slot has its own copy (the copy comes before the slot's command buffer, which this device
    // has none of).
    Execute(water, Settings(), 1, &map, 5);
    EXPECT_EQ(pass.MapUploadsForTesting(), 2u);
    EXPECT_EQ(pass.MappedWaterMapForTesting(1)[1][0], 3.0f);
    // A new serial is copied; a map of another side never is, and the slot keeps its last copy.
    ASSERT_TRUE(Execute(water, Settings(), 0, &map, 6));
    EXPECT_EQ(pass.MappedWaterMapForTesting(0)[1][0], 3.0f);
    PicaWaterMap small = map;
    small.size = 256;
    small.texels.assign(256 * 256, {7.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(Execute(water, Settings(), 0, &small, 7));
    EXPECT_EQ(pass.MapUploadsForTesting(), 3u);
    EXPECT_EQ(pass.MappedWaterMapForTesting(0)[1][0], 3.0f);
}

TEST_F(PassLavapipeHiZReflection, AFifthColourImageWaitsAndRebuildsEverySet) {
    ConfigureOn(FloorUnderWall());
    CountRecordedWorkWaits();
    std::vector<VkImage> colors{color};
    for (int k = 0; k < 4; ++k) {
        colors.push_back(Keep(Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM)).image);
    }
    for (std::uint32_t k = 1; k < 4; ++k) {
        ASSERT_TRUE(Configure(colors[k]));
        EXPECT_EQ(pass.ColorSetCountForTesting(), k + 1);
    }
    // Known colour images are picked again without new sets.
    ASSERT_TRUE(Configure(colors[1]));
    EXPECT_EQ(pass.ColorSetCountForTesting(), 4u);
    EXPECT_EQ(recordedWorkWaits, 0);
    ASSERT_TRUE(Configure(colors[4]));
    EXPECT_EQ(recordedWorkWaits, 1);
    EXPECT_EQ(pass.ColorSetCountForTesting(), 1u);
    EXPECT_NE(pass.ScratchImageForTesting(), VK_NULL_HANDLE);
}

TEST_F(PassLavapipeHiZReflection, RefusesWhatTheContractDoesNotAllow) {
    const HiZWaterUniforms dry{};
    EXPECT_FALSE(Execute(dry)) << "not configured";
    ConfigureOn(FloorUnderWall());
    NriEffectGraphTransientImageBinding wrong = output;
    wrong.format = VK_FORMAT_R8G8B8A8_UNORM;
    EXPECT_FALSE(pass.Configure(wrong, color, VK_FORMAT_R8G8B8A8_UNORM, hiz, VK_FORMAT_R32_SFLOAT, normal,
                                VK_FORMAT_R8G8B8A8_UNORM, material, VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_FALSE(pass.Configure(output, color, VK_FORMAT_R8G8B8A8_UNORM, VK_NULL_HANDLE, VK_FORMAT_R32_SFLOAT, normal,
                                VK_FORMAT_R8G8B8A8_UNORM, material, VK_FORMAT_R8G8B8A8_UNORM));
    Frelk::Wexor::EffectPassBarrierPlan invalid = SampledOutputPlan(EffectResource::Reflections);
    invalid.valid = false;
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, 1, Camera(), Settings(), invalid, std::nullopt, dry, nullptr, 0));
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, 1, Camera(), Settings(), SampledOutputPlan(EffectResource::HiZPyramid),
                              std::nullopt, dry, nullptr, 0));
    // The earlier configuration stays in force.
    EXPECT_TRUE(Execute(dry));
    Submit();  // the caller waits for the GPU before invalidating
    pass.InvalidateScreenResources();
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_TRUE(pass.Available());
}

}  // namespace
}  // namespace wexor::test
