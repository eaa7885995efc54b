// The budget rule over the selection bins against sorting all indices, and the selection key and its
// cache.
#include "frelk/wexor/grass/selection/GrassSelectionBins.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/selection/GrassSelectionKey.h"

namespace Frelk::Wexor {
namespace {

using Bins = GrassSelectionBins;

// Bins that the content doesn't name stay empty, so comparing two whole sets also checks that
// nothing has landed in another bin. A bin named twice keeps the later values, because the
// assignment replaces rather than appends.
Bins Make(const std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>>& content) {
    Bins bins;
    for (const auto& [bin, values] : content) {
        bins[bin] = values;
    }
    return bins;
}

// The limit counts indices over all bins together, not per bin. With limit 3 the five inputs 1, 2,
// 3, 5 and 9 are cut to 1, 2 and 3, so bin 0 loses two entries while bin 24 stays whole.
TEST(GrassSelectionBinsTest, LimitKeepsTheLowestIndices) {
    struct Case {
        std::string name;
        std::uint32_t limit;
        std::uint32_t left;
        Bins expected;
    };
    const Bins input = Make({{0, {1, 5, 9}}, {24, {2, 3}}});
    const std::vector<Case> cases{
        {"limit 3", 3, 3, Make({{0, {1}}, {24, {2, 3}}})},
        {"limit 1", 1, 1, Make({{0, {1}}})},
        {"limit 4", 4, 4, Make({{0, {1, 5}}, {24, {2, 3}}})},
        {"limit 5", 5, 5, input},
        {"limit 1000", 1000, 5, input},
        {"limit 0", 0, 0, Bins{}},
    };
    for (const Case& c : cases) {
        // The call trims its argument in place, so each case needs a fresh copy.
        Bins bins = input;
        // The result is the number of indices left, not the limit: 1000 over five indices returns
        // 5.
        EXPECT_EQ(LimitGrassSelectionBins(bins, c.limit), c.left) << c.name;
        EXPECT_EQ(bins, c.expected) << c.name;
    }
    Bins empty;
    EXPECT_EQ(LimitGrassSelectionBins(empty, 0), 0u);
}

TEST(GrassSelectionBinsTest, LimitEqualsSortingAllIndices) {
    // The fixed seed gives the same rounds on every run, so a reported round number can be
    // replayed.
    std::mt19937 rng(12);
    for (int round = 0; round < 200; ++round) {
        const std::uint32_t count = 1 + rng() % 400;
        std::vector<std::uint32_t> indices(count);
        // Unique indices spread over the whole 32-bit range in some rounds, dense in others.
        std::uint32_t next = round % 2 == 0 ? 0u : 0xFFFFFFFFu - count * 3u;
        for (std::uint32_t& index : indices) {
            // The added 1 keeps neighbouring indices distinct even when the random part is 0.
            next += 1 + (round % 3 == 0 ? rng() % 1000000u : rng() % 3u);
            index = next;
        }
        Bins bins;
        for (std::uint32_t index : indices) {
            // The bin is random but the appending follows generation order, so values that share a
            // bin keep that order.
            bins[rng() % bins.size()].push_back(index);
        }
        // The range is 0 to count + 1, which includes keeping nothing, keeping exactly all, and a
        // limit beyond the input.
        const std::uint32_t limit = rng() % (count + 2);
        LimitGrassSelectionBins(bins, limit);
        std::vector<std::uint32_t> kept;
        for (const auto& bin : bins) {
            kept.insert(kept.end(), bin.begin(), bin.end());
        }
        // The bins were joined in bin order, which says nothing about the order of the values, so
        // they must be sorted before the comparison.
        std::sort(kept.begin(), kept.end());
        // The limit may be count + 1, and without the minimum the end iterator would run past the
        // vector.
        const std::vector<std::uint32_t> lowest(indices.begin(), indices.begin() + std::min(limit, count));
        ASSERT_EQ(kept, lowest) << "round " << round << " limit " << limit;
    }
}

TEST(GrassSelectionBinsTest, WorkerOutputClearKeepsCapacity) {
    GrassWorkerOutput output;
    // Assigning 100 entries guarantees a capacity of at least 100, which is the bound checked
    // after the clear.
    output.bins[3].assign(100, 7);
    output.evaluated = 5;
    output.emitted = 4;
    output.Clear();
    EXPECT_TRUE(output.bins[3].empty());
    EXPECT_GE(output.bins[3].capacity(), 100u);
    EXPECT_EQ(output.evaluated, 0u);
    EXPECT_EQ(output.emitted, 0u);
}

// The values are picked so that each change in the comparison test really differs from them, such
// as budget 1000 against 999 or camera z 3 against 3.5. A change to a value used here has to keep
// that difference.
GrassSelectionKey Key() {
    GrassSelectionKey key;
    key.staticGeneration = 4;
    key.policy.drawDistance = 900.0f;
    key.bladeRadiusScale = 1.25f;
    key.budget = 1000;
    key.frustumCulling = true;
    // One view with the identity matrix and the camera at (1, 2, 3); matrix element 15 is
    // therefore 1 before the test sets it to 2.
    key.views.push_back({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}});
    return key;
}

TEST(GrassSelectionBinsTest, SelectionKeyComparesEveryMember) {
    using Change = void (*)(GrassSelectionKey&);
    const std::vector<std::pair<std::string, Change>> changes{
        {"generation", [](GrassSelectionKey& k) { k.staticGeneration++; }},
        {"policy", [](GrassSelectionKey& k) { k.policy.farDensity = 0.5f; }},
        {"radius scale", [](GrassSelectionKey& k) { k.bladeRadiusScale = 1.5f; }},
        {"budget", [](GrassSelectionKey& k) { k.budget = 999; }},
        {"frustum", [](GrassSelectionKey& k) { k.frustumCulling = false; }},
        {"matrix float", [](GrassSelectionKey& k) { k.views[0].viewProjection[15] = 2.0f; }},
        {"camera", [](GrassSelectionKey& k) { k.views[0].camera[2] = 3.5f; }},
        {"view count", [](GrassSelectionKey& k) { k.views.push_back(k.views[0]); }},
        {"mid-range fraction", [](GrassSelectionKey& k) { k.midrangeFarBladeFraction = 0.25f; }},
        {"NaN", [](GrassSelectionKey& k) { k.views[0].camera[0] = std::numeric_limits<float>::quiet_NaN(); }},
    };
    const GrassSelectionKey base = Key();
    // Two separately built keys must be equal, so the views are compared by content and not by
    // storage.
    EXPECT_EQ(base, Key());
    for (const auto& [name, change] : changes) {
        // Starting from a new key each time keeps the changes from adding up, so a failure points
        // at the single member named in the message.
        GrassSelectionKey changed = Key();
        change(changed);
        EXPECT_FALSE(changed == base) << name;
    }
}

TEST(GrassSelectionBinsTest, SelectionCacheStoresTheLastKey) {
    GrassSelectionCache cache;
    EXPECT_FALSE(cache.key.has_value());
    EXPECT_FALSE(cache.Holds(Key()));
    cache.Store(Key());
    EXPECT_TRUE(cache.Holds(Key()));
    GrassSelectionKey next = Key();
    next.budget = 5;
    // The cache has room for one key: storing this one drops the first, although the two differ
    // only in the budget.
    cache.Store(std::move(next));
    EXPECT_FALSE(cache.Holds(Key()));
    EXPECT_EQ(cache.key->budget, 5u);
}

}  // namespace
}  // namespace Frelk::Wexor
