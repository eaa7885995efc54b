// The grass geometry registry: decoding of vertex attributes and index streams into prepared geometry,
// its failures, and the cache around it (hits, stale versions, eviction, the scratch geometry).
#include "frelk/wexor/grass/intake/GrassGeometryRegistry.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Interleaved float vertices: position xyz, then uv, 20 bytes each.
std::vector<std::uint8_t> Vertices(std::size_t count, float shift = 0.0f) {
    // Five floats of 4 bytes make the stride of 20. Vertex 3 without a shift has position (3, 6,
    // -1) and uv (0.375, 0.5).
    std::vector<std::uint8_t> bytes(count * 20);
    for (std::size_t i = 0; i < count; ++i) {
        // The shift moves x alone. The positions lie on one straight line, so the triangles have
        // no area; the build accepts them all the same.
        const float values[5] = {static_cast<float>(i) + shift, 2.0f * static_cast<float>(i), -1.0f,
                                 0.125f * static_cast<float>(i), 0.5f};
        std::memcpy(bytes.data() + 20 * i, values, sizeof(values));
    }
    return bytes;
}

// The request borrows the vertex bytes as a span, so the vector passed in must outlive it. The
// defaults describe a cacheable request: stable, with non-zero identity and content.
GrassGeometryRequest Request(std::span<const std::uint8_t> vertices, std::uint64_t identity = 0x51,
                             std::uint64_t content = 0xC1) {
    GrassGeometryRequest request;
    request.identity = identity;
    request.content = content;
    request.stable = true;
    request.frame = 1;
    // Data, stride, type, component count and offset. Position and uv read the same interleaved
    // bytes, the uv starting 12 bytes into each vertex.
    request.position = {vertices, 20, 3, 3, 0};
    request.uv = {vertices, 20, 3, 2, 12};
    request.vertex_count = static_cast<std::uint32_t>(vertices.size() / 20);
    request.uv_transform.eligibility = PicaGrassTextureCoordinateEligibility::Applied;
    // Two rows of three: u becomes 2u + 0.25 and v becomes 1 - v. The third value is m02, which
    // the cache test changes to obtain another key.
    request.uv_transform.transform = {2.0f, 0.0f, 0.25f, 0.0f, -1.0f, 1.0f};
    return request;
}

// Calls the decoder without a registry, so these tests see no cache effects. The request hash and
// the transform version are computed from the request itself, and a failed build comes back as an
// empty optional.
std::optional<GrassPreparedGeometry> Build(const GrassGeometryRequest& request) {
    GrassPreparedGeometry out;
    if (!BuildPreparedGeometry(request, GrassGeometryRequestHash(request),
                               PicaGrassTextureCoordinateTransformVersion(request.uv_transform.transform), out)) {
        return std::nullopt;
    }
    return out;
}

// Folds the four bytes of a value into the hash, lowest byte first, with the xor ahead of the
// multiplication. Both orders matter to the result the test compares.
std::uint64_t Fnv(std::uint64_t hash, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    }
    return hash;
}

// Recomputes the version and the content hash independently of the builder, so a change to either
// recipe shows up here.
TEST(GrassGeometryRegistryTest, APreparedGeometryHoldsTheDecodedVerticesTheTriangleListAndItsHashes) {
    const std::vector<std::uint8_t> vertices = Vertices(4);
    GrassGeometryRequest request = Request(vertices);
    request.primitive_mode = 1;  // a strip of four vertices
    const std::optional<GrassPreparedGeometry> g = Build(request);
    ASSERT_TRUE(g.has_value());
    ASSERT_EQ(g->vertices->size(), 4u);
    const GrassSourceVertex& v = (*g->vertices)[3];
    EXPECT_EQ(v.position, (std::array<float, 3>{3.0f, 6.0f, -1.0f}));
    EXPECT_EQ(v.extra, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    // With the source uv (0.375, 0.5) the transform gives u = 0.75 + 0.25 = 1 and v = 1 - 0.5 =
    // 0.5.
    EXPECT_EQ(v.uv, (std::array<float, 2>{2.0f * 0.375f + 0.25f, 1.0f - 0.5f}));
    EXPECT_EQ(v.source_weights, (std::array<float, 3>{}));
    // The strip becomes a list of two triangles. The second is written 2, 1, 3 and not 1, 2, 3,
    // which keeps its winding the same as that of the first.
    EXPECT_EQ(*g->indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    // No weight attribute and an unchanged scale: no weight buffer is made at all.
    EXPECT_EQ(g->weights, nullptr);
    EXPECT_EQ(g->geometry, 0x51u);
    EXPECT_EQ(g->frame, 1u);
    const std::uint64_t r = GrassGeometryRequestHash(request);
    // The version joins the caller's content, the layout hash of the request and the transform
    // version.
    EXPECT_EQ(g->version, CombinedContentVersion(
                              0xC1, r, PicaGrassTextureCoordinateTransformVersion(request.uv_transform.transform)));
    std::uint64_t content = 0x14650fb0739d0383ull;
    // The hash walks the index list and not the vertex list, so vertices 1 and 2, shared by both
    // triangles, enter twice. Each step takes the index and the raw bits of the three position
    // components; the uv stays out.
    for (const std::uint32_t index : *g->indices) {
        content = Fnv(content, index);
        for (const float c : (*g->vertices)[index].position) {
            content = Fnv(content, std::bit_cast<std::uint32_t>(c));
        }
    }
    EXPECT_EQ(g->content_hash, content);
}

// Types 0 to 3 are signed byte, unsigned byte, signed 16-bit and 32-bit float, read in
// little-endian order. The bytes 00 80 give -32768 and not -1, since integers are converted and
// not scaled to a unit range. An infinite float position passes through unchanged.
TEST(GrassGeometryRegistryTest, TheFourComponentTypesAreReadWithoutNormalisation) {
    const struct {
        std::uint8_t type;
        std::vector<std::uint8_t> bytes;  // one vertex: three position components
        std::array<float, 3> expected;
    } rows[] = {
        {0, {0x80, 0x7F, 0xFF}, {-128.0f, 127.0f, -1.0f}},
        {1, {0xFF, 0x00, 0x07}, {255.0f, 0.0f, 7.0f}},
        {2, {0x00, 0x80, 0xFF, 0x7F, 0xFE, 0xFF}, {-32768.0f, 32767.0f, -2.0f}},
        {3, {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x80, 0x7F}, {1.5f, -8.0f, INFINITY}},
    };
    const std::vector<std::uint8_t> uvs = Vertices(3);
    for (const auto& row : rows) {
        std::vector<std::uint8_t> positions;
        // Three copies of the vertex make the smallest draw that yields a triangle.
        for (int copy = 0; copy < 3; ++copy) {
            positions.insert(positions.end(), row.bytes.begin(), row.bytes.end());
        }
        GrassGeometryRequest request = Request(uvs);
        // The positions are tightly packed, with strides of 3, 6 or 12 bytes, while the uv goes on
        // reading the separate interleaved buffer. Attributes need not share a stride.
        request.position = {positions, static_cast<std::uint32_t>(row.bytes.size()), row.type, 3, 0};
        const std::optional<GrassPreparedGeometry> g = Build(request);
        ASSERT_TRUE(g.has_value()) << int{row.type};
        // The last vertex is checked because a wrong stride would read it from the wrong bytes.
        EXPECT_EQ((*g->vertices)[2].position, row.expected) << int{row.type};
    }
}

// The base is added to each decoded index and the sum must fall within the six vertices. 16-bit
// data 2, 1, 0 with base 1 gives 3, 2, 1. A base of 4 takes index 2 to 6 and fails, and a base of
// -1 takes index 0 below zero, which fails instead of wrapping round.
TEST(GrassGeometryRegistryTest, IndexStreamsTakeTheBaseAndFailOutsideTheVertices) {
    const std::vector<std::uint8_t> vertices = Vertices(6);
    const struct {
        const char* name;
        std::vector<std::uint8_t> indices;
        std::uint8_t code;
        std::int32_t base;
        std::optional<std::vector<std::uint32_t>> expected;
    } rows[] = {
        {"8-bit", {0, 1, 2, 3, 4, 5}, 0, 0, std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}},
        {"8-bit with base", {0, 1, 2}, 0, 3, std::vector<std::uint32_t>{3, 4, 5}},
        {"16-bit with base", {2, 0, 1, 0, 0, 0}, 1, 1, std::vector<std::uint32_t>{3, 2, 1}},
        {"negative base", {2, 3, 4}, 0, -2, std::vector<std::uint32_t>{0, 1, 2}},
        {"odd 16-bit size", {0, 0, 1, 0, 2}, 1, 0, std::nullopt},
        {"index past the vertices", {0, 1, 6}, 0, 0, std::nullopt},
        {"base past the vertices", {0, 1, 2}, 0, 4, std::nullopt},
        {"below 0 after the base", {0, 1, 2}, 0, -1, std::nullopt},
        {"no index bytes", {}, 0, 0, std::nullopt},
        {"fewer than one triangle", {0, 1}, 0, 0, std::nullopt},
        {"size code 2", {0, 0, 0, 0}, 2, 0, std::nullopt},
    };
    for (const auto& row : rows) {
        GrassGeometryRequest request = Request(vertices);
        // Stays set for the row without index bytes too, so an empty stream is a failure and does
        // not fall back to drawing the vertices in order.
        request.indexed = true;
        request.index_data = row.indices;
        request.index_size_code = row.code;
        request.index_base = row.base;
        const std::optional<GrassPreparedGeometry> g = Build(request);
        // Asserted first, so that the expected list is read only when there is one.
        ASSERT_EQ(g.has_value(), row.expected.has_value()) << row.name;
        if (g) {
            EXPECT_EQ(*g->indices, *row.expected) << row.name;
        }
    }
}

// The vertex count of the draw is capped by the vertices that the data holds. A draw of 7 over 4
// vertices is built as a fan of 4, and a draw of 2 has no triangle and fails.
TEST(GrassGeometryRegistryTest, ANonIndexedDrawUsesAtMostTheDecodedVertices) {
    const std::vector<std::uint8_t> vertices = Vertices(4);
    // The second column only tells a build from a failure; the size of the index list is worked
    // out below.
    const struct {
        std::uint32_t count;
        std::size_t indices;
    } rows[] = {{3, 3}, {4, 3}, {7, 3}, {2, 0}};
    for (const auto& row : rows) {
        GrassGeometryRequest request = Request(vertices);
        request.vertex_count = row.count;
        request.primitive_mode = 2;  // a fan: n - 2 triangles
        const std::optional<GrassPreparedGeometry> g = Build(request);
        ASSERT_EQ(g.has_value(), row.indices != 0) << row.count;
        if (g) {
            const std::size_t used = std::min<std::size_t>(row.count, 4);
            // For a count of 7 the cap gives 4 vertices, so 3 * (4 - 2) = 6 indices.
            EXPECT_EQ(g->indices->size(), 3 * (used - 2)) << row.count;
        }
    }
}

// The base request is valid, and each row spoils one part of it. A failure is reported for the
// request as a whole; no partly decoded geometry comes back.
TEST(GrassGeometryRegistryTest, MalformedRequestsFailWithoutReadingPastTheirData) {
    const std::vector<std::uint8_t> vertices = Vertices(3);
    // The data is 60 bytes, with the last vertex at byte 40. A uv at offset 16 needs 8 bytes and
    // would end at 40 + 24 = 64. Four position components from offset 8 would end at the same
    // place. Cutting the data to 40 bytes leaves two vertices, too few for a triangle.
    const struct {
        const char* name;
        std::function<void(GrassGeometryRequest&)> change;
    } rows[] = {
        {"transform not applied",
         [](auto& q) { q.uv_transform.eligibility = PicaGrassTextureCoordinateEligibility::ProceduralCoordinates; }},
        {"two position components", [](auto& q) { q.position.count = 2; }},
        {"one uv component", [](auto& q) { q.uv.count = 1; }},
        {"position stride 0", [](auto& q) { q.position.stride = 0; }},
        {"uv stride 0", [](auto& q) { q.uv.stride = 0; }},
        {"two vertices", [](auto& q) { q.position.data = q.position.data.first(40); }},
        {"uv past the vertex", [](auto& q) { q.uv.offset = 16; }},
        {"position type 4", [](auto& q) { q.position.type = 4; }},
        {"a four-component position past the data", [](auto& q) { q.position.offset = 8, q.position.count = 4; }},
        {"weight stride 0",
         [](auto& q) {
             // Weights are optional, but an attribute that is given and malformed fails the build;
             // it is not treated as absent.
             q.weight = {q.position.data, 0, 3, 1, 0};
         }},
        {"weight count 0",
         [](auto& q) {
             q.weight = {q.position.data, 20, 3, 0, 0};
         }},
        {"weight past the data",
         [](auto& q) {
             // One float at offset 17 of the last vertex would end at byte 40 + 21 = 61, a single
             // byte past the data.
             q.weight = {q.position.data, 20, 3, 1, 17};
         }},
        {"topology 4", [](auto& q) { q.primitive_mode = 4; }},
    };
    for (const auto& row : rows) {
        GrassGeometryRequest request = Request(vertices);
        row.change(request);
        EXPECT_FALSE(Build(request).has_value()) << row.name;
    }
}

// The limit includes 65536 itself, so the two counts sit on either side of it.
TEST(GrassGeometryRegistryTest, MoreThan65536VerticesFail) {
    for (const std::size_t count : {std::size_t{65536}, std::size_t{65537}}) {
        const std::vector<std::uint8_t> vertices = Vertices(count);
        GrassGeometryRequest request = Request(vertices);
        // The draw uses three vertices in both cases, so it is the number of vertices in the data
        // that decides and not the number drawn.
        request.vertex_count = 3;
        EXPECT_EQ(Build(request).has_value(), count == 65536) << count;
    }
}

// The weight is the absolute value of attribute times scale, at most 1: 0.5 * -0.5 gives 0.25. A
// NaN or infinite product fails the build and is not clamped. Without an attribute the scale alone
// is the weight, and a scale of 1 then needs no buffer.
TEST(GrassGeometryRegistryTest, WeightsAreTheScaledMagnitudeCappedAtOne) {
    const struct {
        const char* name;
        std::optional<float> value;  // none: no weight attribute
        float scale;
        std::optional<float> expected;  // none: the build fails
        bool present;
    } rows[] = {
        {"3.0", 3.0f, 1.0f, 1.0f, true},
        {"-0.5", -0.5f, 1.0f, 0.5f, true},
        {"scaled", 0.5f, -0.5f, 0.25f, true},
        {"NaN", kNaN, 1.0f, std::nullopt, true},
        {"infinite scale", 0.5f, INFINITY, std::nullopt, true},
        {"no attribute, scale 1", std::nullopt, 1.0f, 0.0f, false},
        {"no attribute, scale 0.25", std::nullopt, 0.25f, 0.25f, true},
        {"no attribute, scale -4", std::nullopt, -4.0f, 1.0f, true},
    };
    const std::vector<std::uint8_t> vertices = Vertices(3);
    for (const auto& row : rows) {
        // Declared outside the branch because the request only borrows these bytes and Build reads
        // them later.
        std::vector<std::uint8_t> weights(12);
        GrassGeometryRequest request = Request(vertices);
        if (row.value) {
            for (int i = 0; i < 3; ++i) {
                std::memcpy(weights.data() + 4 * i, &*row.value, 4);
            }
            // Four components are declared at a stride of 4. Reading them all would run past the
            // 12 bytes for the last vertex, so the build succeeds only because one is read.
            request.weight = {weights, 4, 3, 4, 0};  // one component read, the count notwithstanding
        }
        request.weight_scale = row.scale;
        const std::optional<GrassPreparedGeometry> g = Build(request);
        ASSERT_EQ(g.has_value(), row.expected.has_value()) << row.name;
        if (!g) {
            continue;
        }
        ASSERT_EQ(g->weights != nullptr, row.present) << row.name;
        // The 0 in the row for scale 1 merely marks a build that succeeds; without a weight buffer
        // it is not compared.
        if (row.present) {
            EXPECT_EQ(*g->weights, std::vector<float>(3, *row.expected)) << row.name;
        }
    }
}

// The content version is no part of the cache key. It decides whether the entry found is still
// current, so new content rebuilds in place while another transform adds a second entry.
TEST(GrassGeometryRegistryTest, StableGeometryIsCachedPerIdentityTransformAndLayout) {
    const std::vector<std::uint8_t> vertices = Vertices(3);
    GrassGeometryRegistry registry(4);
    GrassGeometryRequest request = Request(vertices);
    const GrassPreparedGeometry* first = registry.Resolve(request);
    ASSERT_NE(first, nullptr);
    // Kept to compare buffers by identity, which tells a hit from a rebuild that happens to
    // produce equal vertices.
    const auto firstVertices = first->vertices;
    // Only the frame changes. It does not make the entry stale, but a hit has to store it, since
    // eviction goes by the frame of last use.
    request.frame = 2;
    const GrassPreparedGeometry* hit = registry.Resolve(request);
    ASSERT_EQ(hit, first);
    EXPECT_EQ(hit->vertices, firstVertices) << "a hit decodes nothing";
    EXPECT_EQ(hit->frame, 2u);

    // New content under the same key replaces the stale version.
    request.content = 0xC2;
    const GrassPreparedGeometry* refreshed = registry.Resolve(request);
    ASSERT_NE(refreshed, nullptr);
    EXPECT_NE(refreshed->vertices, firstVertices);
    // A stale entry whose rebuild fails stays as it was.
    const std::vector<std::uint8_t> badIndices{0, 1, 9};
    // Index 9 is outside the three vertices, so the rebuild fails after the version has already
    // been found to differ.
    GrassGeometryRequest broken = request;
    broken.content = 0xC3;
    broken.indexed = true;
    broken.index_data = badIndices;
    EXPECT_EQ(registry.Resolve(broken), nullptr);
    // Another transform is another key.
    GrassGeometryRequest transformed = request;
    transformed.uv_transform.transform.m02 = 0.5f;
    ASSERT_NE(registry.Resolve(transformed), nullptr);

    // The three builds are the first request, the refresh for content 0xC2 and the second
    // transform. A refresh counts as a build too, while the failed request counts nowhere. The two
    // entries are the two transforms.
    GrassGeometryRegistryStats s = registry.Stats();
    EXPECT_EQ(s.hits, 1u);
    EXPECT_EQ(s.builds, 3u);
    EXPECT_EQ(s.refreshes, 1u);
    EXPECT_EQ(s.dynamic_builds, 0u);
    EXPECT_EQ(s.evictions, 0u);
    EXPECT_EQ(s.entries, 2u);

    // Clear resets the counters along with the entries, so statistics taken before and after it
    // cannot be subtracted.
    registry.Clear();
    s = registry.Stats();
    EXPECT_EQ(s.hits + s.builds + s.refreshes + s.dynamic_builds + s.evictions + s.entries, 0u);
    ASSERT_NE(registry.Resolve(request), nullptr);
    EXPECT_EQ(registry.Stats().builds, 1u) << "cleared: built again";
}

// With a capacity of 3, identities 100 to 102 arrive at frames 10 to 12. The hit at frame 20
// renews 100, so adding 999 removes 101.
TEST(GrassGeometryRegistryTest, AFullRegistryEvictsTheGeometryUsedLongestAgo) {
    const std::vector<std::uint8_t> vertices = Vertices(3);
    for (const std::uint64_t capacity : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3}}) {
        GrassGeometryRegistry registry(capacity);
        // A capacity of 0 acts as 1, since Resolve has to return a pointer to something it holds.
        const std::uint64_t held = std::max<std::uint64_t>(capacity, 1);
        for (std::uint64_t i = 0; i < held; ++i) {
            GrassGeometryRequest request = Request(vertices, 100 + i);
            request.frame = 10 + i;
            ASSERT_NE(registry.Resolve(request), nullptr);
        }
        GrassGeometryRequest first = Request(vertices, 100);
        first.frame = 20;  // a hit: 100 is now the most recent
        ASSERT_NE(registry.Resolve(first), nullptr);
        GrassGeometryRequest added = Request(vertices, 999);
        added.frame = 21;
        ASSERT_NE(registry.Resolve(added), nullptr);
        // Taken before the probe, because the probe is built into a full registry and changes the
        // counters itself.
        const GrassGeometryRegistryStats s = registry.Stats();
        EXPECT_EQ(s.entries, held) << capacity;
        EXPECT_EQ(s.evictions, 1u) << capacity;
        // With one slot the added geometry replaced 100; otherwise 101 (frame 11) went.
        GrassGeometryRequest probe = Request(vertices, held == 1 ? 100 : 101);
        probe.frame = 22;
        ASSERT_NE(registry.Resolve(probe), nullptr);
        // One more build means that the probed identity was no longer held; a hit would have left
        // the number as it was.
        EXPECT_EQ(registry.Stats().builds, s.builds + 1) << capacity << ": rebuilt after its eviction";
    }
}

// A request that is not stable, or lacks an identity or content, cannot be checked against a cache
// entry. It is built on every call into the registry's one scratch geometry and leaves no entry
// behind.
TEST(GrassGeometryRegistryTest, UnstableRequestsBuildIntoFreshScratchBuffers) {
    const std::vector<std::uint8_t> a = Vertices(3);
    const std::vector<std::uint8_t> b = Vertices(3, 100.0f);
    // Shared by all rows, so the totals at the end cover three rows of two calls each.
    GrassGeometryRegistry registry(8);
    const struct {
        const char* name;
        std::function<void(GrassGeometryRequest&)> change;
    } rows[] = {
        {"not stable", [](auto& q) { q.stable = false; }},
        {"identity 0", [](auto& q) { q.identity = 0; }},
        {"content 0", [](auto& q) { q.content = 0; }},
    };
    for (const auto& row : rows) {
        GrassGeometryRequest first = Request(a);
        row.change(first);
        const GrassPreparedGeometry* scratch = registry.Resolve(first);
        ASSERT_NE(scratch, nullptr) << row.name;
        // What a mesh would keep of it.
        const auto keptVertices = scratch->vertices;
        // A copy of the contents, as the check below has to compare the kept buffer with what it
        // held before the second build.
        const std::vector<GrassSourceVertex> before = *keptVertices;
        const std::uint64_t firstId = scratch->geometry;
        // A stable identity names the geometry even when the content is unknown.
        const bool named = first.stable && first.identity != 0;
        EXPECT_EQ(firstId, named ? first.identity : DynamicGeometryId(first, GrassGeometryRequestHash(first)))
            << row.name;

        GrassGeometryRequest second = first;
        // Position and uv are interleaved in one buffer, so both spans have to move to the new
        // bytes.
        second.position.data = b;
        second.uv.data = b;
        const GrassPreparedGeometry* again = registry.Resolve(second);
        // The returned pointer describes only the latest unstable request. A caller that needs the
        // earlier geometry has to take its buffers before the next such Resolve.
        ASSERT_EQ(again, scratch) << row.name << ": one scratch geometry";
        if (!named) {
            EXPECT_NE(again->geometry, firstId) << row.name << ": the id follows the bytes";
        }
        EXPECT_EQ((*again->vertices)[0].position[0], 100.0f) << row.name;
        ASSERT_EQ(keptVertices->size(), before.size());
        EXPECT_EQ(std::memcmp(keptVertices->data(), before.data(), before.size() * sizeof(GrassSourceVertex)), 0)
            << row.name << ": the earlier buffers are untouched";
    }
    const GrassGeometryRegistryStats s = registry.Stats();
    // Unstable builds have a counter of their own: 3 * 2 = 6, with nothing added to the cached
    // builds or entries.
    EXPECT_EQ(s.dynamic_builds, 6u);
    EXPECT_EQ(s.builds, 0u);
    EXPECT_EQ(s.entries, 0u);
}

}  // namespace
}  // namespace Frelk::Wexor
