// Mid-range draw ranges: packing roots by cluster, moving selected ranges into the visible list, the
// order that keeps a bucket's ranges together, and the four refusals.
#include <cstdint>
#include <functional>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/selection/GrassMidrangeDraws.h"

namespace Frelk::Wexor {
namespace {

using Ranges = std::vector<GrassMidrangeDrawRange>;

}  // namespace

// GoogleTest finds this function by argument-dependent lookup, which searches the namespace of the
// type but not an unnamed namespace inside it. That is why the unnamed namespace is closed before
// it and opened again after. Without it a failed comparison would not print the ranges in this
// form.
void PrintTo(const GrassMidrangeDrawRange& range, std::ostream* out) {
    *out << "{" << range.first << ", " << range.count << "}";
}

namespace {

// A call that does not throw yields a text of its own, so it fails the comparison with the
// expected message. Other exception types are not caught and fail the test through GoogleTest.
std::string FailureText(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "no std::invalid_argument";
}

TEST(GrassMidrangeDrawsTest, BucketIsTheNextPowerOfTwoUpToTheCapacity) {
    struct Case {
        std::uint32_t count;
        std::uint32_t bucket;
    };
    // Exact powers of two stay as they are, and 9 rises to 16. For 8193 the next power would be
    // 16384, which is cut to the capacity of 10000.
    for (const Case& c : std::vector<Case>{
             {1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {9, 16}, {8192, 8192}, {8193, 10000}, {10000, 10000}}) {
        EXPECT_EQ(GrassMidrangeDrawBucket(c.count), c.bucket) << c.count;
    }
}

TEST(GrassMidrangeDrawsTest, PackSortsRootsByClusterThenIndexAndOrdersRangesByCount) {
    // Placement anchors start at global index 100; anchors 100..109 belong to clusters 2,0,2,1,0,2,1,1,2,0.
    const std::vector<std::uint32_t> groups{2, 0, 2, 1, 0, 2, 1, 1, 2, 0};
    // A root's cluster is groups[root - 100], so 108 reads entry 8 and belongs to cluster 2.
    std::vector<std::uint32_t> roots{108, 101, 100, 106, 109, 103, 102};
    const Ranges ranges = PackGrassMidrangeDraws(roots, groups, 100, 40, false);
    // Cluster 0: 101, 109; cluster 1: 103, 106; cluster 2: 100, 102, 108.
    EXPECT_EQ(roots, (std::vector<std::uint32_t>{101, 109, 103, 106, 100, 102, 108}));
    // The ranges start at 40, the position given for the first root, and each one begins where the
    // last ended: 40 + 2 = 42, and 42 + 2 = 44.
    EXPECT_EQ(ranges, (Ranges{{40, 2}, {42, 2}, {44, 3}}));

    // Roots the caller calls sorted stay where they are; runs are cut where the cluster changes.
    std::vector<std::uint32_t> kept{100, 102, 101};
    // The runs are {0, 2} for cluster 2 and {2, 1} for cluster 0. Only the returned ranges are
    // ordered by count, so the shorter run comes first although it lies later in the roots.
    EXPECT_EQ(PackGrassMidrangeDraws(kept, groups, 100, 0, true), (Ranges{{2, 1}, {0, 2}}));
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{100, 102, 101}));

    std::vector<std::uint32_t> none;
    EXPECT_TRUE(PackGrassMidrangeDraws(none, groups, 100, 0, false).empty());
}

TEST(GrassMidrangeDrawsTest, PackAcceptsTheCapacityAndRefusesOneMore) {
    for (const std::uint32_t members : {10000u, 10001u}) {
        // The roots start at 5, so the first one reads entry 0 and is alone in cluster 1. The rest
        // all fall in cluster 7, which gives it exactly 10000 or 10001 members.
        std::vector<std::uint32_t> groups(members + 3, 7);
        groups[0] = 1;  // one other cluster before
        std::vector<std::uint32_t> roots(members + 1);
        std::iota(roots.begin(), roots.end(), 5u);
        if (members == 10000) {
            EXPECT_EQ(PackGrassMidrangeDraws(roots, groups, 5, 0, false), (Ranges{{0, 1}, {1, 10000}}));
        } else {
            EXPECT_EQ(FailureText([&] { PackGrassMidrangeDraws(roots, groups, 5, 0, false); }),
                      "Grass draw group exceeds capacity");
        }
    }
}

TEST(GrassMidrangeDrawsTest, RebaseMovesRangesAndOrdersThemStablyByCount) {
    // The ranges cover 8 + 5 + 8 + 1 + 5 = 27 roots without a gap, which matches the root count
    // passed in.
    const Ranges selected{{0, 8}, {8, 5}, {13, 8}, {21, 1}, {22, 5}};
    // Each first moves up by 1000. Equal counts keep their earlier order, so 1008 stays before
    // 1022 and 1000 before 1013.
    EXPECT_EQ(RebaseGrassMidrangeDraws(selected, 27, 1000),
              (Ranges{{1021, 1}, {1008, 5}, {1022, 5}, {1000, 8}, {1013, 8}}));
    EXPECT_TRUE(RebaseGrassMidrangeDraws({}, 0, 5).empty());
    // The moved range ends at 0xFFFFFFFF, which still fits in 32 bits and must be accepted.
    EXPECT_EQ(RebaseGrassMidrangeDraws(Ranges{{0, 10000}}, 10000, 0xFFFFFFFFu - 10000u),
              (Ranges{{0xFFFFFFFFu - 10000u, 10000}}));
}

TEST(GrassMidrangeDrawsTest, EveryRefusalHasItsOwnText) {
    const std::vector<std::uint32_t> groups{0, 0, 1};
    struct Case {
        const char* what;
        // The call is stored and not run here, so that its exception is raised inside FailureText.
        std::function<void()> call;
        std::string text;
    };
    const std::string unrelated = "Grass group references an unrelated placement";
    const std::string partition = "Grass selected ranges do not partition their prepared roots";
    const std::string omit = "Grass selected ranges omit prepared roots";
    const std::vector<Case> cases{
        {"root below the placement",
         [&] {
             // In unsigned arithmetic 9 - 10 wraps to a huge number, so a root below the first
             // anchor must be refused and not used as an index.
             std::vector<std::uint32_t> roots{9};
             PackGrassMidrangeDraws(roots, groups, 10, 0, false);
         },
         unrelated},
        {"root past the placement",
         [&] {
             // Root 13 maps to entry 3, one past the three groups. The check has to hold for roots
             // the caller calls sorted as well.
             std::vector<std::uint32_t> roots{10, 13};
             PackGrassMidrangeDraws(roots, groups, 10, 0, true);
         },
         unrelated},
        {"run over capacity",
         [&] {
             std::vector<std::uint32_t> roots(10001);
             std::iota(roots.begin(), roots.end(), 0u);
             const std::vector<std::uint32_t> one(10001, 3);
             PackGrassMidrangeDraws(roots, one, 0, 0, true);
         },
         "Grass draw group exceeds capacity"},
        {"gap",
         [] {
             // The second range should start at 2, where the first one ends, and not at 3.
             RebaseGrassMidrangeDraws(Ranges{{0, 2}, {3, 1}}, 4, 0);
         },
         partition},
        {"overlap",
         [] {
             // The counts add up to the 4 roots, so only the check of each start position finds
             // this overlap.
             RebaseGrassMidrangeDraws(Ranges{{0, 2}, {1, 2}}, 4, 0);
         },
         partition},
        {"empty range",
         [] {
             // The second range alone would cover both roots, but a range of count 0 is refused in
             // its own right.
             RebaseGrassMidrangeDraws(Ranges{{0, 0}, {0, 2}}, 2, 0);
         },
         partition},
        {"over capacity",
         [] {
             // The range covers its roots exactly, so its size is the only reason to refuse it.
             RebaseGrassMidrangeDraws(Ranges{{0, 10001}}, 10001, 0);
         },
         partition},
        {"past the roots",
         [] {
             RebaseGrassMidrangeDraws(Ranges{{0, 3}}, 2, 0);
         },
         partition},
        {"past 2^32",
         [] {
             // Two roots placed from 0xFFFFFFFF would end past what 32 bits can hold.
             RebaseGrassMidrangeDraws(Ranges{{0, 2}}, 2, 0xFFFFFFFFu);
         },
         partition},
        {"short",
         [] {
             // The range itself is valid but leaves the last of the 3 roots uncovered, which has a
             // message different from a broken partition.
             RebaseGrassMidrangeDraws(Ranges{{0, 2}}, 3, 0);
         },
         omit},
        {"none for roots", [] { RebaseGrassMidrangeDraws({}, 1, 0); }, omit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FailureText(c.call), c.text) << c.what;
    }
}

TEST(GrassMidrangeDrawsTest, SortOrdersByCountThenFirst) {
    // The ranges {2, 5} and {4, 5} overlap, which sorting accepts, as it does not check for a
    // partition. Equal counts are ordered by first, here 2 before 4 and 0 before 20.
    Ranges ranges{{30, 9}, {4, 5}, {0, 8}, {2, 5}, {50, 10000}, {20, 8}};
    SortGrassMidrangeDraws(ranges);
    EXPECT_EQ(ranges, (Ranges{{2, 5}, {4, 5}, {0, 8}, {20, 8}, {30, 9}, {50, 10000}}));
}

}  // namespace
}  // namespace Frelk::Wexor
