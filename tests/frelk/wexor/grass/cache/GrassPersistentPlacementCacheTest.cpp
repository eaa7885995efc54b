// Placement files against an independent Python reader and writer of the format, the structural check
// rule by rule, and the folder's bounds, eviction order, temporaries and concurrent stores.
#include "frelk/wexor/grass/cache/grass_persistent_placement_cache.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/grass/cache/support/GrassPlacementFileFixtures.h"
#include "tests/frelk/wexor/grass/cache/support/GrassPlacementFileFuzzDriver.h"
#include "tests/support/Isolated.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassPlacementFileFixtures;

// Writes placements with Store and reads them with Load, while PlacementOracle reads or writes the
// same files independently, so an error common to Store and Load cannot cancel itself out. The
// validation test spoils a known good placement one rule at a time. The directory tests set file
// times, plant files or run threads to see what a store does to its neighbours. A cache is built
// from a folder, a byte bound and a file bound, in that order, and several caches on one folder
// meet through its files. This key is the one most tests store under.
constexpr GrassPlacementDiskKey kKey{0x0123456789abcdefull, 0xfedcba9876543210ull};
// As a byte bound this is far above what the tests write: 128 files of 676 bytes are 86,528 bytes.
// Tests that use it are therefore decided by content or by the number of files.
constexpr std::uint64_t kGiB = 1ull << 30;

// Passes the two halves as separate hexadecimal arguments, the form the oracle takes on its
// command line.
std::string OracleKey(const GrassPlacementDiskKey& key) {
    return Hex(key.first) + " " + Hex(key.second);
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GrassPersistentPlacementCacheTest, StoredFilesReadBackInTheIndependentReader) {
    ScratchFolder folder;
    const GrassPersistentPlacementCache cache{folder.Path(), kGiB, 128};
    const GrassWorldPlacement full = FullPlacement();
    ASSERT_TRUE(cache.Store(kKey, full));
    // The name is the two halves of the key as 16 hexadecimal digits each, joined by a hyphen.
    EXPECT_EQ(cache.Path(kKey).filename(), "0123456789abcdef-fedcba9876543210.grass");
    EXPECT_EQ(PlacementOracle("check '" + cache.Path(kKey).string() + "' " + OracleKey(kKey)),
              "ok 2 2 1 1 1 2 1 2 1 1 2 2 1");
    // A header of 224 bytes is followed by thirteen sections without padding. The thirteen numbers
    // of the oracle's answer are their element counts, in the order of the terms here: 2 elements
    // of 48 bytes, 2 of 16, 1 of 32 and so on, 676 bytes in total.
    EXPECT_EQ(std::filesystem::file_size(cache.Path(kKey)),
              224u + 2 * 48 + 2 * 16 + 32 + 4 + 36 + 2 * 4 + 44 + 2 * 4 + 4 + 36 + 2 * 32 + 2 * 12 + 64);

    // A placement with nothing in it is valid and can be stored. Its file is the header alone,
    // with all thirteen counts at zero.
    const GrassPlacementDiskKey emptyKey{1, 2};
    ASSERT_TRUE(cache.Store(emptyKey, GrassWorldPlacement{}));
    EXPECT_EQ(PlacementOracle("check '" + cache.Path(emptyKey).string() + "' 1 2"), "ok 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(std::filesystem::file_size(cache.Path(emptyKey)), 224u);
}

TEST(GrassPersistentPlacementCacheTest, StoredPlacementsLoadBackWithoutTheirStamps) {
    ScratchFolder folder;
    const GrassPersistentPlacementCache cache{folder.Path(), kGiB, 128};
    GrassWorldPlacement full = FullPlacement();
    // The stamps are set to values other than zero, so the zeros found after loading show that the
    // file does not carry them.
    full.world = 9;
    full.version = 10;
    full.frame = 11;
    // Both placements go under the same key, so the second round also shows a store replacing an
    // existing file.
    for (const GrassWorldPlacement& placement : {full, GrassWorldPlacement{}}) {
        ASSERT_TRUE(cache.Store(kKey, placement));
        // It starts as true so that the check below only passes if Load itself clears it.
        bool rejected = true;
        const auto loaded = cache.Load(kKey, &rejected);
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(rejected);
        EXPECT_TRUE(SameContent(*loaded, placement));
        EXPECT_EQ(loaded->world, 0u);
        EXPECT_EQ(loaded->version, 0u);
        EXPECT_EQ(loaded->frame, 0u);
        // The timing takes no argument and describes the latest load, so it has to be read before
        // another one runs.
        EXPECT_EQ(GrassLastPlacementDiskLoadTiming().bytes, std::filesystem::file_size(cache.Path(kKey)));
    }
}

TEST(GrassPersistentPlacementCacheTest, LoadsIndependentlyWrittenFilesAndRejectsTheirFaults) {
    struct Case {
        const char* variant;
        bool loads;
        std::size_t blades;
    };
    // The oracle writes each variant straight to the path that Load opens, so Load meets bytes
    // that Store did not produce. The blade count matters only in rows that load.
    const Case cases[] = {
        {"empty", true, 0},
        {"intact", true, 2},
        {"reserved", true, 2},  // bytes 100-103 and 220-223 carry
                                // nothing
        {"one-short", false, 0},
        {"payload-flip", false, 0},
        {"element-size", false, 0},  // an older layout with a
                                     // matching checksum
        {"magic", false, 0},
        {"version", false, 0},
        {"byte-order", false, 0},
        {"key", false, 0},
        {"huge-count", false, 0},  // 2^38 blades: refused before anything is allocated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        ScratchFolder folder;
        const GrassPersistentPlacementCache cache{folder.Path(), kGiB, 128};
        ASSERT_EQ(PlacementOracle("write '" + cache.Path(kKey).string() + "' " + OracleKey(kKey) + " " + c.variant),
                  "written");
        // It starts as the opposite of the expected value, so Load has to set it in both
        // directions.
        bool rejected = !c.loads;
        const auto loaded = cache.Load(kKey, &rejected);
        EXPECT_EQ(static_cast<bool>(loaded), c.loads);
        EXPECT_EQ(rejected, !c.loads);
        if (loaded) {
            EXPECT_EQ(loaded->instances.size(), c.blades);
            // These three counters are expected from the variant without blades too, so they do
            // not depend on any section having elements.
            EXPECT_EQ(loaded->midrange.oversizedClusters, 1u);
            EXPECT_EQ(loaded->midrange.largestCluster, 2u);
            EXPECT_EQ(loaded->midrange.interiorOverflows, 3u);
        }
        // The second blade and anchor are read because a wrong element size would still leave the
        // first one in the right place.
        if (c.blades == 2 && loaded) {
            EXPECT_EQ(loaded->instances[1].position[0], 3.0f);
            EXPECT_EQ(loaded->instances[1].seed, 8u);
            EXPECT_EQ(loaded->instances[1].sourceReference, 1u);
            EXPECT_EQ(loaded->cullingAnchors[1].visibility, 0.75f);
            EXPECT_EQ(loaded->visibilityNodes[0].end, 1u);
        }
        // A rejected file stays where it is; only a store of its key replaces it.
        EXPECT_TRUE(std::filesystem::exists(cache.Path(kKey)));
        // An empty string from the driver means that no property was violated. The string made by
        // ReadAll lives until the end of the full expression, so the pointer into it stays valid
        // during the call.
        EXPECT_EQ(
            RunGrassPlacementFileFuzzInput(reinterpret_cast<const std::uint8_t*>(ReadAll(cache.Path(kKey)).data()),
                                           std::filesystem::file_size(cache.Path(kKey))),
            "");
    }
}

TEST(GrassPersistentPlacementCacheTest, MissingFilesAndAnEmptyFolderAreNotRejections) {
    ScratchFolder folder;
    // A missing file is an ordinary miss. It must clear the flag, because the builder counts
    // rejects apart from misses.
    bool rejected = true;
    EXPECT_FALSE((GrassPersistentPlacementCache{folder.Path(), kGiB, 128}.Load(kKey, &rejected)));
    EXPECT_FALSE(rejected);
    // Callers that do not care about the reason may pass null for the flag.
    EXPECT_FALSE((GrassPersistentPlacementCache{folder.Path(), kGiB, 128}.Load(kKey, nullptr)));

    // An empty folder path turns the cache off: there is no file path, loads miss without a
    // rejection, and stores return false.
    const GrassPersistentPlacementCache disabled{{}, kGiB, 128};
    EXPECT_TRUE(disabled.Path(kKey).empty());
    rejected = true;
    EXPECT_FALSE(disabled.Load(kKey, &rejected));
    EXPECT_FALSE(rejected);
    EXPECT_FALSE(disabled.Store(kKey, FullPlacement()));
    // With a bound of zero files the store refuses at once and leaves nothing in the folder.
    EXPECT_FALSE((GrassPersistentPlacementCache{folder.Path(), kGiB, 0}.Store(kKey, FullPlacement())));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(GrassPersistentPlacementCacheTest, FuzzPropertiesHoldForDamagedCopiesOfAStoredFile) {
    ScratchFolder folder;
    const GrassPersistentPlacementCache cache{folder.Path(), kGiB, 128};
    ASSERT_TRUE(cache.Store(kKey, FullPlacement()));
    const std::string file = ReadAll(cache.Path(kKey));
    // The lengths cover no data at all, a cut inside the header, a header whose sections are
    // missing, a file one byte short, and the whole file.
    for (std::size_t length : {std::size_t{0}, std::size_t{31}, std::size_t{224}, file.size() - 1, file.size()}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(RunGrassPlacementFileFuzzInput(reinterpret_cast<const std::uint8_t*>(file.data()), length), "");
    }
    // A step of 7 shares no factor with fields of 4 or 8 bytes, so the damage lands on different
    // bytes within them. For 676 bytes that makes 97 positions, from 0 to 672.
    for (std::size_t at = 0; at < file.size(); at += 7) {
        std::string damaged = file;
        // Flipping the highest and the lowest bit changes the byte whatever its value was.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x81);
        SCOPED_TRACE(at);
        EXPECT_EQ(RunGrassPlacementFileFuzzInput(reinterpret_cast<const std::uint8_t*>(damaged.data()), damaged.size()),
                  "");
    }
}

// n blades, all in the one mid-range cluster's order; everything else per blade grows alike.
void WithBlades(GrassWorldPlacement& p, std::uint32_t n) {
    // The arrays with one element per blade have to grow together, since validation compares their
    // lengths. Copies of the first element keep the new values valid. The cluster's own count is
    // left to the caller.
    p.instances.resize(n, p.instances[0]);
    p.cullingAnchors.resize(n, p.cullingAnchors[0]);
    p.shadowGridReferences.resize(n, p.shadowGridReferences[0]);
    p.midrange.instanceCluster.resize(n, 0);
    p.midrange.instanceOrder.resize(n);
    // The whole order is rewritten as 0 to n - 1, because the zeros added by resize would name
    // blade 0 again and again.
    for (std::uint32_t i = 0; i < n; ++i) {
        p.midrange.instanceOrder[i] = i;
    }
}

TEST(GrassPlacementValidateTest, RejectsEachViolatedRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* rule;
        std::function<void(GrassWorldPlacement&)> spoil;
    };
    // Each row breaks one rule, often by the smallest step. The base has two blades, two shadow
    // points, and one each of clusters, nodes and surfaces, so pointB = 2 or surface = 1 is the
    // first index out of range. A node's end must lie above its own index and at most at the node
    // count: for node 0 of one node only 1 is valid, and both 0 and 2 are refused.
    const Case cases[] = {
        {"blade position NaN", [&](GrassWorldPlacement& p) { p.instances[1].position[2] = nan; }},
        {"culling anchor per blade", [](GrassWorldPlacement& p) { p.cullingAnchors.pop_back(); }},
        {"shadow reference per blade", [](GrassWorldPlacement& p) { p.shadowGridReferences.pop_back(); }},
        {"cluster past the blades", [](GrassWorldPlacement& p) { p.clusters[0].firstInstance = 1; }},
        {"cluster radius negative", [](GrassWorldPlacement& p) { p.clusters[0].radius = -1.0f; }},
        {"cluster order length", [](GrassWorldPlacement& p) { p.clusterOrder.push_back(0); }},
        {"cluster order value", [](GrassWorldPlacement& p) { p.clusterOrder[0] = 1; }},
        {"node end at its index", [](GrassWorldPlacement& p) { p.visibilityNodes[0].end = 0; }},
        {"node end past the nodes", [](GrassWorldPlacement& p) { p.visibilityNodes[0].end = 2; }},
        {"node range past the order", [](GrassWorldPlacement& p) { p.visibilityNodes[0].count = 2; }},
        {"mid-range count 0", [](GrassWorldPlacement& p) { p.midrange.clusters[0].count = 0; }},
        {"mid-range count 10,001",
         [](GrassWorldPlacement& p) {
             // The blades are added first so that a count of 10,001 stays within them. Otherwise
             // the row would be refused for its range and not for the limit.
             WithBlades(p, 10001);
             p.midrange.clusters[0].count = 10001;
         }},
        {"mid-range order per blade", [](GrassWorldPlacement& p) { p.midrange.instanceOrder.pop_back(); }},
        {"mid-range blade cluster", [](GrassWorldPlacement& p) { p.midrange.instanceCluster[1] = 1; }},
        {"mid-range node end", [](GrassWorldPlacement& p) { p.midrange.nodes[0].end = 0; }},
        {"mid-range extent infinite",
         [](GrassWorldPlacement& p) { p.midrange.clusters[0].maxExtent = std::numeric_limits<float>::infinity(); }},
        {"blend of 1.5", [](GrassWorldPlacement& p) { p.shadowGridReferences[0].blend = 1.5f; }},
        {"blend NaN", [&](GrassWorldPlacement& p) { p.shadowGridReferences[0].blend = nan; }},
        {"reference past the points", [](GrassWorldPlacement& p) { p.shadowGridReferences[1].pointB = 2; }},
        {"point's surface out of range", [](GrassWorldPlacement& p) { p.shadowGridPoints[1].surface = 1; }},
        {"shadow surface NaN", [&](GrassWorldPlacement& p) { p.shadowSurfaces[0].normal[3] = nan; }},
    };
    // The unspoiled placement has to pass, or every row below would succeed for the wrong reason.
    ASSERT_TRUE(Validate(FullPlacement()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        GrassWorldPlacement p = FullPlacement();
        c.spoil(p);
        EXPECT_FALSE(Validate(p));
        ScratchFolder folder;
        // Store applies the check as well, so a broken placement does not reach the disk.
        EXPECT_FALSE((GrassPersistentPlacementCache{folder.Path(), kGiB, 128}.Store(kKey, p)));
    }
    // A count of 10,000 is still allowed. The limit applies to a single cluster and not to the
    // placement, which has 10,001 blades here, one of them outside the cluster's range.
    GrassWorldPlacement largest = FullPlacement();
    WithBlades(largest, 10001);
    largest.midrange.clusters[0].count = 10000;
    EXPECT_TRUE(Validate(largest));
    GrassWorldPlacement negativeZero = FullPlacement();
    // Negative zero compares equal to zero, so it passes the rule against negative radii although
    // its sign bit is set.
    negativeZero.clusters[0].radius = -0.0f;
    EXPECT_TRUE(Validate(negativeZero));
}

// The last-write time of a placement file, `offset` from now.
void Age(const GrassPersistentPlacementCache& cache, const GrassPlacementDiskKey& key, std::chrono::minutes offset) {
    // The file clock is used because last_write_time takes its time points. Negative offsets make
    // a file older and positive ones put it in the future. Setting the time explicitly keeps the
    // order certain, as quick stores could otherwise end up with equal times.
    std::filesystem::last_write_time(cache.Path(key), std::filesystem::file_time_type::clock::now() + offset);
}

// Goes by the extension alone, so temporaries ending in .tmp are left out.
std::size_t PlacementFiles(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.path().extension() == ".grass" ? 1 : 0;
    }
    return count;
}

TEST(GrassPersistentPlacementDirectoryTest, PayloadAboveTheByteBoundWritesNothing) {
    ScratchFolder folder;
    // This is the size of the whole file, 676 bytes with its header. A bound of 675 refuses it and
    // a bound of 676 accepts it, so the bound itself is allowed.
    const std::uint64_t size = 224 + 2 * 48 + 2 * 16 + 32 + 4 + 36 + 2 * 4 + 44 + 2 * 4 + 4 + 36 + 2 * 32 + 2 * 12 + 64;
    EXPECT_FALSE((GrassPersistentPlacementCache{folder.Path(), size - 1, 128}.Store(kKey, FullPlacement())));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    EXPECT_TRUE((GrassPersistentPlacementCache{folder.Path(), size, 128}.Store(kKey, FullPlacement())));
}

TEST(GrassPersistentPlacementDirectoryTest, EvictsTheLeastRecentlyUsedFileButNeverTheOneJustWritten) {
    ScratchFolder folder;
    const GrassPersistentPlacementCache cache{folder.Path(), kGiB, 128};
    const GrassWorldPlacement placement = FullPlacement();
    const auto key = [](std::uint64_t i) { return GrassPlacementDiskKey{i, ~i}; };
    // The files get times from 1000 minutes ago for key 0 to 873 minutes ago for key 127. Each is
    // aged after its store, because writing gives it the current time. The folder is then exactly
    // full.
    for (std::uint64_t i = 0; i < 128; ++i) {
        ASSERT_TRUE(cache.Store(key(i), placement));
        Age(cache, key(i), std::chrono::minutes(static_cast<int>(i) - 1000));
    }
    // Key 0 is the oldest until a load renews it; key 1 goes instead.
    ASSERT_TRUE(cache.Load(key(0), nullptr));
    ASSERT_TRUE(cache.Store(key(128), placement));
    EXPECT_EQ(PlacementFiles(folder.Path()), 128u);
    EXPECT_TRUE(std::filesystem::exists(cache.Path(key(0))));
    EXPECT_FALSE(std::filesystem::exists(cache.Path(key(1))));
    EXPECT_TRUE(std::filesystem::exists(cache.Path(key(2))));

    // Every other file newer than the one being written: the oldest of the others goes.
    for (std::uint64_t i : {0ull, 2ull, 3ull}) {
        // Key 1 is left out of both loops because its file is gone, and last_write_time throws for
        // a missing file. Key 0 gets the earliest of these times, 60 minutes ahead.
        Age(cache, key(i), std::chrono::minutes(60 + static_cast<int>(i)));
    }
    for (std::uint64_t i = 4; i <= 128; ++i) {
        Age(cache, key(i), std::chrono::minutes(100 + static_cast<int>(i)));
    }
    // The new file carries the current time and so is the oldest of the 129, yet it is exempt. The
    // oldest of the others, key 0, goes instead.
    ASSERT_TRUE(cache.Store(key(129), placement));
    EXPECT_TRUE(std::filesystem::exists(cache.Path(key(129))));
    EXPECT_FALSE(std::filesystem::exists(cache.Path(key(0))));
    EXPECT_EQ(PlacementFiles(folder.Path()), 128u);
}

TEST(GrassPersistentPlacementDirectoryTest, EvictionLeavesForeignGrassFilesAlone) {
    ScratchFolder folder;
    const GrassPersistentPlacementCache cache{folder.Path(), kGiB, 1};
    // Made a day old, this file would be the first to go if its extension alone made it a
    // candidate.
    std::ofstream(folder.Path() / "notes.grass") << "not a placement";
    std::filesystem::last_write_time(folder.Path() / "notes.grass",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    ASSERT_TRUE(cache.Store({1, 1}, FullPlacement()));
    Age(cache, {1, 1}, std::chrono::minutes(-5));
    // The bound of one file forces an eviction here. Key {1, 1} goes although the foreign file is
    // older, and two .grass files remain.
    ASSERT_TRUE(cache.Store({2, 2}, FullPlacement()));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "notes.grass"));
    EXPECT_FALSE(std::filesystem::exists(cache.Path({1, 1})));
    EXPECT_TRUE(std::filesystem::exists(cache.Path({2, 2})));
}

TEST(GrassPersistentPlacementDirectoryTest, TwoThreadsStoringOneKeyLeaveOneWholeFile) {
    ScratchFolder folder;
    const GrassPersistentPlacementCache cache{folder.Path(), kGiB, 128};
    GrassWorldPlacement other = FullPlacement();
    // One seed is the only difference, so both files have the same size and only the content tells
    // which store came last.
    other.instances[0].seed = 99;
    const GrassWorldPlacement first = FullPlacement();
    std::atomic<int> stored{0};
    const auto storeMany = [&](const GrassWorldPlacement& placement) {
        for (int i = 0; i < 50; ++i) {
            stored += cache.Store(kKey, placement) ? 1 : 0;
        }
    };
    // The references avoid copying the placements into the threads, which is sound because both
    // outlive the joins below.
    std::thread a(storeMany, std::cref(first));
    std::thread b(storeMany, std::cref(other));
    a.join();
    b.join();
    // Each of the 2 times 50 stores has to succeed, so racing on one key is no reason to fail.
    EXPECT_EQ(stored.load(), 100);
    const auto loaded = cache.Load(kKey, nullptr);
    ASSERT_TRUE(loaded);
    // Either thread may finish last. A file mixed from both would match neither placement or fail
    // to load.
    EXPECT_TRUE(SameContent(*loaded, first) || SameContent(*loaded, other));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // no temporary left behind
}

TEST(GrassPersistentPlacementDirectoryTest, StaleTemporariesOfOtherProcessesAreRemoved) {
    ScratchFolder folder;
    const std::string final = "0123456789abcdef-fedcba9876543210.grass";
    // A temporary is named after the final file, followed by the process id, a counter and .tmp.
    // One with this process's own id may belong to a store still running on another thread, so it
    // must stay.
    const std::string own = final + "." + std::to_string(::getpid()) + ".3.tmp";
    const std::string other = final + "." + std::to_string(::getpid() + 1) + ".3.tmp";
    // Each name misses the pattern in one way: no key, a process id that is not a number, key
    // halves that are too short, and a finished placement file.
    const std::string unrelated[] = {"notes.tmp", final + ".x.3.tmp", "0123-4567.grass.1.1.tmp", final};
    for (const std::string& name : {own, other}) {
        std::ofstream(folder.Path() / name) << "partial";
    }
    for (const std::string& name : unrelated) {
        std::ofstream(folder.Path() / name) << "someone's";
    }
    RemoveStaleGrassPlacementTemporaries(folder.Path());
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / own));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / other));
    for (const std::string& name : unrelated) {
        EXPECT_TRUE(std::filesystem::exists(folder.Path() / name)) << name;
    }
    RemoveStaleGrassPlacementTemporaries(folder.Path() / "missing");  // no folder: nothing to do
}

// The first store of the process uses the temporary counter's first value, which the link is planted at.
TEST(GrassPersistentPlacementDirectoryTest, LinkPlantedAtTheTemporaryNameFailsTheStore) {
    // The planted name contains counter value 1. If an earlier test in the same process had stored
    // anything, the counter would have moved on, and this store would succeed without meeting the
    // link.
    WEXOR_REQUIRE_ISOLATED("frelk_grass_placement_store_planted_link");
    ScratchFolder folder;
    const GrassPersistentPlacementCache cache{folder.Path(), kGiB, 128};
    const std::filesystem::path target = folder.Path() / "target";
    // The text shows afterwards whether the store wrote through the link into its target.
    std::ofstream(target) << "keep";
    std::filesystem::path planted = cache.Path(kKey);
    planted += "." + std::to_string(::getpid()) + ".1.tmp";
    std::filesystem::create_symlink(target, planted);

    // The store gives up when its temporary name is taken. It does not follow the link or remove
    // it, and no final file appears.
    EXPECT_FALSE(cache.Store(kKey, FullPlacement()));
    EXPECT_EQ(ReadAll(target), "keep");
    EXPECT_FALSE(std::filesystem::exists(cache.Path(kKey)));
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    EXPECT_TRUE(cache.Store(kKey, FullPlacement()));  // the next temporary name is free
}

}  // namespace
}  // namespace Frelk::Wexor
