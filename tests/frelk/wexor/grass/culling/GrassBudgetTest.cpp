// The proportional split of a whole-number budget: the worked cases and the promises over random demands.
#include "frelk/wexor/grass/culling/GrassBudget.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GrassBudgetTest, WorkedSplits) {
    struct Case {
        const char* name;
        std::vector<GrassBudgetDemand> demands;
        std::uint32_t total;
        std::vector<std::uint32_t> expected;
    };
    // Each share is rounded down and the left-over units go to the largest remainders. For 4 units
    // at weights 1 : 2 the shares are 1.33 and 2.67, so 1 and 2 are given and the last unit goes
    // to the second. In the full uint32 case both shares end in .5, so the lower index gets the
    // extra unit. Where a share exceeds its maximum, as 25 does for the maximum of 2, the rest
    // moves on to the other demands.
    const std::vector<Case> cases{
        {"three equal demands share 10", {{10, 1.0}, {10, 1.0}, {10, 1.0}}, 10, {4, 3, 3}},
        {"a small maximum saturates first", {{2, 1.0}, {100, 1.0}}, 50, {2, 48}},
        {"the saturated one may come last", {{100, 1.0}, {2, 1.0}}, 50, {48, 2}},
        {"total 0", {{10, 1.0}, {10, 2.0}}, 0, {0, 0}},
        {"every maximum 0", {{0, 1.0}, {0, 5.0}}, 10, {0, 0}},
        {"no demands", {}, 10, {}},
        {"total above the maxima gives every maximum", {{3, 1.0}, {5, 0.001}}, 1000, {3, 5}},
        {"weights 3 : 1", {{100, 3.0}, {100, 1.0}}, 40, {30, 10}},
        {"inactive weights get nothing",
         {{10, 0.0}, {10, -1.0}, {10, kInf}, {10, kNaN}, {10, 1.0}},
         7,
         {0, 0, 0, 0, 7}},
        {"a subnormal weight is active", {{5, 1.0}, {5, 4.9e-324}}, 7, {5, 2}},
        {"a tiny weight still gets the left-over units", {{1, 1e300}, {10, 1e-300}}, 5, {1, 4}},
        {"the largest remainder gets the left-over unit", {{100, 1.0}, {100, 2.0}}, 4, {1, 3}},
        {"equal remainders go to the lower index", {{10, 1.0}, {10, 1.0}, {10, 1.0}, {10, 1.0}}, 2, {1, 1, 0, 0}},
        {"full uint32 total", {{4294967295u, 1.0}, {4294967295u, 1.0}}, 4294967295u, {2147483648u, 2147483647u}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AllocateGrassBudget(c.demands, c.total), c.expected) << c.name;
    }
}

TEST(GrassBudgetTest, RandomDemandsKeepEveryPromise) {
    // A fixed seed repeats the same sequence of random numbers, so a failing round can be run
    // again.
    std::mt19937 random(208);
    std::uniform_int_distribution<int> sizes(0, 40);
    std::uniform_int_distribution<int> kinds(0, 9);
    std::uniform_int_distribution<std::uint32_t> maxima(0, 500);
    std::uniform_real_distribution<double> weights(0.0, 10.0);
    std::uniform_int_distribution<std::uint32_t> totals(0, 12000);
    for (int round = 0; round < 2000; ++round) {
        std::vector<GrassBudgetDemand> demands(static_cast<std::size_t>(sizes(random)));
        for (GrassBudgetDemand& d : demands) {
            d.maximum = kinds(random) == 0 ? 0 : maxima(random);
            // A second draw picks the kind of weight, separately from the maximum. On average four
            // in ten demands get a special kind: zero, negative, NaN or exactly 1.
            switch (kinds(random)) {
                case 0:
                    d.weight = 0.0;
                    break;
                case 1:
                    d.weight = -weights(random);
                    break;
                case 2:
                    d.weight = kNaN;
                    break;
                case 3:
                    d.weight = 1.0;  // many exact ties
                    break;
                default:
                    // The distribution can return 0, and adding the smallest normal double keeps
                    // this kind of weight positive and so active.
                    d.weight = weights(random) + DBL_MIN;
            }
        }
        // Equal demands must also come out within one unit of each other.
        if (demands.size() >= 4) {
            // The copies sit at 1 and 3 and leave demand 2 as it was, so equal demands are tested
            // both next to each other and apart.
            demands[1] = demands[0];
            demands[3] = demands[0];
        }
        const std::uint32_t total = totals(random);
        const std::vector<std::uint32_t> result = AllocateGrassBudget(demands, total);
        ASSERT_EQ(result.size(), demands.size());
        std::uint64_t activeMaxima = 0;
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < demands.size(); ++i) {
            // States independently which demands may receive anything: a positive, finite weight
            // and a maximum above 0. NaN fails the first comparison.
            const bool active = demands[i].weight > 0.0 && std::isfinite(demands[i].weight) && demands[i].maximum > 0;
            SCOPED_TRACE(testing::Message() << "round " << round << " demand " << i);
            EXPECT_LE(result[i], demands[i].maximum);
            if (!active) {
                EXPECT_EQ(result[i], 0u);
            } else {
                activeMaxima += demands[i].maximum;
            }
            sum += result[i];
        }
        // No unit may be lost or invented. Forty demands of at most 500 reach up to 20,000 against
        // totals up to 12,000, so either side of the minimum can decide.
        EXPECT_EQ(sum, std::min<std::uint64_t>(activeMaxima, total)) << "round " << round;
        if (demands.size() >= 4) {
            // Signed values are needed because the difference may be negative: 3 - 4 would wrap
            // around in unsigned arithmetic. One unit of difference is allowed, since a left-over
            // unit can go to just one of several equal demands.
            const auto a = static_cast<std::int64_t>(result[0]);
            for (std::size_t i : {1u, 3u}) {
                EXPECT_LE(std::llabs(a - static_cast<std::int64_t>(result[i])), 1) << "round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
