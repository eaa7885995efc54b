// The configuration cache of the transient image arena: where a plan goes (identical, covered, free or the
// least recently used entry) and how commits and touches move the stamps; and the covering rule it relies
// on, which compares slot separation rather than lifetimes.
#include "frelk/wexor/effects/EffectTransientConfigurationCache.h"

#include <gtest/gtest.h>

#include "tests/frelk/wexor/effects/support/TransientPlanBuilder.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectTransientAllocationCovers;
using Frelk::Wexor::EffectTransientAllocationPlan;
using Frelk::Wexor::EffectTransientCacheSelection;
using Frelk::Wexor::EffectTransientConfigurationCache;

constexpr auto kAo = EffectResource::AmbientOcclusion;
constexpr auto kReflections = EffectResource::Reflections;

EffectTransientAllocationPlan Sized(std::uint32_t width) {
    return TransientPlan({{width}}, {{kAo, 0}});
}

void ExpectSelection(const EffectTransientCacheSelection& got, std::size_t index, bool reuse, bool replaces,
                     bool covering) {
    EXPECT_EQ(got.index, index);
    EXPECT_EQ(got.reuse, reuse);
    EXPECT_EQ(got.replacesOccupied, replaces);
    EXPECT_EQ(got.covering, covering);
}

TEST(EffectTransientAllocationCovers, SeparatedCachedSlotsServeAnAliasingPlanButNotTheReverse) {
    const auto separate = TransientPlan({{}, {}}, {{kAo, 0}, {kReflections, 1}});
    const auto aliased = TransientPlan({{}}, {{kAo, 0}, {kReflections, 0}});
    EXPECT_TRUE(EffectTransientAllocationCovers(separate, aliased));
    EXPECT_FALSE(EffectTransientAllocationCovers(aliased, separate));
    EXPECT_TRUE(EffectTransientAllocationCovers(separate, TransientPlan({{}}, {{kReflections, 0}})));

    struct Case {
        const char* name;
        EffectTransientAllocationPlan wanted;
    };
    auto incomplete = TransientPlan({{}}, {{kAo, 0}});
    incomplete.summary.rejected = 1;
    const Case refused[] = {
        {"another size", TransientPlan({{32}}, {{kAo, 0}})},
        {"another format", TransientPlan({{16, 1, 1, 37}}, {{kAo, 0}})},
        {"a resource the cached plan lacks", TransientPlan({{}}, {{EffectResource::MotionVectors, 0}})},
        {"empty", TransientPlan({}, {})},
        {"incomplete", incomplete},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(EffectTransientAllocationCovers(separate, c.wanted));
    }
}

TEST(EffectTransientConfigurationCache, SelectsIdenticalThenCoveringThenFreeThenLeastRecentlyUsed) {
    EffectTransientConfigurationCache cache;
    ExpectSelection(cache.Select(Sized(8)), 0, false, false, false);
    for (std::size_t i = 0; i < 4; ++i) {
        cache.Commit(i, Sized(8 << i));
    }
    EXPECT_EQ(cache.Count(), 4u);
    ExpectSelection(cache.Select(Sized(32)), 2, true, false, false);
    ExpectSelection(cache.Select(Sized(128)), 0, false, true, false);  // nothing serves it: the oldest goes
    cache.Touch(0);
    ExpectSelection(cache.Select(Sized(128)), 1, false, true, false);

    // Two entries cover a one-resource plan: the more recently used one serves it.
    cache.Commit(2, TransientPlan({{}, {}}, {{kAo, 0}, {kReflections, 1}}));
    cache.Commit(3, TransientPlan({{}, {}}, {{kReflections, 0}, {kAo, 1}}));
    const auto wanted = TransientPlan({{}}, {{kReflections, 0}});
    ExpectSelection(cache.Select(wanted), 3, true, false, true);
    cache.Touch(2);
    ExpectSelection(cache.Select(wanted), 2, true, false, true);

    cache.Remove(1);
    ExpectSelection(cache.Select(Sized(128)), 1, false, false, false);
    cache.Commit(4, Sized(128));  // out of range: ignored
    cache.Remove(4);
    EXPECT_EQ(cache.Count(), 3u);
    cache.Touch(1);  // empty entries take no stamp
    ExpectSelection(cache.Select(Sized(128)), 1, false, false, false);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    ExpectSelection(cache.Select(wanted), 0, false, false, false);
}

}  // namespace
}  // namespace wexor::test
