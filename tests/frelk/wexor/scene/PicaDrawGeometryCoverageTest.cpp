// Viewport coverage of small draws through their own model, view and projection registers.
#include "frelk/wexor/scene/PicaDrawGeometryCoverage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using Frelk::RendererDuomar::PicaDrawGeometryCoversViewport;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaVertexAttributeView;
using Frelk::RendererDuomar::PicaVertexBindingView;

// The vertex limit Covers uses unless a test passes its own. The plain quad has 4 vertices and
// stays well below it, so the limit does not influence the other cases.
constexpr std::uint32_t kLimit = 16;

// A draw of float xyz vertices; model at c0, view at c3, projection at c6 (identity unless changed).
struct CoverageFixture {
    // Ten registers of four floats, with component i of register c at index 4 * c + i. Model takes
    // c0 to c2, view c3 to c5, projection c6 to c9.
    std::vector<float> registers = std::vector<float>(4 * 10, 0.0f);
    std::vector<float> positions;
    std::vector<std::uint8_t> indices;
    PicaVertexBindingView binding;
    PicaVertexAttributeView attribute{.location = 0, .binding = 0, .format = 3, .componentCount = 3, .offset = 0};
    PicaDrawView draw;
    // One bit for each boolean uniform: 1u << 4 switches uniform 4 on.
    std::uint32_t booleans = 0;

    explicit CoverageFixture(float corner) {
        // Writes the diagonals of model and view; r = 1 sets index 5 (c1.y) and index 17 (c4.y).
        // Both have three rows, while the projection below has a fourth, whose last component at
        // index 39 gives w = 1.
        for (int r = 0; r < 3; ++r)
            registers[4 * r + r] = registers[4 * (3 + r) + r] = 1.0f;
        for (int r = 0; r < 4; ++r)
            registers[4 * (6 + r) + r] = 1.0f;
        // Four corners at z = 0, twelve floats in all, which is 48 bytes at a stride of 12.
        positions = {-corner, -corner, 0, corner, -corner, 0, corner, corner, 0, -corner, corner, 0};
        auto& transform = draw.temporalVertexProgram.hook_layout.transform;
        transform = {.operation = 1,
                     .projection_first_uniform = 6,
                     .projection_rows = 4,
                     .view_first_uniform = 3,
                     .view_rows = 3,
                     .model_first_uniform = 0,
                     .model_rows = 3,
                     .position_input = 0,
                     .normal_input = 1};
    }

    // The draw holds views into the fixture's own vectors, so they are built here, just before the
    // call. A test may change or resize positions, indices and registers first, and the call sees
    // their final state.
    bool Covers(std::uint32_t limit = kLimit) {
        binding = {.binding = 0,
                   .stride = 12,
                   .perInstance = false,
                   .bytes = {reinterpret_cast<const std::uint8_t*>(positions.data()), positions.size() * 4}};
        draw.vertexBindings = {&binding, 1};
        draw.vertexAttributes = {&attribute, 1};
        // Follows the positions, not the indices: 12 floats give 4 vertices, whatever number of
        // indices the draw has.
        draw.vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
        // One byte per index. An empty vector leaves the draw non-indexed.
        if (!indices.empty()) {
            draw.indexed = true;
            draw.indexBytes = indices;
        }
        return PicaDrawGeometryCoversViewport(
            draw, booleans, {reinterpret_cast<const std::uint8_t*>(registers.data()), registers.size() * 4}, limit);
    }
};

TEST(PicaDrawGeometryCoverageTest, AQuadAtTheNdcEdgesCoversAndAShrunkOneDoesNot) {
    // The edge has a small tolerance: 0.999 still covers and 0.998 no longer does, so the limit
    // lies between the two.
    EXPECT_TRUE(CoverageFixture(1.0f).Covers());
    EXPECT_TRUE(CoverageFixture(0.999f).Covers());
    EXPECT_FALSE(CoverageFixture(0.998f).Covers());
}

TEST(PicaDrawGeometryCoverageTest, PerspectiveDivideAndModelScaleApply) {
    CoverageFixture scaled(0.5f);
    // Index 0 is c0.x and index 5 is c1.y, so the corners at 0.5 land on 1.0.
    scaled.registers[0] = scaled.registers[5] = 2.0f;  // model scales x and y by 2
    EXPECT_TRUE(scaled.Covers());
    CoverageFixture far(2.0f);
    far.registers[4 * 9 + 3] = 2.0f;  // w = 2: the divide brings the corners to ±1
    EXPECT_TRUE(far.Covers());
}

TEST(PicaDrawGeometryCoverageTest, RefusedDraws) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(CoverageFixture&);
    };
    // The fixture they start from covers the viewport, so the one change in a row is what causes
    // the refusal. Some by number: resizing to 36 floats cuts off c9, the last projection row; an
    // attribute offset of 4 makes the fourth vertex read bytes 40 to 51 of a 48-byte binding;
    // position 4 is the y of the second vertex.
    const Row rows[] = {
        {"vertex behind the camera", [](CoverageFixture& f) { f.registers[4 * 9 + 3] = 0.0f; }},
        {"w at the limit", [](CoverageFixture& f) { f.registers[4 * 9 + 3] = 0.000001f; }},
        {"non-finite register",
         [](CoverageFixture& f) { f.registers[4 * 3] = std::numeric_limits<float>::infinity(); }},
        {"projection outside the span", [](CoverageFixture& f) { f.registers.resize(4 * 9); }},
        {"no transform", [](CoverageFixture& f) { f.draw.temporalVertexProgram.hook_layout.transform.operation = 0; }},
        {"view rows 4", [](CoverageFixture& f) { f.draw.temporalVertexProgram.hook_layout.transform.view_rows = 4; }},
        {"integer positions", [](CoverageFixture& f) { f.attribute.format = 2; }},
        {"one component", [](CoverageFixture& f) { f.attribute.componentCount = 1; }},
        {"non-finite position", [](CoverageFixture& f) { f.positions[4] = std::numeric_limits<float>::quiet_NaN(); }},
        {"position past the binding", [](CoverageFixture& f) { f.attribute.offset = 4; }},
        {"negative base vertex", [](CoverageFixture& f) { f.draw.baseVertex = -1; }},
        {"skinned",
         [](CoverageFixture& f) {
             // Skinning would move the vertices away from what model, view and projection alone
             // give. The draw is refused once the boolean that enables the skeleton, number 4, is
             // set; the last test has the same skeleton with that bit clear.
             f.draw.temporalVertexProgram.hook_layout.skeleton = {.operation = 1,
                                                                  .enable_boolean_uniform = 4,
                                                                  .multiple_influence_boolean_uniform = 255,
                                                                  .palette_first_uniform = 20,
                                                                  .rows_per_matrix = 3,
                                                                  .bone_index_input = 2,
                                                                  .bone_weight_input = 3,
                                                                  .maximum_influences = 2};
             f.booleans = 1u << 4;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row, so no change carries over to the next.
        CoverageFixture fixture(1.0f);
        row.change(fixture);
        EXPECT_FALSE(fixture.Covers());
    }
}

TEST(PicaDrawGeometryCoverageTest, VertexLimitAndIndexCount) {
    CoverageFixture seventeen(1.0f);
    // Pads the quad to 51 floats, 17 vertices. The added points lie at the centre and the corners
    // stay first, so nothing but the limit decides: 17 is refused at 16 and accepted at 17, which
    // shows that the limit itself is allowed.
    while (seventeen.positions.size() < 17 * 3)
        seventeen.positions.insert(seventeen.positions.end(), {0, 0, 0});
    EXPECT_FALSE(seventeen.Covers(16));
    EXPECT_TRUE(seventeen.Covers(17));

    // More indices than vertices: only the vertex count (4) is examined, so index 7 (past the binding) is
    // never read; within the first four it refuses the draw.
    CoverageFixture indexed(1.0f);
    indexed.indices = {0, 1, 2, 3, 7};
    EXPECT_TRUE(indexed.Covers());
    CoverageFixture reaching(1.0f);
    // The same five indices with 7 moved to fourth place. It now falls within the vertex count,
    // and vertex 7 would start at byte 84 of 48.
    reaching.indices = {0, 1, 2, 7, 3};
    EXPECT_FALSE(reaching.Covers());
}

TEST(PicaDrawGeometryCoverageTest, SkeletonWithoutItsBooleanStillCovers) {
    CoverageFixture fixture(1.0f);
    fixture.draw.temporalVertexProgram.hook_layout.skeleton = {.operation = 1,
                                                               .enable_boolean_uniform = 4,
                                                               .multiple_influence_boolean_uniform = 255,
                                                               .palette_first_uniform = 20,
                                                               .rows_per_matrix = 3,
                                                               .bone_index_input = 2,
                                                               .bone_weight_input = 3,
                                                               .maximum_influences = 2};
    // Sets a neighbouring bit instead of none, so the test also shows that the skeleton's own bit
    // is looked at and not merely whether the word is nonzero.
    fixture.booleans = 1u << 5;
    EXPECT_TRUE(fixture.Covers());
}

}  // namespace
