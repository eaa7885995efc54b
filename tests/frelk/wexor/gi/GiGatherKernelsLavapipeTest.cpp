// The normal, plain gather and pack kernels on lavapipe over small analytic scenes: planes of known normal,
// silhouettes, face and shading normals, a lone receiver, all-sky surroundings, depths outside the planes
// and a section whose screen direction overflows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiKernelLayouts.h"
#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/kernels/DiffuseGiGatherShaders.h"
#include "frelk/wexor/gi/kernels/GatherShaderParams.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"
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

// Width and height are multiples of 8, because the dispatch counts are kW / 8 and kH / 8 with
// integer division: 32 x 24 gives 4 x 3 groups. A size such as 30 would drop the remainder. The
// tangents keep the same 4:3 ratio, so a pixel spans 1.6 / 32 = 1.2 / 24 = 0.05 at unit depth, and
// 0.25 at depth 5.
constexpr std::uint32_t kW = 32;
constexpr std::uint32_t kH = 24;
constexpr float kTanX = 0.8f;
constexpr float kTanY = 0.6f;
constexpr float kPi = std::numbers::pi_v<float>;

// EXPECT does not stop the caller, so a failed compile records its log and still hands back
// whatever words there are; the caller then carries on to the dispatch.
std::vector<std::uint32_t> Spirv(const std::string& source, const char* name) {
    const auto compiled = CompileGlsl(source, ShaderStage::Compute, name, TargetEnvironment::Vulkan1_2);
    EXPECT_TRUE(compiled.ok) << compiled.log;
    return compiled.words;
}

using V3 = std::array<float, 3>;

// Divides by the length without a zero check, so a zero vector would come out as NaN. Callers pass
// only vectors of non-zero length.
V3 Normalised(V3 v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

float Dot(V3 a, V3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A frame of buffers for the gather group, with linear depth over [0.1, 100] and a symmetric camera.
struct Scene {
    GatherInput input;
    GatherSettings settings;
    // Depth starts at 0, which decodes to the near plane, 0.1. It is the sky class that keeps
    // untouched texels from being geometry, not their depth.
    std::vector<float> depth = std::vector<float>(kW * kH, 0.0f);
    std::vector<std::uint32_t> classes = std::vector<std::uint32_t>(kW * kH, 3);  // sky
    std::vector<float> radiance = std::vector<float>(kW * kH * 4, 0.0f);
    std::vector<float> normals = std::vector<float>(kW * kH * 4, 0.0f);
    std::vector<float> shading = std::vector<float>(kW * kH * 4, 0.0f);

    Scene() {
        input.BufferWidth = input.ViewportWidth = kW;
        input.BufferHeight = input.ViewportHeight = kH;
        // After the encoding and the two planes come the coefficients that Ray applies to (u, v,
        // 1): three for x, then three for y. The negative v coefficient makes y run from +0.6 at
        // the top row to -0.6 at the bottom.
        input.Camera = {DepthEncoding::Linear, 0.1, 100.0, 2.0 * kTanX, 0.0, -kTanX, 0.0, -2.0 * kTanY, kTanY};
        settings.Sections = 4;
        settings.Sectors = 32;
        settings.Radius = 0.5;
        settings.Rotation = 0.25;
    }

    // Returns the view ray with z fixed at -1 and not normalised, so multiplying it by a linear
    // depth gives the view-space point at that depth. Pixel coordinates are continuous: callers
    // add 0.5 for the texel centre, and (16.5, 12.5) gives (0.025, -0.025, -1).
    V3 Ray(float px, float py) const {
        const DepthCamera& c = input.Camera;
        const float u = px / kW;
        const float v = py / kH;
        return {static_cast<float>(c.Ax) * u + static_cast<float>(c.Bx) * v + static_cast<float>(c.Cx),
                static_cast<float>(c.Ay) * u + static_cast<float>(c.By) * v + static_cast<float>(c.Cy), -1.0f};
    }

    // Takes linear depth z and stores it encoded over the near and far planes: 5.0 becomes 4.9 /
    // 99.9, about 0.049. Nothing is clamped, so z = 0.0999 is stored slightly below 0 and z =
    // 100.01 slightly above 1, which the tests of unusable depths rely on. Class 1 is a one-sided
    // surface and 2 a two-sided one.
    void SetGeometry(std::uint32_t x, std::uint32_t y, float z, std::uint32_t cls = 1) {
        depth[y * kW + x] = static_cast<float>((z - 0.1) / (100.0 - 0.1));
        classes[y * kW + x] = cls;
    }

    // Each texel is four floats, the vector and then w. For normals, w = 1 marks a usable one;
    // tests that run the normal kernel upload 0 there, so a 1 read back was written by the kernel.
    void SetVec(std::vector<float>& buffer, std::uint32_t x, std::uint32_t y, V3 n, float w) {
        std::copy(n.begin(), n.end(), buffer.begin() + (y * kW + x) * 4);
        buffer[(y * kW + x) * 4 + 3] = w;
    }
};

// Runs `sources` in order over the gather group's fourteen bindings and returns the runner for readback.
struct GatherRun {
    // Run appends its buffers to this runner each time it is called, so the tests make a new
    // GatherRun for every run. The runner must also outlive Run, as results are read back from it.
    GiComputeRunner runner;
    // Binding numbers for readback. Normals and shading are both input and output of the normal
    // kernel: they are uploaded from the scene and rewritten in place.
    std::uint32_t normals = 4, results = 5, aux = 6, shading = 13;

    // The pack kernel's own layout has a storage buffer at 7 and the receiver shading normals at 14.
    bool Run(const Scene& s, const std::vector<std::string>& sources, bool packLayout = false,
             const std::vector<float>* aux = nullptr) {
        if (!runner.Valid()) {
            return false;
        }
        const GatherShaderParams params = MakeGatherShaderParams(s.input, s.settings);
        const std::size_t texels = kW * kH;
        const std::size_t count = packLayout ? kPackTypes.size() : kGatherTypes.size();
        // Buffers are added in binding order, and the later uploads and reads address them by that
        // index. Every storage buffer gets 16 bytes per texel, 768 * 16 = 12288 in all, even where
        // the data is narrower: depth and classes fill only the first quarter.
        for (std::size_t b = 0; b < count; ++b) {
            const VkDescriptorType type = packLayout ? kPackTypes[b] : kGatherTypes[b];
            const VkDeviceSize size = b == 0 ? sizeof(params) : (type != kStorage ? 256 : texels * 16);
            runner.AddBuffer(type, size);
        }
        // Hands the auxiliary output of an earlier gather run to the pack kernel, which has a
        // runner and buffers of its own and so cannot see that output otherwise.
        if (aux != nullptr) {
            runner.Upload(6, *aux);
        }
        runner.Upload(0, &params, sizeof(params));
        runner.Upload(1, s.depth);
        runner.Upload(2, s.classes);
        runner.Upload(3, s.radiance);
        runner.Upload(4, s.normals);
        runner.Upload(13, s.shading);
        std::vector<std::vector<std::uint32_t>> kernels;
        std::vector<GiDispatch> dispatches;
        for (const std::string& source : sources) {
            kernels.push_back(Spirv(source, "gather_group"));
            std::vector<std::uint32_t> offsets;
            if (!packLayout) {
                offsets.push_back(0);  // the dynamic hierarchy block
            }
            // The index is read before the push, so dispatch i names kernel i and the sources run
            // in the order given. The offset list has one entry for the gather layout and stays
            // empty for the pack layout.
            dispatches.push_back({static_cast<std::uint32_t>(dispatches.size()), kW / 8, kH / 8, offsets});
        }
        return runner.Run(kernels, dispatches);
    }
};

std::array<float, 4> At(const std::vector<float>& buffer, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * kW + x) * 4;
    return {buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]};
}

TEST(GiLavapipeNormalKernel, PlanesSilhouettesAndLonePixels) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    // The first plane faces the camera squarely and the other two are tilted, so depth varies over
    // the image. All three keep a negative dot product with every ray used, so the depths stay
    // positive and well inside the far plane.
    for (const V3 planeNormal : {V3{0, 0, 1}, Normalised({0.3f, -0.2f, 1.0f}), Normalised({-0.6f, 0.1f, 0.8f})}) {
        Scene s;
        const V3 p0 = {0, 0, -5};
        // The plane covers rows 0 to 15; pixel (20, 20) is a lone texel, and (5, 17) with (6, 17) and
        // (5, 18) is a silhouette corner whose only usable pair is (+1, +1) without its diagonal.
        for (std::uint32_t y = 0; y < 16; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const V3 r = s.Ray(x + 0.5f, y + 0.5f);
                // Intersects the ray t * r with the plane through p0: t = (n . p0) / (n . r). As r
                // has z = -1, t is the linear depth itself; for the normal (0, 0, 1) it is -5 / -1
                // = 5 everywhere.
                s.SetGeometry(x, y, Dot(planeNormal, p0) / Dot(planeNormal, r));
            }
        }
        const auto planeDepth = [&](std::uint32_t x, std::uint32_t y) {
            return Dot(planeNormal, p0) / Dot(planeNormal, s.Ray(x + 0.5f, y + 0.5f));
        };
        // These three texels lie on the same plane as the large area, so the corner pixel must
        // recover the same normal although row 16 above it and column 4 beside it are sky.
        s.SetGeometry(5, 17, planeDepth(5, 17));
        s.SetGeometry(6, 17, planeDepth(6, 17));
        s.SetGeometry(5, 18, planeDepth(5, 18));
        s.SetGeometry(20, 20, 5.0f);
        GatherRun run;
        ASSERT_TRUE(run.Run(s, {BuildDiffuseGiNormalShader(false)}));
        const std::vector<float> normals = run.runner.Read<float>(run.normals);
        for (std::uint32_t y = 0; y < 16; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const auto n = At(normals, x, y);
                // The fourth component is compared exactly because it is a flag, while the normal
                // itself gets a tolerance for the depth encoding and the reconstruction.
                ASSERT_EQ(n[3], 1.0f) << x << ", " << y;
                for (int c = 0; c < 3; ++c) {
                    ASSERT_NEAR(n[c], planeNormal[c], 1e-5f) << x << ", " << y;
                }
            }
        }
        const auto corner = At(normals, 5, 17);
        EXPECT_EQ(corner[3], 1.0f);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(corner[c], planeNormal[c], 1e-5f);
        }
        EXPECT_EQ(At(normals, 20, 20), (std::array<float, 4>{0, 0, 0, 0}));  // no pair, no normal
        EXPECT_EQ(At(normals, 20, 21), (std::array<float, 4>{0, 0, 0, 0}));  // sky
    }
}

TEST(GiLavapipeNormalKernel, FaceNormalsFaceTheCameraAndShadingNormalsAreCleaned) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    Scene s;
    s.input.NormalSource = GeometricNormalSource::RendererFaceNormals;
    // The scene setting and the shader variant have to agree: the flag travels in the parameters,
    // and the kernel below is built for face normals.
    s.settings.ShadingNormals = true;  // flag 16: the shading record is prepared too
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        V3 face;
        V3 shadingIn;
        V3 faceOut;
        std::array<float, 4> shadingOut;
    };
    const Case cases[] = {
        {{0, 0, 2}, {0, 0, 3}, {0, 0, 1}, {0, 0, 1, 1}},    // already facing the camera
        {{0, 0, -1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1, 1}},   // away: flipped
        {{0, 0, 1}, {0, 0, -1}, {0, 0, 1}, {0, 0, 1, 1}},   // shading behind the face: flipped
        {{0, 0, 1}, {nan, 0, 1}, {0, 0, 1}, {0, 0, 0, 0}},  // non-finite shading normals become zero
        {{0, 0, 1}, {inf, 0, 1}, {0, 0, 1}, {0, 0, 0, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0, 0}},  // no face normal: no shading either
    };
    // Rows 2, 5, 8, 11, 14 and 17 keep the cases apart. The finite non-zero normals lie along z,
    // and rays have z = -1, so the sign of their z alone decides whether they face the camera,
    // whatever the row.
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        // The pixels sit at the image centre column, where the view ray is nearly -z.
        s.SetGeometry(16, 2 + 3 * i, 5.0f);
        s.SetVec(s.normals, 16, 2 + 3 * i, cases[i].face, 0.0f);
        s.SetVec(s.shading, 16, 2 + 3 * i, cases[i].shadingIn, 1.0f);
    }
    s.SetVec(s.shading, 0, 0, {0, 0, 1}, 1.0f);  // sky: the shading record is cleared
    GatherRun run;
    ASSERT_TRUE(run.Run(s, {BuildDiffuseGiNormalShader(true)}));
    const std::vector<float> normals = run.runner.Read<float>(run.normals);
    const std::vector<float> shading = run.runner.Read<float>(run.shading);
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto n = At(normals, 16, 2 + 3 * i);
        // The expected face normal doubles as the validity flag: only the last case has a zero
        // vector, and it must read back w = 0.
        const bool valid = Dot(cases[i].faceOut, cases[i].faceOut) > 0;
        EXPECT_EQ(n[3], valid ? 1.0f : 0.0f);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(n[c], cases[i].faceOut[c], 1e-6f);
        }
        EXPECT_EQ(At(shading, 16, 2 + 3 * i), cases[i].shadingOut);
    }
    EXPECT_EQ(At(shading, 0, 0), (std::array<float, 4>{0, 0, 0, 0}));
}

// The normal kernel against the float preparation of the reference, buffer texel against viewport-dense
// index: a floor with a wall and a box reconstructed from depth, a two-sided strip, a sky band and depths
// outside the planes; then face and shading normals.
TEST(GiLavapipeNormalKernel, NormalsEqualTheFloatReferencePreparation) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const V3 wall{0, 0, 1};
    const V3 floor = Normalised({0, 0.7f, 0.7f});
    const V3 box = Normalised({0.5f, 0.3f, 1.0f});
    for (const bool faceNormals : {false, true}) {
        SCOPED_TRACE(faceNormals ? "face normals" : "from depth");
        Scene s;
        s.input.NormalSource =
            faceNormals ? GeometricNormalSource::RendererFaceNormals : GeometricNormalSource::FromDepth;
        s.settings.ShadingNormals = faceNormals;
        const V3 p0 = {0, 0, -5};
        for (std::uint32_t y = 3; y < kH; ++y) {  // rows 0 to 2 stay sky
            for (std::uint32_t x = 0; x < kW; ++x) {
                V3 n = y < 12 ? wall : floor;
                float scale = 1.0f;
                if (x >= 20 && x < 28 && y >= 14 && y < 20) {
                    // The box plane is moved to 0.8 of its distance, so it passes through (0, 0,
                    // -4) and stands in front of the floor. That gives depth steps on which the
                    // reconstruction has to pick its neighbours as the reference does.
                    n = box;
                    scale = 0.8f;
                }
                const std::uint32_t cls = (x >= 6 && x < 10 && y < 12) ? 2 : 1;
                s.SetGeometry(x, y, scale * Dot(n, p0) / Dot(n, s.Ray(x + 0.5f, y + 0.5f)), cls);
                // Every fifth diagonal carries a reversed face normal, so the comparison covers
                // turning normals towards the camera. These values matter only in the face-normal
                // pass; in the depth pass the kernel has to overwrite them.
                s.SetVec(s.normals, x, y, (x + y) % 5 == 0 ? V3{-n[0], -n[1], -n[2]} : n, 0.0f);
                // Every third diagonal gets an awkward shading normal. On the wall it is (0, 0,
                // -1), straight behind the face; on the floor it is perpendicular to the face
                // normal, since 0.5 - 0.5 = 0, which tests the boundary of the flip.
                s.SetVec(s.shading, x, y, (x + y) % 3 == 0 ? V3{-n[0], n[1], -n[2]} : n, 1.0f);
            }
        }
        for (std::uint32_t x = 2; x < 6; ++x) {
            s.depth[16 * kW + x] = -0.01f;    // nearer than the near plane
            s.depth[8 * kW + x + 20] = 1.5f;  // beyond the far plane
        }
        // The reference takes the same scene in its own shape: three tightly packed floats per
        // pixel instead of four. The viewport equals the buffer here, so one index serves both
        // sides.
        GatherInput in = s.input;
        in.Depth = s.depth;
        in.Classes.assign(s.classes.begin(), s.classes.end());
        in.Radiance.assign(3 * kW * kH, 0.0f);
        // The flag is part of the loop condition, so in the depth pass the loop never runs and
        // both normal arrays stay empty.
        for (std::size_t i = 0; i < std::size_t{kW} * kH && faceNormals; ++i) {
            for (int c = 0; c < 3; ++c) {
                in.FaceNormals.push_back(s.normals[4 * i + c]);
                in.ShadingNormals.push_back(s.shading[4 * i + c]);
            }
        }
        ASSERT_STREQ(ValidateGatherInput(in), "");
        const PreparedGeometry cpu = PrepareGeometryF32(in);
        GatherRun run;
        ASSERT_TRUE(run.Run(s, {BuildDiffuseGiNormalShader(faceNormals)}));
        const std::vector<float> normals = run.runner.Read<float>(run.normals);
        const std::vector<float> shading = run.runner.Read<float>(run.shading);
        // An absolute term covers components near zero and a relative one the rest: a component of
        // 1 may differ by about 1e-4. A NaN on either side compares false and fails the assertion.
        const auto near = [](float gpu, double ref) { return std::abs(gpu - ref) <= 1e-6 + 1e-4 * std::abs(ref); };
        std::size_t withNormal = 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::size_t i = std::size_t{y} * kW + x;
                const auto n = At(normals, x, y);
                const Vec3& c = cpu.Normals[i];
                // The reference has no flag and marks a missing normal with a zero vector, while
                // the kernel also writes w = 0. This line maps one convention onto the other.
                const bool has = c.x != 0 || c.y != 0 || c.z != 0;
                withNormal += has ? 1 : 0;
                ASSERT_EQ(n[3], has ? 1.0f : 0.0f) << x << ", " << y;
                ASSERT_TRUE(near(n[0], c.x) && near(n[1], c.y) && near(n[2], c.z)) << x << ", " << y;
                if (faceNormals) {
                    const auto g = At(shading, x, y);
                    const Vec3& sc = cpu.ShadingNormals[i];
                    ASSERT_TRUE(near(g[0], sc.x) && near(g[1], sc.y) && near(g[2], sc.z)) << x << ", " << y;
                }
            }
        }
        // Keeps the comparison from passing because both sides found nothing. Below the sky band
        // are 32 * 21 = 672 texels, and the bound asks for more than 656. Without the eight texels
        // of unusable depth 664 remain, so at most seven others may lack a normal.
        EXPECT_GT(withNormal, std::size_t{kW} * (kH - 3) - 16);
    }
}

// The kernel's section tangent at section s, as its main computes it.
std::array<float, 2> LobeComponents(const Scene& s, V3 p, V3 n, std::uint32_t section) {
    const V3 v = Normalised({-p[0], -p[1], -p[2]});
    // Switches the helper axis when v is nearly parallel to x, since the cross product below would
    // then be close to zero and its normalisation unstable.
    const V3 axis = std::fabs(v[0]) < 0.9f ? V3{1, 0, 0} : V3{0, 1, 0};
    const V3 e1 =
        Normalised({axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2], axis[0] * v[1] - axis[1] * v[0]});
    const V3 e2 = {v[1] * e1[2] - v[2] * e1[1], v[2] * e1[0] - v[0] * e1[2], v[0] * e1[1] - v[1] * e1[0]};
    // Sections are spread over half a turn, because each one covers both directions along its
    // tangent. With 4 sections and a rotation of 0.25 the first angle is pi / 16, or 11.25
    // degrees, and the others follow at 45 degree steps.
    const float phi = kPi * (static_cast<float>(section) + static_cast<float>(s.settings.Rotation)) /
                      static_cast<float>(s.settings.Sections);
    const V3 t = {e1[0] * std::cos(phi) + e2[0] * std::sin(phi), e1[1] * std::cos(phi) + e2[1] * std::sin(phi),
                  e1[2] * std::cos(phi) + e2[2] * std::sin(phi)};
    return {Dot(n, v), Dot(n, t)};
}

TEST(GiLavapipePlainGather, OpenSurroundingsGiveTheLobeMassAndNoLight) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const std::uint32_t x = 16, y = 12;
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
        // The fill has to come before SetGeometry, which gives the receiver its class 1 again. The
        // radiance of 4 everywhere means that a sample wrongly taken as a surface would show up as
        // light.
        std::fill(s.classes.begin(), s.classes.end(), c.surroundings);
        std::fill(s.radiance.begin(), s.radiance.end(), 4.0f);
        s.SetGeometry(x, y, z);
        const V3 r = s.Ray(x + 0.5f, y + 0.5f);
        const V3 p = {r[0] * z, r[1] * z, r[2] * z};
        const V3 n = c.cameraFacing ? Normalised({-p[0], -p[1], -p[2]}) : Normalised({0.5f, 0.2f, 1.0f});
        // The normal is uploaded directly and the normal kernel is not run, so the gather kernel
        // is tested on its own.
        s.SetVec(s.normals, x, y, n, 1.0f);
        GatherRun run;
        ASSERT_TRUE(run.Run(s, {BuildDiffuseGiGatherShader()}));
        const std::vector<float> results = run.runner.Read<float>(run.results);
        const std::vector<float> aux = run.runner.Read<float>(run.aux);
        const auto jA = At(results, x, y);
        const auto a = At(aux, x, y);
        float expected = 0.0f;
        for (std::uint32_t section = 0; section < s.settings.Sections; ++section) {
            // Integrates the lobe weight over the whole range from -pi to pi, as nothing blocks
            // the section. The kernel must reach the same average over sections. For a normal
            // along v the tangent component is 0 and each section gives pi * (1 / pi) = 1.
            const auto ab = LobeComponents(s, p, n, section);
            expected += kPi * SectorWeightAnalyticF32(ab[0], ab[1], -kPi, kPi);
        }
        expected /= static_cast<float>(s.settings.Sections);
        EXPECT_EQ(jA[0], 0.0f);
        EXPECT_EQ(jA[1], 0.0f);
        EXPECT_EQ(jA[2], 0.0f);
        EXPECT_NEAR(jA[3], expected, 2e-6f);
        if (c.cameraFacing) {
            EXPECT_NEAR(jA[3], 1.0f, 2e-6f);  // pi times the section mass of a normal along v
        }
        EXPECT_GT(a[2], 0.0f);                                             // candidates were scheduled
        EXPECT_EQ(a[0], c.surroundings == 3 ? 1.0f : 0.0f);                // sky counts as valid
        EXPECT_EQ(a[1], 1.0f);                                             // done
        EXPECT_EQ(a[3], 0.0f);                                             // no sector occupied
        EXPECT_EQ(At(results, 0, 0), (std::array<float, 4>{0, 0, 0, 1}));  // not a receiver
    }
}

TEST(GiLavapipePlainGather, UnusableDepthsAndDegenerateSectionsLeaveTheDefaults) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const std::uint32_t x = 16, y = 12;
    struct Case {
        const char* name;
        float z;
        bool overflowingSection;
    };
    for (const Case c : {Case{"below the near plane", 0.0999f, false}, Case{"beyond the far plane", 100.01f, false},
                         Case{"a later section overflows", 5.0f, true}}) {
        SCOPED_TRACE(c.name);
        Scene s;
        std::fill(s.radiance.begin(), s.radiance.end(), 2.0f);
        // A lit plate of 8 x 8 texels surrounds the tested pixel, so a kernel that gathered there
        // despite the bad input would not return the defaults. The pixel itself is overwritten
        // afterwards.
        for (std::uint32_t yy = 8; yy < 16; ++yy) {
            for (std::uint32_t xx = 12; xx < 20; ++xx) {
                s.SetGeometry(xx, yy, 4.0f);
                s.SetVec(s.normals, xx, yy, {0, 0, 1}, 1.0f);
            }
        }
        s.SetGeometry(x, y, c.z);
        s.SetVec(s.normals, x, y, Normalised({0.4f, 0.3f, 1.0f}), 1.0f);
        if (c.overflowingSection) {
            // A vanishing ax: section 0's tangent has no x component and stays finite; section 1's screen
            // direction overflows, which abandons the pixel after section 0 was summed.
            s.input.Camera.Ax = 1.0e-30;
            s.input.Camera.Cx = 0.0;
            s.settings.Rotation = 0.0;
        }
        GatherRun run;
        ASSERT_TRUE(run.Run(s, {BuildDiffuseGiGatherShader()}));
        const std::vector<float> aux = run.runner.Read<float>(run.aux);
        // An accessibility of 1 alone could also mean an open receiver. The all-zero auxiliary
        // record, with its done flag at 0, is what tells an abandoned pixel apart.
        EXPECT_EQ(At(run.runner.Read<float>(run.results), x, y), (std::array<float, 4>{0, 0, 0, 1}));
        EXPECT_EQ(At(aux, x, y), (std::array<float, 4>{0, 0, 0, 0}));
        // A neighbour on the plate is gathered unless every section overflows there too.
        EXPECT_EQ(At(aux, x + 1, y)[1], c.overflowingSection ? 0.0f : 1.0f);
        // Checks that the pack kernel carries the verdict on: a pixel the gather left undone gets
        // an all-zero geometry record, while a gathered neighbour gets 1 in its third component
        // and its linear depth, 4, in the fourth.
        GatherRun pack;
        ASSERT_TRUE(pack.Run(s, {BuildDiffuseGiPackShader(false)}, true, &aux));
        const std::vector<float> geometry = pack.runner.Read<float>(7);
        EXPECT_EQ(At(geometry, x, y), (std::array<float, 4>{0, 0, 0, 0}));
        if (!c.overflowingSection) {
            const auto neighbour = At(geometry, x + 1, y);
            EXPECT_EQ(neighbour[2], 1.0f);
            EXPECT_NEAR(neighbour[3], 4.0f, 1e-5f);
        }
    }
}

// A camera-facing receiver at the bottom of a pit whose raised rim has one radiance: every sector the rim
// covers moves its lobe weight from A into J / radiance, so the two add up to the section mass, 1.
TEST(GiLavapipePlainGather, ARimMovesLobeWeightFromAccessibilityIntoLight) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const std::uint32_t x = 16, y = 12;
    const float z = 5.0f;
    struct Case {
        const char* name;
        std::uint32_t rimClass;
        V3 rimNormal;
        bool lit;
    };
    // Filled by the first case and compared against by the other two, so the two-sided rim has to
    // stay first in the list.
    std::array<float, 4> twoSided{};
    for (const Case c :
         {Case{"two-sided rim", 2, {0, 0, 1}, true}, Case{"rim facing the receiver", 1, {0, 0, -1}, true},
          Case{"rim showing its back", 1, {0, 0, 1}, false}}) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.settings.Radius = 1.0;
        s.settings.Sections = 8;
        s.settings.Sectors = 64;
        std::fill(s.radiance.begin(), s.radiance.end(), 2.0f);
        for (std::uint32_t yy = 0; yy < kH; ++yy) {
            for (std::uint32_t xx = 0; xx < kW; ++xx) {
                const int dx = static_cast<int>(xx) - static_cast<int>(x);
                const int dy = static_cast<int>(yy) - static_cast<int>(y);
                const int d2 = dx * dx + dy * dy;
                // The rim is a disc of radius 3 pixels without its centre, 0.2 nearer to the
                // camera than the receiver. At depth 4.8 a pixel spans 0.24, so the rim reaches
                // about 0.72 sideways and stays within the radius of 1. Everything outside it is
                // sky.
                if (d2 > 0 && d2 <= 9) {
                    s.SetGeometry(xx, yy, 4.8f, c.rimClass);
                    s.SetVec(s.normals, xx, yy, c.rimNormal, 1.0f);
                }
            }
        }
        s.SetGeometry(x, y, z);
        const V3 r = s.Ray(x + 0.5f, y + 0.5f);
        s.SetVec(s.normals, x, y, Normalised({-r[0], -r[1], -r[2]}), 1.0f);
        GatherRun run;
        ASSERT_TRUE(run.Run(s, {BuildDiffuseGiGatherShader()}));
        const auto jA = At(run.runner.Read<float>(run.results), x, y);
        const auto aux = At(run.runner.Read<float>(run.aux), x, y);
        EXPECT_LT(jA[3], 0.95f);
        EXPECT_GT(jA[3], 0.0f);
        EXPECT_GT(aux[3], 0.0f);  // occupied sectors
        EXPECT_EQ(aux[1], 1.0f);
        if (c.lit) {
            EXPECT_GT(jA[0], 0.0f);
            // Exact equality holds because the three channels carry the same radiance through the
            // same arithmetic.
            EXPECT_EQ(jA[0], jA[1]);
            EXPECT_EQ(jA[0], jA[2]);
            // Dividing by the radiance of 2 turns light back into lobe weight. With an
            // accessibility of 0.7, for example, the light would have to be 0.6, as 0.6 / 2 + 0.7
            // = 1.
            EXPECT_NEAR(jA[0] / 2.0f + jA[3], 1.0f, 1e-4f);
        } else {
            // A back face occludes as much as a lit rim but gives no light.
            EXPECT_EQ(jA[0], 0.0f);
            EXPECT_NEAR(jA[3], twoSided[3], 1e-6f);
        }
        if (c.rimClass == 2) {
            twoSided = jA;
        } else if (c.lit) {
            // Occlusion depends on where the rim is and not on which way it faces, so the
            // one-sided rim must leave the same accessibility as the two-sided one.
            EXPECT_NEAR(jA[3], twoSided[3], 1e-6f);
        }
    }
}

}  // namespace
