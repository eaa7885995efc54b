// The packed vertex input: layout validation and slot order, the conversion of integer components by
// value, seeded random bindings checked component by component, and the failures that leave no result.
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using namespace Frelk::RendererDuomar;
using Frelk::Wexor::BuildPicaNriPackedVertexStreams;
using Frelk::Wexor::BuildPicaNriVertexInputLayout;
using Frelk::Wexor::RepackPicaNriVertexBinding;

// Component type codes as the source attributes carry them. They also index kComponentBytes in the
// random test, so their order stands for widths of 1, 1, 2 and 4 bytes. Code 4 is the first one
// the tests expect to be refused.
constexpr std::uint8_t kSignedByte = 0;
constexpr std::uint8_t kUnsignedByte = 1;
constexpr std::uint8_t kShort = 2;
constexpr std::uint8_t kFloat = 3;

// Copies the four bytes out, so the offset needs no alignment; the caller keeps offset + 4 within
// the vector.
float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

TEST(PicaNriPackedVertexInput, LayoutValidationRejectsBadBindingsAndAttributes) {
    struct Case {
        const char* name;
        std::vector<PicaNriSourceVertexBinding> bindings;
        std::vector<PicaNriSourceVertexAttribute> attributes;
        std::string error;
    };
    const std::string badBinding = "invalid or duplicate PICA vertex binding";
    const std::string badAttribute = "invalid PICA vertex attribute";
    // Attributes are location, binding, component type, component count and offset. The two rows
    // with a 20-byte stride sit on either side of the limit: 8 + 12 = 20 fits, 12 + 12 = 24 does
    // not. In the last row 0xFFFFFFFE + 4 would wrap to 2 in 32 bits and seem to fit the stride of
    // 8, so the sum has to be checked without wrapping.
    const std::vector<Case> cases = {
        {"stride 0 on an unused binding", {{0, 12, 0}, {1, 0, 0}}, {{0, 0, kFloat, 3, 0}}, badBinding},
        {"duplicate binding index", {{2, 12, 0}, {2, 8, 0}}, {{0, 2, kFloat, 2, 0}}, badBinding},
        {"three floats at 8 in 20 bytes", {{0, 20, 0}}, {{0, 0, kFloat, 3, 8}}, ""},
        {"three floats at 12 in 20 bytes", {{0, 20, 0}}, {{0, 0, kFloat, 3, 12}}, badAttribute},
        {"a location in two bindings",
         {{0, 8, 0}, {1, 8, 0}},
         {{4, 0, kShort, 2, 0}, {4, 1, kShort, 2, 0}},
         badAttribute},
        {"no such binding", {{0, 8, 0}}, {{0, 3, kFloat, 1, 0}}, badAttribute},
        {"component type 4", {{0, 8, 0}}, {{0, 0, 4, 1, 0}}, badAttribute},
        {"no components", {{0, 8, 0}}, {{0, 0, kUnsignedByte, 0, 0}}, badAttribute},
        {"five components", {{0, 32, 0}}, {{0, 0, kUnsignedByte, 5, 0}}, badAttribute},
        {"offset near the top of u32", {{0, 8, 0}}, {{0, 0, kFloat, 1, 0xFFFFFFFE}}, badAttribute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PicaNriVertexInputLayout layout = BuildPicaNriVertexInputLayout(c.bindings, c.attributes);
        EXPECT_EQ(layout.error, c.error);
        // A refused layout gives no partial result: both lists are empty even where earlier
        // entries were valid.
        if (!c.error.empty()) {
            EXPECT_TRUE(layout.bindings.empty());
            EXPECT_TRUE(layout.attributes.empty());
        }
    }
}

TEST(PicaNriPackedVertexInput, AttributesTakeSlotsInLocationOrderAndUnusedBindingsDrop) {
    // Binding 3 has three attributes, binding 1 has one and binding 9 has none. The locations
    // arrive as 5, 2, 7, 0, so input order cannot pass for location order.
    const std::vector<PicaNriSourceVertexBinding> bindings = {{3, 40, 1}, {9, 4, 0}, {1, 12, 0}};
    const std::vector<PicaNriSourceVertexAttribute> attributes = {
        {5, 3, kFloat, 2, 0}, {2, 3, kShort, 4, 8}, {7, 3, kUnsignedByte, 3, 16}, {0, 1, kSignedByte, 1, 11}};
    const PicaNriVertexInputLayout layout = BuildPicaNriVertexInputLayout(bindings, attributes);
    ASSERT_EQ(layout.error, "");
    // Each attribute takes a slot of 16 bytes, four floats, so three attributes give a stride of
    // 48 and one gives 16. Bindings keep their input order.
    const std::vector<PicaNriPackedVertexBinding> packedBindings = {{3, 48, 1}, {1, 16, 0}};
    EXPECT_EQ(layout.bindings, packedBindings);
    // Packed attributes are location, binding, packed offset, type, count and source offset. The
    // packed offset is the slot within the binding times 16: location 5 is second in binding 3 and
    // lands at 16. Slots restart at 0 for binding 1.
    const std::vector<PicaNriPackedVertexAttribute> packedAttributes = {{2, 3, 0, kShort, 4, 8},
                                                                        {5, 3, 16, kFloat, 2, 0},
                                                                        {7, 3, 32, kUnsignedByte, 3, 16},
                                                                        {0, 1, 0, kSignedByte, 1, 11}};
    EXPECT_EQ(layout.attributes, packedAttributes);

    // Member-wise equality and hashing.
    const std::hash<PicaNriPackedVertexAttribute> hashAttribute;
    PicaNriPackedVertexAttribute other = packedAttributes[0];
    EXPECT_EQ(hashAttribute(other), hashAttribute(packedAttributes[0]));
    // One changed member must show in both equality and hash. Hashes may collide in general, so
    // unequal hashes are asserted for these fixed values only.
    other.sourceOffset = 9;
    EXPECT_NE(other, packedAttributes[0]);
    EXPECT_NE(hashAttribute(other), hashAttribute(packedAttributes[0]));
    const std::hash<PicaNriPackedVertexBinding> hashBinding;
    EXPECT_NE(hashBinding({3, 48, 1}), hashBinding({3, 48, 0}));
}

TEST(PicaNriPackedVertexInput, IntegersConvertByValueAndMissingComponentsAreZeroWithWOne) {
    // One vertex: signed byte 0xFF, unsigned byte 0xFF, two shorts, one float.
    std::vector<std::uint8_t> vertex(12, 0);
    vertex[0] = 0xFF;
    vertex[1] = 0xFF;
    const std::int16_t shorts[2] = {-32768, 1234};
    std::memcpy(&vertex[2], shorts, sizeof(shorts));
    const float value = -0.375f;
    std::memcpy(&vertex[8], &value, sizeof(value));
    const PicaNriSourceVertexStream stream{{0, 12, 0}, vertex};
    // The shorts take bytes 2 to 5 and the float bytes 8 to 11; bytes 6 and 7 belong to no
    // attribute and must not turn up in the result.
    const std::vector<PicaNriSourceVertexAttribute> attributes = {
        {0, 0, kSignedByte, 1, 0}, {1, 0, kUnsignedByte, 1, 1}, {2, 0, kShort, 2, 2}, {3, 0, kFloat, 1, 8}};
    std::vector<PicaNriPackedVertexStream> packed;
    std::string error;
    ASSERT_TRUE(BuildPicaNriPackedVertexStreams(std::span(&stream, 1), attributes, packed, &error)) << error;
    ASSERT_EQ(packed.size(), 1u);
    // Four floats per attribute, with nothing normalised: 255 stays 255.0. Components the source
    // lacks become 0, or 1 in the fourth place, so the two shorts give -32768, 1234, 0, 1.
    const std::vector<float> expected = {-1.0f, 0, 0, 1, 255.0f, 0, 0, 1, -32768.0f, 1234.0f, 0, 1, -0.375f, 0, 0, 1};
    ASSERT_EQ(packed[0].bytes.size(), expected.size() * 4);
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(FloatAt(packed[0].bytes, index * 4), expected[index]) << "float " << index;
    }
}

// Comparing bits also works for NaN, which is not equal to itself, and keeps -0.0 apart from 0.0.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// One component of a source vertex, decoded from its bytes one by one (little-endian host).
float SourceComponent(const std::vector<std::uint8_t>& bytes, std::size_t at, std::uint8_t type) {
    switch (type) {
        case kSignedByte:
            // Two's complement by hand: 0xFF is 255 - 256 = -1 and 0x80 is -128.
            return bytes[at] >= 128 ? static_cast<float>(bytes[at]) - 256.0f : static_cast<float>(bytes[at]);
        case kUnsignedByte:
            return static_cast<float>(bytes[at]);
        case kShort: {
            const int raw = bytes[at] | bytes[at + 1] << 8;
            return static_cast<float>(raw >= 32768 ? raw - 65536 : raw);
        }
        default: {
            // The top byte is widened before the shift; as a plain int, a byte of 128 or more
            // shifted by 24 would not fit.
            const std::uint32_t raw =
                bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
            float value;
            std::memcpy(&value, &raw, sizeof(value));
            return value;
        }
    }
}

TEST(PicaNriPackedVertexInput, SeededRandomBindingsRepackEveryComponent) {
    // The engine's sequence for a fixed seed is the same everywhere, but how std::shuffle draws
    // from it is left to the library, so another standard library can produce other rounds.
    std::mt19937 random(0x98);
    constexpr std::uint32_t kComponentBytes[] = {1, 1, 2, 4};
    std::size_t checked = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int bindingCount = 1 + static_cast<int>(random() % 3);
        std::vector<PicaNriSourceVertexAttribute> attributes;
        std::vector<std::vector<std::uint8_t>> data(bindingCount);
        std::vector<PicaNriSourceVertexStream> streams;
        // Locations must be unique across all bindings. At most three bindings with three
        // attributes each use nine of the sixteen, so nextLocation stays inside the list.
        std::vector<std::uint32_t> locations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        std::shuffle(locations.begin(), locations.end(), random);
        std::size_t nextLocation = 0;
        for (int b = 0; b < bindingCount; ++b) {
            const std::uint32_t stride = 1 + random() % 40;
            const std::uint32_t vertices = 1 + random() % 5;
            data[b].resize(std::size_t{stride} * vertices);
            for (std::uint8_t& byte : data[b]) {
                byte = static_cast<std::uint8_t>(random());
            }
            // Float components get finite values, so most compare as numbers; overlapping attributes can
            // still mix their bytes, hence the comparison of bits.
            const int attributeCount = static_cast<int>(random() % 4);
            for (int a = 0; a < attributeCount; ++a) {
                const auto type = static_cast<std::uint8_t>(random() % 4);
                const auto count = static_cast<std::uint8_t>(1 + random() % 4);
                const std::uint32_t size = kComponentBytes[type] * count;
                // An attribute wider than the stride has no place, and the unsigned modulus below
                // depends on this check: stride 3 and size 4 would make it 0.
                if (size > stride) {
                    continue;
                }
                // Starts from 0 to stride - size are possible, both included: stride 20 and size
                // 12 allow 0 to 8.
                const std::uint32_t offset = random() % (stride - size + 1);
                // Binding numbers 0, 7 and 14 differ from the positions in the streams list, so a
                // lookup by position instead of by number would fail.
                attributes.push_back(
                    {locations[nextLocation++], static_cast<std::uint32_t>(b * 7), type, count, offset});
                if (type == kFloat) {
                    for (std::uint32_t v = 0; v < vertices; ++v) {
                        for (std::uint32_t c = 0; c < count; ++c) {
                            // Multiples of 1/64 between -156.25 and 156.25, which a float holds
                            // exactly.
                            const float finite = static_cast<float>(static_cast<int>(random() % 20001) - 10000) / 64.0f;
                            std::memcpy(&data[b][v * stride + offset + 4 * c], &finite, 4);
                        }
                    }
                }
            }
            streams.push_back({{static_cast<std::uint32_t>(b * 7), stride, 0}, {}});
        }
        for (int b = 0; b < bindingCount; ++b) {
            streams[b].bytes = data[b];
        }
        // The builder refuses an empty attribute list, so such a round has nothing to check.
        if (attributes.empty()) {
            continue;
        }
        std::vector<PicaNriPackedVertexStream> packed;
        std::string error;
        ASSERT_TRUE(BuildPicaNriPackedVertexStreams(streams, attributes, packed, &error)) << error;
        for (const PicaNriPackedVertexStream& stream : packed) {
            const int b = static_cast<int>(stream.binding / 7);
            const std::uint32_t stride = streams[b].binding.stride;
            // Rebuilds the slot order from the source side: the attributes of this binding, sorted
            // by location.
            std::vector<PicaNriSourceVertexAttribute> own;
            for (const auto& attribute : attributes) {
                if (attribute.binding == stream.binding) {
                    own.push_back(attribute);
                }
            }
            std::sort(own.begin(), own.end(), [](const auto& l, const auto& r) { return l.location < r.location; });
            const std::size_t vertices = data[b].size() / stride;
            ASSERT_EQ(stream.bytes.size(), vertices * 16 * own.size());
            for (std::size_t v = 0; v < vertices; ++v) {
                for (std::size_t k = 0; k < own.size(); ++k) {
                    for (std::uint32_t c = 0; c < 4; ++c) {
                        const float expected =
                            c < own[k].componentCount
                                ? SourceComponent(
                                      data[b], v * stride + own[k].offset + c * kComponentBytes[own[k].componentType],
                                      own[k].componentType)
                                : (c == 3 ? 1.0f : 0.0f);
                        // With three attributes, component 3 of attribute 2 in vertex 1 is read at
                        // (1 * 3 + 2) * 16 + 3 * 4 = 92.
                        ASSERT_EQ(Bits(FloatAt(stream.bytes, (v * own.size() + k) * 16 + c * 4)), Bits(expected))
                            << "vertex " << v << " attribute " << k << " component " << c;
                        ++checked;
                    }
                }
            }
        }
    }
    // Keeps the test from passing on skipped rounds or empty results alone.
    EXPECT_GT(checked, 2000u);
}

TEST(PicaNriPackedVertexInput, RepackFailuresLeaveNothingAndNameTheirCause) {
    const std::vector<std::uint8_t> bytes(100, 1);
    const PicaNriSourceVertexBinding binding{0, 12, 0};
    const std::vector<PicaNriPackedVertexAttribute> one = {{0, 0, 0, kFloat, 3, 0}};
    struct Case {
        const char* name;
        PicaNriSourceVertexBinding binding;
        std::vector<PicaNriPackedVertexAttribute> attributes;
        std::uint32_t packedStride;
        std::size_t sourceBytes;
        std::string error;
    };
    const std::string range = "invalid PICA vertex binding byte range";
    const std::string packed = "packed PICA vertex attribute is out of bounds";
    const std::string source = "source PICA vertex attribute is out of bounds";
    // 100 bytes at stride 12 leave 4 over after eight vertices. In the row with two attributes the
    // first breaks the source stride (16 bytes in 12) and the second the packed stride (offset 32
    // in 32); the packed message shows that the packed bounds of all attributes are checked before
    // any source bounds. Five floats take 20 bytes and fit the stride of 24, so it is the
    // component count that refuses them.
    const std::vector<Case> cases = {
        {"100 bytes at stride 12", binding, one, 16, 100, range},
        {"no bytes", binding, one, 16, 0, range},
        {"packed stride 0", binding, one, 0, 96, range},
        {"source stride 0", {0, 0, 0}, one, 16, 96, range},
        {"another binding", binding, {{0, 1, 0, kFloat, 3, 0}}, 16, 96, packed},
        {"slot past the packed stride", binding, {{0, 0, 16, kFloat, 3, 0}}, 16, 96, packed},
        {"packed checks before source checks",
         binding,
         {{0, 0, 0, kFloat, 4, 0}, {1, 0, 32, kFloat, 1, 0}},
         32,
         96,
         packed},
        {"components past the source stride", binding, {{0, 0, 0, kFloat, 3, 4}}, 16, 96, source},
        {"component type 4", binding, {{0, 0, 0, 4, 1, 0}}, 16, 96, source},
        {"more than four components", {0, 24, 0}, {{0, 0, 0, kFloat, 5, 0}}, 16, 96, source},
        {"valid", binding, one, 16, 96, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old content in the output shows that a failed call empties it rather than leaving it
        // alone.
        std::vector<std::uint8_t> out(7, 0xEE);
        std::string error;
        const bool ok = RepackPicaNriVertexBinding(c.binding, c.attributes, c.packedStride,
                                                   std::span(bytes).first(c.sourceBytes), out, &error);
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(error, c.error);
        if (!ok) {
            EXPECT_TRUE(out.empty());
            // The error pointer is optional: the same failure must be reported through the return
            // value alone.
            EXPECT_FALSE(RepackPicaNriVertexBinding(c.binding, c.attributes, c.packedStride,
                                                    std::span(bytes).first(c.sourceBytes), out, nullptr));
        } else {
            EXPECT_EQ(out.size(), 8u * 16);
        }
    }
    std::vector<PicaNriPackedVertexStream> streams(2);
    std::string error;
    EXPECT_FALSE(BuildPicaNriPackedVertexStreams({}, std::vector<PicaNriSourceVertexAttribute>{{0, 0, kFloat, 1, 0}},
                                                 streams, &error));
    EXPECT_EQ(error, "PICA vertex streams and attributes are required");
    EXPECT_TRUE(streams.empty());
    const PicaNriSourceVertexStream stream{binding, std::span(bytes).first(100)};
    const std::vector<PicaNriSourceVertexAttribute> attributes = {{0, 0, kFloat, 3, 0}};
    EXPECT_FALSE(BuildPicaNriPackedVertexStreams(std::span(&stream, 1), {}, streams, &error));
    // The layout is valid here; the failure comes from repacking, because 100 is not a multiple of
    // 12.
    EXPECT_FALSE(BuildPicaNriPackedVertexStreams(std::span(&stream, 1), attributes, streams, &error));
    EXPECT_EQ(error, range);
    // Both the attribute (4 + 12 = 16 in a stride of 12) and the byte count are invalid. The
    // attribute's message wins, so the layout is validated before the byte range.
    const std::vector<PicaNriSourceVertexAttribute> outside = {{0, 0, kFloat, 3, 4}};
    EXPECT_FALSE(BuildPicaNriPackedVertexStreams(std::span(&stream, 1), outside, streams, &error));
    EXPECT_EQ(error, "invalid PICA vertex attribute");
    EXPECT_TRUE(streams.empty());
}

}  // namespace
}  // namespace wexor::test
