// The shadow grid of a world placement: surfaces per source triangle, points shared per texture
// position, positions of points outside their triangle moved to its edges, and the refused inputs.
// Triangles map texture space affinely to the world (p = 1000 x (u, 0, v) + offset), so a point's world
// position shows where in texture space it was placed.
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "support/GrassPlacementFixtures.h"
#include "support/GrassWorldPlacementFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassWorldPlacementFixtures;
using GrassPlacementFixtures::Vertex;

// u becomes x and v becomes z, both times 1000, at constant height 3. An expected position (375,
// 3, 125) thus means texture position (0.375, 0.125).
GrassSourceVertex Mapped(float u, float v) {
    return Vertex(1000.0f * u, 3.0f, 1000.0f * v, u, v);
}

GrassWorldPlacement BuildShadowed(const std::vector<GrassSourceVertex>& vertices,
                                  const std::vector<GrassAnchor>& anchors) {
    GrassWorldPlacementRequest request;
    request.anchors = anchors;
    request.vertices = vertices;
    request.shadow = true;
    request.wrapS = GrassTextureWrap::Clamp;
    request.wrapT = GrassTextureWrap::Clamp;
    return BuildGrassWorldPlacement(request);
}

// The position gets a small tolerance because it is interpolated, while w must be exactly 1.
void ExpectAt(const GrassShadowGridPoint& point, std::array<float, 3> expected) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(point.position[axis], expected[axis], 1e-3f) << "axis " << axis;
    }
    EXPECT_EQ(point.w, 1.0f);
}

TEST(GrassShadowGridTest, ATriangleWithoutTextureAreaHasOnePointAtItsCentroid) {
    // All three corners share one texture coordinate, so no texture position can be mapped back to
    // the triangle. The point falls back to the mean of the corners: (0 + 90 + 0) / 3 = 30, (0 + 0
    // + 30) / 3 = 10 and (0 + 0 + 60) / 3 = 20.
    const std::vector<GrassSourceVertex> vertices{Vertex(0, 0, 0, 0.3f, 0.3f), Vertex(90, 0, 0, 0.3f, 0.3f),
                                                  Vertex(0, 30, 60, 0.3f, 0.3f)};
    std::vector<GrassAnchor> anchors;
    // The four blades have widely spread texture coordinates, which would reach different cells on
    // an ordinary triangle. Here they must still share the one point.
    for (float u : {0.05f, 0.4f, 0.7f, 0.95f}) {
        anchors.push_back(Anchor(1, 1, 1, 5, {u, 1.0f - u}, Triangle(0, 1, 2)));
    }
    const GrassWorldPlacement placement = BuildShadowed(vertices, anchors);
    ASSERT_EQ(placement.shadowSurfaces.size(), 1u);
    ASSERT_EQ(placement.shadowGridPoints.size(), 1u);
    ExpectAt(placement.shadowGridPoints[0], {30, 10, 20});
    for (const GrassShadowGridReference& reference : placement.shadowGridReferences) {
        EXPECT_EQ(reference.pointA, 0u);
        EXPECT_EQ(reference.pointB, 0u);
    }
    const GrassShadowSurface& surface = placement.shadowSurfaces[0];
    // The corner's position is stored unchanged, with 0 as its fourth component.
    EXPECT_EQ(surface.p1, (std::array<float, 4>{90, 0, 0, 0}));
    // The edges from corner 0 are (90, 0, 0) and (0, 30, 60). Their cross product (0, -5400, 2700)
    // normalizes to (0, -2, 1) / sqrt(5), so the sign follows the corner order.
    const float n = 1.0f / std::sqrt(1.0f + 4.0f);
    EXPECT_NEAR(surface.normal[1], -2.0f * n, 1e-6f);
    EXPECT_NEAR(surface.normal[2], n, 1e-6f);
    EXPECT_EQ(surface.normal[3], 0.0f);
    EXPECT_EQ(placement.shadowGridPoints[0].normal[2], surface.normal[2]);
}

TEST(GrassShadowGridTest, BladesOnTheSameGridCellsSharePoints) {
    // Two triangles covering the unit square; blades near the centre of cell (1, 1) on the lower one.
    const std::vector<GrassSourceVertex> vertices{Mapped(0, 0), Mapped(1, 0), Mapped(0, 1), Mapped(1, 1)};
    // The square is split along u + v = 1. The third blade at (0.30, 0.30) names the upper
    // triangle although its coordinates lie in the lower one; the triangle stored in the anchor
    // decides, not the texture position.
    const std::uint64_t lower = Triangle(0, 1, 2);
    const std::uint64_t upper = Triangle(1, 3, 2);
    const std::vector<GrassAnchor> anchors{Anchor(0, 0, 0, 1, {0.30f, 0.30f}, lower),
                                           Anchor(0, 0, 0, 2, {0.31f, 0.31f}, lower),
                                           Anchor(0, 0, 0, 3, {0.30f, 0.30f}, upper)};
    const GrassWorldPlacement placement = BuildShadowed(vertices, anchors);
    ASSERT_EQ(placement.shadowSurfaces.size(), 2u);
    ASSERT_EQ(placement.shadowGridReferences.size(), 3u);
    const auto& r = placement.shadowGridReferences;
    EXPECT_EQ(r[0].pointA, r[1].pointA);
    EXPECT_EQ(r[0].pointB, r[1].pointB);
    EXPECT_NE(r[0].pointA, r[0].pointB);
    EXPECT_NE(r[2].pointA, r[0].pointA) << "the same spot on another triangle is another point";
    // Two points for the pair of blades on the lower triangle and two more for the blade on the
    // upper one.
    EXPECT_EQ(placement.shadowGridPoints.size(), 4u);
    // Cell (1, 1) has its centre at (0.375, 0.375); the second cell of both is (1, 0).
    ExpectAt(placement.shadowGridPoints[r[0].pointA], {375, 3, 375});
    // The cell centre (0.375, 0.125) lies inside the lower triangle, so the point stays at the
    // centre and is not moved to an edge.
    ExpectAt(placement.shadowGridPoints[r[0].pointB], {375, 3, 125});
    EXPECT_EQ(placement.shadowGridPoints[r[2].pointA].surface, 1u);
    EXPECT_GT(r[0].blend, 0.0f);
    // Sharing points does not mean sharing the blend: it follows each blade's own texture
    // position, here 0.30 against 0.31.
    EXPECT_NE(r[0].blend, r[1].blend);
}

TEST(GrassShadowGridTest, CellsOutsideTheTriangleMoveToItsNearestEdge) {
    struct Case {
        const char* name;
        std::array<std::array<float, 2>, 3> t;
        std::array<float, 3> expected;  // world position of the point of cell (0, 0), centre (0.125, 0.125)
    };
    // The first case has its slanted edge on u + v = 0.2. The centre (0.125, 0.125) lies 0.025 too
    // far on each axis, so it moves to (0.1, 0.1), which is (100, 3, 100) in the world. In the
    // last case the sum 0.25 is below 0.5 and the centre stays.
    const Case cases[] = {
        {"beyond t1->t2", {{{0, 0}, {0.2f, 0}, {0, 0.2f}}}, {100, 3, 100}},
        {"beyond t2->t0", {{{0, 0.2f}, {0.2f, 0.2f}, {0.2f, 0.3f}}}, {125, 3, 200}},
        {"beyond t0->t1", {{{0.2f, 0}, {0.3f, 0}, {0.2f, 0.2f}}}, {200, 3, 125}},
        // Equally near two edges: both meet at the vertex t1, which is where the point goes.
        {"beyond the vertex t1", {{{0, 0}, {0.1f, 0.1f}, {0.1f, 0}}}, {100, 3, 100}},
        {"inside", {{{0, 0}, {0.5f, 0}, {0, 0.5f}}}, {125, 3, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GrassSourceVertex> vertices{Mapped(c.t[0][0], c.t[0][1]), Mapped(c.t[1][0], c.t[1][1]),
                                                      Mapped(c.t[2][0], c.t[2][1])};
        // The blade's texture position (0.05, 0.05) selects cell (0, 0) in every case, even where
        // it lies outside the triangle, so only the triangle's shape changes the result.
        const std::vector<GrassAnchor> anchors{Anchor(0, 0, 0, 1, {0.05f, 0.05f}, Triangle(0, 1, 2))};
        const GrassWorldPlacement placement = BuildShadowed(vertices, anchors);
        ASSERT_EQ(placement.shadowGridReferences.size(), 1u);
        // With at(), a bad index throws an exception instead of reading past the points.
        ExpectAt(placement.shadowGridPoints.at(placement.shadowGridReferences[0].pointA), c.expected);
    }
}

TEST(GrassShadowGridTest, RefusedInputsFailTheWholeBuild) {
    const std::vector<GrassSourceVertex> vertices{Mapped(0, 0), Mapped(1, 0), Mapped(0, 1)};
    struct Case {
        const char* name;
        GrassAnchor anchor;
        const char* message;
    };
    // Three vertices make index 3 the first invalid one. Each case has one defect, so the message
    // shows which check refused it.
    const Case cases[] = {
        {"vertex beyond the vertices", Anchor(0, 0, 0, 1, {0.2f, 0.2f}, Triangle(0, 1, 3)),
         "grass shadow grid source triangle is unavailable"},
        {"non-finite texture coordinate", Anchor(0, 0, 0, 1, {NAN, 0.2f}, Triangle(0, 1, 2)),
         "grass shadow grid requires finite texture coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid anchor comes first, so the build has to fail because of one bad blade among good
        // ones instead of leaving that blade out.
        const std::vector<GrassAnchor> anchors{Anchor(0, 0, 0, 2, {0.3f, 0.3f}, Triangle(0, 1, 2)), c.anchor};
        try {
            BuildShadowed(vertices, anchors);
            // Does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(GrassShadowGridTest, EveryBladeGetsAReferenceWhoseBlendIsAtMostAHalf) {
    const GrassPlacementFixtures::Mesh grid = GrassPlacementFixtures::FlatGrid(4, 400.0f);
    std::mt19937 random(2112);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<GrassAnchor> anchors;
    for (int i = 0; i < 2000; ++i) {
        const std::size_t triangle = random() % (grid.indices.size() / 3);
        // Points at the three consecutive indices of the chosen triangle, which then identify it
        // in the anchor.
        const std::uint32_t* v = &grid.indices[3 * triangle];
        // The texture coordinates are drawn from the whole unit square regardless of the triangle,
        // so many blades lie outside their own triangle and their points have to be moved to its
        // edges.
        anchors.push_back(Anchor(0, 0, 0, static_cast<std::uint32_t>(i + 1), {unit(random), unit(random)},
                                 Triangle(v[0], v[1], v[2])));
    }
    GrassWorldPlacementRequest request;
    request.anchors = anchors;
    request.vertices = grid.vertices;
    request.shadow = true;
    // The other tests build with Clamp on both axes; this one uses Repeat and Mirror, so
    // neighbouring cells across the border are found by other rules.
    request.wrapS = GrassTextureWrap::Repeat;
    request.wrapT = GrassTextureWrap::Mirror;
    const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
    ASSERT_EQ(placement.shadowGridReferences.size(), anchors.size());
    // With 2000 random blades, each triangle of this small grid gets some, so the surfaces must
    // match the triangles in number: one each, however many blades share it.
    EXPECT_EQ(placement.shadowSurfaces.size(), grid.indices.size() / 3);
    // Two separate points per blade would make 4000; fewer than 1000 are allowed here.
    EXPECT_LT(placement.shadowGridPoints.size(), anchors.size() / 2) << "points are shared";
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const GrassShadowGridReference& r = placement.shadowGridReferences[i];
        // These index checks come first and stop the test on failure, because the lines below use
        // both indices to read the points.
        ASSERT_LT(r.pointA, placement.shadowGridPoints.size());
        ASSERT_LT(r.pointB, placement.shadowGridPoints.size());
        EXPECT_GE(r.blend, 0.0f);
        EXPECT_LE(r.blend, 0.5f);
        // Both points lie on the blade's own (flat) triangle.
        EXPECT_EQ(placement.shadowGridPoints[r.pointA].surface, placement.shadowGridPoints[r.pointB].surface);
        // Exact equality works because all corners have y = 0, so neither interpolation nor a move
        // to an edge can leave that plane.
        EXPECT_EQ(placement.shadowGridPoints[r.pointA].position[1], 0.0f);
        // Squared so that a normal pointing up or down passes alike: the grid's winding does not
        // matter here, only that the normal is exactly vertical.
        EXPECT_EQ(placement.shadowGridPoints[r.pointA].normal[1] * placement.shadowGridPoints[r.pointA].normal[1],
                  1.0f);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
