// The water measurements of one draw without a device: the topology mapping with its two refusals, the
// split of world-space triangles into surface and steep, whether a body reaches the bounds, and which body
// matches them (a share of exactly one half matches, the later body wins a tie, a flat box up to 4 tall).
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaWaterSurfaces.h"

namespace {

using Frelk::MatchPicaWaterSurface;
using Frelk::PicaWaterSurfaceReaches;
using Frelk::SplitPicaWaterTriangles;
using Frelk::ToPicaSceneTopology;
using Frelk::RendererDuomar::PicaSceneTopology;
using Frelk::RendererDuomar::PicaSceneWaterBodies;
using Frelk::RendererDuomar::PicaSceneWaterBody;
using Frelk::RendererDuomar::PicaWaterTriangles;
using Vec = std::array<float, 3>;

TEST(PicaWaterSurfacesTest, TopologiesMapToListsAndStripsAndFansAreRefused) {
    EXPECT_EQ(ToPicaSceneTopology(0), PicaSceneTopology::TriangleList);
    EXPECT_EQ(ToPicaSceneTopology(3), PicaSceneTopology::TriangleList);
    EXPECT_EQ(ToPicaSceneTopology(1), PicaSceneTopology::TriangleStrip);
    const auto message = [](std::uint8_t topology) {
        try {
            ToPicaSceneTopology(topology);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(2), "native PICA triangle fan requires index expansion");
    EXPECT_EQ(message(4), "invalid native PICA topology");
    EXPECT_EQ(message(255), "invalid native PICA topology");
}

TEST(PicaWaterSurfacesTest, TrianglesAreTransformedAndSortedByTheirNormal) {
    const std::vector<Vec> positions = {
        {0, 0, 0}, {1, 0, 0},    {0, 0, 1},     // flat
        {0, 0, 0}, {1, 0, 0},    {0, 1, 0},     // a wall
        {0, 0, 0}, {1, 0.5f, 0}, {0, 0.5f, 1},  // slanted: |n.y| / |n| about 0.82
        {0, 0, 0}, {1, 1, 0},    {2, 2, 0},     // degenerate
    };
    // Points scaled by 2 and moved by (10, 20, 30); the fourth row is ignored.
    const std::array<float, 16> transform = {2, 0, 0, 9, 0, 2, 0, 9, 0, 0, 2, 9, 10, 20, 30, 1};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 12, 2, 0};
    const PicaWaterTriangles split = SplitPicaWaterTriangles(positions, indices, transform);
    ASSERT_EQ(split.surfaceTriangles.size(), 2u);
    EXPECT_EQ(split.surfaceTriangles[0],
              (PicaWaterTriangles::Triangle{Vec{10, 20, 30}, Vec{12, 20, 30}, Vec{10, 20, 32}}))
        << "corners kept in index order, transformed as points";
    EXPECT_EQ(split.surfaceTriangles[1][1], (Vec{12, 21, 30}));
    ASSERT_EQ(split.steepTriangles.size(), 1u) << "the degenerate, the out-of-range and the trailing group are gone";
    EXPECT_EQ(split.steepTriangles[0][2], (Vec{10, 22, 30}));

    // Normals (0, 4, 3) and (0, 3, 4): |y| / |n| of 0.8 is surface, 0.6 steep.
    const std::vector<Vec> slopes = {{0, 0, 0}, {1, 0, 0}, {0, 3, -4}, {0, 0, 0}, {1, 0, 0}, {0, 4, -3}};
    const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const PicaWaterTriangles sloped =
        SplitPicaWaterTriangles(slopes, std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}, identity);
    EXPECT_EQ(sloped.surfaceTriangles.size(), 1u);
    EXPECT_EQ(sloped.steepTriangles.size(), 1u);
}

TEST(PicaWaterSurfacesTest, ABodyReachesBoundsWithinFourUnitsOfHeightAndTouchingThem) {
    const Vec min{0, 10, 0};
    const Vec max{10, 12, 10};
    struct Case {
        const char* label;
        PicaSceneWaterBody body;
        bool reaches;
    };
    const Case cases[] = {
        {"inside", {2, 2, 8, 8, 11, 0}, true},
        {"4 below the bottom", {2, 2, 8, 8, 6, 0}, true},
        {"more than 4 below", {2, 2, 8, 8, 5.99f, 0}, false},
        {"4 above the top", {2, 2, 8, 8, 16, 0}, true},
        {"more than 4 above", {2, 2, 8, 8, 16.01f, 0}, false},
        {"touching the far x edge", {10, 2, 20, 8, 11, 0}, true},
        {"beyond the far x edge", {10.01f, 2, 20, 8, 11, 0}, false},
        {"touching the near z edge", {2, -5, 8, 0, 11, 0}, true},
        {"before the near z edge", {2, -5, 8, -0.01f, 11, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PicaWaterSurfaceReaches(min, max, c.body), c.reaches) << c.label;
    }
}

PicaSceneWaterBodies Bodies(std::initializer_list<PicaSceneWaterBody> list) {
    PicaSceneWaterBodies bodies;
    for (const PicaSceneWaterBody& body : list) {
        bodies.bodies[bodies.count++] = body;
    }
    return bodies;
}

TEST(PicaWaterSurfacesTest, TheBodyCoveringHalfTheRectangleMatchesAndTheLaterWinsATie) {
    const Vec min{0, 10, 0};
    const Vec max{10, 14, 10};                            // exactly 4 tall: still flat
    const PicaSceneWaterBody half{5, -5, 20, 15, 12, 0};  // covers x 5..10 of 0..10: a share of 0.5
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({half})), std::optional<std::uint32_t>(0));
    const PicaSceneWaterBody less{5.01f, -5, 20, 15, 12, 0};
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({less})), std::nullopt);
    const PicaSceneWaterBody mirror{-10, -5, 5, 15, 12, 0};  // the other half: an equal share
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({half, mirror})), std::optional<std::uint32_t>(1));
    const PicaSceneWaterBody whole{-1, -1, 11, 11, 12, 0};
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({whole, half})), std::optional<std::uint32_t>(0))
        << "a smaller share after a bigger one does not win";
    const PicaSceneWaterBody far{-1, -1, 11, 11, 16.01f, 0};
    EXPECT_EQ(MatchPicaWaterSurface(min, max, Bodies({far})), std::nullopt) << "more than 4 from the mid height";
    EXPECT_EQ(MatchPicaWaterSurface(min, Vec{10, 14.01f, 10}, Bodies({whole})), std::nullopt) << "too tall";
    EXPECT_EQ(MatchPicaWaterSurface(Vec{10, 10, 0}, Vec{0, 12, 10}, Bodies({whole})), std::nullopt) << "inverted";
    EXPECT_EQ(MatchPicaWaterSurface(min, max, PicaSceneWaterBodies{}), std::nullopt);

    // A line of a surface (no z extent) counts its missing unit of width as covered.
    EXPECT_EQ(MatchPicaWaterSurface(Vec{0, 12, 3}, Vec{10, 12, 3}, Bodies({half})), std::optional<std::uint32_t>(0));

    // Only the first min(count, 64) bodies are read.
    PicaSceneWaterBodies many;
    many.bodies.fill(PicaSceneWaterBody{100, 100, 200, 200, 12, 0});
    many.bodies[63] = whole;
    many.count = 1000;
    EXPECT_EQ(MatchPicaWaterSurface(min, max, many), std::optional<std::uint32_t>(63));
    many.count = 63;
    EXPECT_EQ(MatchPicaWaterSurface(min, max, many), std::nullopt);
}

}  // namespace
