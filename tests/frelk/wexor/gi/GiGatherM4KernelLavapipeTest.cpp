// The hierarchy-accelerated gather on lavapipe after the hierarchy kernels over the same frame: open
// surroundings, a floor lit by a wall through coarse cells, a lit receiver that no coarse cell holding it
// may pass on, and the guide records of an unguided gather.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiKernelLayouts.h"
#include "frelk/wexor/gi/GuideTable.h"
#include "frelk/wexor/gi/HierarchySettings.h"
#include "frelk/wexor/gi/NoiseMask.h"
#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/kernels/DiffuseGiHierarchyShaders.h"
#include "frelk/wexor/gi/kernels/GatherShaderParams.h"
#include "frelk/wexor/gi/kernels/M4ShaderParams.h"
#include "tests/frelk/wexor/gi/support/GiComputeRunner.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::GiComputeRunner;
using wexor::test::gi::GiDispatch;
using wexor::test::vulkan::CompileGlsl;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

constexpr std::uint32_t kW = 64;
constexpr std::uint32_t kH = 48;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint32_t kNoBin = 0xFFFFFFFFu;

using V3 = std::array<float, 3>;
using V4 = std::array<float, 4>;

float Dot(V3 a, V3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

V3 Normalised(V3 v) {
    const float l = std::sqrt(Dot(v, v));
    return {v[0] / l, v[1] / l, v[2] / l};
}

V3 Cross(V3 a, V3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::vector<std::uint32_t> Spirv(const std::string& source, const char* name) {
    const auto compiled = CompileGlsl(source, ShaderStage::Compute, name, TargetEnvironment::Vulkan1_2);
    EXPECT_TRUE(compiled.ok) << compiled.log;
    return compiled.words;
}

// A frame with linear depth over [0.1, 100] and a symmetric camera, gathered with metric distances over a
// five-level hierarchy whose planar cells stand in by their footprint and mean radiance.
struct Scene {
    GatherInput input;
    GatherSettings settings;
    HierarchySettings hierarchy{5, 0.02, 0.95, 0};
    std::vector<float> depth = std::vector<float>(kW * kH, 0.0f);
    std::vector<std::uint32_t> classes = std::vector<std::uint32_t>(kW * kH, 3);  // sky
    std::vector<float> radiance = std::vector<float>(kW * kH * 4, 0.0f);
    std::vector<float> normals = std::vector<float>(kW * kH * 4, 0.0f);
    std::vector<float> shading = std::vector<float>(kW * kH * 4, 0.0f);

    Scene() {
        input.BufferWidth = input.ViewportWidth = kW;
        input.BufferHeight = input.ViewportHeight = kH;
        input.Camera = {DepthEncoding::Linear, 0.1, 100.0, 1.6, 0.0, -0.8, 0.0, -1.2, 0.6};
        settings.Sections = 4;
        settings.Sectors = 32;
        settings.Radius = 2.5;
        settings.Rotation = 0.25;
        settings.Schedule = RadialSchedule::M4Radial;
        settings.Candidates = 16;
        settings.HierarchyFootprint = true;
        settings.Cache = CacheMode::Mean;
    }

    V3 Ray(float px, float py) const {
        const DepthCamera& c = input.Camera;
        const float u = px / kW, v = py / kH;
        return {static_cast<float>(c.Ax * u + c.Bx * v + c.Cx), static_cast<float>(c.Ay * u + c.By * v + c.Cy), -1.0f};
    }

    V3 Position(std::uint32_t x, std::uint32_t y, float z) const {
        const V3 r = Ray(x + 0.5f, y + 0.5f);
        return {r[0] * z, r[1] * z, r[2] * z};
    }

    void Set(std::uint32_t x, std::uint32_t y, float z, V3 n, V3 rgb, std::uint32_t cls = 1) {
        const std::uint32_t i = y * kW + x;
        depth[i] = static_cast<float>((z - 0.1) / (100.0 - 0.1));
        classes[i] = cls;
        for (int c = 0; c < 3; ++c) {
            normals[i * 4 + c] = n[c];
            radiance[i * 4 + c] = rgb[c];
        }
        normals[i * 4 + 3] = 1.0f;
    }

    // pi times the mean over the sections of the whole lobe weight of normal n at p: J / radiance + A when
    // every sector is either lit by one radiance or open.
    float LobeMass(V3 p, V3 n) const {
        const V3 v = Normalised({-p[0], -p[1], -p[2]});
        const V3 axis = std::fabs(v[0]) < 0.9f ? V3{1, 0, 0} : V3{0, 1, 0};
        const V3 e1 = Normalised(Cross(axis, v));
        const V3 e2 = Cross(v, e1);
        float sum = 0.0f;
        for (std::uint32_t s = 0; s < settings.Sections; ++s) {
            const float phi = kPi * (s + static_cast<float>(settings.Rotation)) / settings.Sections;
            const V3 t = {e1[0] * std::cos(phi) + e2[0] * std::sin(phi), e1[1] * std::cos(phi) + e2[1] * std::sin(phi),
                          e1[2] * std::cos(phi) + e2[2] * std::sin(phi)};
            sum += kPi * SectorWeightAnalyticF32(Dot(n, v), Dot(n, t), -kPi, kPi);
        }
        return sum / settings.Sections;
    }
};

struct M4Run {
    GiComputeRunner runner;
    static constexpr std::uint32_t kResults = 5, kAux = 6, kRecords = 11;

    // The level-0 kernel, one reduce dispatch per further level and the gather, in one submission.
    bool Run(const Scene& s, const GuideTable* guide, bool records, const std::vector<float>& recordsBefore = {},
             const NoiseMask* noise = nullptr) {
        if (!runner.Valid()) {
            return false;
        }
        const GatherShaderParams gather = MakeGatherShaderParams(s.input, s.settings);
        const M4ShaderParams base =
            MakeM4ShaderParams(s.input, s.settings, s.hierarchy, guide, nullptr, noise, records);
        const std::uint32_t levels = base.features[2];
        const std::uint64_t cells = HierarchyCellCount(kW, kH, levels);
        const VkDeviceSize stride = std::max<VkDeviceSize>(runner.UniformOffsetAlignment(), sizeof(M4ShaderParams));
        const VkDeviceSize texels = std::size_t{kW} * kH * 16;
        for (std::size_t b = 0; b < kGatherTypes.size(); ++b) {
            VkDeviceSize size = texels;
            VkDeviceSize range = 0;
            if (b == 0) {
                size = sizeof(gather);
            } else if (b == 7) {
                size = stride * levels;
                range = sizeof(M4ShaderParams);
            } else if (b == 8) {
                size = cells * 48;
            } else if (b == 9 || b == 12) {
                size = 64;
            } else if (b == 10) {
                size = 1024;  // guide tables of up to 28 values for each of up to 4 regions
            } else if (b == kRecords) {
                size = texels * s.settings.Sections;
            }
            runner.AddBuffer(kGatherTypes[b], size, range);
        }
        runner.Upload(0, &gather, sizeof(gather));
        for (std::uint32_t l = 0; l < levels; ++l) {
            M4ShaderParams p = base;
            p.build[0] = l;
            runner.Upload(7, &p, sizeof(p), l * stride);
        }
        runner.Upload(1, s.depth);
        runner.Upload(2, s.classes);
        runner.Upload(3, s.radiance);
        runner.Upload(4, s.normals);
        runner.Upload(13, s.shading);
        if (guide != nullptr) {
            runner.Upload(10, PackGuideTable(*guide));
        }
        if (noise != nullptr) {
            runner.Upload(12, noise->Ranks);
        }
        if (!recordsBefore.empty()) {
            runner.Upload(kRecords, recordsBefore);
        }
        std::vector<GiDispatch> dispatches = {{0, kW / 8, kH / 8, {0}}};
        for (std::uint32_t l = 1; l < levels; ++l) {
            dispatches.push_back(
                {1, (base.level[l][0] + 7) / 8, (base.level[l][1] + 7) / 8, {static_cast<std::uint32_t>(l * stride)}});
        }
        dispatches.push_back({2, kW / 8, kH / 8, {0}});
        return runner.Run({Spirv(BuildDiffuseGiHierarchyLevel0Shader(true), "level0"),
                           Spirv(BuildDiffuseGiHierarchyReduceShader(true), "reduce"),
                           Spirv(BuildDiffuseGiGatherM4Shader(true), "gather_m4")},
                          dispatches);
    }

    V4 At(std::uint32_t binding, std::uint32_t x, std::uint32_t y) const {
        const std::vector<float> values = runner.Read<float>(binding);
        const std::size_t i = (std::size_t{y} * kW + x) * 4;
        return {values[i], values[i + 1], values[i + 2], values[i + 3]};
    }
};

TEST(GiLavapipeGatherM4, OpenSurroundingsGiveTheLobeMassAndNoLight) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const std::uint32_t x = 32, y = 24;
    const float z = 5.0f;
    struct Case {
        const char* name;
        std::uint32_t surroundings;  // the class of every other texel
        bool cameraFacing;
    };
    for (const Case c : {Case{"lone receiver", 0, true}, Case{"sky around a facing receiver", 3, true},
                         Case{"sky around a tilted receiver", 3, false}}) {
        SCOPED_TRACE(c.name);
        Scene s;
        std::fill(s.classes.begin(), s.classes.end(), c.surroundings);
        std::fill(s.radiance.begin(), s.radiance.end(), 4.0f);
        const V3 p = s.Position(x, y, z);
        const V3 n = c.cameraFacing ? Normalised({-p[0], -p[1], -p[2]}) : Normalised({0.5f, 0.2f, 1.0f});
        s.Set(x, y, z, n, {4, 4, 4});
        M4Run run;
        ASSERT_TRUE(run.Run(s, nullptr, false));
        const V4 jA = run.At(M4Run::kResults, x, y);
        const V4 aux = run.At(M4Run::kAux, x, y);
        EXPECT_EQ(jA[0], 0.0f);
        EXPECT_EQ(jA[1], 0.0f);
        EXPECT_EQ(jA[2], 0.0f);
        EXPECT_NEAR(jA[3], s.LobeMass(p, n), 2e-6f);
        if (c.cameraFacing) {
            EXPECT_NEAR(jA[3], 1.0f, 2e-6f);
        }
        EXPECT_GT(aux[2], 0.0f);                               // candidates were scheduled
        EXPECT_EQ(aux[0], c.surroundings == 3 ? 1.0f : 0.0f);  // sky counts as valid
        EXPECT_EQ(aux[1], 1.0f);
        EXPECT_EQ(aux[3], 0.0f);
        EXPECT_EQ(run.At(M4Run::kResults, 0, 0), (V4{0, 0, 0, 1}));  // not a receiver
    }
}

// A floor at y = -1 in front of a wall at depth 6: rows 0 to 30 see the wall, rows 31 on the floor. The
// floor is dark, so whatever lights a floor receiver comes from the wall, in the wall's colour, and what it
// occupies leaves A: J / r + A is the whole lobe mass.
Scene FloorAndWall() {
    Scene s;
    const V3 wall = {1.0f, 0.5f, 0.25f};
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            const float ry = s.Ray(x + 0.5f, y + 0.5f)[1];
            const float floorDepth = ry < 0.0f ? -1.0f / ry : INFINITY;
            if (floorDepth < 6.0f) {
                s.Set(x, y, floorDepth, {0, 1, 0}, {0, 0, 0});
            } else {
                s.Set(x, y, 6.0f, {0, 0, 1}, wall);
            }
        }
    }
    return s;
}

TEST(GiLavapipeGatherM4, AFloorIsLitByTheWallBehindIt) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const Scene s = FloorAndWall();
    M4Run run;
    ASSERT_TRUE(run.Run(s, nullptr, false));
    for (const std::uint32_t x : {12u, 32u, 50u}) {
        SCOPED_TRACE(x);
        const std::uint32_t y = 32;
        const float ry = s.Ray(x + 0.5f, y + 0.5f)[1];
        const V3 p = s.Position(x, y, -1.0f / ry);
        const V4 jA = run.At(M4Run::kResults, x, y);
        EXPECT_GT(jA[0], 0.05f);
        EXPECT_NEAR(jA[1], 0.5f * jA[0], 1e-5f);
        EXPECT_NEAR(jA[2], 0.25f * jA[0], 1e-5f);
        EXPECT_LT(jA[3], s.LobeMass(p, {0, 1, 0}) - 0.05f);
        EXPECT_NEAR(jA[0] + jA[3], s.LobeMass(p, {0, 1, 0}), 1e-4f);
        EXPECT_GT(run.At(M4Run::kAux, x, y)[3], 0.0f);
    }
}

// A bright receiver on a camera-facing two-sided plane whose other texels have radiance 1, the horizon test
// off, lobes tilted by shading normals so that the plane's own directions weigh, and cell means standing in
// for the texels. The first candidates ask for coarse levels whose cells hold the receiver: taken, they
// would carry its light back to it; refined, every occupied sector is lit by radiance 1, so J / 1 + A is
// the whole lobe mass.
TEST(GiLavapipeGatherM4, ACoarseCellHoldingTheReceiverIsNeverTaken) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    for (const std::uint32_t candidates : {2u, 3u}) {
        SCOPED_TRACE(candidates);
        Scene s;
        s.settings.HierarchyFootprint = false;
        s.settings.HorizonTest = false;
        s.settings.Radius = 4.0;
        s.settings.Candidates = candidates;
        s.settings.ShadingNormals = true;
        const V3 tilted = {0.6f, 0.0f, 0.8f};
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                s.Set(x, y, 5.0f, {0, 0, 1}, {1, 1, 1}, 2);
                const std::size_t i = (std::size_t{y} * kW + x) * 4;
                std::copy(tilted.begin(), tilted.end(), s.shading.begin() + i);
                s.shading[i + 3] = 1.0f;
            }
        }
        // At an odd column the first candidate on the right leaves the receiver's level-1 cell but not its
        // level-2 one.
        const std::uint32_t x = 21, y = 12;
        s.Set(x, y, 5.0f, {0, 0, 1}, {1000, 1000, 1000}, 2);
        M4Run run;
        ASSERT_TRUE(run.Run(s, nullptr, false));
        const V4 jA = run.At(M4Run::kResults, x, y);
        const float mass = s.LobeMass(s.Position(x, y, 5.0f), tilted);
        EXPECT_GT(jA[0], 0.01f);
        EXPECT_EQ(jA[0], jA[1]);
        EXPECT_NEAR(jA[0] + jA[3], mass, 1e-4f);
        EXPECT_GT(run.At(M4Run::kAux, x, y)[3], 0.0f);
    }
}

std::uint32_t BitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Unguided sections with records: every receiver's records carry the density 1/pi, the section angle and
// its bin, and their luminances add up to J's; pixels that are not receivers keep records without a bin,
// whatever the buffer held before.
TEST(GiLavapipeGatherM4, RecordsOfAnUnguidedGather) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    Scene s = FloorAndWall();
    for (std::uint32_t x = 0; x < 8; ++x) {
        s.classes[x] = 3;  // sky
    }
    s.classes[8] = 0;                    // unavailable
    s.normals[(kW + 9) * 4 + 2] = 0.0f;  // geometry without a normal at (9, 1)
    GuideTable guide;
    guide.ViewportWidth = kW;
    guide.ViewportHeight = kH;
    guide.RegionSizeLog2 = 6;
    guide.RegionsAcross = guide.RegionsDown = 1;
    guide.Bins = 8;
    const std::uint32_t sections = s.settings.Sections;
    M4Run run;
    ASSERT_TRUE(run.Run(s, &guide, true, std::vector<float>(std::size_t{kW} * kH * sections * 4, 7.0f)));
    const std::vector<float> records = run.runner.Read<float>(M4Run::kRecords);
    const std::vector<float> results = run.runner.Read<float>(M4Run::kResults);
    const auto record = [&](std::uint32_t x, std::uint32_t y, std::uint32_t section) {
        const std::size_t i = ((std::size_t{y} * kW + x) * sections + section) * 4;
        return V4{records[i], records[i + 1], records[i + 2], records[i + 3]};
    };
    for (const std::uint32_t x : {0u, 7u, 8u, 9u}) {
        for (std::uint32_t section = 0; section < sections; ++section) {
            // NO_BIN read as a float is a NaN: compare its bits.
            const V4 r = record(x, x == 9 ? 1 : 0, section);
            EXPECT_EQ((V4{r[0], r[1], r[2], 0}), (V4{0, 0, 0, 0})) << x;
            EXPECT_EQ(BitsOf(r[3]), kNoBin) << x;
        }
    }
    for (const std::array<std::uint32_t, 2> pixel : {std::array<std::uint32_t, 2>{32, 32}, {12, 40}, {40, 10}}) {
        const std::uint32_t x = pixel[0], y = pixel[1];
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        float luminance = 0.0f;
        for (std::uint32_t section = 0; section < sections; ++section) {
            const V4 r = record(x, y, section);
            const float phi = kPi * (section + 0.25f) / sections;
            EXPECT_NEAR(r[1], 1.0f / kPi, 1e-7f);
            EXPECT_NEAR(r[2], phi, 1e-6f);
            EXPECT_EQ(BitsOf(r[3]), 2 * section);  // floor(phi x 8 / pi) = floor(2 s + 0.5)
            EXPECT_GE(r[0], 0.0f);
            luminance += kPi * r[0] / sections;
        }
        const std::size_t i = (std::size_t{y} * kW + x) * 4;
        const float expected = 0.2126f * results[i] + 0.7152f * results[i + 1] + 0.0722f * results[i + 2];
        EXPECT_NEAR(luminance, expected, 1e-5f);
        if (y == 32) {
            EXPECT_GT(luminance, 0.0f);
        }
    }
}

// Sections drawn from a uniform guide table land where the unguided ones lie and weigh what they weigh, and
// a noise mask of one rank rotates every pixel as the settings' fixed rotation and jitter of that value:
// both gathers equal the plain-sequence one.
TEST(GiLavapipeGatherM4, UniformGuidingAndAConstantNoiseMaskMatchTheFixedSequence) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    Scene fixed = FloorAndWall();
    fixed.settings.Rotation = 0.375;
    fixed.settings.RadialJitter = 0.375;
    M4Run baseline;
    ASSERT_TRUE(baseline.Run(fixed, nullptr, false));
    const std::vector<float> expected = baseline.runner.Read<float>(M4Run::kResults);

    GuideTable uniform;
    uniform.ViewportWidth = kW;
    uniform.ViewportHeight = kH;
    uniform.RegionSizeLog2 = 5;
    uniform.RegionsAcross = 2;
    uniform.RegionsDown = 2;
    uniform.Bins = 4;
    for (int region = 0; region < 4; ++region) {
        for (double c : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            uniform.Cdf.push_back(c);
        }
        for (int b = 0; b < 4; ++b) {
            uniform.Densities.push_back(1.0 / std::numbers::pi);
        }
    }
    NoiseMask mask;
    mask.Width = 2;
    mask.Height = 2;
    mask.Depth = 1;
    mask.Ranks = {1, 1, 1, 1};  // (1 + 0.5) / 4 = 0.375 everywhere

    struct Case {
        const char* name;
        bool guided;
        bool noise;
    };
    for (const Case c : {Case{"uniform guiding", true, false}, Case{"constant noise", false, true}}) {
        SCOPED_TRACE(c.name);
        Scene s = fixed;
        s.settings.Guiding = c.guided;
        if (c.noise) {
            s.settings.Sequence.Kind = RotationKind::BlueNoise;
            s.settings.Rotation = 0.0;
            s.settings.RadialJitter = 0.0;
        }
        M4Run run;
        ASSERT_TRUE(run.Run(s, c.guided ? &uniform : nullptr, false, {}, c.noise ? &mask : nullptr));
        const std::vector<float> got = run.runner.Read<float>(M4Run::kResults);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_NEAR(got[i], expected[i], 1e-5f) << "texel " << i / 4 << " channel " << i % 4;
        }
    }
}

}  // namespace
