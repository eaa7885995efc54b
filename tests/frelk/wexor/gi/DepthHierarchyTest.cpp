// The reference depth hierarchy and its SH functions: level layout and cell footprints, planes of the
// cells of a true plane against that plane, the reduce's decisions, and the SH basis and clamped-cosine
// coefficients against scipy's numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/HierarchySettings.h"
#include "frelk/wexor/gi/reference/DepthHierarchy.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
constexpr double kPi = std::numbers::pi;

// Parsed on the first call and kept for the whole process, so the references that tests take into
// it with at() stay valid. A file that cannot be read or parsed makes the parse throw, which fails
// the calling test, and the next call tries again.
const nlohmann::json& Oracle() {
    static const nlohmann::json oracle = nlohmann::json::parse(std::ifstream(WEXOR_TEST_GI_ORACLE));
    return oracle;
}

// A viewport filled with the plane whose 1/z at pixel centre (px, py) is a + b px + c py, under the rays
// (2u - 1, 2v - 1, -1) of a linear-depth camera; normals are rebuilt from depth.
GatherInput PlaneFrame(std::uint32_t w, std::uint32_t h, double a, double b, double c) {
    // Near 1 and Far 101 make the depth range exactly 100, which the encoding below relies on. A
    // caller's plane has to keep 1/z between 1/101 and 1 at every pixel centre, or the stored
    // depth leaves 0 to 1.
    GatherInput input;
    input.BufferWidth = w;
    input.BufferHeight = h;
    input.ViewportWidth = w;
    input.ViewportHeight = h;
    input.Camera.Encoding = DepthEncoding::Linear;
    input.Camera.Near = 1.0;
    input.Camera.Far = 101.0;
    input.Camera.Ax = 2.0;
    input.Camera.Cx = -1.0;
    input.Camera.By = 2.0;
    input.Camera.Cy = -1.0;
    input.Depth.resize(std::size_t{w} * h);
    // Class 1 everywhere gives planar geometry cells. The reduce test overwrites a single entry to
    // see what another class does to the parent.
    input.Classes.assign(std::size_t{w} * h, 1);
    input.Radiance.resize(3 * std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            const double z = 1.0 / (a + b * (x + 0.5) + c * (y + 0.5));
            // Linear encoding is (z - Near) / (Far - Near). With a = 0.2, b = 0.001, c = 0.002,
            // pixel (0, 0) has 1/z = 0.2 + 0.0005 + 0.001 = 0.2015, so z is about 4.963 and about
            // 0.0396 is stored. The cast to float is where the plane loses its double precision.
            input.Depth[i] = static_cast<float>((z - 1.0) / 100.0);
            // Red grows with the column and blue with the row, so a cell that averaged the wrong
            // pixels would show it in one of the two.
            input.Radiance[3 * i] = 0.1f * static_cast<float>(x + 1);
            input.Radiance[3 * i + 1] = 0.2f;
            input.Radiance[3 * i + 2] = 0.05f * static_cast<float>(y + 1);
        }
    }
    return input;
}

// Levels lie one after another in a single array, each row by row from its First. Nothing checks
// the range: an x equal to Width reads the next row or level instead of failing, so callers stay
// below the level's size. The reference lives only as long as the hierarchy it points into.
const HierarchyCell& Cell(const DepthHierarchy& h, std::uint32_t level, std::uint32_t x, std::uint32_t y) {
    const HierarchyLevel& l = h.Levels[level];
    return h.Cells[l.First + std::uint64_t{y} * l.Width + x];
}

// The requested level count is held between 1 and 8: asking for 0 builds one level and asking for
// 12 builds eight. Reaching 1 x 1 does not end the build, so a 1 x 1 viewport still gets eight
// levels of one cell each.
TEST(DepthHierarchy, LevelsHoldCeilDividedSizesAndCellsListTheirClippedPixels) {
    struct Case {
        std::uint32_t w, h, levels;
        std::vector<std::vector<std::uint32_t>> sizes;  // width, height, first
    };
    // Each size is the one before halved and rounded up, and First is the running sum of cells.
    // For 5 x 3 that is 15 cells at 0, then 3 x 2 = 6 cells at 15, then 2 x 1 at 21.
    const std::vector<Case> cases = {
        {1, 1, 8, {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {1, 1, 4}, {1, 1, 5}, {1, 1, 6}, {1, 1, 7}}},
        {5, 3, 3, {{5, 3, 0}, {3, 2, 15}, {2, 1, 21}}},
        {5, 3, 0, {{5, 3, 0}}},
        {2, 2, 12, {{2, 2, 0}, {1, 1, 4}, {1, 1, 5}, {1, 1, 6}, {1, 1, 7}, {1, 1, 8}, {1, 1, 9}, {1, 1, 10}}},
    };
    for (const Case& c : cases) {
        const GatherInput input = PlaneFrame(c.w, c.h, 0.2, 0.001, 0.002);
        ASSERT_STREQ(ValidateGatherInput(input), "");
        HierarchySettings settings;
        settings.Levels = c.levels;
        const DepthHierarchy h = BuildDepthHierarchy(input, PrepareGeometry(input), settings, false);
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + "/" + std::to_string(c.levels);
        ASSERT_EQ(h.Levels.size(), c.sizes.size()) << where;
        for (std::size_t l = 0; l < c.sizes.size(); ++l) {
            EXPECT_EQ(h.Levels[l].Width, c.sizes[l][0]) << where << " level " << l;
            EXPECT_EQ(h.Levels[l].Height, c.sizes[l][1]) << where << " level " << l;
            EXPECT_EQ(h.Levels[l].First, c.sizes[l][2]) << where << " level " << l;
        }
        // The count is asked for the levels actually built, not for the requested number. For 5 x
        // 3 on three levels it is 15 + 6 + 2 = 23.
        EXPECT_EQ(h.Cells.size(), HierarchyCellCount(c.w, c.h, static_cast<std::uint32_t>(c.sizes.size())));
    }

    const GatherInput input = PlaneFrame(5, 3, 0.2, 0.001, 0.002);
    HierarchySettings settings;
    settings.Levels = 3;
    const DepthHierarchy h = BuildDepthHierarchy(input, PrepareGeometry(input), settings, false);
    struct Footprint {
        std::uint32_t level, x, y;
        std::vector<std::uint64_t> texels;
    };
    // Texels are pixel indices y * 5 + x in row order, and the order counts because whole vectors
    // are compared. Cell (1, 0) of level 2 spans columns 4 to 7 and rows 0 to 3; clipped to 5 x 3
    // that leaves column 4, so 4, 9 and 14. The last two cells lie outside their level and list
    // nothing.
    const std::vector<Footprint> footprints = {
        {0, 4, 2, {14}},
        {1, 2, 1, {14}},
        {1, 0, 0, {0, 1, 5, 6}},
        {2, 1, 0, {4, 9, 14}},
        {2, 0, 0, {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13}},
        {1, 3, 0, {}},
        {0, 0, 3, {}},
    };
    // The leftover 99 shows that CellTexels replaces the vector's contents: if it appended, the
    // first case would read 99, 14.
    std::vector<std::uint64_t> out = {99};
    for (const Footprint& f : footprints) {
        CellTexels(h, f.level, f.x, f.y, out);
        EXPECT_EQ(out, f.texels) << "level " << f.level << " cell " << f.x << ", " << f.y;
    }
    // The clipped cell counts the pixels it lists.
    EXPECT_EQ(Cell(h, 2, 1, 0).Count, 3u);
    EXPECT_EQ(Cell(h, 1, 2, 1).Count, 1u);
}

// On a true plane every cell is planar, its plane is the plane's 1/z at the cell centre with the plane's
// per-pixel gradients, and its mean radiance is the count-weighted mean of its pixels; in both precisions.
TEST(DepthHierarchy, CellsOfAPlaneCarryThatPlaneInBothPrecisions) {
    // Unequal slopes of opposite sign, so swapped axes or a lost sign cannot pass. Over the 7 x 5
    // viewport 1/z stays between 0.1885 and 0.2245, well inside the depth range.
    const double a = 0.2, b = 0.004, c = -0.003;
    const std::uint32_t w = 7, hgt = 5;
    const GatherInput input = PlaneFrame(w, hgt, a, b, c);
    ASSERT_STREQ(ValidateGatherInput(input), "");
    HierarchySettings settings;
    // Four levels take 7 x 5 through 4 x 3 and 2 x 2 to a single top cell, which the SH sums at
    // the end need.
    settings.Levels = 4;
    settings.ShOrder = 1;
    std::vector<std::uint64_t> texels;
    for (const bool single : {false, true}) {
        const PreparedGeometry geometry = single ? PrepareGeometryF32(input) : PrepareGeometry(input);
        const DepthHierarchy h = BuildDepthHierarchy(input, geometry, settings, single);
        EXPECT_EQ(h.BuiltIn, single ? Precision::Float : Precision::Double);
        // The stored depths are floats, so even the double build sees the plane to about 1e-7.
        const double tolerance = single ? 1e-5 : 1e-6;
        for (std::uint32_t l = 0; l < h.Levels.size(); ++l) {
            const double size = std::ldexp(1.0, static_cast<int>(l));
            for (std::uint32_t y = 0; y < h.Levels[l].Height; ++y) {
                for (std::uint32_t x = 0; x < h.Levels[l].Width; ++x) {
                    const HierarchyCell& cell = Cell(h, l, x, y);
                    const std::string where = std::string(single ? "float" : "double") + " level " + std::to_string(l) +
                                              " cell " + std::to_string(x) + "," + std::to_string(y);
                    ASSERT_EQ(cell.Flags, kCellGeometry | kCellPlanar) << where;
                    // This is the centre of the full, unclipped cell, which may lie outside the
                    // viewport. Cell (1, 1) of level 2 has its centre at (6, 6), below the five
                    // rows, and must still carry the plane's value there: 0.2 + 0.024 - 0.018 =
                    // 0.206.
                    const double cx = (x + 0.5) * size, cy = (y + 0.5) * size;
                    EXPECT_NEAR(cell.InverseDepth, a + b * cx + c * cy, tolerance * a) << where;
                    EXPECT_NEAR(cell.GradientX, b, tolerance * a) << where;
                    EXPECT_NEAR(cell.GradientY, c, tolerance * a) << where;
                    CellTexels(h, l, x, y, texels);
                    ASSERT_EQ(cell.Count, texels.size()) << where;
                    Rgb mean;
                    // The expected values are gathered straight from the pixels of the footprint,
                    // so errors that build up from level to level in the reduce are not hidden.
                    double zmin = INFINITY, zmax = -INFINITY;
                    for (const std::uint64_t t : texels) {
                        mean.r += input.Radiance[3 * t] / texels.size();
                        mean.b += input.Radiance[3 * t + 2] / texels.size();
                        zmin = std::min(zmin, geometry.Depth[t]);
                        zmax = std::max(zmax, geometry.Depth[t]);
                    }
                    EXPECT_NEAR(cell.Radiance.r, mean.r, 1e-6) << where;
                    EXPECT_NEAR(cell.Radiance.b, mean.b, 1e-6) << where;
                    // Taking a minimum or maximum picks one of the values without rounding, so
                    // these need no tolerance of their own, unlike the means above.
                    EXPECT_DOUBLE_EQ(cell.DepthMin, zmin) << where;
                    EXPECT_DOUBLE_EQ(cell.DepthMax, zmax) << where;
                }
            }
        }
        // The SH sums of the top cell are those of all pixels added up.
        ASSERT_EQ(h.ShCount, 4u);
        // The top level has one cell, so its First (35 + 12 + 4 = 51) is also that cell's index.
        // Each cell owns 16 numbers, four for each of the four coefficients, and level 0 cells
        // share their index with the pixels, which is why 16 * p addresses pixel p below.
        const std::uint64_t top = h.Levels.back().First;
        for (std::uint32_t k = 0; k < 16; ++k) {
            double sum = 0.0;
            for (std::uint64_t p = 0; p < std::uint64_t{w} * hgt; ++p) {
                sum += h.Sh[16 * p + k];
            }
            EXPECT_NEAR(h.Sh[16 * top + k], sum, 1e-5) << k;
        }
    }
}

// A 2 x 2 viewport reduced once: what one child changes about the parent.
TEST(DepthHierarchy, TheReduceKeepsPlanarityOnlyForMatchingPlanarChildren) {
    struct Case {
        std::string name;
        std::uint8_t secondClass;   // class of pixel (1, 0)
        bool bend;                  // pixel (1, 1) off the plane
        std::uint32_t parentFlags;  // expected
    };
    // Only a sky or unavailable child takes the geometry flag from the parent. Mixed sidedness and
    // a bent child leave it geometry but not planar.
    const std::vector<Case> cases = {
        {"one plane", 1, false, kCellGeometry | kCellPlanar},
        {"a sky child", 3, false, kCellSky},
        {"an unavailable child", 0, false, kCellUnavailable},
        {"mixed sidedness", 2, false, kCellGeometry},
        {"a bent child", 1, true, kCellGeometry},
    };
    for (const Case& c : cases) {
        GatherInput input = PlaneFrame(2, 2, 0.2, 0.0, 0.0);  // facing the camera, as the face normals say
        input.NormalSource = GeometricNormalSource::RendererFaceNormals;
        input.FaceNormals.assign(12, 0.0f);
        for (int i = 0; i < 4; ++i) {
            input.FaceNormals[3 * i + 2] = 1.0f;
        }
        input.Classes[1] = c.secondClass;
        if (c.bend) {
            // (0.6, 0, 0.8) is still a unit vector, and the pixel's depth stays at 5 like its
            // neighbours. Only the normal can therefore cost the parent its planarity.
            input.FaceNormals[3 * 3] = 0.6f;
            input.FaceNormals[3 * 3 + 2] = 0.8f;
        }
        ASSERT_STREQ(ValidateGatherInput(input), "") << c.name;
        HierarchySettings settings;
        settings.Levels = 2;
        for (const bool single : {false, true}) {
            const DepthHierarchy h = BuildDepthHierarchy(input, PrepareGeometry(input), settings, single);
            const HierarchyCell& parent = Cell(h, 1, 0, 0);
            EXPECT_EQ(parent.Flags, c.parentFlags) << c.name << (single ? " float" : " double");
            // All four pixels count whatever their class, so Count alone does not tell how many
            // hold geometry.
            EXPECT_EQ(parent.Count, 4u) << c.name;
            // A parent that is not planar carries zeros instead of an average. Its red would
            // otherwise be about (0.1 + 0.2) / 2 = 0.15, so readers have to test the flag before
            // using these fields.
            if ((parent.Flags & kCellPlanar) == 0) {
                EXPECT_EQ(parent.Radiance.r, 0.0) << c.name;
                EXPECT_EQ(parent.Normal.z, 0.0) << c.name;
            }
        }
    }
}

// Orders 1 and 2 store (order + 1)^2 coefficients, and 5 is treated as 2. Order 0 stores none at
// all, not the single constant term. With 6 + 2 = 8 cells and four numbers a coefficient, order 2
// needs 4 * 8 * 9 = 288 entries.
TEST(DepthHierarchy, ShCoefficientCountFollowsTheOrderCappedAtTwo) {
    const GatherInput input = PlaneFrame(3, 2, 0.2, 0.001, 0.002);
    const PreparedGeometry geometry = PrepareGeometry(input);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {{0, 0}, {1, 4}, {2, 9}, {5, 9}};
    for (const auto& [order, count] : cases) {
        HierarchySettings settings;
        settings.Levels = 2;
        settings.ShOrder = order;
        const DepthHierarchy h = BuildDepthHierarchy(input, geometry, settings, false);
        EXPECT_EQ(h.ShCount, count) << order;
        EXPECT_EQ(h.Sh.size(), 4 * h.Cells.size() * count) << order;
    }
}

TEST(ShFunctions, ClampedCosineCoefficientsMatchTheIntegralOfTheLobe) {
    const nlohmann::json& expected = Oracle().at("clamped_cosine");
    ASSERT_EQ(expected.size(), 9u);
    for (std::uint32_t l = 0; l < expected.size(); ++l) {
        EXPECT_NEAR(ClampedCosineCoefficient(l), expected[l].get<double>(), 1e-12) << l;
    }
    // Odd degrees above 1 have no clamped-cosine term. The comparison is exact because the
    // tolerance above would let a small rounding residue through.
    EXPECT_EQ(ClampedCosineCoefficient(3), 0.0);
    EXPECT_DOUBLE_EQ(ClampedCosineCoefficient(4), -kPi / 24.0);
    EXPECT_DOUBLE_EQ(ClampedCosineCoefficient(2), kPi / 4.0);
}

TEST(ShFunctions, BasisMatchesScipyAndTheKernelConstants) {
    const nlohmann::json& cases = Oracle().at("sh");
    // A lower bound on the cases, since an empty list would let the loop pass without checking
    // anything.
    ASSERT_GE(cases.size(), 10u);
    for (const nlohmann::json& c : cases) {
        const Vec3 d{c.at("d")[0], c.at("d")[1], c.at("d")[2]};
        for (std::uint32_t order = 0; order <= 4; ++order) {
            const std::uint32_t count = (order + 1) * (order + 1);
            // One element more than the basis needs, holding a marker value, so that a write just
            // past the end is seen.
            std::vector<double> out(count + 1, 123.0);
            ShBasis(d, order, out.data());
            EXPECT_EQ(out[count], 123.0) << "writes past (order + 1)^2";
            for (std::uint32_t k = 0; k < count; ++k) {
                EXPECT_NEAR(out[k], c.at("values")[k].get<double>(), 1e-12) << c.dump() << " k " << k;
            }
        }
        // The fixed constants the hierarchy kernels use.
        const double kernel[9] = {0.28209479177387814,
                                  0.4886025119029199 * d.y,
                                  0.4886025119029199 * d.z,
                                  0.4886025119029199 * d.x,
                                  1.0925484305920792 * d.x * d.y,
                                  1.0925484305920792 * d.y * d.z,
                                  0.31539156525252005 * (3.0 * d.z * d.z - 1.0),
                                  1.0925484305920792 * d.x * d.z,
                                  0.5462742152960396 * (d.x * d.x - d.y * d.y)};
        double out[9];
        // Coefficient (l, m) sits at l * l + l + m, which puts degree 1 in the order y, z, x and
        // the 3z^2 - 1 term at 4 + 2 + 0 = 6. The kernels and every reader of the sums depend on
        // this order.
        ShBasis(d, 2, out);
        for (int k = 0; k < 9; ++k) {
            EXPECT_NEAR(out[k], kernel[k], 1e-14) << k;
        }
    }
}

// One projected texel gives back its radiance wherever its weight is positive and black elsewhere; the
// exact footprint value ignores texels facing away.
TEST(ShFunctions, OneProjectedTexelEvaluatesToItsRadiance) {
    const Rgb radiance{0.8, 0.4, 0.1};
    const Vec3 normal = Normalize({0.3, -0.2, 0.9});
    const std::vector<Vec3> directions = {
        normal, Normalize({1.0, 0.0, 0.2}), Scale(normal, -1.0), Normalize({-0.3, 0.8, -0.5}), {0.0, 0.0, 1.0}};
    for (std::uint32_t order = 0; order <= 3; ++order) {
        std::vector<double> sums(4 * (order + 1) * (order + 1), 0.0);
        ProjectSourceTexel(radiance, normal, order, sums.data());
        for (const Vec3& w : directions) {
            std::vector<double> basis((order + 1) * (order + 1));
            ShBasis(w, order, basis.data());
            double weight = 0.0;
            for (std::size_t k = 0; k < basis.size(); ++k) {
                // Each coefficient holds red, green, blue and weight, so the fourth number
                // rebuilds the weight in direction w. Evaluation divides the colour by it, and
                // with a single texel the two share the same factor, which is why the radiance
                // comes back at any order.
                weight += sums[4 * k + 3] * basis[k];
            }
            const Rgb value = EvaluateShRadiance(sums.data(), order, w);
            // A truncated SH series can dip to zero or below, where the quotient would mean
            // nothing, so black is expected there.
            const Rgb expected = weight > 0.0 ? radiance : Rgb{};
            const std::string where = "order " + std::to_string(order) + " w " + std::to_string(w.x) + "," +
                                      std::to_string(w.y) + "," + std::to_string(w.z);
            EXPECT_NEAR(value.r, expected.r, 1e-12) << where;
            EXPECT_NEAR(value.g, expected.g, 1e-12) << where;
            EXPECT_NEAR(value.b, expected.b, 1e-12) << where;
        }
    }
    // Order 1 has a negative weight straight behind the texel: the case for black is reached.
    std::vector<double> sums(16, 0.0);
    ProjectSourceTexel(radiance, normal, 1, sums.data());
    EXPECT_EQ(EvaluateShRadiance(sums.data(), 1, Scale(normal, -1.0)).r, 0.0);

    const std::vector<Rgb> radiances = {{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}};
    const std::vector<Vec3> normals = {{0.0, 0.0, 1.0}, {0.0, 0.0, -1.0}, Normalize({0.0, 1.0, 1.0})};
    // Each texel is weighted by the cosine between its normal and the direction, clamped at zero:
    // 1, 0 and about 0.7071 here. Red becomes 1 / 1.7071, about 0.5858, green about 0.4142, and
    // blue is exactly 0 because its texel faces away.
    const Rgb exact = ExactFootprintRadiance(radiances, normals, {0.0, 0.0, 1.0});
    const double w2 = std::sqrt(0.5);
    EXPECT_NEAR(exact.r, 1.0 / (1.0 + w2), 1e-12);
    EXPECT_NEAR(exact.g, w2 / (1.0 + w2), 1e-12);
    EXPECT_EQ(exact.b, 0.0);
    // With every texel facing away, or with none given as below, the total weight is zero and the
    // answer is black instead of a division by zero.
    const Rgb behind = ExactFootprintRadiance({radiances[0]}, {normals[0]}, {0.0, 0.0, -1.0});
    EXPECT_EQ(behind.r, 0.0);
    EXPECT_EQ(ExactFootprintRadiance({}, {}, {0.0, 0.0, 1.0}).r, 0.0);
}

}  // namespace
