// Instances of draws for global illumination and water: model-space meshes shared through the geometry
// cache for keyed rigid draws, world-space meshes otherwise, the welding of repeated vertex indices, the
// triangles of strips and lists without degenerate ones, the eight-corner world box and the placement
// signature's quantisation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/shadows/PicaGiInstance.h"
#include "frelk/wexor/shadows/PicaShadowCaster.h"
#include "tests/frelk/wexor/shadows/support/ShadowGeometryFixtures.h"

namespace {

using namespace shadow_geometry_test;
using VertexGeometry::kIdentityMatrix;

// Any nonzero value would do: key 0 is what the tests pass for a draw without an identity, which
// is then built in world space and kept out of the cache.
constexpr std::uint64_t kKey = 0xabc;

// The first four points form the unit square at z = 0. The fifth lies outside it at (2, 2, 2), so
// a box that wrongly took in vertices no index refers to would come out too large. Each w is 1,
// which the shared model-space form requires.
const std::vector<Float4> kQuad = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {2, 2, 2, 1}};

// The cache is taken by reference so a test can seed it beforehand and inspect it afterwards. With
// the default identity viewToWorld, placement comes from the program's registers alone.
PicaGiInstance Build(const PackedGeometry& geometry, PicaSceneTopology topology, const FixtureProgram& program,
                     std::uint64_t key, PicaGiGeometryCache& cache, const Matrix4& viewToWorld = kIdentityMatrix) {
    return BuildPicaGiInstance(geometry.View(), topology, program.layout, program.bools, program.uniforms, viewToWorld,
                               key, cache);
}

TEST(PicaGiInstanceTest, CornersWeldByVertexIndexAndDegenerateTrianglesGo) {
    // `triangles` holds the welded numbering, not the draw's own indices, and `vertices` is the
    // size of the welded vertex list.
    struct Case {
        std::string name;
        PicaSceneTopology topology;
        std::vector<std::uint16_t> indices;
        std::vector<std::uint32_t> triangles;
        std::size_t vertices;
    };
    // Numbers are handed out before degenerate triangles are dropped. In "strip with a repeat", 3,
    // 2, 1, 0 become 0, 1, 2, 3; the windows (3, 2, 2) and (2, 2, 1) go, and (2, 1, 0) stays as
    // {1, 2, 3}. Vertex 3 remains in the list although no triangle uses it. Likewise the two
    // leftover corners of the short list still count, giving 5 vertices for one triangle.
    const std::vector<Case> cases = {
        {"strip", PicaSceneTopology::TriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 1, 2, 3}, 4},
        // Strips keep their corner order for odd triangles.
        {"strip with a repeat", PicaSceneTopology::TriangleStrip, {3, 2, 2, 1, 0}, {1, 2, 3}, 4},
        {"list", PicaSceneTopology::TriangleList, {0, 0, 1, 2, 3, 4}, {2, 3, 4}, 5},
        {"list with a short last group", PicaSceneTopology::TriangleList, {4, 3, 2, 1, 0}, {0, 1, 2}, 5},
        // Repeated indices share a vertex, numbered in order of first use.
        {"shared corners", PicaSceneTopology::TriangleList, {4, 2, 0, 0, 2, 3}, {0, 1, 2, 2, 1, 3}, 4},
    };
    for (const Case& c : cases) {
        const PackedGeometry geometry = Positions(kQuad, c.indices);
        const FixtureProgram program;
        PicaGiGeometryCache cache;
        const PicaGiInstance instance = Build(geometry, c.topology, program, 0, cache);
        // Fatal, because the following checks dereference the mesh; a failure here also ends the
        // loop, so later cases do not run.
        ASSERT_NE(instance.mesh, nullptr) << c.name;
        EXPECT_EQ(instance.mesh->indices, c.triangles) << c.name;
        ASSERT_EQ(instance.mesh->vertices.size(), c.vertices) << c.name;
        // The first index read gets number 0 even when its own triangle is dropped. Key 0 and
        // identity matrices leave its position unchanged.
        const std::uint16_t first = c.indices[0];
        EXPECT_EQ(instance.mesh->vertices[0], (std::array<float, 3>{kQuad[first][0], kQuad[first][1], kQuad[first][2]}))
            << c.name;
    }
}

// Two separate reasons lead to a world-space build: a missing key, and skinning, which rules out
// sharing even when the key is present.
TEST(PicaGiInstanceTest, UnkeyedAndSkinnedDrawsAreBuiltInWorldSpace) {
    const std::vector<Float4> vertices = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    const PackedGeometry rigid = Positions(vertices);
    const PackedGeometry skinnedGeometry(
        {{kPositionInput, vertices}, {kBoneIndexInput, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}});
    FixtureProgram placed;
    placed.SetAffine(kModelRegister, Translation(10, 0, 0));
    FixtureProgram skinned;
    skinned.Skin(1, false);
    skinned.SetBone(0, Translation(0, 20, 0));
    struct Case {
        std::string name;
        const PackedGeometry* geometry;
        const FixtureProgram* program;
        std::uint64_t key;
        std::array<float, 3> firstVertex;
    };
    // With the view-to-world shift of 5 along z, vertex 0 at the origin ends at (10, 0, 5) through
    // the model matrix and at (0, 20, 5) through bone 0.
    const std::vector<Case> cases = {
        {"key 0", &rigid, &placed, 0, {10, 0, 0}},
        {"skinned", &skinnedGeometry, &skinned, kKey, {0, 20, 0}},
    };
    for (const Case& c : cases) {
        PicaGiGeometryCache cache;
        const PicaGiInstance instance =
            Build(*c.geometry, PicaSceneTopology::TriangleList, *c.program, c.key, cache, Translation(0, 0, 5));
        ASSERT_NE(instance.mesh, nullptr) << c.name;
        // The vertices already hold the full placement, so any other transform here would apply it
        // a second time.
        EXPECT_EQ(instance.transform, kIdentityMatrix) << c.name;
        EXPECT_EQ(instance.placementSignature, 0u) << c.name;
        std::array<float, 3> expected = c.firstVertex;
        expected[2] += 5;  // the view-to-world matrix is applied
        EXPECT_EQ(instance.mesh->vertices[0], expected) << c.name;
        EXPECT_EQ(instance.bounds, instance.mesh->bounds) << c.name;
        EXPECT_EQ(cache.mesh, nullptr) << c.name;
    }
}

TEST(PicaGiInstanceTest, AKeyedRigidDrawSharesItsModelSpaceMeshAcrossPlacements) {
    // Vertex 4 is not indexed, so the model box is the unit square and the placed box is that
    // square moved by 3 along x.
    const PackedGeometry geometry = Positions(kQuad, {0, 1, 2, 2, 1, 3});
    FixtureProgram program;
    program.SetAffine(kModelRegister, Translation(3, 0, 0));
    PicaGiGeometryCache cache;
    const PicaGiInstance first = Build(geometry, PicaSceneTopology::TriangleList, program, kKey, cache);
    ASSERT_NE(first.mesh, nullptr);
    EXPECT_EQ(cache.key, kKey);
    EXPECT_EQ(cache.mesh, first.mesh);
    EXPECT_EQ(first.mesh->vertices[1], (std::array<float, 3>{1, 0, 0}));  // model space
    EXPECT_EQ(first.transform, Translation(3, 0, 0));
    EXPECT_EQ(first.bounds, (ShadowBounds{{3, 0, 0}, {4, 1, 0}, true}));
    // The signature is the shadow caster's geometry key for the same key and placement.
    PicaShadowCasterCache casterCache;
    // Both builders must derive the same value from key and placement, so a change to the hashing
    // or rounding in one has to be made in the other.
    const VirtualShadowCaster caster = BuildPicaShadowCaster(geometry.View(), program.layout, 0, program.uniforms,
                                                             kIdentityMatrix, kKey, casterCache, nullptr);
    EXPECT_EQ(first.placementSignature, caster.geometryKey);

    // The second call reads no vertices: the cache's mesh with the current placement.
    PackedGeometry empty = geometry;
    // The payload holds the indices as well as the vertices, so a rebuild from it would fail;
    // getting a mesh back shows that the key alone was enough.
    empty.payload.clear();
    FixtureProgram turned;
    turned.SetAffine(kModelRegister, Affine(1.5707963f, 2.0f, 0, 0, 1));
    const PicaGiInstance second = Build(empty, PicaSceneTopology::TriangleList, turned, kKey, cache);
    EXPECT_EQ(second.mesh, first.mesh);
    // The mesh is shared, so the signature is what tells the two placements apart.
    EXPECT_NE(second.placementSignature, first.placementSignature);
    ASSERT_TRUE(second.bounds.valid);
    // (x, y) becomes about (-2y, 2x): the unit square spans [-2, 0] x [0, 2] at z = 1.
    EXPECT_NEAR(second.bounds.min[0], -2.0f, 1e-5);
    EXPECT_NEAR(second.bounds.max[0], 0.0f, 1e-5);
    EXPECT_NEAR(second.bounds.max[1], 2.0f, 1e-5);
    EXPECT_EQ(second.bounds.min[2], 1.0f);
    EXPECT_EQ(second.bounds.max[2], 1.0f);
}

TEST(PicaGiInstanceTest, AKeyedDrawWithWOtherThanOneIsBuiltInWorldSpaceAndLeavesTheCache) {
    std::vector<Float4> vertices = kQuad;
    // Mesh vertices store three floats, so a w of 0.5 would be lost in the shared model-space
    // form. One such vertex among those drawn is enough to force the world-space build.
    vertices[2][3] = 0.5f;
    const PackedGeometry geometry = Positions(vertices, {0, 1, 2});
    const FixtureProgram program;
    auto kept = std::make_shared<const PicaGiTriangleMesh>();
    // Seeding a different key makes the lookup miss, and a non-null mesh makes it visible if the
    // fallback clears or replaces the entry.
    PicaGiGeometryCache cache{kKey + 1, kept};
    const PicaGiInstance instance = Build(geometry, PicaSceneTopology::TriangleList, program, kKey, cache);
    ASSERT_NE(instance.mesh, nullptr);
    EXPECT_EQ(instance.placementSignature, 0u);
    EXPECT_EQ(instance.transform, kIdentityMatrix);
    EXPECT_EQ(cache.key, kKey + 1);
    EXPECT_EQ(cache.mesh, kept);
}

TEST(PicaGiInstanceTest, ThePlacementSignatureQuantisesTheTranslationToASixtyFourth) {
    const PackedGeometry geometry = Positions(kQuad, {0, 1, 2});
    // A new cache per call makes each signature come from a full build rather than from an earlier
    // translation's entry.
    const auto signature = [&](float tx) {
        FixtureProgram program;
        program.SetAffine(kModelRegister, Translation(tx, 0, 0));
        PicaGiGeometryCache cache;
        return Build(geometry, PicaSceneTopology::TriangleList, program, kKey, cache).placementSignature;
    };
    // 0.0078125 x 64 = 0.5 rounds away from zero to 1; 0.0078 x 64 = 0.4992 rounds to 0.
    EXPECT_NE(signature(0.0f), signature(0.0078125f));
    EXPECT_EQ(signature(0.0f), signature(0.0078f));
    // -0.0078 x 64 = -0.4992 also rounds to 0, where rounding down would give -1. A negative zero
    // must not alter the signature either.
    EXPECT_EQ(signature(0.0f), signature(-0.0078f));
    // Zero is the signature of world-space and empty instances, so a keyed draw at the origin
    // needs a different value.
    EXPECT_NE(signature(0.0f), 0u);
}

TEST(PicaGiInstanceTest, UntrustworthyDrawsAnswerTheEmptyInstance) {
    struct Case {
        std::string name;
        std::function<void(PackedGeometry&, FixtureProgram&)> change;
        std::uint64_t key;
    };
    // A base vertex of 3 turns indices 0, 1, 2 into 3, 4, 5, and the stream ends at vertex 4. A
    // matrix starting at register 94 would run past the last of the PICA's 96 float registers. The
    // payload ends with the index list, so removing one byte cuts the last 16-bit index.
    const std::vector<Case> cases = {
        {"element count 2", [](PackedGeometry& g, FixtureProgram&) { g.elementCount = 2; }, kKey},
        {"view register 94", [](PackedGeometry&, FixtureProgram& p) { p.layout.transform.view_first_uniform = 94; },
         kKey},
        {"index list one byte short, keyed", [](PackedGeometry& g, FixtureProgram&) { g.payload.pop_back(); }, kKey},
        {"index list one byte short", [](PackedGeometry& g, FixtureProgram&) { g.payload.pop_back(); }, 0},
        {"base vertex -1", [](PackedGeometry& g, FixtureProgram&) { g.baseVertex = -1; }, 0},
        {"index beyond the stream", [](PackedGeometry& g, FixtureProgram&) { g.baseVertex = 3; }, kKey},
        {"position not finite",
         [](PackedGeometry& g, FixtureProgram&) {
             const float nan = std::numeric_limits<float>::quiet_NaN();
             std::memcpy(g.payload.data() + 8, &nan, 4);
         },
         kKey},
        {"skinned without bone indices", [](PackedGeometry&, FixtureProgram& p) { p.Skin(1, false); }, 0},
    };
    for (const Case& c : cases) {
        // Geometry and program are made anew for each case, so exactly one defect is present at a
        // time.
        PackedGeometry geometry = Positions(kQuad, {0, 1, 2});
        FixtureProgram program;
        c.change(geometry, program);
        PicaGiGeometryCache cache;
        const PicaGiInstance instance = Build(geometry, PicaSceneTopology::TriangleList, program, c.key, cache);
        EXPECT_EQ(instance.mesh, nullptr) << c.name;
        EXPECT_FALSE(instance.bounds.valid) << c.name;
        EXPECT_EQ(instance.placementSignature, 0u) << c.name;
        EXPECT_EQ(instance.transform, Matrix4{}) << c.name;
        // A failed keyed build must store nothing, or the next call with that key would be
        // answered from the cache.
        EXPECT_EQ(cache.mesh, nullptr) << c.name;
    }
}

}  // namespace
