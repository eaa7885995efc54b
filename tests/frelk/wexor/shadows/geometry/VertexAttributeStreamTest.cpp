// Resolving one input register's packed stream and reading its values: streams the packed-layout builder
// produced (a constant attribute lands in a per-instance stream), records that do not match up, streams
// that run past the payload, and reads at the end of the readable bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/shadows/geometry/VertexAttributeStream.h"
#include "tests/frelk/wexor/shadows/support/ShadowGeometryFixtures.h"

namespace {

using namespace shadow_geometry_test;
using VertexGeometry::AttributeStream;
using VertexGeometry::ResolveAttribute;

// Packs small vertex sets into stream records, resolves one input register at a time and checks
// both the resolved stream's fields and what its reads return. Resolving settles the start, stride
// and readable size, so a read needs only a vertex index. The two arrays here are interleaved in
// three of the tests: the position fills bytes 0 to 15 of each 32-byte vertex, the normal bytes 16
// to 31. The remaining test builds its streams by hand to set each limit directly.
const std::vector<Float4> kPositions = {{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}};
const std::vector<Float4> kNormals = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};

TEST(VertexAttributeStreamTest, InterleavedAndConstantAttributesReadBackTheirValues) {
    const PackedGeometry geometry(
        {{kPositionInput, kPositions}, {kNormalInput, kNormals}, {kBoneWeightInput, {{0.25f, 0.5f, 0, 1}}, true}});
    const PicaShadowGeometryView view = geometry.View();
    const AttributeStream positions = ResolveAttribute(view, kPositionInput);
    const AttributeStream normals = ResolveAttribute(view, kNormalInput);
    const AttributeStream constant = ResolveAttribute(view, kBoneWeightInput);
    EXPECT_FALSE(positions.constant);
    // Two four-float attributes share the stream, 2 x 16 bytes; with the constant one among them
    // the stride would be 48.
    EXPECT_EQ(positions.stride, 32u);
    EXPECT_TRUE(constant.constant);
    for (std::uint32_t v = 0; v < 3; ++v) {
        Float4 value{};
        ASSERT_TRUE(positions.Read(v, value)) << v;
        EXPECT_EQ(value, kPositions[v]) << v;
        ASSERT_TRUE(normals.Read(v, value)) << v;
        EXPECT_EQ(value, kNormals[v]) << v;
    }
    Float4 value{};
    // Vertex 3 would start at 3 x 32 = 96, exactly where the three vertices end.
    EXPECT_FALSE(positions.Read(3, value));
    // A constant stream answers its first value for every vertex index.
    for (const std::uint32_t v : {0u, 2u, 1000u, std::numeric_limits<std::uint32_t>::max()}) {
        ASSERT_TRUE(constant.Read(v, value)) << v;
        EXPECT_EQ(value, (Float4{0.25f, 0.5f, 0, 1})) << v;
    }
}

TEST(VertexAttributeStreamTest, ReadsNeedSixteenBytesAFiniteValueAndAStride) {
    std::vector<std::uint8_t> bytes(48, 0);
    const float values[4] = {1, std::numeric_limits<float>::quiet_NaN(), 3, 4};
    std::memcpy(bytes.data() + 16, values, 16);
    Float4 out{};
    const AttributeStream full{bytes.data(), 48, 16, false};
    EXPECT_TRUE(full.Read(0, out));
    // The rejected value still reaches the output, so a caller must go by the result and not by
    // whether the output changed.
    EXPECT_FALSE(full.Read(1, out));  // the NaN
    EXPECT_EQ(out[0], 1.0f);          // still written
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_TRUE(full.Read(2, out));
    EXPECT_FALSE(full.Read(3, out));
    const AttributeStream fifteen{bytes.data(), 47, 16, false};
    EXPECT_FALSE(fifteen.Read(2, out));  // 15 bytes left
    // A constant stream ignores the index but not the limits: it still needs 16 bytes, and a
    // stride of 0 is refused although its value could be found without one.
    EXPECT_FALSE((AttributeStream{bytes.data(), 15, 16, true}.Read(0, out)));
    EXPECT_FALSE((AttributeStream{bytes.data(), 48, 0, true}.Read(0, out)));
    EXPECT_FALSE((AttributeStream{bytes.data(), 48, 0, false}.Read(0, out)));
    EXPECT_FALSE(AttributeStream{}.Read(0, out));
    // A huge index times the stride stays in 64 bits and fails rather than wrapping into the data.
    const AttributeStream wide{bytes.data(), 48, 0x80000000u, false};
    // 2^31 x 2^31 is 2^62; cut to 32 bits it would be 0, and the read would succeed with the value
    // of vertex 0.
    EXPECT_FALSE(wide.Read(0x80000000u, out));
}

TEST(VertexAttributeStreamTest, RecordsThatDoNotMatchOrLeaveThePayloadResolveToTheEmptyStream) {
    struct Case {
        std::string name;
        std::function<void(PackedGeometry&)> change;
        // The normal is the default because it starts 16 bytes into the vertex: a stream of 8
        // bytes, or one beginning 8 bytes before the payload's end, stops short of its first
        // value.
        std::uint8_t input = kNormalInput;
    };
    const std::vector<Case> cases = {
        {"no attribute of the register", [](PackedGeometry&) {}, 9},
        {"no stream record", [](PackedGeometry& g) { g.bindings.clear(); }},
        {"no mode record", [](PackedGeometry& g) { g.layout.bindings.clear(); }},
        {"stride 0", [](PackedGeometry& g) { g.bindings[0].stride = 0; }},
        {"stream smaller than the attribute offset", [](PackedGeometry& g) { g.bindings[0].size = 8; }},
        {"stream beyond the payload", [](PackedGeometry& g) { g.bindings[0].offset = g.payload.size() + 1; }},
        {"attribute offset beyond the payload", [](PackedGeometry& g) { g.bindings[0].offset = g.payload.size() - 8; }},
    };
    for (const Case& c : cases) {
        PackedGeometry geometry({{kPositionInput, kPositions}, {kNormalInput, kNormals}});
        c.change(geometry);
        const AttributeStream stream = ResolveAttribute(geometry.View(), c.input);
        EXPECT_EQ(stream.data, nullptr) << c.name;
        EXPECT_EQ(stream.size, 0u) << c.name;
    }
}

TEST(VertexAttributeStreamTest, TheReadableSizeIsBoundedByBothTheStreamAndThePayload) {
    PackedGeometry geometry({{kPositionInput, kPositions}, {kNormalInput, kNormals}});
    // The normal sits 16 bytes into each 32-byte vertex: 96 - 16 bytes readable from its first value.
    EXPECT_EQ(ResolveAttribute(geometry.View(), kNormalInput).size, 80u);
    geometry.bindings[0].size = 64;
    EXPECT_EQ(ResolveAttribute(geometry.View(), kNormalInput).size, 48u);
    // The stream now claims more than the payload holds, so the payload decides: 70 - 16 = 54.
    // Vertex 1 needs bytes 32 to 47 and fits, vertex 2 needs 64 to 79 and does not.
    geometry.bindings[0].size = 1000;
    geometry.payload.resize(70);
    const AttributeStream cut = ResolveAttribute(geometry.View(), kNormalInput);
    EXPECT_EQ(cut.size, 54u);
    Float4 out{};
    EXPECT_TRUE(cut.Read(1, out));
    EXPECT_FALSE(cut.Read(2, out));
}

}  // namespace
