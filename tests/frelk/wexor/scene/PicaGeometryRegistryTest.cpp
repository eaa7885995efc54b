// The geometry registry: payload layout, the persistent cache with its eviction, and the fan expansion.
#include "frelk/wexor/scene/PicaGeometryRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Frelk::RendererDuomar::PicaNriSourceVertexAttribute;
using Frelk::Wexor::AlignPayload;
using Frelk::Wexor::HashPicaGeometryLayout;
using Frelk::Wexor::PicaGeometryRegistry;
using Frelk::Wexor::PicaGeometryRequest;
using Frelk::Wexor::PicaGeometrySourceStream;
using Frelk::Wexor::PicaPreparedGeometry;

// A draw of float positions (12-byte vertices) with optional indices.
struct GeometryFixture {
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint8_t> indices;
    // Points into the storage of vertices and holds its size as well, so a test that resizes
    // vertices has to set both again.
    PicaGeometrySourceStream stream;
    PicaNriSourceVertexAttribute position{.location = 0, .binding = 0, .componentType = 3, .componentCount = 3};

    // Every byte has the same fill value, which lets a test recognise whose bytes a payload holds.
    // With a vertex count of 0 the stream is empty, a case the failing builds use.
    explicit GeometryFixture(std::uint32_t vertexCount, std::uint8_t fill = 0x11) : vertices(12 * vertexCount, fill) {
        stream = {.binding = 0, .stride = 12, .perInstance = 0, .data = vertices.data(), .size = vertices.size()};
    }

    // The request only points at the fixture's stream, attribute and indices, so the fixture must
    // outlive it. persistent is set for every request; a zero identity or version is what a test
    // uses to get a transient build.
    PicaGeometryRequest Request(std::uint64_t identity, std::uint64_t version, std::uint64_t stamp = 0) const {
        PicaGeometryRequest request;
        request.identity = identity;
        request.contentVersion = version;
        request.persistent = true;
        request.stamp = stamp;
        request.streams = &stream;
        request.streamCount = 1;
        request.attributes = &position;
        request.attributeCount = 1;
        request.vertexCount = static_cast<std::uint32_t>(vertices.size() / 12);
        // Indices are optional, and their size is given in bytes. indexShift keeps its default, so
        // a test with 16-bit indices sets it to 1 itself.
        if (!indices.empty()) {
            request.indexed = true;
            request.indexData = indices.data();
            request.indexByteCount = indices.size();
        }
        return request;
    }
};

// Prepared indices take two bytes each, whatever width the source had. The length comes from
// elementCount, so bytes that may follow the indices in the payload are not compared.
std::vector<std::uint8_t> IndexBytes(const PicaPreparedGeometry& geometry) {
    const auto* begin = geometry.payload.data() + geometry.indexOffset;
    return {begin, begin + 2 * geometry.elementCount};
}

// Splits by shifting, so the result does not depend on the byte order of the host: 300 (0x012C)
// becomes 0x2C, 0x01.
std::vector<std::uint8_t> Little16(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t value : values)
        bytes.insert(bytes.end(), {std::uint8_t(value), std::uint8_t(value >> 8)});
    return bytes;
}

TEST(PicaGeometryRegistryTest, BudgetZeroEvictsThePreviousIdentityEveryTime) {
    // With a budget of zero the entry just built still stays: 20 pushes out 10, 30 pushes out 20,
    // and 30 remains. That makes three builds, two evictions and one entry.
    PicaGeometryRegistry registry(0);
    GeometryFixture geometry(3);
    ASSERT_NE(registry.Resolve(geometry.Request(10, 1, 1)).geometry, nullptr);
    EXPECT_TRUE(registry.TakeEvictedIdentities().empty());
    ASSERT_NE(registry.Resolve(geometry.Request(20, 1, 2)).geometry, nullptr);
    ASSERT_NE(registry.Resolve(geometry.Request(30, 1, 3)).geometry, nullptr);
    // The identities come in the order in which they were evicted. Taking them empties the queue,
    // which is why the next call returns nothing.
    EXPECT_EQ(registry.TakeEvictedIdentities(), (std::vector<std::uint64_t>{10, 20}));
    EXPECT_TRUE(registry.TakeEvictedIdentities().empty());
    const auto stats = registry.Stats();
    EXPECT_EQ(stats.evictions, 2u);
    EXPECT_EQ(stats.persistentBuilds, 3u);
    EXPECT_EQ(stats.entryCount, 1u);
}

TEST(PicaGeometryRegistryTest, EvictsTheSmallestStampAndHitsRefreshIt) {
    PicaGeometryRegistry registry(2);
    GeometryFixture geometry(3);
    registry.Resolve(geometry.Request(1, 1, 5));
    registry.Resolve(geometry.Request(2, 1, 6));
    // The hit lifts the stamp of 1 from 5 to 7, so entry 2 with stamp 6 is the smallest when 3
    // arrives. Without the refresh, 1 would be evicted.
    const auto hit = registry.Resolve(geometry.Request(1, 1, 7));  // 1 is now the newest
    EXPECT_TRUE(hit.reused);
    EXPECT_TRUE(hit.persistent);
    registry.Resolve(geometry.Request(3, 1, 8));
    EXPECT_EQ(registry.TakeEvictedIdentities(), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(registry.Stats().hits, 1u);
}

TEST(PicaGeometryRegistryTest, IdentityOrVersionZeroTakesTheTransientPath) {
    PicaGeometryRegistry registry(4);
    GeometryFixture geometry(3);
    // Both requests have persistent set, so it is the zero in either field that sends them down
    // the transient path, where nothing is stored and no entry is counted.
    for (const auto& request : {geometry.Request(0, 1), geometry.Request(5, 0)}) {
        const auto result = registry.Resolve(request);
        ASSERT_NE(result.geometry, nullptr);
        EXPECT_FALSE(result.persistent);
        EXPECT_FALSE(result.reused);
    }
    const auto stats = registry.Stats();
    EXPECT_EQ(stats.dynamicBuilds, 2u);
    EXPECT_EQ(stats.entryCount, 0u);
}

TEST(PicaGeometryRegistryTest, EightBitIndicesWidenAtAFourByteOffset) {
    GeometryFixture geometry(3);
    geometry.vertices.resize(10);  // a payload that ends off a 4-byte boundary
    // The constructor recorded 36 bytes, so the stream has to be told of the new size.
    geometry.stream.size = 10;
    geometry.stream.data = geometry.vertices.data();
    geometry.indices = {1, 2, 3};
    PicaGeometryRequest request = geometry.Request(1, 1);
    // Request would compute 10 / 12 = 0 vertices. Four is more than the three indices, so the
    // vertex count does not cap the element count here.
    request.vertexCount = 4;
    PicaGeometryRegistry registry(1);
    const auto* built = registry.Resolve(request).geometry;
    ASSERT_NE(built, nullptr);
    // Ten bytes of vertices are rounded up to the next multiple of 4, which is 12.
    EXPECT_EQ(built->indexOffset, 12u);
    EXPECT_EQ(built->elementCount, 3u);
    // The largest index value, not the number of indices; with 1, 2, 3 both happen to be 3.
    EXPECT_EQ(built->maxIndex, 3u);
    EXPECT_EQ(IndexBytes(*built), (std::vector<std::uint8_t>{0x01, 0x00, 0x02, 0x00, 0x03, 0x00}));
    // The two bytes of the gap are zero, so equal input gives equal payload bytes.
    EXPECT_EQ(built->payload[10], 0);
    EXPECT_EQ(built->payload[11], 0);
}

TEST(PicaGeometryRegistryTest, StreamsStartAtSixteenByteOffsets) {
    GeometryFixture geometry(1);  // 12 bytes
    std::vector<std::uint8_t> colours(4, 0x22);
    // The second stream has binding number 3 although it stands second, to tell the number from
    // the position in the array.
    const PicaGeometrySourceStream streams[] = {
        geometry.stream, {.binding = 3, .stride = 4, .perInstance = 1, .data = colours.data(), .size = 4}};
    PicaGeometryRequest request = geometry.Request(0, 0);
    request.streams = streams;
    request.streamCount = 2;
    PicaPreparedGeometry built;
    // BuildPreparedGeometry is found without a using declaration through the namespace of its
    // arguments. Calling it directly tests the build apart from the registry's cache.
    ASSERT_TRUE(BuildPreparedGeometry(request, HashPicaGeometryLayout(request), built));
    ASSERT_EQ(built.bindings.size(), 2u);
    EXPECT_EQ(built.bindings[1].binding, 3u);
    // The first stream ends at 12, so the second moves up to 16. Its 4 bytes end the payload at
    // 20: there is padding between streams and none after the last.
    EXPECT_EQ(built.bindings[1].offset, 16u);
    EXPECT_EQ(built.bindings[1].size, 4u);
    EXPECT_EQ(built.bindings[1].stride, 4u);
    EXPECT_EQ(built.payload.size(), 20u);
    EXPECT_FALSE(built.indexed);
    // Without indices the element count is the vertex count.
    EXPECT_EQ(built.elementCount, 1u);
}

TEST(PicaGeometryRegistryTest, FailedBuildsKeepThePreviousPayload) {
    PicaGeometryRegistry registry(4);
    GeometryFixture geometry(3, 0x33);
    const auto* first = registry.Resolve(geometry.Request(7, 1)).geometry;
    ASSERT_NE(first, nullptr);
    // A copy, because the pointer leads to geometry the registry owns, and later calls to Resolve
    // could change it.
    const std::vector<std::uint8_t> before = first->payload;

    GeometryFixture broken(3, 0x44);
    // First of three builds that must fail: a stride of zero.
    broken.stream.stride = 0;
    EXPECT_EQ(registry.Resolve(broken.Request(7, 2)).geometry, nullptr);
    GeometryFixture odd(3, 0x44);
    odd.indices = {0, 0, 1};
    PicaGeometryRequest oddRequest = odd.Request(7, 3);
    // Three index bytes read as 16-bit indices are one and a half indices, so the build is
    // refused.
    oddRequest.indexShift = 1;
    EXPECT_EQ(registry.Resolve(oddRequest).geometry, nullptr);
    // No vertices at all. Its identity is 0, so this failure takes the transient path and has
    // nothing to do with entry 7.
    GeometryFixture empty(0);
    EXPECT_EQ(registry.Resolve(empty.Request(0, 0)).geometry, nullptr);

    // Version 1 is still a hit after versions 2 and 3 failed for the same identity. A failed build
    // must therefore change neither the stored payload nor the stored version, and it does not
    // count as a rebuild.
    const auto hit = registry.Resolve(geometry.Request(7, 1));
    ASSERT_NE(hit.geometry, nullptr);
    EXPECT_TRUE(hit.reused);
    EXPECT_EQ(hit.geometry->payload, before);
    EXPECT_EQ(registry.Stats().rebuilds, 0u);
}

TEST(PicaGeometryRegistryTest, NewContentRebuildsTheEntryInPlace) {
    PicaGeometryRegistry registry(4);
    GeometryFixture geometry(3, 0x33);
    registry.Resolve(geometry.Request(7, 1));
    GeometryFixture changed(3, 0x55);
    // Same identity and layout with a new version: the entry takes the new bytes, and the entry
    // count stays at 1.
    const auto rebuilt = registry.Resolve(changed.Request(7, 2));
    ASSERT_NE(rebuilt.geometry, nullptr);
    EXPECT_FALSE(rebuilt.reused);
    EXPECT_EQ(rebuilt.geometry->payload[0], 0x55);
    const auto stats = registry.Stats();
    EXPECT_EQ(stats.rebuilds, 1u);
    EXPECT_EQ(stats.entryCount, 1u);
}

TEST(PicaGeometryRegistryTest, ElementCountNeverExceedsTheVertexCount) {
    GeometryFixture geometry(3);
    // Six indices over three vertices: the element count is the smaller of the two numbers, so
    // only the first three are drawn.
    geometry.indices = {0, 1, 2, 2, 1, 0};
    PicaGeometryRegistry registry(1);
    const auto* built = registry.Resolve(geometry.Request(1, 1)).geometry;
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->elementCount, 3u);
}

TEST(PicaGeometryRegistryTest, FansBecomeSixteenBitTriangleLists) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> indices;  // empty: not indexed
        std::uint8_t shift;
        std::uint32_t vertexCount;
        std::vector<std::uint8_t> expected;
        std::uint32_t maxIndex;
    };
    // A fan of n elements becomes n - 2 triangles that share the first one: five vertices give
    // (0,1,2), (0,2,3), (0,3,4). With indices the same pattern goes through the index values, so
    // 7, 3, 5, 9 becomes (7,3,5), (7,5,9). The third row needs both bytes of an index, since 300
    // does not fit in eight bits.
    const Row rows[] = {
        {"non-indexed", {}, 0, 5, Little16({0, 1, 2, 0, 2, 3, 0, 3, 4}), 4},
        {"8-bit indexed", {7, 3, 5, 9}, 0, 4, Little16({7, 3, 5, 7, 5, 9}), 9},
        {"16-bit indexed", Little16({300, 1, 2}), 1, 3, Little16({300, 1, 2}), 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GeometryFixture geometry(row.vertexCount);
        geometry.indices = row.indices;
        PicaGeometryRequest request = geometry.Request(0, 0);
        request.indexShift = row.shift;
        request.topology = Frelk::Wexor::kPicaGeometryTriangleFan;
        PicaPreparedGeometry built;
        ASSERT_TRUE(BuildPreparedGeometry(request, HashPicaGeometryLayout(request), built));
        // Holds for the row without indices too: the expansion writes an index list for it.
        EXPECT_TRUE(built.indexed);
        EXPECT_EQ(built.topology, Frelk::Wexor::kPicaGeometryTriangleList);
        EXPECT_EQ(built.indexOffset % 4, 0u);
        EXPECT_EQ(IndexBytes(built), row.expected);
        EXPECT_EQ(built.maxIndex, row.maxIndex);
    }
    // Two vertices do not make a triangle, so the fan is refused instead of yielding an empty
    // list.
    GeometryFixture tooShort(2);
    PicaGeometryRequest request = tooShort.Request(0, 0);
    request.topology = Frelk::Wexor::kPicaGeometryTriangleFan;
    PicaPreparedGeometry built;
    EXPECT_FALSE(BuildPreparedGeometry(request, HashPicaGeometryLayout(request), built));
}

TEST(PicaGeometryRegistryTest, LayoutHashFollowsTheLayoutNotTheBytes) {
    GeometryFixture a(3, 0x01);
    GeometryFixture b(3, 0x02);
    // FNV-1a-64 of the little-endian layout bytes, computed outside the product.
    EXPECT_EQ(HashPicaGeometryLayout(a.Request(1, 1)), 0x4d5841d459167016ull);
    // Identity, version and vertex bytes all differ between the two requests, and none of them may
    // enter the hash.
    EXPECT_EQ(HashPicaGeometryLayout(a.Request(1, 1)), HashPicaGeometryLayout(b.Request(2, 9)));
    PicaGeometryRequest strided = a.Request(1, 1);
    // A changed copy of the stream, so the request of a itself keeps its stride of 12 for the
    // comparison.
    PicaGeometrySourceStream other = a.stream;
    other.stride = 16;
    strided.streams = &other;
    EXPECT_NE(HashPicaGeometryLayout(strided), HashPicaGeometryLayout(a.Request(1, 1)));
    PicaGeometryRequest fan = a.Request(1, 1);
    fan.topology = Frelk::Wexor::kPicaGeometryTriangleFan;
    EXPECT_NE(HashPicaGeometryLayout(fan), HashPicaGeometryLayout(a.Request(1, 1)));
    // A request with no streams and no attributes still feeds its fixed fields to the hash. The
    // result must lie above 1, the value to which 0 and 1 are both taken.
    PicaGeometryRequest none;
    EXPECT_GT(HashPicaGeometryLayout(none), 1u);
}

// The layout hash against its plain form, written here byte by byte (FNV-1a-64 over the little-endian
// layout fields, 0 and 1 taken to 1): over requests of up to sixteen streams and attributes whose fields
// have a distinct value in every byte, so that a byte out of place or out of order shows.
TEST(PicaGeometryRegistryTest, LayoutHashAgreesWithThePlainByteByByteForm) {
    // The order of the pushes is part of the definition, as the hash depends on it. A field added
    // to the product's layout hash has to be added here at the same place.
    const auto plainHash = [](const PicaGeometryRequest& request) {
        std::vector<std::uint8_t> bytes;
        // Low byte first: 0x0102 with a size of 4 becomes 02 01 00 00, on any host.
        const auto little = [&bytes](std::uint64_t value, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i)
                bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        };
        bytes.push_back(request.indexed ? 1 : 0);
        bytes.push_back(request.indexShift);
        little(request.vertexCount, 4);
        bytes.push_back(request.repackForNri ? 1 : 0);
        for (std::size_t i = 0; i < request.streamCount; ++i) {
            const PicaGeometrySourceStream& stream = request.streams[i];
            little(stream.binding, 4);
            little(stream.stride, 4);
            bytes.push_back(stream.perInstance);
            little(stream.size, 8);
        }
        for (std::size_t i = 0; i < request.attributeCount; ++i) {
            const PicaNriSourceVertexAttribute& attribute = request.attributes[i];
            little(attribute.location, 4);
            little(attribute.binding, 4);
            bytes.push_back(attribute.componentType);
            bytes.push_back(attribute.componentCount);
            little(attribute.offset, 4);
        }
        little(request.indexByteCount, 8);
        // The topology goes in for fans only, so all other topologies share the hash of a request
        // without that byte.
        if (request.topology == Frelk::Wexor::kPicaGeometryTriangleFan) bytes.push_back(request.topology);
        std::uint64_t hash = 0x14650fb0739d0383ull;
        // FNV-1a takes the XOR before the multiplication. The product wraps modulo 2^64, which is
        // well defined for an unsigned type.
        for (const std::uint8_t byte : bytes) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
        return hash <= 1 ? 1 : hash;
    };
    // A fixed seed, so the step named in a failure message meets the same request on the next run.
    std::mt19937_64 random(300);
    std::vector<PicaGeometrySourceStream> streams(16);
    std::vector<PicaNriSourceVertexAttribute> attributes(16);
    for (int step = 0; step < 400; ++step) {
        for (PicaGeometrySourceStream& stream : streams) {
            // The sizes are random and no data stands behind them: the hash may read the layout
            // fields but not the vertex bytes.
            stream = {.binding = static_cast<std::uint32_t>(random()),
                      .stride = static_cast<std::uint32_t>(random()),
                      .perInstance = static_cast<std::uint8_t>(random()),
                      .data = nullptr,
                      .size = random()};
        }
        for (PicaNriSourceVertexAttribute& attribute : attributes) {
            attribute = {.location = static_cast<std::uint32_t>(random()),
                         .binding = static_cast<std::uint32_t>(random()),
                         .componentType = static_cast<std::uint8_t>(random()),
                         .componentCount = static_cast<std::uint8_t>(random()),
                         .offset = static_cast<std::uint32_t>(random())};
        }
        PicaGeometryRequest request;
        request.streams = streams.data();
        // Gives 0 to 16, so both the empty and the full array occur.
        request.streamCount = random() % 17;
        request.attributes = attributes.data();
        request.attributeCount = random() % 17;
        request.indexed = random() % 2 == 0;
        request.indexShift = static_cast<std::uint8_t>(random());
        request.vertexCount = static_cast<std::uint32_t>(random());
        request.repackForNri = random() % 2 == 0;
        request.indexByteCount = random();
        request.topology = static_cast<std::uint8_t>(random() % 3);
        EXPECT_EQ(HashPicaGeometryLayout(request), plainHash(request)) << "step " << step;
    }
    // Ends with a realistic request, the same one whose hash is written out as a number in the
    // test above.
    GeometryFixture geometry(3, 0x01);
    EXPECT_EQ(HashPicaGeometryLayout(geometry.Request(1, 1)), plainHash(geometry.Request(1, 1)));
}

// The registry takes the last request's layout hash again when its layout is the same: over random runs of
// repeated layouts and layouts changed in one field the hash covers (each field in turn, so that a field the
// comparison with the last request leaves out shows), every geometry carries the hash the plain computation
// gives, and a persistent entry is found again only under its own layout.
TEST(PicaGeometryRegistryTest, ReusedLayoutHashesAgreeWithThePlainHash) {
    // Keeps the arrays next to the request that points at them, so that a change can reach stream
    // and attribute fields through one argument.
    struct Draw {
        PicaGeometryRequest request;
        std::array<PicaGeometrySourceStream, 2> streams;
        std::array<PicaNriSourceVertexAttribute, 2> attributes;
    };
    using Change = void (*)(Draw&, std::mt19937&);
    // Each entry must still leave a request that builds, because every step asserts a geometry.
    // That is why the entry that drops the indices also clears their byte count and shift.
    const std::vector<Change> changes = {
        [](Draw& d, std::mt19937&) {
            // The size comes to 72 bytes, the same as the fixture's 6 * 12, so the stride is the
            // only field that really changes and the stream stays within its buffer.
            d.streams[0].stride = 24;
            d.streams[0].size = 3 * 24;
        },
        [](Draw& d, std::mt19937& random) { d.attributes[0].offset = 4 * (random() % 3); },
        [](Draw& d, std::mt19937&) { d.request.repackForNri = true; },
        [](Draw& d, std::mt19937&) { d.request.topology = Frelk::Wexor::kPicaGeometryTriangleFan; },
        [](Draw& d, std::mt19937& random) {
            d.request.indexed = false;
            d.request.indexByteCount = 0;
            d.request.indexShift = 0;
            // Three to six vertices, which the 72 bytes of the stream hold.
            d.request.vertexCount = 3 + random() % 4;
        },
        [](Draw& d, std::mt19937&) { d.streams[0].binding = 1; },
        [](Draw& d, std::mt19937&) { d.streams[0].perInstance = 1; },
        [](Draw& d, std::mt19937&) { d.streams[0].size = 12 * 5; },
        [](Draw& d, std::mt19937&) { d.attributes[0].location = 2; },
        [](Draw& d, std::mt19937&) { d.attributes[0].binding = 1; },
        [](Draw& d, std::mt19937&) { d.attributes[0].componentType = 1; },
        [](Draw& d, std::mt19937&) { d.attributes[0].componentCount = 2; },
        [](Draw& d, std::mt19937&) { d.request.indexShift = 0; },
        [](Draw& d, std::mt19937&) { d.request.vertexCount = 4; },
        [](Draw& d, std::mt19937&) { d.request.indexByteCount = 8; },
        [](Draw& d, std::mt19937&) { d.request.streamCount = 2; },
        [](Draw& d, std::mt19937&) { d.request.attributeCount = 2; },
    };
    std::mt19937 random(199);
    GeometryFixture geometry(6);
    // Six 16-bit indices, 12 bytes, which is why each step below sets indexShift to 1.
    geometry.indices = Little16({0, 1, 2, 3, 4, 5});
    PicaGeometryRegistry registry(64);
    std::size_t compared = 0;
    for (int step = 0; step < 1200; ++step) {
        Draw draw;
        // The second slots are filled but not used at first, since the request counts one stream
        // and one attribute. They come into play when a change raises a count to 2.
        draw.streams = {geometry.stream, geometry.stream};
        draw.attributes = {geometry.position, geometry.position};
        draw.attributes[1].location = 1;
        // Three identities with two versions each, so the same entry is asked for again and again,
        // now with a changed layout and now without. The step serves as a rising stamp.
        draw.request = geometry.Request(1 + random() % 3, 1 + random() % 2, step);
        draw.request.indexShift = 1;
        // Most draws keep the layout; the others change one field the hash covers.
        const std::size_t change = random() % (2 * changes.size());
        // The number runs to twice the length of the table; values past its end leave the draw
        // unchanged.
        if (change < changes.size()) changes[change](draw, random);
        // Transient and persistent requests are mixed, so both paths take part in the reuse of the
        // last hash.
        draw.request.persistent = random() % 2 == 0;
        // Set after the change and to this step's own arrays, which are gone when the step ends.
        // The comparison with the last request must therefore rest on values the registry kept,
        // not on these pointers.
        draw.request.streams = draw.streams.data();
        draw.request.attributes = draw.attributes.data();
        const auto resolved = registry.Resolve(draw.request);
        ASSERT_NE(resolved.geometry, nullptr) << "step " << step << ", change " << change;
        EXPECT_EQ(resolved.geometry->layoutHash, HashPicaGeometryLayout(draw.request))
            << "step " << step << ", change " << change;
        ++compared;
    }
    EXPECT_EQ(compared, 1200u);
    // Shows that some persistent entries really were found again; without hits the loop would have
    // tested builds alone.
    EXPECT_GT(registry.Stats().hits, 0u);
}

// A request whose attributes differ from the last one's in a single byte of any record, the last record
// included, is hashed anew: over one to six records, every byte of each record's fields is flipped in
// turn, between requests of the unchanged records, and each hash is the plain one.
TEST(PicaGeometryRegistryTest, AttributeByteChangesInAnyRecordAgreeWithThePlainHash) {
    constexpr std::size_t kMaxAttributes = 6;
    // The bytes of a record its fields occupy: location, binding, type, count, then the offset.
    constexpr std::array<std::size_t, 14> kFieldBytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15};
    // Ties the list above to the real record: location and binding fill bytes 0 to 7, the two
    // one-byte fields 8 and 9, and the offset starts at 12. Bytes 10 and 11 are padding and carry
    // no field, so flipping them must not be expected to change anything.
    static_assert(offsetof(PicaNriSourceVertexAttribute, offset) == 12 && sizeof(PicaNriSourceVertexAttribute) == 16);
    GeometryFixture geometry(6);
    PicaGeometryRegistry registry(64);
    std::size_t changed = 0;
    for (std::size_t count = 1; count <= kMaxAttributes; ++count) {
        std::vector<PicaNriSourceVertexAttribute> base(count, geometry.position);
        // Gives every record its own location and offset, so that records taken in the wrong order
        // would change the hash.
        for (std::size_t i = 0; i < count; ++i) {
            base[i].location = static_cast<std::uint32_t>(i);
            base[i].offset = static_cast<std::uint32_t>(4 * i);
        }
        for (std::size_t record = 0; record < count; ++record) {
            for (const std::size_t byte : kFieldBytes) {
                // Unchanged, flipped, unchanged: the step into the change and the step back out of
                // it are both tested against the request just before.
                for (const bool flip : {false, true, false}) {
                    std::vector<PicaNriSourceVertexAttribute> attributes = base;
                    if (flip) {
                        // XOR with 0x10 turns one bit, so the byte is certain to differ whatever
                        // it held.
                        reinterpret_cast<std::uint8_t*>(&attributes[record])[byte] ^= 0x10;
                    }
                    // Identity 0 makes every build transient, so the hash cannot come from a
                    // stored entry.
                    PicaGeometryRequest request = geometry.Request(0, 0);
                    // The vector is new in each pass, yet its storage may land at the address of
                    // the last one. An equal pointer does not mean equal records.
                    request.attributes = attributes.data();
                    request.attributeCount = count;
                    const auto resolved = registry.Resolve(request);
                    ASSERT_NE(resolved.geometry, nullptr);
                    EXPECT_EQ(resolved.geometry->layoutHash, HashPicaGeometryLayout(request))
                        << count << " records, record " << record << ", byte " << byte << ", flipped " << flip;
                    changed += flip ? 1 : 0;
                }
            }
        }
    }
    // 14 field bytes for each of 1 + 2 + ... + 6 = 21 records make 294 flips, which proves that no
    // record or byte was passed over.
    EXPECT_EQ(changed, 14u * (1 + 2 + 3 + 4 + 5 + 6));
}

TEST(PicaGeometryRegistryTest, NriPackingAppendsPackedStreamsOrRecordsItsError) {
    GeometryFixture geometry(2);
    // All-zero bytes make every coordinate 0.0f, plain input for the packing.
    std::memset(geometry.vertices.data(), 0, geometry.vertices.size());
    PicaGeometryRequest request = geometry.Request(0, 0);
    request.repackForNri = true;
    PicaGeometryRegistry registry(1);
    const auto* packed = registry.Resolve(request).geometry;
    ASSERT_NE(packed, nullptr);
    EXPECT_TRUE(packed->packed);
    ASSERT_EQ(packed->packedBindings.size(), 1u);
    // The packed vertex takes 16 bytes where the source had 12, so two vertices need 32.
    EXPECT_EQ(packed->packedBindings[0].stride, 16u);
    EXPECT_EQ(packed->packedBindings[0].size, 32u);
    EXPECT_EQ(packed->packedBindings[0].offset % 16, 0u);

    PicaNriSourceVertexAttribute bad = geometry.position;
    // Only the attribute is wrong; the stream remains valid. The geometry is therefore still
    // built, and the failure shows in packed, packingError and the counter.
    bad.componentCount = 7;
    request.attributes = &bad;
    const auto* failed = registry.Resolve(request).geometry;
    ASSERT_NE(failed, nullptr);  // a failed packing does not fail the build
    EXPECT_FALSE(failed->packed);
    EXPECT_FALSE(failed->packingError.empty());
    EXPECT_EQ(registry.Stats().failedPackings, 1u);
}

// The registry lays the packed format out once for consecutive builds of one vertex format: every build,
// whichever format the one before it had, must pack as a build on its own does.
TEST(PicaGeometryRegistryTest, PackedBuildsOfChangingFormatsAgreeWithAPlainBuild) {
    struct StreamFormat {
        std::uint32_t binding;
        std::uint32_t stride;
        std::uint8_t perInstance;
    };
    struct Format {
        const char* name;
        std::vector<StreamFormat> streams;
        std::vector<PicaNriSourceVertexAttribute> attributes;
    };
    // Names for the component type numbers in the table below; kFloat is the 3 that the fixture
    // uses too.
    constexpr std::uint8_t kByte = 0, kUnsignedByte = 1, kShort = 2, kFloat = 3;
    // Neighbouring formats differ in little, such as one count, location or offset, so a packed
    // layout wrongly carried over would show. Two formats cannot be packed, one with a stride of 8
    // for a 12-byte attribute and one with 7 components: their errors must not stick to the next
    // build, nor an earlier success hide them.
    const std::vector<Format> formats = {
        {"float3", {{0, 12, 0}}, {{0, 0, kFloat, 3, 0}}},
        {"float2", {{0, 12, 0}}, {{0, 0, kFloat, 2, 0}}},
        {"other location", {{0, 12, 0}}, {{1, 0, kFloat, 3, 0}}},
        {"other offset and stride", {{0, 16, 0}}, {{0, 0, kFloat, 3, 4}}},
        {"stride too short", {{0, 8, 0}}, {{0, 0, kFloat, 3, 0}}},
        {"shorts", {{0, 8, 0}}, {{0, 0, kShort, 4, 0}}},
        {"other binding index", {{2, 12, 0}}, {{0, 2, kFloat, 3, 0}}},
        {"two attributes", {{0, 12, 0}}, {{0, 0, kFloat, 2, 0}, {2, 0, kByte, 4, 8}}},
        {"two streams", {{0, 12, 0}, {1, 4, 0}}, {{0, 0, kFloat, 3, 0}, {1, 1, kUnsignedByte, 4, 0}}},
        {"per instance", {{0, 12, 0}, {1, 4, 1}}, {{0, 0, kFloat, 3, 0}, {1, 1, kUnsignedByte, 4, 0}}},
        {"bad component count", {{0, 12, 0}}, {{0, 0, kFloat, 7, 0}}},
    };

    std::mt19937 random(313);
    PicaGeometryRegistry registry(8);
    std::size_t current = 0;
    std::vector<int> builtAfterAnother(formats.size(), 0);
    // Starts at 1 because the step is also the content version, and version 0 would mean a
    // transient build.
    for (std::uint64_t step = 1; step <= 600; ++step) {
        // Mostly the format of the build before, as consecutive draws have.
        const std::size_t previous = current;
        // One step in three draws a format, and it may draw the current one again. The counter
        // below therefore compares with the previous format and counts real changes alone.
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
            current = std::uniform_int_distribution<std::size_t>(0, formats.size() - 1)(random);
        }
        builtAfterAnother[current] += current != previous ? 1 : 0;
        const Format& format = formats[current];
        const std::uint32_t vertexCount = std::uniform_int_distribution<std::uint32_t>(1, 5)(random);
        std::vector<std::vector<std::uint8_t>> bytes;
        std::vector<PicaGeometrySourceStream> streams;
        for (const StreamFormat& stream : format.streams) {
            // A per-instance stream gets a single element, the others one for each vertex.
            std::vector<std::uint8_t>& data =
                bytes.emplace_back(stream.stride * (stream.perInstance ? 1 : vertexCount));
            for (std::uint8_t& byte : data)
                byte = static_cast<std::uint8_t>(random());
        }
        // A loop of its own, run once bytes has all its vectors, so that the pointers are taken
        // when it no longer grows.
        for (std::size_t i = 0; i < format.streams.size(); ++i) {
            const StreamFormat& stream = format.streams[i];
            streams.push_back({.binding = stream.binding,
                               .stride = stream.stride,
                               .perInstance = stream.perInstance,
                               .data = bytes[i].data(),
                               .size = bytes[i].size()});
        }
        PicaGeometryRequest request;
        // Persistent entries of a few identities, each build a new version, and now and then a transient one.
        const bool transient = step % 7 == 0;
        // Identities 1 to 5 stay under the budget of 8, so nothing is evicted. The version is new
        // in every step, so each Resolve builds and none is answered from the cache.
        request.identity = transient ? 0 : 1 + step % 5;
        request.contentVersion = step;
        request.persistent = !transient;
        request.stamp = step;
        request.streams = streams.data();
        request.streamCount = streams.size();
        request.attributes = format.attributes.data();
        request.attributeCount = format.attributes.size();
        request.vertexCount = vertexCount;
        request.repackForNri = true;

        const PicaPreparedGeometry* kept = registry.Resolve(request).geometry;
        // A fresh object without any earlier format behind it, which makes it the reference for
        // the registry's result.
        PicaPreparedGeometry plain;
        const bool built = Frelk::Wexor::BuildPreparedGeometry(request, HashPicaGeometryLayout(request), plain);
        // Holds for the formats that cannot be packed as well, since a packing error is recorded
        // in the geometry and does not fail the build.
        ASSERT_TRUE(built) << format.name;
        ASSERT_NE(kept, nullptr) << format.name;
        EXPECT_EQ(kept->packed, plain.packed) << "step " << step << ", " << format.name;
        EXPECT_EQ(kept->packingError, plain.packingError) << "step " << step << ", " << format.name;
        EXPECT_EQ(kept->payload, plain.payload) << "step " << step << ", " << format.name;
        // Asserted because the loop below indexes both lists by the size of the plain one.
        ASSERT_EQ(kept->packedBindings.size(), plain.packedBindings.size()) << "step " << step << ", " << format.name;
        for (std::size_t i = 0; i < plain.packedBindings.size(); ++i) {
            EXPECT_EQ(kept->packedBindings[i].binding, plain.packedBindings[i].binding);
            EXPECT_EQ(kept->packedBindings[i].offset, plain.packedBindings[i].offset);
            EXPECT_EQ(kept->packedBindings[i].size, plain.packedBindings[i].size);
            EXPECT_EQ(kept->packedBindings[i].stride, plain.packedBindings[i].stride);
        }
        EXPECT_EQ(kept->indexOffset, plain.indexOffset);
        EXPECT_EQ(kept->elementCount, plain.elementCount);
    }
    // Guards the test itself: each format must have followed a different one at least four times.
    // With about 200 draws over 11 formats, some 16 are expected for each.
    for (std::size_t f = 0; f < formats.size(); ++f) {
        EXPECT_GT(builtAfterAnother[f], 3) << formats[f].name;
    }
}

TEST(PicaGeometryRegistryTest, AlignPayloadPadsWithZeros) {
    std::vector<std::uint8_t> payload(5, 0xFF);
    std::uint64_t offset = 0;
    ASSERT_TRUE(AlignPayload(payload, 16, offset));
    // Five bytes grow to 16, with eleven zeros added, and the offset is the new end of the
    // payload.
    EXPECT_EQ(offset, 16u);
    EXPECT_EQ(payload, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Already a multiple of 16, so a second call adds nothing and reports the same offset.
    ASSERT_TRUE(AlignPayload(payload, 16, offset));
    EXPECT_EQ(offset, 16u);
}

TEST(PicaGeometryRegistryTest, ClearDropsEntriesQueueAndCounters) {
    PicaGeometryRegistry registry(1);
    GeometryFixture geometry(3);
    registry.Resolve(geometry.Request(1, 1));
    // With a budget of 1 this evicts an entry and leaves its identity in the queue, so the empty
    // queue after Clear means something.
    registry.Resolve(geometry.Request(2, 1));
    registry.Clear();
    EXPECT_TRUE(registry.TakeEvictedIdentities().empty());
    const auto stats = registry.Stats();
    EXPECT_EQ(stats.persistentBuilds, 0u);
    EXPECT_EQ(stats.evictions, 0u);
    EXPECT_EQ(stats.entryCount, 0u);
    // Identity and version were both seen before Clear, and the request must still be built anew.
    EXPECT_FALSE(registry.Resolve(geometry.Request(1, 1)).reused);
}

}  // namespace
