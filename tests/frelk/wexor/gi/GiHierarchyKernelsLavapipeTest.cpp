// The depth-hierarchy kernels on lavapipe over hand-built scenes: a tilted plane reducing to planar cells,
// blocks broken by a two-sided child, a sky texel or a missing normal, odd viewport extents, a one-pixel
// viewport and the SH sums of one texel; and the guide update kernel over hand-written regions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiKernelLayouts.h"
#include "frelk/wexor/gi/HierarchySettings.h"
#include "frelk/wexor/gi/kernels/DiffuseGiHierarchyShaders.h"
#include "frelk/wexor/gi/kernels/GatherShaderParams.h"
#include "frelk/wexor/gi/kernels/M4ShaderParams.h"
#include "frelk/wexor/gi/reference/DepthHierarchy.h"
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

// These bits sit in the low byte of a cell's flag word and combine freely: a texel on a one-sided
// plane reads 3, the same texel marked two-sided reads 7.
constexpr std::uint32_t kGeometry = 1, kPlanar = 2, kTwoSided = 4, kSky = 8, kUnavailable = 16;

using V3 = std::array<float, 3>;

float Dot(V3 a, V3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

V3 Normalised(V3 v) {
    // A zero vector would divide by zero here, which is why the case of a missing normal hands its
    // zeros to Set directly.
    const float l = std::sqrt(Dot(v, v));
    return {v[0] / l, v[1] / l, v[2] / l};
}

std::vector<std::uint32_t> Spirv(const std::string& source) {
    const auto compiled = CompileGlsl(source, ShaderStage::Compute, "hierarchy", TargetEnvironment::Vulkan1_2);
    // EXPECT only records the failure, with the compiler log, and the function still returns
    // whatever words it has. The caller goes on with them.
    EXPECT_TRUE(compiled.ok) << compiled.log;
    return compiled.words;
}

// One hierarchy cell as the kernels write it, 12 floats or 48 bytes: v[0..2] hold inverse depth
// and its x and y gradient, v[3] a packed integer, v[4..6] the normal, v[7] the smallest depth,
// v[8..10] the radiance and v[11] the largest depth.
struct Cell {
    std::array<float, 12> v;
    // v[3] carries integer bits, not a number, so it is copied out with memcpy rather than
    // converted. The low 8 bits are the flags.
    std::uint32_t Flags() const {
        std::uint32_t bits;
        std::memcpy(&bits, &v[3], 4);
        return bits & 0xFFu;
    }
    // The upper 24 bits count the covered texels, sky included: the word 0x403 means 4 texels with
    // flags 3.
    std::uint32_t Count() const {
        std::uint32_t bits;
        std::memcpy(&bits, &v[3], 4);
        return bits >> 8;
    }
};

// A viewport of linear depth over [0.1, 100] with a symmetric camera; every texel starts as sky.
struct Frame {
    // w and h must stay declared ahead of the vectors, because members are initialised in
    // declaration order and the vector sizes are computed from them.
    std::uint32_t w, h;
    GatherInput input;
    HierarchySettings hierarchy;
    std::vector<float> depth;
    std::vector<std::uint32_t> classes;
    std::vector<float> radiance;
    std::vector<float> normals;
    std::vector<float> cells;
    std::vector<float> sh;

    Frame(std::uint32_t width, std::uint32_t height, std::uint32_t levels)
        : w(width),
          h(height),
          depth(w * h, 0.0f),
          classes(w * h, 3),
          radiance(w * h * 4, 0.0f),
          normals(w * h * 4, 0.0f) {
        input.BufferWidth = input.ViewportWidth = w;
        input.BufferHeight = input.ViewportHeight = h;
        // Ray shows how the last six numbers are used: x runs from -0.8 at the left edge to 0.8 at
        // the right, y from 0.6 at the top to -0.6 at the bottom.
        input.Camera = {DepthEncoding::Linear, 0.1, 100.0, 1.6, 0.0, -0.8, 0.0, -1.2, 0.6};
        // The planarity cases were drawn for these tolerances, looser than the record's defaults.
        hierarchy = {levels, 0.02, 0.95, 0};
    }

    // The view ray through a position in pixels, where a texel's centre is at +0.5. Its z is -1,
    // so multiplying it by a depth gives the view-space point at that depth.
    V3 Ray(float px, float py) const {
        const DepthCamera& c = input.Camera;
        const float u = px / w, v = py / h;
        return {static_cast<float>(c.Ax * u + c.Bx * v + c.Cx), static_cast<float>(c.Ay * u + c.By * v + c.Cy), -1.0f};
    }

    // Takes the view depth z and stores it as the linear fraction of the 0.1 to 100 range: z = 5
    // becomes 4.9 / 99.9, about 0.049. The fourth float of the normal and radiance entries stays
    // 0.
    void Set(std::uint32_t x, std::uint32_t y, float z, V3 n, V3 rgb, std::uint32_t cls = 1) {
        const std::uint32_t i = y * w + x;
        depth[i] = static_cast<float>((z - 0.1) / (100.0 - 0.1));
        classes[i] = cls;
        for (int c = 0; c < 3; ++c) {
            normals[i * 4 + c] = n[c];
            radiance[i * 4 + c] = rgb[c];
        }
    }

    // The plane through (0, 0, -5) with normal n, over every texel.
    void Plane(V3 n) {
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                // Depth is sampled at the texel centre. The radiance pattern changes from texel to
                // texel, so an average taken over the wrong children would show.
                Set(x, y, PlaneDepth(n, x + 0.5f, y + 0.5f), n, {0.1f * (x % 4), 0.5f, 0.2f * (y % 3)});
            }
        }
    }

    static float PlaneInverseDepth(const Frame& f, V3 n, float px, float py) {
        // A point z * ray lies on the plane when z * Dot(n, ray) equals Dot(n, (0, 0, -5)), hence
        // this quotient for 1/z. For n = (0, 0, 1) it is -1 / -5 = 0.2. The result is affine in px
        // and py, which is what lets a cell describe a plane by one value and two gradients. n
        // must have a non-zero z.
        return Dot(n, f.Ray(px, py)) / Dot(n, V3{0, 0, -5});
    }
    float PlaneDepth(V3 n, float px, float py) const { return 1.0f / PlaneInverseDepth(*this, n, px, py); }

    // Uploads the frame, builds level 0 and then each coarser level on the GPU, and reads the
    // cells and SH sums back. Returns false if there is no valid runner or the dispatches fail,
    // and the results are then not filled in.
    bool Run() {
        GiComputeRunner runner;
        if (!runner.Valid()) {
            return false;
        }
        const GatherShaderParams gather = MakeGatherShaderParams(input, GatherSettings{});
        const M4ShaderParams base =
            MakeM4ShaderParams(input, GatherSettings{}, hierarchy, nullptr, nullptr, nullptr, false);
        const std::uint32_t levels = base.features[2];
        const std::uint64_t cellCount = HierarchyCellCount(w, h, levels);
        // An SH order N has (N + 1) squared coefficients, so order 2 gives 9. Order 0 is treated
        // as SH switched off, not as a single coefficient.
        const std::uint32_t shCount = base.features[3] == 0 ? 0 : (base.features[3] + 1) * (base.features[3] + 1);
        const VkDeviceSize stride = std::max<VkDeviceSize>(runner.UniformOffsetAlignment(), sizeof(M4ShaderParams));
        for (std::size_t b = 0; b < kGatherTypes.size(); ++b) {
            // The default of four floats per texel is enough for the depth, class, radiance and
            // normal inputs. The floor of 16 bytes keeps a buffer from being empty or tiny on a
            // one-pixel viewport.
            VkDeviceSize size = std::max<VkDeviceSize>(16, std::size_t{w} * h * 16);
            VkDeviceSize range = 0;
            if (b == 0) {
                size = sizeof(gather);
            } else if (b == 7) {
                size = stride * levels;
                // The buffer holds one parameter block per level but the binding sees just one
                // block at a time; the dynamic offset of each dispatch picks which.
                range = sizeof(M4ShaderParams);
            } else if (b == 8) {
                // 48 bytes is the 12 floats of Cell, so the two must change together.
                size = cellCount * 48;
            } else if (b == 9) {
                // Each coefficient takes four floats. With SH off the product is 0 and the 16-byte
                // floor still gives the binding a buffer.
                size = std::max<VkDeviceSize>(16, cellCount * shCount * 16);
            }
            runner.AddBuffer(kGatherTypes[b], size, range);
        }
        runner.Upload(0, &gather, sizeof(gather));
        for (std::uint32_t l = 0; l < levels; ++l) {
            M4ShaderParams p = base;
            // The blocks differ in this entry alone: it tells the reduce kernel which level it is
            // writing.
            p.build[0] = l;
            runner.Upload(7, &p, sizeof(p), l * stride);
        }
        runner.Upload(1, depth);
        runner.Upload(2, classes);
        runner.Upload(3, radiance);
        runner.Upload(4, normals);
        // Group counts round up to cover partial 8 x 8 groups: 97 x 61 texels need 13 x 8 groups.
        // The leading 0 selects the level-0 shader, the first in the list passed to Run below.
        std::vector<GiDispatch> dispatches = {{0, (w + 7) / 8, (h + 7) / 8, {0}}};
        // Each level is reduced from the finer one before it, so the dispatches must stay in
        // ascending order. Their group counts come from the extents of the level being written.
        for (std::uint32_t l = 1; l < levels; ++l) {
            dispatches.push_back(
                {1, (base.level[l][0] + 7) / 8, (base.level[l][1] + 7) / 8, {static_cast<std::uint32_t>(l * stride)}});
        }
        if (!runner.Run(
                {Spirv(BuildDiffuseGiHierarchyLevel0Shader(true)), Spirv(BuildDiffuseGiHierarchyReduceShader(true))},
                dispatches)) {
            return false;
        }
        cells = runner.Read<float>(8);
        sh = runner.Read<float>(9);
        // At finds cells through this copy, so it may be called only after a Run that returned
        // true.
        params = base;
        return true;
    }

    Cell At(std::uint32_t level, std::uint32_t x, std::uint32_t y) const {
        // Levels share one array. For a level, entry 0 is its width, entry 1 its height and entry
        // 2 the index of its first cell, with cells stored row by row: in a level 8 wide, cell (1,
        // 1) is 9 past the first.
        const std::size_t index = params.level[level][2] + std::size_t{y} * params.level[level][0] + x;
        Cell c;
        std::copy(cells.begin() + index * 12, cells.begin() + index * 12 + 12, c.v.begin());
        return c;
    }

    M4ShaderParams params;
};

// Each case builds the same tilted plane, spoils at most one texel of the top left 2 x 2 block,
// and checks both that texel's level-0 flags and the level-1 cell above the block.
TEST(GiLavapipeHierarchy, TwoByTwoBlocksOfAPlaneAndWhatBreaksThem) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const V3 n = Normalised({0.3f, -0.2f, 1.0f});
    struct Case {
        const char* name;
        void (*spoil)(Frame&, V3);
        std::uint32_t spoilt;  // level-0 flags of texel (1, 0), (1, 1) or (0, 1) as spoilt
        std::uint32_t flags;   // the level-1 cell's
    };
    const Case cases[] = {
        {"one plane", [](Frame&, V3) {}, kGeometry | kPlanar, kGeometry | kPlanar},
        {"one two-sided child",
         [](Frame& f, V3 n) {
             // Depth and normal remain exactly those of the plane, so the class 2 is the sole
             // reason for the parent to lose its planar flag. The child itself stays planar.
             f.Set(1, 0, f.PlaneDepth(n, 1.5f, 0.5f), n, {0.1f, 0.5f, 0.0f}, 2);
         },
         kGeometry | kPlanar | kTwoSided, kGeometry},
        {"a sky texel", [](Frame& f, V3) { f.classes[1 * f.w + 1] = 3; }, kSky, kSky},
        {"a texel without a normal",
         [](Frame& f, V3 n) {
             // The class stays 1 and the depth stays on the plane, so only the zero normal makes
             // this texel unavailable. A single such child makes the parent unavailable too.
             f.Set(0, 1, f.PlaneDepth(n, 0.5f, 1.5f), {0, 0, 0}, {0, 0, 0});
         },
         kUnavailable, kUnavailable},
    };
    // Runs parallel to cases, entry for entry. The first case spoils nothing and simply checks
    // texel (1, 0) as an intact one.
    const std::array<std::array<std::uint32_t, 2>, 4> spoiltAt = {{{1, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Frame f(8, 8, 2);
        f.Plane(n);
        c.spoil(f, n);
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.At(0, spoiltAt[i][0], spoiltAt[i][1]).Flags(), c.spoilt);
        const Cell parent = f.At(1, 0, 0);
        // Sky children keep +INF and -INF, so the bounds over all four are those over the geometry.
        float zmin = INFINITY, zmax = -INFINITY;
        V3 mean = {0, 0, 0};
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 2; ++x) {
                const Cell child = f.At(0, x, y);
                zmin = std::min(zmin, child.v[7]);
                zmax = std::max(zmax, child.v[11]);
                for (int k = 0; k < 3; ++k) {
                    // The expected radiance is the plain average, each of the four children
                    // weighing the same.
                    mean[k] += child.v[8 + k] / 4.0f;
                }
            }
        }
        EXPECT_EQ(parent.Flags(), c.flags);
        // The count covers all four texels even when one is sky or has no normal, so it cannot
        // serve as a count of usable geometry.
        EXPECT_EQ(parent.Count(), 4u);
        // The bounds are compared exactly, since a minimum or maximum picks one of the children's
        // values and does no rounding.
        EXPECT_EQ(parent.v[7], zmin);
        EXPECT_EQ(parent.v[11], zmax);
        EXPECT_LT(zmin, zmax);
        // A cell that is not planar has its plane and normal zeroed, so there is nothing further
        // to compare for it.
        if ((c.flags & kPlanar) == 0) {
            EXPECT_EQ(parent.v[0], 0.0f);
            EXPECT_EQ(parent.v[4], 0.0f);
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(parent.v[4 + k], n[k], 1e-5f);
            EXPECT_NEAR(parent.v[8 + k], mean[k], 1e-6f);
        }
        // The parent's plane gives 1/z of the surface at every corner of its four children.
        for (float py : {0.0f, 1.0f, 2.0f}) {
            for (float px : {0.0f, 1.0f, 2.0f}) {
                const float expected = Frame::PlaneInverseDepth(f, n, px, py);
                // v[0] is the value at the cell's centre, pixel position (1, 1) for this 2 x 2
                // cell, and the gradients are per pixel. At corner (0, 2) the sum is v[0] - v[1] +
                // v[2].
                const float got = parent.v[0] + parent.v[1] * (px - 1.0f) + parent.v[2] * (py - 1.0f);
                EXPECT_NEAR(got, expected, 1e-5f * expected) << px << ", " << py;
            }
        }
    }
}

TEST(GiLavapipeHierarchy, OddExtentsAndAOnePixelViewport) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    struct Case {
        std::uint32_t w, h, levels;
    };
    // 97 x 61 leaves partial cells on the right and bottom edges of the coarser levels. The 1 x 1
    // frame asks for eight levels, so the same single texel must pass unchanged through each of
    // them.
    for (const Case c : {Case{97, 61, 5}, Case{1, 1, 8}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Frame f(c.w, c.h, c.levels);
        f.Plane({0, 0, 1});  // camera-facing at z = 5: 1/z is 0.2 everywhere
        ASSERT_TRUE(f.Run());
        for (std::uint32_t l = 0; l < c.levels; ++l) {
            const std::uint32_t size = 1u << l;
            // Extents round up, so a leftover strip still gets a cell: at level 4, (97 + 15) / 16
            // = 7 cells across and (61 + 15) / 16 = 4 down.
            ASSERT_EQ(f.params.level[l][0], (c.w + size - 1) / size);
            ASSERT_EQ(f.params.level[l][1], (c.h + size - 1) / size);
            for (std::uint32_t y = 0; y < f.params.level[l][1]; ++y) {
                for (std::uint32_t x = 0; x < f.params.level[l][0]; ++x) {
                    const Cell cell = f.At(l, x, y);
                    // The covered texels are the cell's square clipped to the viewport.
                    const std::uint32_t across = std::min(c.w, (x + 1) * size) - x * size;
                    // For cell (6, 3) of level 4 the width is min(97, 112) - 96 = 1 and the height
                    // min(61, 64) - 48 = 13.
                    const std::uint32_t down = std::min(c.h, (y + 1) * size) - y * size;
                    ASSERT_EQ(cell.Count(), across * down) << "level " << l << " cell " << x << ", " << y;
                    // Clipping at the border must not cost a cell its planar flag, so this holds
                    // at each level, edge cells included.
                    ASSERT_EQ(cell.Flags(), kGeometry | kPlanar) << "level " << l << " cell " << x << ", " << y;
                    ASSERT_NEAR(cell.v[0], 0.2f, 1e-6f);
                    ASSERT_NEAR(cell.v[1], 0.0f, 1e-7f);
                    ASSERT_NEAR(cell.v[2], 0.0f, 1e-7f);
                }
            }
        }
        if (c.w == 97) {
            EXPECT_EQ(f.At(4, 6, 3).Count(), 13u);  // one column of 13 rows
        }
    }
}

// The frame as the CPU reference reads it: three floats of radiance per texel and the face normals.
GatherInput ReferenceInput(const Frame& f) {
    // The copy brings the camera and the buffer and viewport extents along; the per-texel arrays
    // are added below.
    GatherInput in = f.input;
    in.Depth = f.depth;
    in.Classes.assign(f.classes.begin(), f.classes.end());
    in.NormalSource = GeometricNormalSource::RendererFaceNormals;
    // The GPU buffers hold four floats per texel and the reference three, so the fourth is
    // dropped.
    for (std::size_t i = 0; i < std::size_t{f.w} * f.h; ++i) {
        for (int c = 0; c < 3; ++c) {
            in.Radiance.push_back(f.radiance[4 * i + c]);
            in.FaceNormals.push_back(f.normals[4 * i + c]);
        }
    }
    return in;
}

// The kernels against the float build of the reference on 97 x 61 scenes. A cell whose planarity the
// double and the float builds decide differently sits on a tolerance boundary and is exempt.
TEST(GiLavapipeHierarchy, CellsEqualTheFloatReferenceBuild) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const V3 wall{0, 0, 1};
    const V3 floor = Normalised({0, 0.7f, 0.7f});
    const V3 box = Normalised({0.5f, 0.3f, 1.0f});
    const auto rgb = [](std::uint32_t x, std::uint32_t y) { return V3{0.1f * (x % 5), 0.4f, 0.05f * (y % 7)}; };
    struct Scene {
        std::string name;
        std::function<void(Frame&)> build;
    };
    const auto floorAndWall = [&](Frame& f) {
        for (std::uint32_t y = 0; y < f.h; ++y) {
            for (std::uint32_t x = 0; x < f.w; ++x) {
                // Both planes pass through (0, 0, -5). The change at row 32 is a multiple of 16,
                // the cell size at the coarsest of the five levels, so no cell mixes wall and
                // floor. The scenes that follow add edges that do cut through cells.
                const V3 n = y < 32 ? wall : floor;
                f.Set(x, y, f.PlaneDepth(n, x + 0.5f, y + 0.5f), n, rgb(x, y));
            }
        }
    };
    const std::vector<Scene> scenes = {
        {"a floor with a wall", floorAndWall},
        {"a box on a floor",
         [&](Frame& f) {
             floorAndWall(f);
             for (std::uint32_t y = 36; y < 52; ++y) {
                 for (std::uint32_t x = 60; x < 82; ++x) {
                     // Scaling the depth by 0.8 multiplies 1/z by 1.25, so the box face is still
                     // an exact plane. Its columns 60 to 81 and rows 36 to 51 do not line up with
                     // the coarser cells, which gives blocks holding two surfaces.
                     f.Set(x, y, 0.8f * f.PlaneDepth(box, x + 0.5f, y + 0.5f), box, rgb(x, y));
                 }
             }
         }},
        {"a two-sided strip",
         [&](Frame& f) {
             floorAndWall(f);
             for (std::uint32_t y = 0; y < 32; ++y) {
                 for (std::uint32_t x = 40; x < 56; ++x) {
                     // The strip has the wall's own depth and normal, so only the class sets it
                     // apart. Columns 40 to 55 line up with cells of 8 but not of 16, so one-sided
                     // and two-sided children meet at level 4.
                     f.Set(x, y, f.PlaneDepth(wall, x + 0.5f, y + 0.5f), wall, rgb(x, y), 2);
                 }
             }
         }},
        {"a sky band and out-of-range depths",
         [&](Frame& f) {
             floorAndWall(f);
             for (std::uint32_t x = 0; x < f.w; ++x) {
                 for (std::uint32_t y = 0; y < 6; ++y) {
                     // Six rows of sky end in the middle of a 4-texel cell, so level 2 and above
                     // have cells that are part sky, part wall.
                     f.classes[y * f.w + x] = 3;
                 }
             }
             for (std::uint32_t x = 10; x < 21; ++x) {
                 // These texels keep class 1, so the depth alone shows that they are out of range:
                 // -0.01 decodes to about -0.9 and 1.5 to about 150.
                 f.depth[50 * f.w + x] = -0.01f;     // nearer than the near plane
                 f.depth[20 * f.w + x + 50] = 1.5f;  // beyond the far plane
             }
         }},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        Frame f(97, 61, 5);
        scene.build(f);
        const GatherInput in = ReferenceInput(f);
        ASSERT_STREQ(ValidateGatherInput(in), "");
        const PreparedGeometry prepared = PrepareGeometryF32(in);
        // Both sides read the prepared normals, so the comparison is of the hierarchy alone.
        for (std::size_t i = 0; i < prepared.Normals.size(); ++i) {
            // This must come after ReferenceInput has copied the face normals and before Run
            // uploads the frame.
            f.normals[4 * i] = static_cast<float>(prepared.Normals[i].x);
            f.normals[4 * i + 1] = static_cast<float>(prepared.Normals[i].y);
            f.normals[4 * i + 2] = static_cast<float>(prepared.Normals[i].z);
        }
        ASSERT_TRUE(f.Run());
        const DepthHierarchy cpu = BuildDepthHierarchy(in, prepared, f.hierarchy, true);
        // The double build serves only to find the cells whose planarity depends on precision; the
        // values are compared with the float build.
        const DepthHierarchy wide = BuildDepthHierarchy(in, PrepareGeometry(in), f.hierarchy, false);
        ASSERT_EQ(cpu.Levels.size(), 5u);
        std::size_t exempt = 0, compared = 0;
        // An absolute allowance covers references near zero and a relative one the rest: a
        // reference of 0.2 may be missed by 2.1e-5.
        const auto near = [](float gpu, double ref) { return std::abs(gpu - ref) <= 1e-6 + 1e-4 * std::abs(ref); };
        for (std::uint32_t l = 0; l < cpu.Levels.size(); ++l) {
            for (std::uint32_t y = 0; y < cpu.Levels[l].Height; ++y) {
                for (std::uint32_t x = 0; x < cpu.Levels[l].Width; ++x) {
                    const std::uint64_t index = cpu.Levels[l].First + std::uint64_t{y} * cpu.Levels[l].Width + x;
                    const HierarchyCell& c = cpu.Cells[index];
                    // The XOR leaves the bits on which the two builds disagree, and only a
                    // disagreement on the planar bit exempts a cell: flags 3 against 1 give 2. A
                    // difference in another flag is still compared and can fail.
                    if (((c.Flags ^ wide.Cells[index].Flags) & kPlanar) != 0) {
                        ++exempt;
                        continue;
                    }
                    ++compared;
                    const Cell g = f.At(l, x, y);
                    const std::string where =
                        "level " + std::to_string(l) + " cell " + std::to_string(x) + ", " + std::to_string(y);
                    ASSERT_EQ(g.Flags(), c.Flags) << where;
                    ASSERT_EQ(g.Count(), c.Count) << where;
                    ASSERT_EQ(g.v[7], static_cast<float>(c.DepthMin)) << where;
                    ASSERT_EQ(g.v[11], static_cast<float>(c.DepthMax)) << where;
                    const double ref[9] = {c.InverseDepth, c.GradientX,  c.GradientY,  c.Normal.x,  c.Normal.y,
                                           c.Normal.z,     c.Radiance.r, c.Radiance.g, c.Radiance.b};
                    // The order must match ref entry for entry. Slots 3, 7 and 11 are left out
                    // because the flags, count and depth bounds were compared exactly above.
                    const float got[9] = {g.v[0], g.v[1], g.v[2], g.v[4], g.v[5], g.v[6], g.v[8], g.v[9], g.v[10]};
                    for (int k = 0; k < 9; ++k) {
                        ASSERT_TRUE(near(got[k], ref[k]))
                            << where << " value " << k << ": " << got[k] << " vs " << ref[k];
                    }
                }
            }
        }
        std::printf("%s: %zu of %zu cells exempt as tie-sensitive\n", scene.name.c_str(), exempt, exempt + compared);
        // At most about one exempt cell per 20 compared is accepted. The check also fails when
        // nothing was compared, as 0 < 0 is false, so a scene cannot pass by being wholly exempt.
        EXPECT_LT(exempt * 20, compared) << "the fixture sits on tolerance boundaries";
    }
}

TEST(GiLavapipeHierarchy, ShSumsOfOneTexelAndOfSky) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    Frame f(2, 1, 2);
    // Has to be set before Run, which sizes the SH buffer from it. The second texel of the frame
    // is left as the sky it started as.
    f.hierarchy.ShOrder = 2;
    const V3 n = Normalised({0.4f, -0.3f, 0.8f});
    const V3 rgb = {0.7f, 0.2f, 1.5f};
    f.Set(0, 0, 4.0f, n, rgb);
    ASSERT_TRUE(f.Run());
    const double x = n[0], y = n[1], z = n[2];
    const double pi = 3.14159265358979323846;
    // The nine real spherical harmonics up to order 2, evaluated at the normal. The order within
    // the first band is y, z, x.
    const double basis[9] = {0.28209479177387814,
                             0.4886025119029199 * y,
                             0.4886025119029199 * z,
                             0.4886025119029199 * x,
                             1.0925484305920792 * x * y,
                             1.0925484305920792 * y * z,
                             0.31539156525252005 * (3 * z * z - 1),
                             1.0925484305920792 * x * z,
                             0.5462742152960396 * (x * x - y * y)};
    // The weights of the clamped cosine lobe, one value per band: pi, 2 pi / 3 and pi / 4,
    // repeated for the 1, 3 and 5 coefficients of the bands.
    const double cosine[9] = {pi, 2 * pi / 3, 2 * pi / 3, 2 * pi / 3, pi / 4, pi / 4, pi / 4, pi / 4, pi / 4};
    // The fourth channel carries a constant 1 in place of radiance, so it sums the bare lobe and
    // can serve as the weight of the other three.
    const double channels[4] = {rgb[0], rgb[1], rgb[2], 1.0};
    for (int k = 0; k < 9; ++k) {
        for (int c = 0; c < 4; ++c) {
            const double expected = channels[c] * cosine[k] * basis[k];
            // Coefficient k of cell j starts at (9 j + k) * 4. The first red value is 0.7 * pi *
            // 0.2821, about 0.620.
            EXPECT_NEAR(f.sh[k * 4 + c], expected, 1e-5) << "coefficient " << k << " channel " << c;
            EXPECT_EQ(f.sh[(9 + k) * 4 + c], 0.0f) << "sky, coefficient " << k;
            // The level-1 cell sums its two children.
            EXPECT_NEAR(f.sh[(18 + k) * 4 + c], expected, 1e-5) << "level 1, coefficient " << k;
        }
    }
}

}  // namespace

namespace {

// Stores an integer's bits in a float slot of a record. The result has no meaning as a number and
// must be copied, not computed with.
float BinBits(std::uint32_t bin) {
    float f;
    std::memcpy(&f, &bin, 4);
    return f;
}

// The guide update over a 4 x 4 viewport with 2 sections per pixel, regions of 2 x 2 pixels.
struct GuideRun {
    std::uint32_t regionsAcross = 2, regionsDown = 2, bins = 4;
    // 4 x 4 pixels, 2 sections each, 4 floats per record: luminance, density, an entry left at 0,
    // and the bin's bits.
    std::vector<float> records = std::vector<float>(4 * 4 * 2 * 4, 0.0f);
    std::vector<float> stateIn;
    std::vector<float> stateOut, tableOut;

    GuideRun() {
        for (std::size_t i = 3; i < records.size(); i += 4) {
            // A bin of all ones marks a slot without a record. Zero could not do so, since bin 0
            // is a real bin.
            records[i] = BinBits(0xFFFFFFFFu);
        }
    }
    // Records are ordered by row, pixel and then section: pixel (1, 1), section 1 starts at float
    // ((4 + 1) * 2 + 1) * 4 = 44.
    void Record(std::uint32_t x, std::uint32_t y, std::uint32_t s, float luminance, float density, std::uint32_t bin) {
        float* r = &records[((y * 4 + x) * 2 + s) * 4];
        r[0] = luminance;
        r[1] = density;
        r[3] = BinBits(bin);
    }

    // Reads the region and bin counts when called, so a test changes them first. stateIn must hold
    // bins + 1 floats for each region.
    bool Run() {
        GiComputeRunner runner;
        if (!runner.Valid()) {
            return false;
        }
        GatherInput input;
        input.BufferWidth = input.ViewportWidth = 4;
        input.BufferHeight = input.ViewportHeight = 4;
        GatherSettings settings;
        settings.Sections = 2;
        GuideTable table;
        table.RegionsAcross = regionsAcross;
        table.RegionsDown = regionsDown;
        table.RegionSizeLog2 = 1;
        table.Bins = bins;
        // The expectations below show the roles: 0.5 is the share of probability that follows the
        // memory, the rest being uniform, and 0.25 is the rate at which new estimates are blended
        // in.
        const GuidingSettings rates{0.5, 0.25};
        const GatherShaderParams gather = MakeGatherShaderParams(input, settings);
        const M4ShaderParams params =
            MakeM4ShaderParams(input, settings, HierarchySettings{5, 0.02, 0.95, 0}, &table, &rates, nullptr, false);
        const std::size_t regions = std::size_t{regionsAcross} * regionsDown;
        // All 16 bindings get a buffer, and those without a branch below stay at 16 bytes.
        for (std::uint32_t b = 0; b < 16; ++b) {
            VkDeviceSize size = 16;
            VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            if (b == 0) {
                type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
                size = sizeof(gather);
            } else if (b == 7) {
                type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
                size = sizeof(params);
            } else if (b == 11) {
                size = records.size() * 4;
            } else if (b == 13 || b == 14) {
                // Binding 13 is the state read and 14 the state written, both with one float per
                // bin and a validity flag after them.
                size = regions * (bins + 1) * 4;
            } else if (b == 15) {
                // The table has bins + 1 CDF entries followed by bins densities, so 4 bins take 9
                // floats per region.
                size = regions * (2 * bins + 1) * 4;
            }
            runner.AddBuffer(type, size);
        }
        runner.Upload(0, &gather, sizeof(gather));
        runner.Upload(7, &params, sizeof(params));
        runner.Upload(11, records);
        runner.Upload(13, stateIn);
        if (!runner.Run({Spirv(BuildDiffuseGiGuideUpdateShader())}, {{0, 1, 1, {0}}})) {
            return false;
        }
        stateOut = runner.Read<float>(14);
        tableOut = runner.Read<float>(15);
        return true;
    }
};

// Reads as many floats from got as expected has entries, so the caller must point at a range at
// least that long.
void ExpectNear(const float* got, const std::vector<double>& expected, const char* what) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(got[i], expected[i], 1e-6) << what << " [" << i << "]";
    }
}

TEST(GiLavapipeGuideUpdate, BlendsBreaksAndKeepsRegions) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    GuideRun run;
    // Region 0 (pixels 0..1 x 0..1), valid memory 1, 1, 1, 1: records of value 2 / 0.5 = 4 in bin 1 and
    // 1 / 1 = 1 in bin 3 give estimates 0, 2, 0, 0.5; blended at rate 0.25: 0.75, 1.25, 0.75, 0.875.
    run.Record(0, 0, 0, 2.0f, 0.5f, 1);
    run.Record(1, 1, 1, 1.0f, 1.0f, 3);
    // Region 1 (pixels 2..3 x 0..1): a negative value breaks it.
    run.Record(2, 0, 0, 1.0f, 1.0f, 0);
    run.Record(3, 1, 0, -1.0f, 1.0f, 2);
    // Region 2 (pixels 0..1 x 2..3): no records, invalid memory 2, 0, 0, 0 stays as it was.
    // Region 3 (pixels 2..3 x 2..3): one record in bin 4 of 4 breaks it as well.
    run.Record(2, 3, 1, 1.0f, 1.0f, 4);
    // Four rows of five: the memory of the 4 bins, then 1 for valid or 0 for invalid. The
    // estimates divide by the number of records with a bin, not by the region's 8 slots, so region
    // 0 gets 4 / 2 = 2 for bin 1.
    run.stateIn = {1, 1, 1, 1, 1, 3, 3, 3, 3, 1, 2, 0, 0, 0, 0, 5, 5, 5, 5, 1};
    ASSERT_TRUE(run.Run());
    const double pi = 3.14159265358979323846;
    ExpectNear(&run.stateOut[0], {0.75, 1.25, 0.75, 0.875, 1}, "region 0 state");
    // A broken region loses its valid flag together with its memory, although it came in as valid.
    ExpectNear(&run.stateOut[5], {0, 0, 0, 0, 0}, "region 1 state");
    ExpectNear(&run.stateOut[10], {2, 0, 0, 0, 0}, "region 2 state");
    ExpectNear(&run.stateOut[15], {0, 0, 0, 0, 0}, "region 3 state");
    // Probabilities (1 - 0.5) / 4 + 0.5 x memory / 3.625.
    std::vector<double> cdf = {0};
    std::vector<double> densities;
    for (double m : {0.75, 1.25, 0.75, 0.875}) {
        // 3.625 is the sum of the four memories. Bin 1 gets 0.125 + 0.5 * 1.25 / 3.625, about
        // 0.297.
        const double p = 0.125 + 0.5 * m / 3.625;
        cdf.push_back(cdf.back() + p);
        // The bins divide a range of pi evenly, so the density is the probability over a width of
        // pi / 4.
        densities.push_back(p / (pi / 4));
    }
    cdf.back() = 1.0;
    ExpectNear(&run.tableOut[0], cdf, "region 0 CDF");
    ExpectNear(&run.tableOut[5], densities, "region 0 densities");
    // Invalid memory falls back to the uniform table.
    for (int region : {1, 2, 3}) {
        SCOPED_TRACE("region " + std::to_string(region));
        ExpectNear(&run.tableOut[region * 9], {0, 0.25, 0.5, 0.75, 1}, "CDF");
        ExpectNear(&run.tableOut[region * 9 + 5], {1 / pi, 1 / pi, 1 / pi, 1 / pi}, "densities");
    }
}

TEST(GiLavapipeGuideUpdate, BinsBeyondTheArraysAreIgnoredAndTheCdfEndsAtOne) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    GuideRun run;
    run.regionsAcross = 1;
    run.regionsDown = 1;
    run.bins = 40;  // more than the kernel's arrays hold
    run.Record(0, 0, 0, 3.0f, 1.0f, 2);
    // It still counts as a record, so it halves the estimate of bin 2 without adding anything to a
    // sum.
    run.Record(1, 0, 0, 5.0f, 1.0f, 35);  // inside the block's bins but past the arrays: not summed
    run.stateIn.assign(41, 0.0f);
    ASSERT_TRUE(run.Run());
    // Two records with a bin: bin 2 estimates 3 / 2, taken unblended as the memory was invalid.
    std::vector<double> memory(32, 0.0);
    memory[2] = 1.5;
    ExpectNear(&run.stateOut[0], memory, "memory");
    EXPECT_EQ(run.stateOut[40], 1.0f);
    for (std::size_t b = 32; b < 40; ++b) {
        EXPECT_EQ(run.stateOut[b], 0.0f) << "memory past the arrays stays unwritten";
    }
    // 32 bins of (1 - 0.5) / 32, bin 2 gaining 0.5: the CDF rises to 1 at entry 32, with its last entry 1.
    std::vector<double> cdf = {0};
    for (int b = 0; b < 32; ++b) {
        // The entries run 0, 0.015625, 0.03125, then jump to 0.546875 after bin 2 and reach 1
        // after all 32 bins. The minimum keeps rounding from passing 1.
        cdf.push_back(std::min(cdf.back() + 0.5 / 32 + (b == 2 ? 0.5 : 0.0), 1.0));
    }
    cdf.back() = 1.0;
    ExpectNear(&run.tableOut[0], cdf, "CDF");
    EXPECT_EQ(run.tableOut[32], 1.0f);
    // The densities begin after the 41 CDF entries, spaced by the 40 bins asked for, while the bin
    // width is pi / 32 from the 32 in use. The value is 0.515625 * 32 / pi, about 5.25.
    EXPECT_NEAR(run.tableOut[41 + 2], (0.5 / 32 + 0.5) / (3.14159265358979323846 / 32), 1e-5);
}

}  // namespace
