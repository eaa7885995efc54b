// The transient allocation plan and the physical plan of a display effect graph: the two classification
// tables, aliasing of disjoint lifetimes, the refusals that make a transient plan incomplete, the
// translation's refusals of what the portable allocator answers, and the physical plan against a bound table.
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectGraphPhysicalPlan.h"
#include "frelk/wexor/effects/EffectResourceClassification.h"
#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"

namespace wexor::test {
namespace {

using namespace Frelk::Wexor;
using R = EffectResource;

constexpr std::uint32_t kR32 = 100;   // VK_FORMAT_R32_SFLOAT
constexpr std::uint32_t kHalf4 = 97;  // VK_FORMAT_R16G16B16A16_SFLOAT

// Four composer passes in a chain: AmbientOcclusion [0, 1], Reflections [1, 2], CompositeColor [2, 3],
// SmaaColor [3, 3]; the first reads the imported SceneDepth.
CompiledEffectGraph ChainGraph() {
    // Lifetimes include both end passes. At pass 1 AmbientOcclusion is still read while
    // Reflections is being written, so those two overlap; AmbientOcclusion and CompositeColor, at
    // [0, 1] and [2, 3], do not.
    EffectGraph graph;
    const auto pass = [&](const char* name, std::vector<std::string> after, std::vector<EffectResourceUse> uses) {
        graph.Add({name, std::move(after), true, 5, EffectPassKind::Composer, std::move(uses), std::nullopt});
    };
    using A = EffectResourceAccess;
    pass("Occlude", {}, {{R::SceneDepth, A::Read}, {R::AmbientOcclusion, A::Write}});
    pass("Reflect", {"Occlude"}, {{R::AmbientOcclusion, A::Read}, {R::Reflections, A::Write}});
    pass("Compose", {"Reflect"}, {{R::Reflections, A::Read}, {R::CompositeColor, A::Write}});
    pass("Smaa", {"Compose"}, {{R::CompositeColor, A::Read}, {R::SmaaColor, A::Write}});
    CompiledEffectGraph compiled = graph.Compile();
    EXPECT_EQ(compiled.error, "");
    return compiled;
}

// The extent and the three counts are the same for every request made here, so two requests can
// differ only in resource, format and usage. The default usage 0xC is the union of the 0x4 and 0x8
// used in the sharing test.
EffectTransientImageRequirement Wanted(R resource, std::uint32_t format, std::uint32_t usage = 0xC) {
    return {resource, format, 64, 32, 1, 1, 1, usage};
}

TEST(EffectResourceClassificationTest, EveryResourceHasItsResidencyAndStorageClass) {
    using Residency = EffectResourceResidency;
    // The five residency sets split 0 to 38 without gap or overlap. The storage sets below cut
    // across them: 37 and 38 are histories with working storage, while 20 is a history with no
    // storage class, so neither table can be derived from the other.
    const std::set<int> semantic = {0, 1, 9, 27, 34};
    const std::set<int> external = {2, 3, 4, 23, 26, 33};
    const std::set<int> native = {5, 6, 7, 8, 24, 25, 28};
    const std::set<int> transient = {12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 29, 30};
    const std::set<int> history = {10, 11, 20, 31, 32, 35, 36, 37, 38};
    const std::set<int> working = {13, 14, 15, 16, 17, 18, 19, 21, 22, 29, 30, 37, 38};
    const std::set<int> shadows = {10, 11, 31, 32, 35, 36};
    // Runs two values past the last listed resource to pin the fallback: 39 and 40 are semantic
    // and have storage class 0.
    for (int value = 0; value <= 40; ++value) {
        SCOPED_TRACE(value);
        const auto resource = static_cast<R>(value);
        Residency expected = Residency::Semantic;  // and for values above 38
        if (external.contains(value)) {
            expected = Residency::ExternalImage;
        } else if (native.contains(value)) {
            expected = Residency::NativeAttachment;
        } else if (transient.contains(value)) {
            expected = Residency::TransientImage;
        } else if (history.contains(value)) {
            expected = Residency::TemporalHistory;
        } else if (value <= 38) {
            // Keeps the default honest: a value up to 38 that is in none of the sets stops the
            // test here instead of passing as semantic.
            ASSERT_TRUE(semantic.contains(value));
        }
        EXPECT_EQ(ClassifyEffectResourceResidency(resource), expected);
        const std::uint8_t storage = working.contains(value) ? 1 : value == 12 ? 2 : shadows.contains(value) ? 3 : 0;
        EXPECT_EQ(ClassifyEffectTransientStorage(resource), storage);
        const Frelk::Renderer::ExtensionAliasClass alias = EffectResourceAliasClass(resource);
        // Storage class 0 has to give the default alias class and not the tag with a zero in it,
        // so that resources without a storage class carry no tag of this module.
        const Frelk::Renderer::ExtensionAliasClass expectedAlias =
            storage != 0 ? Frelk::Renderer::ExtensionAliasClass{0x5745584F52535443ull, storage, 1}  // "WEXORSTC"
                         : Frelk::Renderer::ExtensionAliasClass{};
        EXPECT_EQ(alias, expectedAlias);
        EXPECT_EQ(WexorEffectStorageClassOf(alias), storage) << "the alias class reads back as its storage class";
    }
}

TEST(EffectTransientAllocationPlanTest, DisjointLifetimesOfEqualDescriptionsShareOneSlot) {
    // The requests are deliberately out of pass order: CompositeColor comes first but is first
    // used at pass 2. That way the check on ResourceAt(0) can tell placement order from request
    // order.
    const EffectTransientImageRequirement wanted[] = {
        Wanted(R::CompositeColor, kR32, 0x8), Wanted(R::AmbientOcclusion, kR32, 0x4), Wanted(R::Reflections, kHalf4)};
    const EffectTransientAllocationPlan plan = BuildEffectTransientAllocationPlan(ChainGraph(), wanted);
    ASSERT_TRUE(plan.Complete());
    ASSERT_EQ(plan.ResourceCount(), 3u);
    ASSERT_EQ(plan.SlotCount(), 2u);
    const EffectTransientResourceEntry* occlusion = plan.Find(R::AmbientOcclusion);
    const EffectTransientResourceEntry* composite = plan.Find(R::CompositeColor);
    const EffectTransientResourceEntry* reflections = plan.Find(R::Reflections);
    ASSERT_TRUE(occlusion && composite && reflections);
    // Same format and extent with disjoint lifetimes, so one slot serves both, although their
    // usages differ. Reflections is kept apart by its format as well as by overlapping each of
    // them.
    EXPECT_EQ(occlusion->slot, composite->slot);
    EXPECT_NE(occlusion->slot, reflections->slot);
    EXPECT_EQ(occlusion->usage, 0x4u) << "each resource keeps its own usage";
    EXPECT_EQ(occlusion->storageClass, 1);
    EXPECT_EQ(occlusion->firstPass, 0u);
    EXPECT_EQ(occlusion->lastPass, 1u);
    EXPECT_EQ(&plan.ResourceAt(0), occlusion) << "entries follow the placement order, by first pass";
    const EffectTransientSlotEntry& shared = plan.SlotAt(occlusion->slot);
    EXPECT_EQ(shared.usage, 0xCu) << "the slot's usage is the union";
    // Bits are indexed by resource number, 13 for AmbientOcclusion and 19 for CompositeColor. The
    // shifts are 64-bit because resource numbers go up to 38.
    EXPECT_EQ(shared.resourceMask, (1ull << 13) | (1ull << 19));
    EXPECT_EQ(shared.resourceCount, 2u);
    EXPECT_EQ(shared.firstPass, 0u);
    EXPECT_EQ(shared.lastPass, 3u);
    const EffectTransientAllocationSummary& summary = plan.Summary();
    EXPECT_EQ(summary.requested, 3u);
    EXPECT_EQ(summary.placed, 3u);
    EXPECT_EQ(summary.physicalSlots, 2u);
    // Three resources placed on two slots: one of them reuses memory.
    EXPECT_EQ(summary.aliasOpportunities, 1u);
    // Reflections is live with AmbientOcclusion at pass 1 and with CompositeColor at pass 2; the
    // three are never live together.
    EXPECT_EQ(summary.peakLive, 2u);
}

TEST(EffectTransientAllocationPlanTest, RefusalsMakeThePlanIncompleteAndAreCounted) {
    struct Row {
        const char* name;
        EffectTransientImageRequirement extra;
        // A resource of the right kind that the graph never writes goes into the first mask; a
        // request refused for what it is or how it is described goes into the second.
        std::uint32_t nonTransientMask, rejectedMask;
    };
    // Two rows need care. The repeated AmbientOcclusion sets its rejected bit although its first
    // request is placed, so a set bit does not mean the resource is absent from the plan. The None
    // row is counted as refused but leaves both masks at zero, so the masks alone can't show that
    // a plan is incomplete.
    const Row rows[] = {
        {"a resource the graph never writes", Wanted(R::UpscaledColor, kHalf4), 1u << 21, 0},
        {"not a transient image", Wanted(R::SceneDepth, kR32), 0, 1u << 3},
        {"a temporal history", Wanted(R::TaaColor, kHalf4), 0, 1u << 20},
        {"no extent", {R::Reflections, kHalf4, 0, 32, 1, 1, 1, 0xC}, 0, 1u << 14},
        {"the same resource twice", Wanted(R::AmbientOcclusion, kR32), 0, 1u << 13},
        {"no resource", Wanted(R::None, kR32), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const EffectTransientImageRequirement wanted[] = {Wanted(R::AmbientOcclusion, kR32), row.extra};
        const EffectTransientAllocationPlan plan = BuildEffectTransientAllocationPlan(ChainGraph(), wanted);
        EXPECT_FALSE(plan.Complete());
        EXPECT_EQ(plan.Summary().requested, 2u);
        EXPECT_EQ(plan.Summary().placed, 1u);
        EXPECT_EQ(plan.Summary().nonTransient + plan.Summary().rejected, 1u);
        EXPECT_EQ(plan.Summary().nonTransientMask, row.nonTransientMask);
        EXPECT_EQ(plan.Summary().rejectedMask, row.rejectedMask);
        // One refused request does not take the others down with it: the good one keeps its
        // placement.
        EXPECT_NE(plan.Find(R::AmbientOcclusion), nullptr);
    }

    // Only the error is set and the passes remain, yet every request is rejected. They are still
    // counted as requested, so the plan reads as incomplete and not as empty by choice.
    CompiledEffectGraph failed = ChainGraph();
    failed.error = "composer pass runs before the compositing domain: X";
    const EffectTransientImageRequirement wanted[] = {Wanted(R::AmbientOcclusion, kR32),
                                                      Wanted(R::Reflections, kHalf4)};
    const EffectTransientAllocationPlan refused = BuildEffectTransientAllocationPlan(failed, wanted);
    EXPECT_FALSE(refused.Complete());
    EXPECT_EQ(refused.Summary().requested, 2u);
    EXPECT_EQ(refused.Summary().rejected, 2u);
    EXPECT_EQ(refused.ResourceCount(), 0u);
}

TEST(EffectTransientAllocationPlanTest, PlacementsAndSlotsOutsideThePlanAreRefusedAndCounted) {
    namespace Portable = Frelk::Renderer;
    // The two classes differ only in the tag, so a refusal of the second one rests on the tag and
    // not on the class number.
    const Portable::ExtensionAliasClass ours{kWexorEffectStorageClassTag, 1, 1};
    const Portable::ExtensionAliasClass foreign{0x1234, 1, 1};
    const auto placed = [](Portable::ExtensionResourceIdentity resource, Portable::ExtensionAliasClass alias,
                           std::uint64_t first, std::uint64_t last, std::uint32_t slot) {
        return Portable::ExtensionTransientAllocationResource{resource, 3, alias, kR32,  64,   32,  1,
                                                              1,        1, 0xC,   first, last, slot};
    };
    const auto slot = [](Portable::ExtensionAliasClass alias, std::uint64_t first, std::uint64_t last,
                         std::vector<Portable::ExtensionResourceIdentity> residents) {
        return Portable::ExtensionTransientAllocationSlot{alias, kR32, 64, 32, 1, 1, 1, 0xC, first, last, residents};
    };
    Portable::CompiledExtensionTransientAllocation allocation;
    const auto id = [](R resource) { return BuildWexorEffectResourceIdentity(resource); };
    // Only the first placement is acceptable. The second names slot 255 where just two slots
    // exist, the third has the foreign tag, and the fourth has an identity that matches no
    // resource.
    allocation.resources = {placed(id(R::AmbientOcclusion), ours, 0, 1, 0), placed(id(R::Reflections), ours, 1, 2, 255),
                            placed(id(R::CompositeColor), foreign, 2, 3, 1), placed({0x99, 1, 1}, ours, 2, 3, 0)};
    // The first slot is kept without its unknown resident, so one bad member costs a rejection but
    // not the slot. The second is refused as a whole.
    allocation.slots = {slot(ours, 0, 1, {id(R::AmbientOcclusion), {0x99, 1, 1}}), slot(foreign, 2, 3, {})};
    // The allocation claims four placements, but the plan must report 1: the placed count covers
    // what survived the translation and is not copied from here.
    allocation.requestedCount = allocation.placedCount = 4;
    allocation.slotCount = allocation.aliasedCount = allocation.peakLiveCount = 2;
    const EffectTransientAllocationPlan plan = TranslateExtensionTransientAllocation(allocation);
    ASSERT_EQ(plan.ResourceCount(), 1u);
    EXPECT_EQ(plan.ResourceAt(0).resource, R::AmbientOcclusion);
    ASSERT_EQ(plan.SlotCount(), 1u);
    EXPECT_EQ(plan.SlotAt(0).resourceMask, 1ull << 13);
    EXPECT_EQ(plan.SlotAt(0).resourceCount, 1u);
    // Slot 255, a foreign storage tag and an unknown identity among the placements; the foreign slot and the
    // unknown member among the slots.
    EXPECT_EQ(plan.Summary().rejected, 3u + 2u);
    EXPECT_EQ(plan.Summary().placed, 1u);
    // Five refusals but only two bits, for Reflections and CompositeColor. The unknown identity
    // has no resource number, and the foreign slot names no resident, so neither can set a bit.
    EXPECT_EQ(plan.Summary().rejectedMask, (1u << 14) | (1u << 19));
    EXPECT_FALSE(plan.Complete());
}

TEST(EffectGraphPhysicalPlanTest, ABoundTableGivesItsEntriesAndTheMissingMask) {
    // Three of the graph's five resources are bound. Reflections and SmaaColor are left out on
    // purpose and supply the missing count and its mask bits 14 and 22.
    DisplayEffectResourceTable table;
    ASSERT_TRUE(table.BindImage(R::SceneDepth, 0x10, 0x11, 126, 64, 32, 5, SceneColorEncoding{}));
    ASSERT_TRUE(table.BindImage(R::AmbientOcclusion, 0x20, 0x21, kR32, 64, 32, 5, SceneColorEncoding{}));
    ASSERT_TRUE(table.BindImage(R::CompositeColor, 0x30, 0x31, kR32, 64, 32, 5, SceneColorEncoding::HighDynamicRange));
    const EffectGraphPhysicalPlan plan = BuildEffectGraphPhysicalPlan(ChainGraph(), table);
    const EffectPhysicalPlanSummary& summary = plan.Summary();
    EXPECT_EQ(summary.declared, 5u);
    EXPECT_EQ(summary.resolved, 3u);
    EXPECT_EQ(summary.missing, 2u);
    EXPECT_EQ(summary.missingMask, (1ull << 14) | (1ull << 22));
    EXPECT_EQ(summary.externalImages, 1u);
    // Residency is counted over declared resources, bound or not: the four are AmbientOcclusion,
    // Reflections, CompositeColor and SmaaColor.
    EXPECT_EQ(summary.transientImages, 4u);
    EXPECT_EQ(summary.semantic + summary.nativeAttachments + summary.temporalHistories, 0u);
    EXPECT_EQ(summary.images, 3u);
    EXPECT_EQ(summary.aliasEligible, 2u) << "bound transient images only";
    EXPECT_EQ(summary.aliasSlots, 1u);
    EXPECT_EQ(summary.aliasOpportunities, 1u);
    // Unlike the alias counts, this includes unbound resources. The two bound transient images
    // have the lifetimes [0, 1] and [2, 3] and would peak at 1; only with Reflections or SmaaColor
    // counted does the peak reach 2.
    EXPECT_EQ(summary.peakLiveTransient, 2u);
    EXPECT_FALSE(plan.Complete());

    ASSERT_EQ(plan.ResourceCount(), 5u);
    const EffectPhysicalResourceEntry* occlusion = plan.Find(R::AmbientOcclusion);
    ASSERT_NE(occlusion, nullptr);
    EXPECT_TRUE(occlusion->bound);
    EXPECT_EQ(occlusion->binding.image, table.Find(R::AmbientOcclusion)->image);
    EXPECT_EQ(occlusion->binding.view, 0x21u);
    EXPECT_EQ(occlusion->residency, EffectResourceResidency::TransientImage);
    EXPECT_EQ(occlusion->storageClass, 1);
    EXPECT_EQ(occlusion->readCount, 1u);
    EXPECT_EQ(occlusion->writeCount, 1u);
    EXPECT_EQ(occlusion->aliasSlot, 0);
    EXPECT_EQ(plan.Find(R::CompositeColor)->aliasSlot, 0);
    const EffectPhysicalResourceEntry* depth = plan.Find(R::SceneDepth);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->storageClass, 0);
    // Slot 0 is a real slot, so a resource that takes no part in aliasing needs this separate
    // marker and can't be left at zero.
    EXPECT_EQ(depth->aliasSlot, kEffectPhysicalNoAliasSlot);
    // A declared but unbound resource keeps an entry with a zero image, while one the graph never
    // mentions, such as TaaColor below, has no entry. Callers have to check for null first and
    // then for bound.
    EXPECT_FALSE(plan.Find(R::Reflections)->bound);
    EXPECT_EQ(plan.Find(R::Reflections)->binding.image, 0u);
    EXPECT_EQ(plan.Find(R::TaaColor), nullptr);
    ASSERT_EQ(plan.AliasSlotCount(), 1u);
    const EffectPhysicalAliasSlotEntry& slot = plan.AliasSlotAt(0);
    EXPECT_EQ(slot.memberMask, (1ull << 13) | (1ull << 19));
    EXPECT_EQ(slot.memberCount, 2u);
    EXPECT_EQ(slot.format, kR32);
    EXPECT_EQ(slot.width, 64u);
    EXPECT_EQ(slot.lastPass, 3u);

    // The order of the fields is checked as well as their values: the declared count comes first
    // and the live peak last, so a new field appended at the end would fail here.
    const auto fields = EffectPhysicalPlanSummaryFields(summary);
    EXPECT_EQ(fields.front().key, "display_effect_physical_declared_resource_count");
    EXPECT_EQ(fields.front().value, 5u);
    EXPECT_EQ(fields.back().key, "display_effect_physical_peak_live_transient_count");
    EXPECT_EQ(fields.back().value, 2u);
}

TEST(EffectGraphPhysicalPlanTest, AGraphInErrorGivesACompleteEmptyPlan) {
    CompiledEffectGraph failed = ChainGraph();
    failed.error = "pass AmbientOcclusion reads an unwritten resource";
    DisplayEffectResourceTable table;
    ASSERT_TRUE(table.BindImage(R::SceneDepth, 0x10, 0x11, 126, 64, 32, 5, SceneColorEncoding{}));
    // What is declared comes from the graph, not the table, so the bound SceneDepth adds nothing.
    // With nothing declared nothing is missing, and the plan counts as complete; the transient
    // allocation plan answers a graph in error the other way, as incomplete. Complete() alone
    // therefore does not show that the graph compiled.
    const EffectGraphPhysicalPlan plan = BuildEffectGraphPhysicalPlan(failed, table);
    EXPECT_TRUE(plan.Complete());
    EXPECT_EQ(plan.Summary().declared, 0u);
    EXPECT_EQ(plan.ResourceCount(), 0u);
    // Reading past the resource count gives a default entry, which names no resource and no alias
    // slot.
    EXPECT_EQ(plan.ResourceAt(0).resource, R::None);
    EXPECT_EQ(plan.ResourceAt(0).aliasSlot, kEffectPhysicalNoAliasSlot);
}

}  // namespace
}  // namespace wexor::test
