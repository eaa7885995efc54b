// The shadow caster builder over packed draws: the boxes and build kinds, the geometry cache and the
// per-draw anchor that let a static draw skip its vertices (a view without bytes proves it), and the draws
// whose bytes or uniforms cannot be trusted, which answer no caster and leave cache and anchor alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/shadows/PicaShadowCaster.h"
#include "frelk/wexor/shadows/geometry/VertexGeometryKey.h"
#include "tests/frelk/wexor/shadows/support/ShadowGeometryFixtures.h"

namespace {

using namespace shadow_geometry_test;
using VertexGeometry::kIdentityMatrix;

// Any non-zero value serves here. Key 0 means an unkeyed draw, which gets no identity and is not
// cached, and the tests take kKey + 1 and kKey + 9 as keys of other draws.
constexpr std::uint64_t kKey = 0x5eed;

// One vertex lies on each axis, so the box spans 0..1, 0..2 and 0..3 and a swapped axis shows at
// once. Every w is 1, which a rigid build needs: another w turns the draw into kind 4.
const std::vector<Float4> kThreeVertices = {{1, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 3, 1}};

// With the default inverse view and an unchanged FixtureProgram the placement is the identity
// matrix. A null anchor leaves identity and reuse to the cache alone, while a non-null one
// bypasses the cache and may be rewritten by the call.
VirtualShadowCaster Build(const PackedGeometry& geometry, const FixtureProgram& program, std::uint64_t key,
                          PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor,
                          const Matrix4& inverseView = kIdentityMatrix) {
    return BuildPicaShadowCaster(geometry.View(), program.layout, program.bools, program.uniforms, inverseView, key,
                                 cache, anchor);
}

// A failed ASSERT returns from this helper only, so the calling test goes on. The tolerance is
// tight: floats between 2 and 4 are about 2.4e-7 apart, so a bound such as 3.0501058 has to match
// to the exact float, while near 1 a single step of 1.2e-7 still passes.
void ExpectBounds(const ShadowBounds& bounds, const std::array<float, 3>& min, const std::array<float, 3>& max) {
    ASSERT_TRUE(bounds.valid);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(bounds.min[axis], min[axis], 2e-7) << axis;
        EXPECT_NEAR(bounds.max[axis], max[axis], 2e-7) << axis;
    }
}

// The pad differs per axis. For z it is 0.05 + 0.0000458 + 2e-5 x 3 = 0.0501058, for x the last
// term is 2e-5 x 1 and the pad 0.0500658. The same pad goes on both sides, so the lower faces sit
// at its negative although the vertices start at 0.
TEST(PicaShadowCasterTest, ThreeUnkeyedVerticesGiveThePaddedBoxOfKindTwo) {
    const PackedGeometry geometry = Positions(kThreeVertices);
    const FixtureProgram program;
    PicaShadowCasterCache cache;
    const VirtualShadowCaster caster = Build(geometry, program, 0, cache, nullptr);
    EXPECT_EQ(caster.buildKind, 2);
    EXPECT_EQ(caster.contentIdentity, 0u);
    EXPECT_EQ(caster.geometryKey, 0u);
    EXPECT_FALSE(caster.dynamic);
    // The model-space size is 3, so each pad is 0.05 + 3 / 65,536 + 2e-5 x the axis's largest magnitude.
    ExpectBounds(caster.bounds, {-0.0500658f, -0.0500858f, -0.0501058f}, {1.0500658f, 2.0500858f, 3.0501058f});
    // An unkeyed build has nothing to be found by later, so it must not fill the cache.
    EXPECT_EQ(cache.key, 0u);
}

TEST(PicaShadowCasterTest, PositionsArePosedIntoWorldSpace) {
    // View rows translate by (0, 0, -10); the inverse view undoes it; the model moves the draw by (5, 0, 0).
    const PackedGeometry geometry = Positions(kThreeVertices, {2, 1, 0});
    FixtureProgram program;
    program.SetAffine(kViewRegister, Translation(0, 0, -10));
    program.SetAffine(kModelRegister, Translation(5, 0, 0));
    PicaShadowCasterCache cache;
    // The placement is inverse view x view x model, so z goes 0 - 10 + 10 and only the model's x
    // offset of 5 remains. The index list merely reverses the vertices and cannot change the box.
    const VirtualShadowCaster caster = Build(geometry, program, 0, cache, nullptr, Translation(0, 0, 10));
    ASSERT_TRUE(caster.bounds.valid);
    // Both x faces use the magnitude 6, the larger end of 5..6, so the pad is the same on either
    // side. The size term stays 3 / 65,536 because it is measured in model space, before the move.
    EXPECT_NEAR(caster.bounds.min[0], 5.0f - 0.05f - 3.0f / 65536 - 2e-5f * 6, 1e-6);
    EXPECT_NEAR(caster.bounds.max[0], 6.0f + 0.05f + 3.0f / 65536 + 2e-5f * 6, 1e-6);
    EXPECT_NEAR(caster.bounds.max[2], 3.0f + 0.05f + 3.0f / 65536 + 2e-5f * 3, 1e-6);
}

// The steps below depend on their order: each starts from the cache the previous one left. Failed
// builds do not disturb its entry, which is why the first caster can still be answered after
// several misses.
TEST(PicaShadowCasterTest, AKeyedRigidBuildFillsTheCacheWhichAnAnchorlessBuildReuses) {
    const PackedGeometry geometry = Positions(kThreeVertices);
    const FixtureProgram program;
    PicaShadowCasterCache cache;
    const VirtualShadowCaster first = Build(geometry, program, kKey, cache, nullptr);
    EXPECT_EQ(first.buildKind, 1);
    ASSERT_NE(first.geometryKey, 0u);
    EXPECT_EQ(first.geometryKey, *VertexGeometry::PlacementKey(kKey, kIdentityMatrix));
    // Without an anchor the content identity is the geometry key itself. With one it also mixes in
    // the anchor's generation, as the anchor test shows.
    EXPECT_EQ(first.contentIdentity, first.geometryKey);
    EXPECT_EQ(cache.key, first.geometryKey);
    EXPECT_EQ(cache.bounds, first.bounds);

    // The same key and placement answer from the cache: the view's bytes are not read.
    PackedGeometry empty = geometry;
    // Only this copy loses its bytes; counts and layout stay. A build that needs the vertices
    // therefore fails and answers the default caster, so an equal result proves a cache hit and an
    // empty one proves a miss.
    empty.payload.clear();
    EXPECT_EQ(Build(empty, program, kKey, cache, nullptr), first);
    // Another placement is another geometry key: it reads the vertices again.
    FixtureProgram moved;
    moved.SetAffine(kModelRegister, Translation(1, 0, 0));
    EXPECT_EQ(Build(empty, moved, kKey, cache, nullptr), VirtualShadowCaster{});
    // The cache remembers the exact inputs of its placement; other inputs are placed afresh. A camera whose
    // inverse moves the draw is another placement; view rows and inverse that cancel are the same one.
    EXPECT_EQ(Build(empty, program, kKey, cache, nullptr, Translation(1, 0, 0)), VirtualShadowCaster{});
    FixtureProgram camera;
    camera.SetAffine(kViewRegister, Translation(0, 0, -10));
    // These inputs differ from the remembered ones, so the placement is worked out anew. As -10 +
    // 10 is exactly 0 it comes to the identity again, gives the same geometry key and finds the
    // cached box.
    EXPECT_EQ(Build(empty, camera, kKey, cache, nullptr, Translation(0, 0, 10)), first);
    EXPECT_EQ(Build(empty, program, kKey, cache, nullptr), first);
    // With an anchor in play the cache is not consulted.
    PicaShadowCasterAnchor anchor;
    // The new anchor is not valid yet and cannot answer either, so the build falls through to the
    // missing vertices and fails, although the cache holds this very placement.
    EXPECT_EQ(Build(empty, program, kKey, cache, &anchor), VirtualShadowCaster{});
    // The placement the cache remembers hashing belongs to its key: another key at the same placement
    // hashes afresh, misses the cache and reads the vertices.
    EXPECT_EQ(Build(empty, program, kKey + 1, cache, nullptr), VirtualShadowCaster{});
    const VirtualShadowCaster other = Build(geometry, program, kKey + 1, cache, nullptr);
    EXPECT_EQ(other.geometryKey, *VertexGeometry::PlacementKey(kKey + 1, kIdentityMatrix));
    EXPECT_NE(other.geometryKey, first.geometryKey);
    // The cache has a single entry: the successful build for kKey + 1 has replaced that of kKey.
    EXPECT_EQ(cache.key, other.geometryKey);
}

TEST(PicaShadowCasterTest, APositionWithWOtherThanOneIsKindFourAndLeavesCacheAndAnchor) {
    std::vector<Float4> vertices = kThreeVertices;
    // One vertex is enough to change the kind of the whole draw. The box is still valid, but the
    // caster carries no identity by which it could be reused.
    vertices[1][3] = 0.5f;
    const PackedGeometry geometry = Positions(vertices);
    const FixtureProgram program;
    // Key 77 and the 1..2 box are markers no build here would produce, so an overwrite of either
    // would show.
    PicaShadowCasterCache cache{77, {{1, 1, 1}, {2, 2, 2}, true}, {}};
    const PicaShadowCasterCache before = cache;
    PicaShadowCasterAnchor anchor;
    // The anchor starts valid, so that its being dropped can be seen, and under another key, so
    // that it cannot answer for this draw.
    anchor.valid = true;
    anchor.key = kKey + 1;
    const VirtualShadowCaster caster = Build(geometry, program, kKey, cache, &anchor);
    EXPECT_EQ(caster.buildKind, 4);
    EXPECT_EQ(caster.contentIdentity, 0u);
    EXPECT_EQ(caster.geometryKey, 0u);
    EXPECT_TRUE(caster.bounds.valid);
    EXPECT_EQ(cache.key, before.key);
    EXPECT_EQ(cache.bounds, before.bounds);
    EXPECT_FALSE(anchor.valid);  // any build but kind 1 drops the anchor
}

TEST(PicaShadowCasterTest, ASkinnedDrawIsKindThreeWithoutIdentity) {
    const PackedGeometry geometry(
        {{kPositionInput, kThreeVertices}, {kBoneIndexInput, {{3, 0, 0, 0}, {0, 0, 0, 0}, {3, 0, 0, 0}}}});
    FixtureProgram program;
    program.Skin(1, false);
    // Vertex 1 rides bone 0 and stays at x = 0. Vertex 0 goes from x = 1 to 11 and vertex 2 from 0
    // to 10, so the unpadded box spans 0..11 and the padding carries it past both ends.
    program.SetBone(0, kIdentityMatrix);
    program.SetBone(3, Translation(10, 0, 0));
    PicaShadowCasterCache cache;
    PicaShadowCasterAnchor anchor;
    // The anchor is valid under this draw's own key, and a skinned build must drop it all the
    // same: its vertices move with the bones, which an anchor's single matrix does not describe.
    anchor.valid = true;
    anchor.key = kKey;
    const VirtualShadowCaster caster = Build(geometry, program, kKey, cache, &anchor);
    EXPECT_EQ(caster.buildKind, 3);
    EXPECT_EQ(caster.contentIdentity, 0u);
    EXPECT_EQ(caster.geometryKey, 0u);
    ASSERT_TRUE(caster.bounds.valid);
    // Vertices 0 and 2 ride bone offset 3, which moves them by 10 along x.
    EXPECT_GT(caster.bounds.max[0], 11.0f);
    EXPECT_LT(caster.bounds.min[0], 0.0f);
    EXPECT_EQ(cache.key, 0u);
    EXPECT_FALSE(anchor.valid);
    // Bone indices the draw does not carry fail the caster.
    const PackedGeometry positionsOnly = Positions(kThreeVertices);
    // The program still skins, but this geometry has a position stream only. The build fails
    // rather than treating the draw as rigid.
    EXPECT_EQ(Build(positionsOnly, program, kKey, cache, nullptr), VirtualShadowCaster{});
}

TEST(PicaShadowCasterTest, AnAnchorKeepsItsIdentityWhileTheDrawMovesWithinTheTolerance) {
    const PackedGeometry geometry = Positions(kThreeVertices);
    PackedGeometry empty = geometry;
    empty.payload.clear();
    const FixtureProgram program;
    PicaShadowCasterCache cache;
    PicaShadowCasterAnchor anchor;
    const VirtualShadowCaster first = Build(geometry, program, kKey, cache, &anchor);
    ASSERT_EQ(first.buildKind, 1);
    EXPECT_TRUE(anchor.valid);
    EXPECT_EQ(anchor.generation, 1u);
    EXPECT_EQ(anchor.key, kKey);
    EXPECT_EQ(anchor.identity, first.contentIdentity);
    // The generation is part of the identity, so each re-anchoring yields a new one. Here it is 1,
    // the first fill of a fresh anchor.
    EXPECT_EQ(anchor.identity, VertexGeometry::Hash(first.geometryKey, 1));
    EXPECT_EQ(anchor.bounds, first.bounds);
    EXPECT_EQ(anchor.matrix, kIdentityMatrix);

    struct Move {
        std::string name;
        Matrix4 inverseView;
        bool keeps;
    };
    // The last row gets no tolerance. A corner one float step above 1 (about 1.2e-7) or an element
    // 3 of 1e-30 already counts as a move, although both are far smaller than the linear change of
    // 7e-6 that is kept.
    Matrix4 corner = kIdentityMatrix;
    corner[15] = std::nextafter(1.0f, 2.0f);
    Matrix4 lastRow = kIdentityMatrix;
    lastRow[3] = 1e-30f;
    Matrix4 tilted = kIdentityMatrix;
    tilted[1] = 7e-6f;
    Matrix4 turned = kIdentityMatrix;
    turned[1] = 8e-6f;
    // The cases bracket the two limits: a translation of 1/128 = 0.0078125 is kept and 0.01 is
    // not, and a linear element may change by 7e-6 but not by 8e-6. View and model are the
    // identity, so the inverse view alone is the placement.
    const std::vector<Move> moves = {
        {"not moved", kIdentityMatrix, true},
        {"translation 0.005", Translation(0.005f, 0, -0.005f), true},
        {"translation 0.0078125", Translation(0, 0.0078125f, 0), true},
        {"translation 0.01", Translation(0.01f, 0, 0), false},
        {"element 15 one step", corner, false},
        {"element 3 tiny", lastRow, false},
        {"linear 7e-6", tilted, true},
        {"linear 8e-6", turned, false},
    };
    for (const Move& move : moves) {
        // Each case starts from the first placement. With a shared anchor a rebuild would shift
        // the reference and later moves would be measured from there.
        PicaShadowCasterAnchor copy = anchor;
        if (move.keeps) {
            // The anchor answers without reading the vertices.
            const VirtualShadowCaster kept = Build(empty, program, kKey, cache, &copy, move.inverseView);
            EXPECT_EQ(kept.buildKind, 1) << move.name;
            EXPECT_EQ(kept.contentIdentity, first.contentIdentity) << move.name;
            EXPECT_EQ(kept.bounds, first.bounds) << move.name;
            // The geometry key is that of the current placement, hashed or remembered.
            EXPECT_EQ(kept.geometryKey, *VertexGeometry::PlacementKey(kKey, move.inverseView)) << move.name;
            EXPECT_EQ(copy, anchor) << move.name;
            continue;
        }
        EXPECT_EQ(Build(empty, program, kKey, cache, &copy, move.inverseView), VirtualShadowCaster{}) << move.name;
        EXPECT_EQ(copy, anchor) << move.name;  // a failed build leaves the anchor
        const VirtualShadowCaster rebuilt = Build(geometry, program, kKey, cache, &copy, move.inverseView);
        EXPECT_EQ(rebuilt.buildKind, 1) << move.name;
        // The rebuild raises the generation from 1 to 2 and takes the new placement as the
        // reference for later moves. A kept anchor changes neither, so small moves cannot add up
        // unnoticed.
        EXPECT_EQ(copy.generation, 2u) << move.name;
        EXPECT_NE(rebuilt.contentIdentity, first.contentIdentity) << move.name;
        EXPECT_EQ(rebuilt.contentIdentity, copy.identity) << move.name;
        EXPECT_EQ(copy.matrix, move.inverseView) << move.name;
    }
    // An anchor filled for another key is not reused.
    PicaShadowCasterAnchor other = anchor;
    EXPECT_EQ(Build(empty, program, kKey + 1, cache, &other), VirtualShadowCaster{});
}

TEST(PicaShadowCasterTest, UntrustworthyDrawsAnswerNoCasterAndTouchNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::function<void(PackedGeometry&, FixtureProgram&)> change;
        std::uint64_t key = kKey;
    };
    // Several cases sit one step past a limit: base vertex 1 + index 2 asks for vertex 3 of 0..2,
    // and three rows from register 94 would need register 96 where 95 is the last. The huge index
    // offset would wrap round to a small number if the list's length were simply added.
    const std::vector<Case> cases = {
        {"element count 0", [](PackedGeometry& g, FixtureProgram&) { g.elementCount = 0; }},
        {"view register 94", [](PackedGeometry&, FixtureProgram& p) { p.layout.transform.view_first_uniform = 94; }},
        {"NaN in a view row",
         [=](PackedGeometry&, FixtureProgram& p) {
             p.SetRow(kViewRegister + 1, {0, nan, 0, 0});
         }},
        {"uniforms end inside the model rows",
         [](PackedGeometry&, FixtureProgram& p) { p.uniforms.resize((kModelRegister + 3) * 16 - 1); }},
        {"index list one byte short", [](PackedGeometry& g, FixtureProgram&) { g.payload.pop_back(); }},
        {"index offset beyond the bytes",
         [](PackedGeometry& g, FixtureProgram&) { g.indexOffset = std::numeric_limits<std::uint64_t>::max() - 1; }},
        {"base vertex -1 with index 0", [](PackedGeometry& g, FixtureProgram&) { g.baseVertex = -1; }},
        {"vertex beyond the stream", [](PackedGeometry& g, FixtureProgram&) { g.baseVertex = 1; }},
        {"element beyond the index list", [](PackedGeometry& g, FixtureProgram&) { g.elementCount = 4; }},
        {"position not finite",
         [](PackedGeometry& g, FixtureProgram&) {
             const float inf = std::numeric_limits<float>::infinity();
             // Each position takes 16 bytes, so byte 16 + 4 is the y of vertex 1. The payload is
             // raw bytes, hence the memcpy.
             std::memcpy(g.payload.data() + 16 + 4, &inf, 4);
         }},
        {"no position stream", [](PackedGeometry&, FixtureProgram& p) { p.layout.transform.position_input = 5; }},
        {"placement beyond the quantised range",
         [](PackedGeometry&, FixtureProgram& p) { p.SetAffine(kModelRegister, Affine(0, 2e11f, 0, 0, 0)); }},
        {"a skinning program without its surface record",
         [](PackedGeometry&, FixtureProgram& p) {
             p.Skin(1, false);
             p.layout.surface = {};
         }},
        {"a bone index beyond the register file",
         [](PackedGeometry& g, FixtureProgram& p) {
             p.Skin(1, false);
             // The geometry is replaced because the default one has no bone stream and would fail
             // for that reason instead. Index 96 is the first past registers 0..95. This case runs
             // unkeyed.
             g = PackedGeometry(
                 {{kPositionInput, kThreeVertices}, {kBoneIndexInput, {{0, 0, 0, 0}, {96, 0, 0, 0}, {0, 0, 0, 0}}}},
                 {0, 1, 2});
         },
         0},
    };
    for (const Case& c : cases) {
        PackedGeometry geometry = Positions(kThreeVertices, {0, 1, 2});
        FixtureProgram program;
        c.change(geometry, program);
        PicaShadowCasterCache cache{77, {{1, 1, 1}, {2, 2, 2}, true}, {}};
        PicaShadowCasterAnchor anchor;
        // The anchor holds another draw's state, so it cannot answer. A failed build must keep it
        // whole, unlike a successful build of kind 2, 3 or 4, which would invalidate it.
        anchor.generation = 5;
        anchor.key = kKey + 9;
        anchor.valid = true;
        const PicaShadowCasterAnchor before = anchor;
        EXPECT_EQ(Build(geometry, program, c.key, cache, &anchor), VirtualShadowCaster{}) << c.name;
        EXPECT_EQ(cache.key, 77u) << c.name;
        EXPECT_TRUE(cache.bounds.valid) << c.name;
        EXPECT_EQ(anchor, before) << c.name;
    }
}

}  // namespace
