// Least-recently-used trimming of the texture-pack caches: which entry goes first (by stamp, unstamped
// ones as the oldest, ties by iteration order), what is never evicted (the hash just published and the
// interface textures, even when that leaves the cache over its limit) and the bookkeeping an eviction
// leaves for the reload on demand.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frelk/wexor/texture_packs/TextureCacheTrim.h"

namespace {

using Wexor::Renderer::VavareTextureReplacement;
using Image = std::shared_ptr<const VavareTextureReplacement>;
using Cache = std::unordered_map<std::uint64_t, Image>;

// The trim gets its use stamps from here and records its evictions here. A smaller stamp means an
// older use, and a hash missing from lastUse has no stamp at all.
struct Owner {
    std::unordered_map<std::uint64_t, std::uint64_t> lastUse;
    std::unordered_set<std::uint64_t> evicted;
};

// The parentheses make a vector of that many zero bytes, and its length is what the cache limit is
// measured against.
Image OfBytes(std::uint64_t bytes) {
    auto image = std::make_shared<VavareTextureReplacement>();
    image->pixels = std::make_shared<const std::vector<std::uint8_t>>(bytes, 0);
    return image;
}

// The order of an unordered_map is unspecified, so a tie can only be predicted from the very cache
// that will be trimmed.
std::vector<std::uint64_t> KeysInIterationOrder(const Cache& cache) {
    std::vector<std::uint64_t> keys;
    for (const auto& entry : cache) {
        keys.push_back(entry.first);
    }
    return keys;
}

// A null image and one without pixels both add nothing, hence 16 + 48 = 64.
TEST(TextureCacheTrimTest, CacheBytesCountsPixelsOfEveryEntry) {
    const Cache cache = {
        {1, OfBytes(16)}, {2, OfBytes(48)}, {3, nullptr}, {4, std::make_shared<VavareTextureReplacement>()}};
    EXPECT_EQ(SolvaneFrontend::CacheBytes(cache), 64u);
}

TEST(TextureCacheTrimTest, EvictionOrderAndWhatStays) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> hashes;  // each entry holds 100 bytes
        std::unordered_map<std::uint64_t, std::uint64_t> stamps;
        std::vector<std::uint64_t> interface;  // ascending
        std::uint64_t protectedHash;
        std::uint64_t limit;
        std::vector<std::uint64_t> evicted;  // empty with `firstInOrder`: the first unstamped in iteration order
        bool firstInOrder;
        std::uint64_t remaining;
    };
    // Eviction stops as soon as the limit is met: 300 bytes against 200 lose one entry. With a
    // limit of 50, hashes 1 and 3 go in stamp order, 2 stays as an interface texture and 4 as the
    // protected one, so 200 bytes remain.
    const std::vector<Case> cases = {
        {"stamp 1 goes before stamp 2", {1, 2, 3}, {{1, 2}, {2, 1}, {3, 3}}, {}, 3, 200, {2}, false, 200},
        {"an unstamped entry counts as the oldest", {1, 2, 3}, {{1, 1}, {3, 2}}, {}, 3, 200, {2}, false, 200},
        {"of two unstamped entries the first met goes", {5, 6, 7}, {{7, 9}}, {}, 7, 200, {}, true, 200},
        {"a limit below one image keeps only the new one and the interface textures",
         {1, 2, 3, 4},
         {{1, 5}, {2, 6}, {3, 7}, {4, 8}},
         {2},
         4,
         50,
         {1, 3},
         false,
         200},
        {"only protected and interface entries: left over the limit", {8, 9}, {}, {8}, 9, 0, {}, false, 200},
        {"within the limit nothing goes", {1, 2}, {}, {}, 0, 200, {}, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cache cache;
        for (const std::uint64_t hash : c.hashes) {
            cache.emplace(hash, OfBytes(100));
        }
        Owner owner;
        owner.lastUse = c.stamps;
        std::vector<std::uint64_t> expected = c.evicted;
        // This has to run before the trim, since the entry it looks for is gone afterwards.
        if (c.firstInOrder) {
            for (const std::uint64_t hash : KeysInIterationOrder(cache)) {
                if (!c.stamps.contains(hash)) {
                    expected = {hash};
                    break;
                }
            }
        }
        EXPECT_EQ(SolvaneFrontend::TrimTextureCache(cache, c.limit, owner, c.protectedHash, c.interface), c.remaining);
        EXPECT_EQ(owner.evicted, std::unordered_set<std::uint64_t>(expected.begin(), expected.end()));
        for (const std::uint64_t hash : expected) {
            EXPECT_FALSE(cache.contains(hash)) << hash;
            EXPECT_FALSE(owner.lastUse.contains(hash)) << "an evicted hash keeps no stamp";
        }
        // Catches an entry that left the cache without being recorded as evicted.
        EXPECT_EQ(cache.size(), c.hashes.size() - expected.size());
    }
}

// Leaves out the interface argument, so the trim falls back on the process-wide list.
TEST(TextureCacheTrimTest, ProcessWideInterfaceListIsHonoured) {
    {
        // The inner block releases the lock before the trim runs.
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes = {0x77};
    }
    Cache cache = {{0x77, OfBytes(100)}, {0x78, OfBytes(100)}};
    Owner owner;
    // A limit of 0 asks for everything to go, and the protected hash 0 matches no entry, so only
    // the interface list can keep 0x77 and its 100 bytes.
    EXPECT_EQ(SolvaneFrontend::TrimTextureCache(cache, 0, owner, 0), 100u);
    EXPECT_TRUE(cache.contains(0x77));
    EXPECT_EQ(owner.evicted, std::unordered_set<std::uint64_t>{0x78});
    // The list outlives the test, so it is emptied for whatever runs next in the process.
    const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
    SolvaneFrontend::InterfaceTextureHashes.clear();
}

}  // namespace
