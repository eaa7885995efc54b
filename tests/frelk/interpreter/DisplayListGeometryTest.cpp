// The geometry stage through display lists: matrix decoding, the modelview stack and its limits,
// replacement matrices, vertices (aspect correction, clip flags, fog, lighting), clip rejection,
// culling, the vertex data of a triangle and batching.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/interpreter/DisplayListFixture.h"

namespace wexor::test {
namespace {

using Frelk::Matrix4;
using Frelk::MtxS;

Matrix4 Diagonal(float a, float b, float c, float d) {
    Matrix4 m{};
    m[0][0] = a;
    m[1][1] = b;
    m[2][2] = c;
    m[3][3] = d;
    return m;
}

// Copies into a plain array because FixedMatrix takes a reference to float[4][4]. Elements lose
// whatever lies below 1 / 65536.
MtxS FixedOf(const Matrix4& m) {
    float f[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            f[i][j] = m[i][j];
        }
    }
    return FixedMatrix(f);
}

TEST_F(DisplayListTest, FixedPointMatricesDecodeSignedIntegerAndUnsignedFractionParts) {
    Start();
    MtxS m{};
    // Paired by index with the fractions below, these give -1.75, 0.5, 1 + 1 / 65536 and -0.25.
    // The fraction is added to negative integers too, so reading it as signed or subtracting it
    // would fail.
    const std::int16_t integers[4] = {-2, 0, 1, -1};
    const std::uint16_t fractions[4] = {0x4000, 0x8000, 0x0001, 0xC000};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m.integer[i][j] = integers[(i + j) % 4];
            m.fraction[i][j] = fractions[(i + j) % 4];
        }
    }
    ListBuilder list;
    list.Mtx(ListBuilder::kProjection | ListBuilder::kLoad, &ListBuilder::Identity())
        .Mtx(ListBuilder::kLoad, &m)
        .EndDl();
    RunList(list);
    const auto& g = interpreter_->GeometryStage();
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const int k = (i + j) % 4;
            // Worked out in double, so the only rounding in the expected value is the final cast
            // to float.
            const double expected = (integers[k] * 65536.0 + fractions[k]) / 65536.0;
            EXPECT_FLOAT_EQ(g.modelview_matrix_stack[0][i][j], static_cast<float>(expected)) << i << "," << j;
            EXPECT_FLOAT_EQ(g.MP_matrix[i][j], static_cast<float>(expected)) << "identity projection";
        }
    }
}

// The operands are chosen so that the order shows. The new matrix on the left gives 5 * 2 = 10 for
// the translation and 0.5 * 3 = 1.5 for element [0][1]; the other order would give 5 and 1.
TEST_F(DisplayListTest, MatrixMultiplyPutsTheNewMatrixOnTheLeftOfTheTopAndOfTheProjection) {
    Start();
    const Matrix4 a = Diagonal(2, 3, 4, 1);
    Matrix4 b = Diagonal(1, 1, 1, 1);
    b[3][0] = 5;  // a translation in x
    b[0][1] = 0.5f;
    const MtxS fa = FixedOf(a);
    const MtxS fb = FixedOf(b);
    const MtxS fp = FixedOf(Diagonal(1, 1, 0.5f, 1));
    ListBuilder list;
    // Parameter 0 means neither push nor load, so fb is multiplied into the matrix that fa has
    // just loaded and the depth stays the same.
    list.Mtx(ListBuilder::kProjection | ListBuilder::kLoad, &fp).Mtx(ListBuilder::kLoad, &fa).Mtx(0, &fb).EndDl();
    RunList(list);
    const auto& g = interpreter_->GeometryStage();
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float top = b[i][j] * a[j][j];  // (b x a), a diagonal
            EXPECT_FLOAT_EQ(g.modelview_matrix_stack[0][i][j], top) << i << "," << j;
            // The combined matrix is the top times the projection, whose diagonal halves column 2:
            // element [2][2] is 4 in the top and 2 here.
            EXPECT_FLOAT_EQ(g.MP_matrix[i][j], top * (j == 2 ? 0.5f : 1.0f)) << i << "," << j;
        }
    }
}

// Checks both ends of the stack. At the upper limit a push no longer deepens it but still replaces
// the top; at the lower one, extra pops are ignored and a later load has no matrix to write to.
TEST_F(DisplayListTest, PushAtDepthElevenStillLoadsAndPopsStopAtDepthZero) {
    Start();
    std::vector<MtxS> matrices;
    for (int i = 0; i < 12; ++i) {
        matrices.push_back(FixedOf(Diagonal(static_cast<float>(i + 1), 1, 1, 1)));
    }
    ListBuilder list;
    list.IdentityMatrices();
    for (int i = 0; i < 11; ++i) {  // depth 1 -> 11, then one push too many
        // Matrix i holds i + 1. The first ten pushes fill slots 1 to 10 with 1 to 10, and the last
        // has no new slot, so its 11 overwrites the 10 in slot 10 while slot 9 keeps its 9.
        list.Mtx(ListBuilder::kPush | ListBuilder::kLoad, &matrices[static_cast<std::size_t>(i)]);
    }
    list.EndDl();
    RunList(list);
    auto& g = interpreter_->GeometryStage();
    EXPECT_EQ(g.modelview_matrix_stack_size, 11);
    EXPECT_FLOAT_EQ(g.modelview_matrix_stack[10][0][0], 11.0f) << "the twelfth push still loads";
    EXPECT_FLOAT_EQ(g.modelview_matrix_stack[9][0][0], 9.0f);
    EXPECT_FLOAT_EQ(g.MP_matrix[0][0], 11.0f);

    ListBuilder pops;
    // Three pops are asked for where one is possible. The matrix after them holds 12 in its first
    // element, so that value would show up in slot 0 if the load were carried out.
    pops.PopMtx(3).Mtx(ListBuilder::kLoad, &matrices[11]).EndDl();
    RunList(pops);  // a new frame starts at depth 1: the pops leave none
    EXPECT_EQ(g.modelview_matrix_stack_size, 0);
    EXPECT_FLOAT_EQ(g.modelview_matrix_stack[0][0][0], 1.0f) << "no matrix command runs without a top";
}

// Replacements arrive as floats but are cut to the precision of a stored matrix, so a replaced
// matrix matches one read from memory.
TEST_F(DisplayListTest, ReplacementMatricesAreTakenAtFixedPointPrecision) {
    Start();
    // A copy with its own address, since replacements are found by address. The projection uses
    // the shared identity and must stay as it is.
    MtxS original = ListBuilder::Identity();
    Frelk::MtxF replacement{};
    const float values[4] = {0.1f, -0.3f, 1.00001f, 2.0f};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            replacement.mf[i][j] = values[(i * 4 + j) % 4];
        }
    }
    ListBuilder list;
    list.Mtx(ListBuilder::kProjection | ListBuilder::kLoad, &ListBuilder::Identity())
        .Mtx(ListBuilder::kLoad, &original)
        .EndDl();
    RunList(list, {{&original, replacement}});
    const auto& top = interpreter_->GeometryStage().modelview_matrix_stack[0];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float v = values[(i * 4 + j) % 4];
            // Rounding is toward zero on both sides: 0.1 gives 6553 / 65536 and -0.3 gives -19660
            // / 65536, where rounding down would give -19661. The value 1.00001 falls back to
            // exactly 1.
            EXPECT_FLOAT_EQ(top[i][j], std::trunc(v * 65536.0f) / 65536.0f) << i << "," << j;
        }
    }
}

TEST_F(DisplayListTest, ResourceMatricesLoadOnlyWholeAndTakeReplacementsByTheirResourceAddress) {
    Start();
    const MtxS stored = FixedOf(Diagonal(3, 3, 3, 1));
    std::vector<std::uint8_t> bytes(sizeof(MtxS));
    std::memcpy(bytes.data(), &stored, sizeof(stored));
    std::size_t size = bytes.size();
    // Only the lookup by hash is set. It reads size by reference, so each case changes what the
    // same resource reports without installing a new lookup.
    Frelk::SetGfxResourceLookup({nullptr, [&](std::uint64_t) { return Frelk::GfxResourceData{bytes.data(), size}; }});
    // Uses the parameter byte of Mtx, push bit inverted, followed by the hash slot with its upper
    // half first. The builder has no method of its own for this command.
    const auto matrix_by_hash = [](ListBuilder& list) { list.Op(0x36, ListBuilder::kLoad ^ 1, 0).Raw(0, 0x77); };
    struct Case {
        std::size_t size;
        bool replaced;
        float expected;
    };
    // One byte short leaves the identity's 1, the full size loads the stored 3, and a replacement
    // wins over both with 5.
    for (const Case& c :
         {Case{sizeof(MtxS) - 1, false, 1.0f}, Case{sizeof(MtxS), false, 3.0f}, Case{sizeof(MtxS), true, 5.0f}}) {
        size = c.size;
        Frelk::MtxF replacement{};
        replacement.mf[0][0] = 5.0f;
        std::unordered_map<MtxS*, Frelk::MtxF> replacements;
        if (c.replaced) {
            // The key is the address of the resource's bytes. The command carries only a hash, so
            // the replacement can be found only after the lookup has answered.
            replacements.emplace(reinterpret_cast<MtxS*>(bytes.data()), replacement);
        }
        ListBuilder list;
        list.IdentityMatrices();
        matrix_by_hash(list);
        list.EndDl();
        RunList(list, replacements);
        EXPECT_FLOAT_EQ(interpreter_->GeometryStage().modelview_matrix_stack[0][0][0], c.expected) << c.size;
    }
}

TEST_F(DisplayListTest, VerticesAreAspectCorrectedOnAWideScreenAndFlaggedPerClipPlane) {
    Start(1920, 960);  // twice as wide as high
    const std::vector<Frelk::Vtx> vertices = {Vertex(3, 0, 0),  Vertex(-3, 0, 0), Vertex(0, 2, 0),
                                              Vertex(0, -2, 0), Vertex(0, 0, 2),  Vertex(1, 0, 0)};
    ListBuilder list;
    list.IdentityMatrices().Vtx(static_cast<std::uint32_t>(vertices.size()), 4, vertices.data()).EndDl();
    RunList(list);
    // The 4:3 shape divided by the window's 2:1 gives 2/3, so x = 3 is loaded as 2 while y stays
    // unchanged.
    const float correction = (4.0f / 3.0f) / 2.0f;
    // One bit per plane: 1 and 2 for the left and right sides, 4 and 8 for below and above, 32 for
    // beyond z = w. The last vertex lies inside and has none.
    const std::uint8_t flags[] = {2, 1, 8, 4, 32, 0};
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Frelk::LoadedVertex& v = interpreter_->GeometryStage().loaded_vertices[4 + i];
        EXPECT_FLOAT_EQ(v.x, vertices[i].ob[0] * correction) << i;
        EXPECT_FLOAT_EQ(v.y, vertices[i].ob[1]) << i;
        EXPECT_FLOAT_EQ(v.w, 1.0f);
        EXPECT_EQ(v.clip_rej, flags[i]) << i;
    }
}

// The command is dropped as a whole. Slots 64 to 67 would have had room for the first four
// vertices, yet they must not receive them.
TEST_F(DisplayListTest, VertexCountsBeyondTheSlotsLoadNothing) {
    Start();
    std::vector<Frelk::Vtx> vertices(8, Vertex(7, 7, 7));
    ListBuilder list;
    list.IdentityMatrices();
    // First slot 64, eight vertices: past the 68 slots.
    list.Op(0x01, (8u << 12) | (72u << 1), ListBuilder::Ptr(vertices.data())).EndDl();
    RunList(list);
    for (int i = 60; i < Frelk::kLoadedVertexCount; ++i) {
        EXPECT_NE(interpreter_->GeometryStage().loaded_vertices[static_cast<std::size_t>(i)].x, 7.0f) << i;
    }
}

TEST_F(DisplayListTest, FogWritesTheVertexAlphaFromDepthOverW) {
    Start();
    struct Case {
        float w;  // the projection's w for every vertex
        std::int16_t z;
        std::int16_t mul;
        std::int16_t offset;
    };
    for (const Case& c : {Case{1.0f, 1, 100, 20}, Case{2.0f, 1, 100, 20}, Case{1.0f, -1, 100, 20}, Case{-1.0f, 1, 1, 0},
                          Case{0.0f, 1, 0, 7}, Case{1.0f, 3, 100, 0}}) {
        // Vertices have w = 1 before projection, so this diagonal entry becomes the w of the
        // result while z passes through unchanged.
        const MtxS projection = FixedOf(Diagonal(1, 1, 1, c.w));
        const Frelk::Vtx vertex = Vertex(0, 0, c.z, 1, 2, 3, 99);
        ListBuilder list;
        list.Mtx(ListBuilder::kProjection | ListBuilder::kLoad, &projection)
            .Mtx(ListBuilder::kLoad, &ListBuilder::Identity())
            .GeometryMode(0xFFFFFF, 0x10000)
            .MoveWord(8, 0,
                      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(c.mul)) << 16) |
                          static_cast<std::uint16_t>(c.offset))
            .Vtx(1, 0, &vertex)
            .EndDl();
        RunList(list);
        // The two special cases avoid dividing by a w near zero and treat a negative w as a very
        // large inverse, which drives a positive z to full fog.
        const float inverse_w = std::fabs(c.w) < 0.001f ? 999.99994f : (c.w < 0 ? 32767.0f : 1.0f / c.w);
        // With z = 1, w = 2, multiplier 100 and offset 20 this is 0.5 * 100 + 20 = 70. The case z
        // = -1 gives -80 and is raised to 0; z = 3 gives 300 and is cut to 255.
        const float fog = std::clamp(c.z * inverse_w * c.mul + c.offset, 0.0f, 255.0f);
        const Frelk::LoadedVertex& v = interpreter_->GeometryStage().loaded_vertices[0];
        EXPECT_EQ(v.color.a, static_cast<std::uint8_t>(fog)) << c.w << " " << c.z;
        EXPECT_EQ(v.color.r, 1) << "fog leaves the colour";
    }
}

TEST_F(DisplayListTest, LightingAddsEachFacingLightToTheAmbientCappedAt255) {
    Start();
    Frelk::LightRaw light{};
    light.col[0] = 200;
    light.col[1] = 100;
    light.col[2] = 250;
    light.dir[2] = 127;
    Frelk::LightRaw ambient{};
    ambient.col[0] = ambient.col[1] = ambient.col[2] = 10;
    struct Case {
        std::int8_t nz;
        std::uint8_t r, g, b;
    };
    // Facing the light fully adds all of its colour: 200 + 10 = 210, while blue reaches 260 and is
    // capped. Facing away leaves the ambient 10, not less. At 64 / 127 about half is added,
    // roughly 101 for red.
    for (const Case& c : {Case{127, 210, 110, 255}, Case{-127, 10, 10, 10}, Case{64, 110, 60, 135}}) {
        const Frelk::Vtx vertex = Vertex(0, 0, 0, 0, 0, static_cast<std::uint8_t>(c.nz), 77);
        ListBuilder list;
        list.IdentityMatrices()
            .GeometryMode(0xFFFFFF, 0x20000)
            .MoveMem(10, 48, &light)    // light 0
            .MoveMem(10, 72, &ambient)  // light 1, the last of two: ambient
            .Vtx(1, 0, &vertex)
            .EndDl();
        RunList(list);
        const Frelk::RGBA color = interpreter_->GeometryStage().loaded_vertices[0].color;
        const float intensity = c.nz / 127.0f;
        // The tolerance of 1 leaves open how a fraction is turned into a byte. The alpha check
        // below is exact, because lighting does not touch it.
        EXPECT_NEAR(color.r, c.r, 1) << int{c.nz};
        EXPECT_NEAR(color.g, c.g, 1) << int{c.nz};
        EXPECT_NEAR(color.b, c.b, 1) << int{c.nz};
        EXPECT_NEAR(color.r, std::min(255.0f, 10 + std::max(0.0f, intensity) * 200), 1);
        EXPECT_EQ(color.a, 77);
    }
}

// One list checks two things. The vertex in slot 0 has a normal at right angles to the light, so
// it stays black and serves for the texture coordinates; the one in slot 1 faces the light and
// serves for the attenuation.
TEST_F(DisplayListTest, PointLightsFadeWithDistanceAndTextureGenerationFollowsTheLookAtDirections) {
    Start();
    Frelk::LightRaw point{};
    point.col[0] = point.col[1] = point.col[2] = 200;
    point.constant_attenuation = 1;  // marks a point light
    point.linear_attenuation = 8;
    point.quadratic_attenuation = 16;
    point.pos[0] = 0;
    point.pos[1] = 0;
    point.pos[2] = 100;
    const Frelk::LightRaw ambient{};
    const Frelk::Vtx vertex = Vertex(0, 0, 0, 0, 127, 0, 255);  // normal (0, 127, 0)
    const Frelk::Vtx facing = Vertex(0, 0, 0, 0, 0, 127, 255);  // normal (0, 0, 127), towards the light
    struct Case {
        std::uint32_t mode;
        float u, v;  // at scale 0x8000 (in both axes)
    };
    const float scale = 0x8000;
    // The first mode maps a dot product d to (d + 1) / 4 of the scale, the second to acos(-d) / (2
    // * pi). For the dots 1 and 0 of this normal both give 16384 and 8192, so the modes have to
    // agree here.
    for (const Case& c : {Case{0x40000, (1.0f + 1.0f) * 0.25f * scale, (0.0f + 1.0f) * 0.25f * scale},
                          Case{0xC0000, std::acos(-1.0f) * 0.159155f * scale, std::acos(0.0f) * 0.159155f * scale}}) {
        ListBuilder list;
        list.IdentityMatrices()
            .Op(0xD7, 0, 0x80008000)
            .GeometryMode(0xFFFFFF, 0x20000 | 0x400000 | c.mode)
            .MoveMem(10, 48, &point)
            .MoveMem(10, 72, &ambient)
            .Vtx(1, 0, &vertex)
            .Vtx(1, 1, &facing)
            .EndDl();
        RunList(list);
        const auto& v = interpreter_->GeometryStage().loaded_vertices;
        EXPECT_NEAR(v[0].u, c.u, 1.0f) << c.mode;
        EXPECT_NEAR(v[0].v, c.v, 1.0f) << c.mode;
        EXPECT_EQ(v[0].color.r, 0) << "the light is beside this normal";
        const float d = 100.0f;
        // At distance 100 the linear part is 1600 and the quadratic part 20000, so the divisor is
        // 1 + 21600 / 65535, about 1.33, and 200 falls to about 150.
        const float attenuation = 1.0f + (2.0f * d * 8 + d * d * 16 / 8.0f) / 65535.0f;
        EXPECT_NEAR(v[1].color.r, 200.0f / attenuation, 1.0f) << c.mode;
        EXPECT_LT(v[1].color.r, 200) << "attenuated";
    }
}

// A triangle is dropped only if all three vertices lie outside the same plane. The fourth case has
// every vertex outside but each beyond a different plane, so part of it may still be visible and
// it has to be drawn.
TEST_F(DisplayListTest, ATriangleBeyondOneClipPlaneDrawsNothing) {
    Start();
    struct Case {
        std::vector<Frelk::Vtx> vertices;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {{Vertex(2, 0, 0), Vertex(3, 1, 0), Vertex(5, -1, 0)}, false},     // all right of x = w
        {{Vertex(0, -2, 0), Vertex(1, -3, 0), Vertex(-1, -2, 0)}, false},  // all below y = -w
        {{Vertex(0, 0, 2), Vertex(1, 0, 3), Vertex(0, 1, 2)}, false},      // all beyond z = w
        {{Vertex(2, 0, 0), Vertex(0, 2, 0), Vertex(-2, 0, 0)}, true},      // each beyond a different one
        {{Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, true},
    };
    for (const Case& c : cases) {
        ListBuilder list;
        list.IdentityMatrices().Vtx(3, 0, c.vertices.data()).Tri1(0, 1, 2).EndDl();
        RunList(list);
        EXPECT_EQ(DrawnTriangles(), c.drawn ? 1u : 0u) << c.vertices[0].ob[0] << "," << c.vertices[0].ob[1];
    }
}

// Covers each culling mode with both signs of w and with the extra flip. Both bits together cull
// everything, whatever the winding.
TEST_F(DisplayListTest, CullingFollowsTheProjectedWindingFlippedByNegativeW) {
    Start();
    constexpr std::uint32_t kFront = 0x200;
    constexpr std::uint32_t kBack = 0x400;
    struct Case {
        std::uint32_t cull;
        float w;
        bool extra_flip;
        bool drawn;
    };
    // On screen the triangle (2,-2), (-2,2), (2,2) has a positive signed area; with w = -1 every vertex
    // is mirrored through the origin and each negative w flips the sign once (three times: negative).
    const Case cases[] = {
        {0, 1, false, true},
        {kFront, 1, false, true},
        {kBack, 1, false, false},
        {kFront | kBack, 1, false, false},
        {kFront, -1, false, false},
        {kBack, -1, false, true},
        {kFront | kBack, -1, false, false},
        {kFront, 1, true, false},
        {kBack, 1, true, true},
    };
    // The depth of -2 keeps clip rejection out of the test. With w = -1, a z of 0 would put all
    // three vertices beyond z = w, and the triangle would vanish before culling was reached.
    const std::vector<Frelk::Vtx> vertices = {Vertex(2, -2, -2), Vertex(-2, 2, -2), Vertex(2, 2, -2)};
    for (const Case& c : cases) {
        const MtxS projection = FixedOf(Diagonal(1, 1, 1, c.w));
        ListBuilder list;
        // Every list writes the projection, the extra flip and the whole geometry mode, a keep
        // mask of 0 clearing the old bits, so nothing carries over from the case before.
        list.Mtx(ListBuilder::kProjection | ListBuilder::kLoad, &projection)
            .Mtx(ListBuilder::kLoad, &ListBuilder::Identity())
            .Op(0x3A, 0, c.extra_flip ? 1 : 0)
            .GeometryMode(0, c.cull)
            .Vtx(3, 0, vertices.data())
            .Tri1(0, 1, 2)
            .EndDl();
        RunList(list);
        EXPECT_EQ(DrawnTriangles(), c.drawn ? 1u : 0u) << "cull " << c.cull << " w " << c.w << " flip " << c.extra_flip;
    }
}

TEST_F(DisplayListTest, TriangleVerticesFollowTheApiClipParameters) {
    Start();
    struct Case {
        bool invert_y;
        bool z_from_0;
    };
    const MtxS projection = FixedOf(Diagonal(0.25f, 0.25f, 0.25f, 1));
    const std::vector<Frelk::Vtx> vertices = {Vertex(1, 2, 3), Vertex(-2, 1, 0), Vertex(0, -3, -1)};
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        // The order here is depth range first and then y inversion, the reverse of the fields in
        // Case.
        api_.script.clip_parameters = {c.z_from_0, c.invert_y};
        ListBuilder list;
        list.Mtx(ListBuilder::kProjection | ListBuilder::kLoad, &projection)
            .Mtx(ListBuilder::kLoad, &ListBuilder::Identity())
            .Vtx(3, 0, vertices.data())
            .Tri1(0, 1, 2)
            .EndDl();
        RunList(list);
        ASSERT_EQ(api_.batches.size(), 1u);
        std::vector<float> expected;
        for (const Frelk::Vtx& v : vertices) {
            const float z = v.ob[2] * 0.25f;
            // Four floats per vertex: x, y, z and w. For (1, 2, 3) they are 0.25, 0.5, 0.75, 1;
            // inversion makes y -0.5, and the zero-based range maps z to (0.75 + 1) / 2 = 0.875.
            expected.insert(expected.end(), {v.ob[0] * 0.25f, (c.invert_y ? -1.0f : 1.0f) * v.ob[1] * 0.25f,
                                             c.z_from_0 ? (z + 1.0f) / 2.0f : z, 1.0f});
        }
        // Exact comparison works because quarters and their halves have exact float values.
        EXPECT_EQ(api_.batches[0].floats, expected) << c.invert_y << c.z_from_0;
    }
}

// A full buffer of 256 triangles is drawn as soon as another one needs room, and the rest is drawn
// by the end of the frame. No triangle may be lost or repeated at the boundary.
TEST_F(DisplayListTest, The257thTriangleStartsAFreshBuffer) {
    Start();
    const std::vector<Frelk::Vtx> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    ListBuilder list;
    list.IdentityMatrices().Vtx(3, 0, vertices.data());
    for (int i = 0; i < 257; ++i) {
        list.Tri1(0, 1, 2);
    }
    list.EndDl();
    RunList(list);
    ASSERT_EQ(api_.batches.size(), 2u);
    EXPECT_EQ(api_.batches[0].triangles, 256u);
    // Three vertices of four floats each, so 3072 floats fill the buffer.
    EXPECT_EQ(api_.batches[0].floats.size(), 256u * 3 * 4);
    EXPECT_EQ(api_.batches[1].triangles, 1u);
}

TEST_F(DisplayListTest, TriangleIndicesBeyondTheSlotsAreSkipped) {
    Start();
    ListBuilder list;
    // Unlike in Tri1, the indices are not doubled: the first fills the low bits of the command
    // word and the other two share the second word, 16 bits apart. Index 70 lies past the 68
    // slots, so it must be refused before any slot is read.
    list.IdentityMatrices().Op(0x26, 70, (1u << 16) | 2).EndDl();  // "G_TRI1_VRS" with vertex 70
    RunList(list);
    EXPECT_EQ(DrawnTriangles(), 0u);
}

}  // namespace
}  // namespace wexor::test
