// The transient image arena over the interop context on lavapipe: plans allocated once and reused, the least
// recently used configuration evicted only after the recorded work completed, refused plans with their
// reasons, and screen-resource invalidation that leaves nothing to find.
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/effects/support/TransientPlanBuilder.h"
#include "tests/frelk/wexor/nri/support/NriInteropLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectTransientAllocationPlan;
using Frelk::Wexor::NriEffectGraphTransientImageArena;

constexpr auto kAo = EffectResource::AmbientOcclusion;
constexpr auto kReflections = EffectResource::Reflections;
constexpr auto kLinear = EffectResource::LinearSceneColor;
constexpr auto kHiZ = EffectResource::HiZPyramid;

// Builds a plan of one slot with ambient occlusion in it. Equal widths give plans the arena treats
// as the same configuration and different widths give separate ones, so a test can name a cache
// entry by its width alone.
EffectTransientAllocationPlan Sized(std::uint32_t width) {
    return TransientPlan({{width}}, {{kAo, 0}});
}

class NriInteropLavapipeArenaTest : public NriInteropLavapipeTest {
protected:
    // A skip or a fatal failure inside the base SetUp returns only from that function, so this
    // override has to check for itself before it touches the device.
    void SetUp() override {
        NriInteropLavapipeTest::SetUp();
        if (nri != nullptr && !IsSkipped()) {
            // Stands in for finishing the recorded frame: each request for completion is counted,
            // and the answer is whatever the test has put in completes. That lets a test see when
            // the arena waits and make the wait fail.
            context.SetRecordedWorkBoundary([this] {
                ++completions;
                return completes;
            });
            ASSERT_TRUE(arena.Initialize(nri->VulkanDevice(), context)) << arena.UnavailableReason();
        }
    }

    void TearDown() override {
        // A test may have left completes false. It is restored first so that a completion
        // requested during shutdown succeeds, and the arena goes before the base fixture because
        // the context owns the arena's images.
        completes = true;
        arena.Shutdown();
        NriInteropLavapipeTest::TearDown();
    }

    // A resource without a binding gives the null handle, so tests can compare images without
    // checking the pointer first.
    VkImage ImageOf(EffectResource resource) const {
        const auto* binding = arena.Find(resource);
        return binding == nullptr ? VK_NULL_HANDLE : binding->texture.image;
    }

    NriEffectGraphTransientImageArena arena;
    int completions = 0;
    bool completes = true;
};

TEST_F(NriInteropLavapipeArenaTest, APlanIsAllocatedOnceAndItsSlotsAreShared) {
    // AO and reflections alias slot 0; the Hi-Z pyramid has a mip chain of its own.
    const auto plan = TransientPlan({{}, {}, {16, 5}}, {{kAo, 0}, {kReflections, 0}, {kLinear, 1}, {kHiZ, 2}});
    EXPECT_FALSE(arena.ConfiguredFor(plan));
    ASSERT_TRUE(arena.Configure(plan)) << arena.UnavailableReason();
    // Four resources need three images because ambient occlusion and reflections share slot 0,
    // which is also the single alias opportunity counted below.
    EXPECT_EQ(arena.Stats().lastAllocatedSlots, 3u);
    EXPECT_FALSE(arena.Stats().lastReused);
    EXPECT_EQ(arena.Stats().resourceCount, 4u);
    EXPECT_EQ(arena.Stats().aliasOpportunityCount, 1u);

    const auto* ao = arena.Find(kAo);
    const auto* hiZ = arena.Find(kHiZ);
    ASSERT_NE(ao, nullptr);
    ASSERT_NE(hiZ, nullptr);
    EXPECT_TRUE(context.OwnsTexture(ao->texture.image));
    EXPECT_NE(ao->texture.storageView, VK_NULL_HANDLE);
    EXPECT_EQ(ao->slotIndex, 0u);
    EXPECT_EQ(ao->format, VK_FORMAT_R32_SFLOAT);
    EXPECT_EQ(ImageOf(kReflections), ao->texture.image);
    EXPECT_NE(ImageOf(kLinear), ao->texture.image);
    // Single-mip images share one tracker; a mip chain gets one per mip.
    EXPECT_NE(ao->stateTracker, nullptr);
    EXPECT_EQ(arena.Find(kLinear)->stateTracker, ao->stateTracker);
    EXPECT_EQ(hiZ->stateTracker, nullptr);
    EXPECT_NE(hiZ->mipStateTrackers, nullptr);
    EXPECT_EQ(hiZ->mipStateTrackerCount, 5u);
    // TaaColor is not in the plan, so it has no binding even though a configuration is active.
    EXPECT_EQ(arena.Find(EffectResource::TaaColor), nullptr);

    EXPECT_TRUE(arena.ConfiguredFor(plan));
    ASSERT_TRUE(arena.Configure(plan));
    // The last-call counters describe only the latest Configure, so a reuse sets this one to 0,
    // while the running total below stays at the 3 slots of the first call.
    EXPECT_EQ(arena.Stats().lastAllocatedSlots, 0u);
    EXPECT_TRUE(arena.Stats().lastReused);
    EXPECT_EQ(arena.Stats().totalAllocatedSlots, 3u);
    EXPECT_EQ(arena.Stats().totalReusedConfigurations, 1u);
    // Compares the binding's address, not just its image: reusing a configuration must leave its
    // bindings in place, and the checks below still read through this pointer.
    EXPECT_EQ(arena.Find(kAo), ao);

    // A plan the cached one covers (the AO alone) is served by the same images.
    ASSERT_TRUE(arena.Configure(TransientPlan({{}}, {{kAo, 0}})));
    EXPECT_TRUE(arena.Stats().lastReused);
    EXPECT_EQ(ImageOf(kAo), ao->texture.image);
    // Completion is needed only before images are destroyed, so allocating and reusing never asked
    // for it.
    EXPECT_EQ(completions, 0);
}

TEST_F(NriInteropLavapipeArenaTest, AFifthPlanEvictsTheLeastRecentlyUsedOnlyAfterTheWorkCompleted) {
    // Four widths fill the cache, and a fifth configuration can enter only by replacing one of
    // them.
    for (std::uint32_t width : {8u, 16u, 24u, 32u}) {
        ASSERT_TRUE(arena.Configure(Sized(width))) << width;
    }
    ASSERT_TRUE(arena.Configure(Sized(8)));  // 16 is now the least recently used
    const VkImage eight = ImageOf(kAo);
    ASSERT_TRUE(arena.Configure(Sized(16)));
    const VkImage sixteen = ImageOf(kAo);
    ASSERT_TRUE(arena.Configure(Sized(24)));  // and now 32
    // Oldest first, the order is now 8, 16, 24, 32. The next three calls turn it into 32, 8, 16,
    // 24, so the victim must be 32, whereas eviction by age of creation would take 8.
    ASSERT_TRUE(arena.Configure(Sized(32)));
    ASSERT_TRUE(arena.Configure(Sized(8)));
    ASSERT_TRUE(arena.Configure(Sized(16)));
    ASSERT_TRUE(arena.Configure(Sized(24)));
    EXPECT_EQ(completions, 0);

    // The completion fails: nothing is evicted and the active configuration stays.
    EXPECT_TRUE(arena.ReplacesConfigurationFor(Sized(40)));
    completes = false;
    EXPECT_FALSE(arena.Configure(Sized(40)));
    EXPECT_EQ(arena.UnavailableReason(), "Vulkan device wait failed while replacing transient images");
    // One request, made by Configure: asking ReplacesConfigurationFor beforehand only predicts the
    // eviction and waits for nothing.
    EXPECT_EQ(completions, 1);
    EXPECT_NE(ImageOf(kAo), VK_NULL_HANDLE);
    EXPECT_TRUE(arena.ConfiguredFor(Sized(32)));
    // The wait comes before any allocation, so a failed one leaves no half-built configuration
    // behind.
    EXPECT_EQ(arena.Stats().lastAllocatedSlots, 0u);

    completes = true;
    ASSERT_TRUE(arena.Configure(Sized(40)));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(arena.UnavailableReason(), "");
    EXPECT_FALSE(arena.ConfiguredFor(Sized(32)));
    // Width 40 is active now, yet this holds for 8 as well: ConfiguredFor answers for cached
    // configurations, not just the active one.
    EXPECT_TRUE(arena.ConfiguredFor(Sized(8)));
    EXPECT_TRUE(context.OwnsTexture(eight));
    EXPECT_TRUE(context.OwnsTexture(sixteen));
    // Four slots from the first round plus one for width 40; an eviction does not lower the total.
    EXPECT_EQ(arena.Stats().totalAllocatedSlots, 5u);
}

// Each plan starts out valid and has one thing broken, so the reason it gets can be traced to that
// change. The cases share one arena, which must stay empty throughout.
TEST_F(NriInteropLavapipeArenaTest, RefusedPlansSayWhyAndKeepNothing) {
    auto incomplete = Sized(8);
    incomplete.summary.rejected = 1;
    auto tooManyResources = Sized(8);
    tooManyResources.resourceCount = 40;
    auto tooManySlots = Sized(8);
    tooManySlots.slotCount = 40;
    auto slotOutOfRange = TransientPlan({{}}, {{kAo, 0}, {kReflections, 0}});
    // The plan is built with one slot and changed afterwards, which makes index 1 the first one
    // past the end.
    slotOutOfRange.resources[1].slot = 1;
    auto resourceSamples = Sized(8);
    resourceSamples.resources[0].samples = 3;
    auto noUsage = Sized(8);
    noUsage.resources[0].usage = 0;
    auto mipsWithoutTrackers = Sized(8);
    // Only the resource's mip count is raised, not its slot's, so the binding finds no per-mip
    // trackers to go with it.
    mipsWithoutTrackers.resources[0].mipLevels = 2;
    struct Case {
        const char* name;
        EffectTransientAllocationPlan plan;
        std::string reason;
    };
    const Case cases[] = {
        {"incomplete", incomplete, "effect-graph transient allocation plan is incomplete"},
        {"40 resources", tooManyResources, "effect-graph transient allocation plan is incomplete"},
        {"40 slots", tooManySlots, "effect-graph transient allocation plan is incomplete"},
        {"slot sample count 3", TransientPlan({{}, {16, 1, 3}}, {{kAo, 0}, {kLinear, 1}}),
         "effect-graph transient image sample count is invalid"},
        {"slot out of range", slotOutOfRange, "effect-graph transient resource slot is invalid"},
        {"resource sample count 3", resourceSamples, "effect-graph transient resource sample count is invalid"},
        {"no usage", noUsage, "effect-graph transient image binding is incomplete"},
        {"mips without trackers", mipsWithoutTrackers, "effect-graph transient image binding is incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plan that will be refused must not be announced as a replacement, or a caller would
        // prepare for an eviction that never happens.
        EXPECT_FALSE(arena.ReplacesConfigurationFor(c.plan));
        EXPECT_FALSE(arena.Configure(c.plan));
        EXPECT_EQ(arena.UnavailableReason(), c.reason);
        EXPECT_EQ(arena.Find(kAo), nullptr);
        EXPECT_FALSE(arena.ConfiguredFor(c.plan));
    }
    EXPECT_EQ(arena.Stats().totalAllocatedSlots, 0u);
    // A refusal does not stick: the next valid plan is accepted and clears the reason.
    ASSERT_TRUE(arena.Configure(Sized(8)));
    EXPECT_EQ(arena.UnavailableReason(), "");
}

TEST_F(NriInteropLavapipeArenaTest, InvalidatedScreenResourcesLeaveNothingToFind) {
    ASSERT_TRUE(arena.Configure(TransientPlan({{}, {}}, {{kAo, 0}, {kLinear, 1}})));
    // The handle is kept because the arena can no longer name the image after invalidation, while
    // the context must still be asked whether it let go of it.
    const VkImage ao = ImageOf(kAo);
    arena.InvalidateScreenResources();
    EXPECT_EQ(completions, 1);  // through the context, so that a recorded frame is finished first
    EXPECT_EQ(arena.Find(kAo), nullptr);
    EXPECT_EQ(arena.Find(kLinear), nullptr);
    EXPECT_FALSE(context.OwnsTexture(ao));
    EXPECT_EQ(arena.Stats().slotCount, 0u);
    // Invalidation drops the images but keeps the running total and leaves the arena usable;
    // Shutdown, further down, resets the total to 0 and ends availability.
    EXPECT_EQ(arena.Stats().totalAllocatedSlots, 2u);
    EXPECT_TRUE(arena.Available());
    arena.InvalidateScreenResources();
    EXPECT_EQ(completions, 1);  // nothing cached: nothing to wait for

    ASSERT_TRUE(arena.Configure(Sized(8)));
    arena.Shutdown();
    EXPECT_FALSE(arena.Available());
    EXPECT_EQ(arena.Find(kAo), nullptr);
    EXPECT_EQ(arena.Stats().totalAllocatedSlots, 0u);
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena is not initialized");
    EXPECT_FALSE(arena.Configure(Sized(8)));
    // The refused Configure replaces the reason that Shutdown left, so the text tells a failed
    // request from an arena that is merely not started.
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena is unavailable");
}

TEST(NriEffectGraphTransientImageArena, RefusesToStartWithoutADeviceOrInterop) {
    NriEffectGraphTransientImageArena arena;
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena is not initialized");
    NriInteropContext context;
    // Device and context are both unusable here, and the reason names the device, which shows that
    // it is checked first.
    EXPECT_FALSE(arena.Initialize(VK_NULL_HANDLE, context));
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena has no Vulkan device");
    // The made-up handle only has to be non-null to get past the device check. The arena must then
    // refuse because of the context, passing on the context's own reason, without using the
    // handle.
    EXPECT_FALSE(arena.Initialize(reinterpret_cast<VkDevice>(std::uintptr_t{0x10}), context));
    EXPECT_EQ(arena.UnavailableReason(), context.UnavailableReason());
    EXPECT_FALSE(arena.Available());
    EXPECT_FALSE(arena.Configure(Sized(8)));
    EXPECT_EQ(arena.UnavailableReason(), "effect-graph transient image arena is unavailable");
}

}  // namespace
}  // namespace wexor::test
