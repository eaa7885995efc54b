// The UV seam cache over small packed draws: two triangles on one edge (equal UVs: no seam; one parted
// UV: a seam with neighbour codes and fans, laid out word by word), the edges that must not join (a crease
// beyond the smooth tolerance, back-to-back faces, an edge of three triangles, inconsistent winding,
// unequal bone data), a strip whose degenerate bridges add no edges, the failures that name their cause,
// and when the words are refreshed: key 0 always, a bone register change, never an unrelated register.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frelk/wexor/shadows/PicaPbrSeamCache.h"
#include "tests/frelk/wexor/shadows/support/ShadowGeometryFixtures.h"

namespace {

using namespace shadow_geometry_test;

constexpr std::uint8_t kTexcoordInput = 5;
constexpr std::uint64_t kKey = 0x5eed;

// A draw's vertices: position, normal and raw texture coordinate, optionally bone indices and weights.
struct SeamVertex {
    Float4 position;
    Float4 uv;  // u, v, 0, 1
    Float4 normal{0, 0, 1, 0};
    Float4 bones{0, 0, 0, 0};
};

PackedGeometry Geometry(const std::vector<SeamVertex>& vertices, const std::vector<std::uint16_t>& indices,
                        bool skinned = false) {
    std::vector<FixtureAttribute> attributes = {{kPositionInput, {}}, {kNormalInput, {}}, {kTexcoordInput, {}}};
    if (skinned) {
        attributes.push_back({kBoneIndexInput, {}});
    }
    for (const SeamVertex& v : vertices) {
        attributes[0].values.push_back(v.position);
        attributes[1].values.push_back(v.normal);
        attributes[2].values.push_back(v.uv);
        if (skinned) {
            attributes[3].values.push_back(v.bones);
        }
    }
    return PackedGeometry(attributes, indices);
}

// The fixture program with texture coordinate set 0 decoded as u' = u, v' = 1 - v.
struct SeamProgram : FixtureProgram {
    SeamProgram() {
        PicaVertexTextureCoordinateLayout& t = layout.texture_coordinates[0];
        t.present = 1;
        t.boolean_uniform = 5;
        t.call_selector = {30, 0};
        t.routine_compare_uniform = 31;
        t.routine_compare_x = 0;
        t.routine_compare_y = 1;
        t.first_selector = {32, 0};
        t.first_compare_uniform = 33;
        t.first_compare_x = 0;
        t.first_compare_y = 1;
        t.u_uniform = 34;
        t.v_uniform = 35;
        t.offset = {36, 0};
        t.routes[0] = {kTexcoordInput, {36, 1}, 6};
        t.route_count = 1;
        SetRow(30, {1, 0, 0, 0});
        SetRow(31, {1, 2, 0, 0});
        SetRow(32, {5, 0, 0, 0});
        SetRow(33, {0, 1, 0, 0});
        SetRow(34, {1, 0, 0, 0});
        SetRow(35, {0, 1, 0, 0});
        SetRow(36, {0, 1, 0, 0});
        bools |= (1u << 5) | (1u << 6);
    }
};

const PicaPbrSeamResult& Resolve(PicaPbrSeamCache& cache, const PackedGeometry& geometry, const FixtureProgram& program,
                                 std::uint64_t key = kKey, bool strip = false, std::uint8_t coordinate = 0) {
    return cache.Resolve(geometry.View(), program.layout, program.bools, program.uniforms, coordinate, strip, key);
}

constexpr Float4 kP0{0, 0, 0, 1}, kP1{1, 0, 0, 1}, kP2{1, 1, 0, 1}, kP3{0, 1, 0, 1};

// Triangle A (p0, p1, p2) and triangle B (p0, p2, p3) of the unit quad, each with its own three vertices;
// B's copy of p0 gets `b0`'s UV, so a parted UV there makes the diagonal a seam.
std::vector<SeamVertex> Quad(Float4 b0Uv = {0, 0, 0, 1}) {
    return {{kP0, {0, 0, 0, 1}}, {kP1, {1, 0, 0, 1}}, {kP2, {1, 1, 0, 1}},
            {kP0, b0Uv},         {kP2, {1, 1, 0, 1}}, {kP3, {0, 1, 0, 1}}};
}
const std::vector<std::uint16_t> kTwoTriangles = {0, 1, 2, 3, 4, 5};

std::uint32_t Word(const PicaPbrSeamResult& result, std::size_t word, std::size_t lane) {
    return std::bit_cast<std::uint32_t>(result.words[word][lane]);
}

TEST(PicaPbrSeamCache, EqualUvsAreContinuousAndAPartedUvIsASeamWithTheTabledWords) {
    const SeamProgram program;
    PicaPbrSeamCache cache;
    const PicaPbrSeamResult& none = Resolve(cache, Geometry(Quad(), kTwoTriangles), program);
    EXPECT_EQ(none.status, "No continuous UV seams in this native geometry");
    EXPECT_EQ(none.seam_edge_count, 0u);
    EXPECT_EQ(none.triangle_count, 0u);
    EXPECT_TRUE(none.words.empty());

    PicaPbrSeamCache seamed;
    const PicaPbrSeamResult& r = Resolve(seamed, Geometry(Quad({0.5f, 0.25f, 0, 1}), kTwoTriangles), program);
    ASSERT_EQ(r.status, "UV seams ready");
    EXPECT_EQ(r.seam_edge_count, 1u);
    EXPECT_EQ(r.triangle_count, 2u);
    EXPECT_EQ(r.revision, 1u);
    // 7 words per triangle and the four fan entries {2, 4} (p2's corners) and {0, 3} (p0's) in one word.
    ASSERT_EQ(r.words.size(), 15u);
    using W = std::array<float, 4>;
    EXPECT_EQ(r.words[0], (W{0, 1, 1, 1}));  // V flipped by the decoded transform
    EXPECT_EQ(r.words[1], (W{1, 0, 0, 0}));
    EXPECT_EQ(r.words[2], (W{0, 0, 0, 2}));  // corner 0 on the seam: a fan of two
    EXPECT_EQ(r.words[3], (W{1, 0, 0, 0}));  // corner 1 off the seam
    EXPECT_EQ(r.words[4], (W{1, 1, 0, 2}));
    // A's edge 1 (p2 to p0) meets B's edge 2: code 3 x 1 + 2 + 1, and back 3 x 0 + 1 + 1.
    EXPECT_EQ((std::array{Word(r, 5, 0), Word(r, 5, 1), Word(r, 5, 2), Word(r, 5, 3)}),
              (std::array<std::uint32_t, 4>{0, 6, 0, 0}));
    EXPECT_EQ((std::array{Word(r, 6, 0), Word(r, 6, 1), Word(r, 6, 2)}), (std::array<std::uint32_t, 3>{2, 0, 0}));
    EXPECT_EQ(r.words[7], (W{0.5f, 0.75f, 1, 0}));
    EXPECT_EQ(r.words[8], (W{0, 0, 0, 0}));
    EXPECT_EQ(r.words[9], (W{0, 0, 0, 2}));
    EXPECT_EQ(r.words[10], (W{1, 1, 0, 2}));
    EXPECT_EQ(r.words[11], (W{0, 1, 0, 0}));
    EXPECT_EQ((std::array{Word(r, 12, 0), Word(r, 12, 1), Word(r, 12, 2)}), (std::array<std::uint32_t, 3>{0, 0, 2}));
    EXPECT_EQ((std::array{Word(r, 13, 0), Word(r, 13, 1), Word(r, 13, 2)}), (std::array<std::uint32_t, 3>{2, 0, 0}));
    EXPECT_EQ((std::array{Word(r, 14, 0), Word(r, 14, 1), Word(r, 14, 2), Word(r, 14, 3)}),
              (std::array<std::uint32_t, 4>{2, 4, 0, 3}));
}

Float4 Tilted(float degrees) {
    const float radians = degrees * 3.14159265358979f / 180.0f;
    // About the diagonal (1, 1, 0) / sqrt(2): the normal leans across the edge.
    const float s = std::sin(radians) / std::sqrt(2.0f);
    return {s, -s, std::cos(radians), 0};
}

TEST(PicaPbrSeamCache, EdgesThatAreNoSurfaceDoNotJoin) {
    const SeamProgram program;
    const Float4 parted{0.5f, 0.25f, 0, 1};
    struct Case {
        const char* name;
        std::vector<SeamVertex> vertices;
        std::vector<std::uint16_t> indices;
        std::uint32_t seams;
    };
    std::vector<Case> cases;
    for (const auto& [degrees, seams] : {std::pair{1.0f, 0u}, std::pair{0.5f, 1u}}) {
        std::vector<SeamVertex> creased = Quad(parted);
        for (std::size_t v = 3; v < 6; ++v) {
            creased[v].normal = Tilted(degrees);
        }
        cases.push_back(
            {degrees > 0.75f ? "a crease of 1 degree" : "a crease of half a degree", creased, kTwoTriangles, seams});
    }
    // B mirrors A onto its own three corners: every edge is shared, by faces back to back.
    cases.push_back({"back-to-back faces",
                     {{kP0, {0, 0, 0, 1}},
                      {kP1, {1, 0, 0, 1}},
                      {kP2, {1, 1, 0, 1}},
                      {kP0, parted},
                      {kP2, {1, 1, 0, 1}},
                      {kP1, {1, 0, 0, 1}}},
                     kTwoTriangles,
                     0});
    std::vector<SeamVertex> three = Quad(parted);
    three.push_back({kP0, parted});
    three.push_back({{1, -1, 0, 1}, {0, 0, 0, 1}});
    three.push_back({kP2, {1, 1, 0, 1}});
    cases.push_back({"an edge of three triangles", three, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0});
    // B's edge runs p2 to p0 like A's, folded onto A's side so the faces still agree.
    cases.push_back({"inconsistent winding",
                     {{kP0, {0, 0, 0, 1}},
                      {kP1, {1, 0, 0, 1}},
                      {kP2, {1, 1, 0, 1}},
                      {kP2, {1, 1, 0, 1}},
                      {kP0, parted},
                      {{0.9f, 0.2f, 0, 1}, {0, 1, 0, 1}}},
                     kTwoTriangles,
                     0});
    for (const Case& c : cases) {
        PicaPbrSeamCache cache;
        const PicaPbrSeamResult& result = Resolve(cache, Geometry(c.vertices, c.indices), program);
        EXPECT_EQ(result.seam_edge_count, c.seams) << c.name;
        EXPECT_EQ(result.status, c.seams != 0 ? "UV seams ready" : "No continuous UV seams in this native geometry")
            << c.name;
    }
}

TEST(PicaPbrSeamCache, AStripsDegenerateBridgesAddNoEdgesAndItsOddTrianglesAreTurned) {
    // A, four degenerate bridges (one of them along A's seam edge), then B at an odd position: the strip
    // gives (p2, p0, p3), which the swap of its first two corners turns back to B's winding.
    const SeamProgram program;
    const std::vector<std::uint16_t> strip = {0, 1, 2, 2, 4, 4, 3, 5};
    PicaPbrSeamCache cache;
    const PicaPbrSeamResult& r = Resolve(cache, Geometry(Quad({0.5f, 0.25f, 0, 1}), strip), program, kKey, true);
    ASSERT_EQ(r.status, "UV seams ready");
    EXPECT_EQ(r.triangle_count, 6u);
    EXPECT_EQ(r.seam_edge_count, 1u);
    EXPECT_EQ(Word(r, 5, 1), 3u * 5 + 2 + 1);
    EXPECT_EQ(Word(r, 7 * 5 + 5, 2), 3u * 0 + 1 + 1);
}

TEST(PicaPbrSeamCache, SkinnedCornersWeldOnlyWithEqualBonesAndFollowTheBoneRegisters) {
    SeamProgram program;
    program.Skin(1, false);
    program.SetBone(0, Translation(0, 0, 0));
    program.SetBone(3, Translation(0, 0, 0));
    std::vector<SeamVertex> vertices = Quad({0.5f, 0.25f, 0, 1});
    PicaPbrSeamCache split;
    vertices[3].bones = {3, 0, 0, 0};  // B's copy of p0 follows another bone
    EXPECT_EQ(Resolve(split, Geometry(vertices, kTwoTriangles, true), program).seam_edge_count, 0u);

    vertices[3].bones = {0, 0, 0, 0};
    const PackedGeometry geometry = Geometry(vertices, kTwoTriangles, true);
    PicaPbrSeamCache cache;
    const PicaPbrSeamResult& first = Resolve(cache, geometry, program);
    ASSERT_EQ(first.status, "UV seams ready");
    EXPECT_EQ(first.revision, 1u);
    EXPECT_EQ(Resolve(cache, geometry, program).revision, 1u);  // nothing changed: nothing refreshed

    program.SetRow(18, {7, 7, 7, 7});  // a register no position depends on
    EXPECT_EQ(Resolve(cache, geometry, program).revision, 1u);

    program.SetBone(0, Translation(0, 0, -4));
    const PicaPbrSeamResult& moved = Resolve(cache, geometry, program);
    EXPECT_EQ(moved.revision, 2u);
    EXPECT_EQ(moved.words[2], (std::array<float, 4>{0, 0, -4, 2}));
    EXPECT_EQ(moved.words[0], (std::array<float, 4>{0, 1, 1, 1}));  // the UVs stay

    // Switching skinning off builds again and places the corners rigidly, whatever the bone rows hold.
    program.bools &= ~(1u << kSkinningBit);
    const PicaPbrSeamResult& rigid = Resolve(cache, geometry, program);
    EXPECT_EQ(rigid.revision, 3u);
    EXPECT_EQ(rigid.words[2], (std::array<float, 4>{0, 0, 0, 2}));
    program.bools |= 1u << kSkinningBit;
    EXPECT_EQ(Resolve(cache, geometry, program).words[2], (std::array<float, 4>{0, 0, -4, 2}));

    // A bone index the palette cannot hold fails the pose, and the next good call recovers.
    std::vector<SeamVertex> broken = vertices;
    broken[1].bones = {200, 0, 0, 0};
    PicaPbrSeamCache failing;
    const PicaPbrSeamResult& failed = Resolve(failing, Geometry(broken, kTwoTriangles, true), program);
    EXPECT_EQ(failed.status, "UV seam pose evaluation failed");
    EXPECT_TRUE(failed.words.empty());
    EXPECT_EQ(failed.triangle_count, 0u);
}

TEST(PicaPbrSeamCache, KeyZeroRebuildsEveryCallAndAKeyedBuildIsReused) {
    const SeamProgram program;
    const PackedGeometry geometry = Geometry(Quad({0.5f, 0.25f, 0, 1}), kTwoTriangles);
    PicaPbrSeamCache unkeyed;
    for (std::uint64_t call = 1; call <= 3; ++call) {
        EXPECT_EQ(Resolve(unkeyed, geometry, program, 0).revision, call);
    }
    PicaPbrSeamCache keyed;
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(Resolve(keyed, geometry, program).revision, 1u);
    }
    // Moving the cache moves the build.
    PicaPbrSeamCache moved = std::move(keyed);
    EXPECT_EQ(Resolve(moved, geometry, program).revision, 1u);
    EXPECT_EQ(moved.ResolveCount(), 4u);
}

TEST(PicaPbrSeamCache, FailuresNameTheirCauseAndAFailedBuildForgetsItsKey) {
    const SeamProgram program;
    const PackedGeometry geometry = Geometry(Quad({0.5f, 0.25f, 0, 1}), kTwoTriangles);
    PicaPbrSeamCache cache;
    EXPECT_EQ(Resolve(cache, geometry, program, kKey, false, 1).status,
              "UV seam softening requires typed affine texture coordinates");
    EXPECT_EQ(Resolve(cache, geometry, program, kKey, false, 3).status,
              "UV seam softening requires typed affine texture coordinates");
    SeamProgram noCoordinates = program;
    noCoordinates.bools &= ~(1u << 5);
    EXPECT_EQ(Resolve(cache, geometry, noCoordinates).status,
              "UV seam softening requires typed affine texture coordinates");
    SeamProgram badView = program;
    badView.layout.transform.view_first_uniform = 94;
    EXPECT_EQ(Resolve(cache, geometry, badView).status,
              "UV seam softening requires valid native transform/skinning data");

    // Indices past the payload: the build fails and keeps no key, so the same key builds again.
    PackedGeometry cut = geometry;
    cut.payload.resize(cut.payload.size() - 2);
    const PicaPbrSeamResult& incomplete = Resolve(cache, cut, program);
    EXPECT_EQ(incomplete.status, "UV seam geometry inputs are incomplete");
    EXPECT_TRUE(incomplete.words.empty());
    EXPECT_EQ(incomplete.triangle_count, 0u);
    const PicaPbrSeamResult& rebuilt = Resolve(cache, geometry, program);
    EXPECT_EQ(rebuilt.status, "UV seams ready");
    EXPECT_EQ(rebuilt.triangle_count, 2u);

    // A geometry without seams says so again after a failure in between.
    PicaPbrSeamCache plain;
    const PackedGeometry continuous = Geometry(Quad(), kTwoTriangles);
    Resolve(plain, continuous, program);
    Resolve(plain, continuous, program, kKey, false, 1);
    EXPECT_EQ(Resolve(plain, continuous, program).status, "No continuous UV seams in this native geometry");
}

}  // namespace
