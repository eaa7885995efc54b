// The footprint test of derived textures: the bounds at the owned rectangle's edges in single precision
// (inside at exactly the margin, outside at the next float), non-finite vertices skipped, indexed draws,
// every early refusal, and, in its own process, the once-per-process line of an unsupported transform.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyFootprint.h"
#include "tests/support/Isolated.h"

namespace {

using Frelk::GpuTextureCopyFootprintInside;
using Frelk::GpuTextureCopyFootprintReadable;
using Frelk::GpuTextureCopyOwnedRect;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaVertexAttributeView;
using Frelk::RendererDuomar::PicaVertexBindingView;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Like NaN, an infinite coordinate removes its vertex from the test and does not count as outside.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Owned: x 2..4 of 8, y 0..8 of 8.
constexpr GpuTextureCopyOwnedRect kRect{true, 2, 0, 4, 8, 8, 8};
// The bounds are 0.501 and 0.249, the owned edges over the declared width widened by a margin of
// 0.001. They are computed in float because the tests below tell neighbouring floats apart; a
// double expression could round to a different neighbour.
const float kMaxU = 4.0f / 8.0f + 0.001f;
const float kMinU = 2.0f / 8.0f - 0.001f;

// A draw of float (u, v) pairs at attribute 3 of binding 0, stride 8.
struct Draw {
    // The view holds spans over this object's own members, so a Draw must not be copied or moved
    // once bound: the copy's view would still point into the original. Bind has to run again after
    // either vector changes, since its storage or size may differ.
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> indices;
    PicaVertexAttributeView attribute{3, 0, 3, 2, 0};
    PicaVertexBindingView binding{0, 8, false, {}};
    PicaDrawView view;

    explicit Draw(const std::vector<float>& uv) : bytes(uv.size() * sizeof(float)) {
        view.qmdTexcoordLocation = 3;
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!uv.empty()) {
            std::memcpy(bytes.data(), uv.data(), bytes.size());
        }
        // Two floats make one vertex.
        Bind(static_cast<std::uint32_t>(uv.size() / 2));
    }
    // Takes the vertex count separately from the data, so that a test can claim more vertices than
    // the bytes hold.
    void Bind(std::uint32_t vertices) {
        binding.bytes = bytes;
        view.vertexBindings = std::span(&binding, 1);
        view.vertexAttributes = std::span(&attribute, 1);
        view.vertexCount = vertices;
        view.indexBytes = indices;
    }
};

// Rebinds first because tests replace the bytes or indices after construction. The readability
// check must come before the footprint test, and && skips the latter when the draw cannot be read.
bool Inside(Draw& draw, const GpuTextureCopyOwnedRect& rect = kRect) {
    draw.Bind(draw.view.vertexCount);
    return GpuTextureCopyFootprintReadable(draw.view, rect) && GpuTextureCopyFootprintInside(draw.view, rect, {});
}

TEST(GpuTextureCopyFootprintTest, BoundsHoldInSinglePrecisionAndNonFiniteVerticesAreSkipped) {
    struct Case {
        const char* name;
        std::vector<float> uv;
        bool inside;
    };
    // The adjacent floats just past each bound. Being rejected here while the bound itself is
    // accepted pins both the inclusive comparison and the rounding.
    const float above = std::nextafter(kMaxU, 1.0f);
    const float below = std::nextafter(kMinU, 0.0f);
    // The u value 0.3 is well inside 0.249 to 0.501, so the other coordinate decides each case. A
    // vertex is skipped whole if either coordinate is not finite, and a draw with no vertex left
    // is not inside.
    const Case cases[] = {
        {"u at the upper bound", {0.3f, 0.0f, kMaxU, 1.0f}, true},
        {"u one float above", {0.3f, 0.0f, above, 1.0f}, false},
        {"u at the lower bound", {kMinU, 0.5f, 0.3f, 0.5f}, true},
        {"u one float below", {below, 0.5f, 0.3f, 0.5f}, false},
        {"v beyond the margin", {0.3f, 1.0f + 0.002f}, false},
        {"v at its margin", {0.3f, -0.001f, 0.3f, 1.001f}, true},
        {"a NaN vertex is ignored", {0.3f, 0.5f, kNaN, 0.5f, 0.4f, kNaN}, true},
        {"an infinite vertex is ignored", {0.3f, 0.5f, kInfinity, 0.5f}, true},
        {"every vertex NaN", {kNaN, 0.5f, 0.3f, kNaN}, false},
    };
    for (const Case& c : cases) {
        Draw draw(c.uv);
        EXPECT_EQ(Inside(draw), c.inside) << c.name;
    }
    // A transform moves the coordinates before the test: u + 0.5 puts 0.3 outside.
    Draw draw({0.3f, 0.5f});
    Frelk::Wexor::PicaGrassTextureCoordinateTransform shift;
    // The m02 element is added to u, giving 0.3 + 0.5 = 0.8, beyond the upper bound of 0.501.
    shift.m02 = 0.5f;
    EXPECT_FALSE(GpuTextureCopyFootprintInside(draw.view, kRect, shift));
}

TEST(GpuTextureCopyFootprintTest, IndexedDrawsVisitOnlyTheirIndicesAndIntegerFormatsConvert) {
    // Vertex 1 lies outside; indices that skip it, or name vertices past the count, keep the draw inside.
    Draw draw({0.3f, 0.5f, 0.9f, 0.5f, 0.35f, 0.5f});
    draw.view.indexed = true;
    // Indices 0 and 2 read u = 0.3 and 0.35. Index 7 is past the three vertices and is passed
    // over.
    draw.indices = {0, 2, 7, 2};
    EXPECT_TRUE(Inside(draw));
    // Index 1 reads u = 0.9, above 0.501, so one visited vertex outside is enough to fail the
    // draw.
    draw.indices = {0, 1};
    EXPECT_FALSE(Inside(draw));
    draw.view.indicesAre16Bit = true;
    draw.indices = {2, 0, 0, 0, 1};  // vertices 2 and 0; the odd last byte is not an index
    EXPECT_TRUE(Inside(draw));
    // Read as a single 16-bit index this is 7, past the vertex count, so nothing is visited and
    // the answer is false.
    draw.indices = {7, 0};
    EXPECT_FALSE(Inside(draw)) << "no index visits a vertex";

    // Unsigned bytes 0 and 1 against a texture owned whole; signed shorts -1 fall outside.
    Draw bytes({});
    // Two vertices, (0, 1) and (1, 0). With the whole texture owned, both axes accept -0.001 to
    // 1.001, so 0 and 1 pass.
    bytes.bytes = {0, 1, 1, 0};
    bytes.attribute.format = 1;
    // The stride has to follow the format: two one-byte components here, two 16-bit ones further
    // down.
    bytes.binding.stride = 2;
    bytes.Bind(2);
    const GpuTextureCopyOwnedRect whole{true, 0, 0, 8, 8, 8, 8};
    EXPECT_TRUE(Inside(bytes, whole));
    bytes.attribute.format = 2;
    // One vertex with u = -1 and v = 0. The integer is used as it stands: scaled to -1/32767 it
    // would fall within the 0.001 margin and count as inside.
    bytes.bytes = {0xFF, 0xFF, 0, 0};
    bytes.binding.stride = 4;
    bytes.Bind(1);
    EXPECT_FALSE(Inside(bytes, whole));
}

TEST(GpuTextureCopyFootprintTest, UnreadableDrawsAndRectanglesAreNotInside) {
    struct Case {
        const char* name;
        void (*change)(Draw&, GpuTextureCopyOwnedRect&);
    };
    // An offset of 4 makes the two floats end at byte 12 of an 8-byte stride, and three vertices
    // would need 24 bytes where 16 exist.
    const Case cases[] = {
        {"no scene effects", [](Draw&, GpuTextureCopyOwnedRect& r) { r.sceneEffects = false; }},
        {"no owned width", [](Draw&, GpuTextureCopyOwnedRect& r) { r.ownedMaxX = 0; }},
        {"no declared height", [](Draw&, GpuTextureCopyOwnedRect& r) { r.declaredHeight = 0; }},
        {"no texture coordinate", [](Draw& d, GpuTextureCopyOwnedRect&) { d.view.qmdTexcoordLocation = 0xFF; }},
        {"no vertices", [](Draw& d, GpuTextureCopyOwnedRect&) { d.view.vertexCount = 0; }},
        {"no such attribute", [](Draw& d, GpuTextureCopyOwnedRect&) { d.attribute.location = 4; }},
        {"no such binding", [](Draw& d, GpuTextureCopyOwnedRect&) { d.attribute.binding = 1; }},
        {"one component", [](Draw& d, GpuTextureCopyOwnedRect&) { d.attribute.componentCount = 1; }},
        {"unknown format", [](Draw& d, GpuTextureCopyOwnedRect&) { d.attribute.format = 4; }},
        {"components past the stride", [](Draw& d, GpuTextureCopyOwnedRect&) { d.attribute.offset = 4; }},
        {"data shorter than the vertices", [](Draw& d, GpuTextureCopyOwnedRect&) { d.view.vertexCount = 3; }},
    };
    for (const Case& c : cases) {
        // Unchanged, both vertices lie inside kRect, so a false result comes from the case's own
        // change.
        Draw draw({0.3f, 0.5f, 0.35f, 0.5f});
        GpuTextureCopyOwnedRect rect = kRect;
        c.change(draw, rect);
        // Bind overwrites the vertex count, so the value the case may have set is read first and
        // handed back.
        const std::uint32_t vertices = draw.view.vertexCount;
        draw.Bind(vertices);
        // Either function may be the one that refuses; the test fixes only the combined answer.
        EXPECT_FALSE(GpuTextureCopyFootprintReadable(draw.view, rect) &&
                     GpuTextureCopyFootprintInside(draw.view, rect, {}))
            << c.name;
    }
    Draw empty({});
    empty.Bind(1);
    EXPECT_FALSE(GpuTextureCopyFootprintReadable(empty.view, kRect)) << "a binding without data";
}

TEST(GpuTextureCopyFootprintTest, AnUnsupportedTransformIsPrintedOnce) {
    // The line is printed once per process, so an earlier test in the same process could use it up
    // and leave the capture empty.
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_gpu_copy_footprint_unsupported");
    Draw draw({0.3f, 0.5f});
    // Capturing has to begin before the first call, the only one that prints.
    testing::internal::CaptureStderr();
    // This entry point takes no transform argument, and the draw sets up no vertex program it
    // could be derived from, so it answers false.
    EXPECT_FALSE(Frelk::SampledFootprintInsideOwnedRect(draw.view, kRect));
    EXPECT_FALSE(Frelk::SampledFootprintInsideOwnedRect(draw.view, kRect));
    // Two calls leave exactly one line: the second still refuses, but silently.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KESTROWE_GPU_COPY_FOOTPRINT_UNSUPPORTED reason=unsupported vertex program\n");
}

}  // namespace
