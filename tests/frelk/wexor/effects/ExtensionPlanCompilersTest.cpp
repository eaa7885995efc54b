// The portable planners beneath the effect plans: which transient requirements are placed, first fit of
// equal slots and the peak of live placements on a four-pass graph, the physical planner's refusals,
// bindings and alias slots, and the scene capability tables and statuses in the order they are checked.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/extension/ExtensionPhysicalPlan.h"
#include "frelk/wexor/effects/extension/ExtensionSceneCapabilities.h"
#include "frelk/wexor/effects/extension/ExtensionTransientAllocation.h"

namespace wexor::test {
namespace {

using namespace Frelk::Renderer;

constexpr std::uint64_t kTag = 0x54455354;  // "TEST"

ExtensionResourceIdentity Id(std::uint64_t value) {
    return {kTag, value, 1};
}

// Four passes in a chain: pass i writes resource i + 1 and reads the one before it; resource 9 is imported
// and read by the first pass. Lifetimes: 1 [0, 1], 2 [1, 2], 3 [2, 3], 4 [3, 3].
CompiledExtensionResourceGraph FourPassGraph() {
    ExtensionResourceGraphInput input;
    for (std::uint64_t value = 1; value <= 4; ++value) {
        input.declarations.push_back({Id(value), true, 0});
    }
    input.declarations.push_back({Id(9), false, 0});
    for (std::uint64_t pass = 0; pass < 4; ++pass) {
        ExtensionResourcePassDeclaration declaration{pass + 1, "P" + std::to_string(pass), {}, {}};
        if (pass == 0) {
            declaration.uses.push_back({Id(9), ExtensionResourceAccess::Read});
        } else {
            declaration.dependencies.push_back(pass);
            declaration.uses.push_back({Id(pass), ExtensionResourceAccess::Read});
        }
        declaration.uses.push_back({Id(pass + 1), ExtensionResourceAccess::Write});
        input.passes.push_back(std::move(declaration));
    }
    CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
    EXPECT_EQ(graph.error, "");
    return graph;
}

constexpr ExtensionAliasClass kAlias{0x5354, 1, 1};

ExtensionTransientImageRequirement Request(std::uint64_t value, std::uint32_t format = 100, std::uint32_t usage = 0xC) {
    return {Id(value), kExtensionAliasableTransientClass, kAlias, format, 64, 32, 1, 1, 1, usage};
}

TEST(ExtensionTransientAllocationTest, OnlyValidFirstRequestsOfWrittenResourcesArePlaced) {
    struct Row {
        const char* name;
        ExtensionTransientImageRequirement request;
        std::uint32_t placed, unproduced, rejected, listed;
    };
    const auto with = [](auto edit) {
        ExtensionTransientImageRequirement request = Request(2);
        edit(request);
        return request;
    };
    const Row rows[] = {
        {"valid", Request(2), 1, 0, 0, 0},
        {"all-zero identity: counted, not listed", with([](auto& r) { r.resource = {}; }), 0, 0, 1, 0},
        {"incomplete identity: counted, not listed", with([](auto& r) { r.resource.version = 0; }), 0, 0, 1, 0},
        {"class 2", with([](auto& r) { r.physicalClass = 2; }), 0, 0, 1, 1},
        {"class 4", with([](auto& r) { r.physicalClass = 4; }), 0, 0, 1, 1},
        {"zero alias namespace", with([](auto& r) { r.aliasClass.namespaceTag = 0; }), 0, 0, 1, 1},
        {"zero alias value", with([](auto& r) { r.aliasClass.value = 0; }), 0, 0, 1, 1},
        {"zero alias version", with([](auto& r) { r.aliasClass.version = 0; }), 0, 0, 1, 1},
        {"zero format", with([](auto& r) { r.format = 0; }), 0, 0, 1, 1},
        {"zero width", with([](auto& r) { r.width = 0; }), 0, 0, 1, 1},
        {"zero height", with([](auto& r) { r.height = 0; }), 0, 0, 1, 1},
        {"zero mips", with([](auto& r) { r.mipLevels = 0; }), 0, 0, 1, 1},
        {"zero layers", with([](auto& r) { r.arrayLayers = 0; }), 0, 0, 1, 1},
        {"zero samples", with([](auto& r) { r.samples = 0; }), 0, 0, 1, 1},
        {"zero usage", with([](auto& r) { r.usage = 0; }), 0, 0, 1, 1},
        {"imported, only read", Request(9), 0, 1, 0, 0},
        {"not in the graph", Request(7), 0, 1, 0, 0},
    };
    const CompiledExtensionResourceGraph graph = FourPassGraph();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ExtensionTransientImageRequirement requests[] = {row.request};
        const CompiledExtensionTransientAllocation result = CompileExtensionTransientAllocation(graph, requests);
        EXPECT_EQ(result.requestedCount, 1u);
        EXPECT_EQ(result.placedCount, row.placed);
        EXPECT_EQ(result.resources.size(), row.placed);
        EXPECT_EQ(result.unproducedCount, row.unproduced);
        EXPECT_EQ(result.unproduced.size(), row.unproduced);
        EXPECT_EQ(result.rejectedCount, row.rejected);
        EXPECT_EQ(result.rejected.size(), row.listed);
    }

    // A later request of the same identity is rejected; the first one stays placed.
    const ExtensionTransientImageRequirement repeated[] = {Request(2), Request(2, 101)};
    const CompiledExtensionTransientAllocation twice = CompileExtensionTransientAllocation(graph, repeated);
    ASSERT_EQ(twice.resources.size(), 1u);
    EXPECT_EQ(twice.resources[0].format, 100u);
    EXPECT_EQ(twice.rejected, (std::vector{Id(2)}));

    // A graph with a fault rejects everything.
    CompiledExtensionResourceGraph failed = graph;
    failed.error = "duplicate extension resource declaration";
    const CompiledExtensionTransientAllocation refused = CompileExtensionTransientAllocation(failed, repeated);
    EXPECT_EQ(refused.requestedCount, 2u);
    EXPECT_EQ(refused.rejectedCount, 2u);
    EXPECT_TRUE(refused.resources.empty());
    EXPECT_TRUE(refused.rejected.empty());
}

TEST(ExtensionTransientAllocationTest, FirstFitSharesEqualSlotsWhoseLastPassEndsStrictlyBefore) {
    // Given out of order: placement goes by first pass, the entries keep the input order. 1 [0,1] opens slot 0;
    // 2 [1,2] cannot follow 1 (pass 1 is shared) and opens slot 1; 3 [2,3] follows 1 in slot 0; 4 [3,3]
    // follows 2 in slot 1 unless its format differs.
    const ExtensionTransientImageRequirement requests[] = {Request(4), Request(3, 100, 0x4), Request(2),
                                                           Request(1, 100, 0x8)};
    const CompiledExtensionTransientAllocation result = CompileExtensionTransientAllocation(FourPassGraph(), requests);
    ASSERT_EQ(result.resources.size(), 4u);
    std::vector<std::uint64_t> order;
    std::vector<std::uint32_t> slots;
    for (const ExtensionTransientAllocationResource& placed : result.resources) {
        order.push_back(placed.resource.value);
        slots.push_back(placed.slot);
    }
    EXPECT_EQ(order, (std::vector<std::uint64_t>{4, 3, 2, 1}));
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{1, 0, 1, 0}));
    ASSERT_EQ(result.slots.size(), 2u);
    EXPECT_EQ(result.slots[0].residents, (std::vector{Id(1), Id(3)}));
    EXPECT_EQ(result.slots[0].usage, 0xCu) << "the union of its members' usage";
    EXPECT_EQ(result.slots[0].firstPass, 0u);
    EXPECT_EQ(result.slots[0].lastPass, 3u);
    EXPECT_EQ(result.placedCount, 4u);
    EXPECT_EQ(result.slotCount, 2u);
    EXPECT_EQ(result.aliasedCount, 2u);
    EXPECT_EQ(result.peakLiveCount, 2u);

    const ExtensionTransientImageRequirement differing[] = {Request(1), Request(2), Request(3), Request(4, 97)};
    const CompiledExtensionTransientAllocation apart = CompileExtensionTransientAllocation(FourPassGraph(), differing);
    ASSERT_EQ(apart.slots.size(), 3u);
    EXPECT_EQ(apart.resources[3].slot, 2u) << "another format never shares a slot";
    EXPECT_EQ(apart.aliasedCount, 1u);

    // Usage never decides sharing; samples and mip levels do.
    struct Row {
        const char* name;
        void (*edit)(ExtensionTransientImageRequirement&);
        std::uint32_t slots;
    };
    const Row rows[] = {
        {"other usage", [](auto& r) { r.usage = 0x1; }, 1},
        {"other samples", [](auto& r) { r.samples = 4; }, 2},
        {"other mip levels", [](auto& r) { r.mipLevels = 2; }, 2},
        {"other layers", [](auto& r) { r.arrayLayers = 2; }, 2},
        {"other alias class", [](auto& r) { r.aliasClass.value = 2; }, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExtensionTransientImageRequirement pair[] = {Request(1), Request(3)};
        row.edit(pair[1]);
        const CompiledExtensionTransientAllocation placed = CompileExtensionTransientAllocation(FourPassGraph(), pair);
        EXPECT_EQ(placed.slotCount, row.slots);
        if (row.slots == 1) {
            EXPECT_EQ(placed.slots[0].usage, 0xDu);
        }
    }

    // Ties of first pass are broken by identity: 2 and 3 both start at pass 1 in this graph.
    ExtensionResourceGraphInput input;
    input.declarations = {{Id(3), true, 0}, {Id(2), true, 0}};
    input.passes.push_back(
        {1, "Both", {}, {{Id(3), ExtensionResourceAccess::Write}, {Id(2), ExtensionResourceAccess::Write}}});
    const ExtensionTransientImageRequirement tie[] = {Request(3), Request(2)};
    const CompiledExtensionTransientAllocation tied =
        CompileExtensionTransientAllocation(CompileExtensionResourceGraph(input), tie);
    ASSERT_EQ(tied.slots.size(), 2u);
    EXPECT_EQ(tied.slots[0].residents, std::vector{Id(2)}) << "the smaller identity is placed first";
    EXPECT_EQ(tied.resources[1].slot, 0u);
    EXPECT_EQ(tied.peakLiveCount, 2u);
}

ExtensionResourceBinding ImageBinding(const ExtensionResourceIdentity& resource, std::uint64_t image,
                                      std::uint32_t format = 100) {
    return {resource, ExtensionResourceBindingKind::Image, {0x494d47, image, 1}, 5, format, 64, 32, 1};
}
ExtensionResourceBinding SemanticBinding(const ExtensionResourceIdentity& resource) {
    return {resource, ExtensionResourceBindingKind::SemanticObject, {0x53454d, 0x77, 1}, 5, 0, 0, 0, 0};
}
ExtensionPhysicalResourcePolicy Aliased(std::uint64_t value) {
    return {Id(value), kExtensionAliasableTransientClass, kAlias};
}

struct PhysicalOutput {
    std::vector<ExtensionPhysicalResource> resources;
    std::vector<ExtensionPhysicalAliasSlot> slots;
    ExtensionPhysicalPlanSummary summary;
};

PhysicalOutput Plan(const CompiledExtensionResourceGraph& graph,
                    std::span<const ExtensionPhysicalResourcePolicy> policies,
                    std::span<const ExtensionResourceBinding> bindings, std::size_t room = 5) {
    PhysicalOutput out{std::vector<ExtensionPhysicalResource>(room), std::vector<ExtensionPhysicalAliasSlot>(room), {}};
    out.summary = CompileExtensionPhysicalPlan(graph, policies, ExtensionResourceBindingTableView(bindings),
                                               out.resources, out.slots);
    return out;
}

TEST(ExtensionPhysicalPlanTest, RefusalsComeInTheOrderTheyAreChecked) {
    using S = ExtensionPhysicalPlanStatus;
    const CompiledExtensionResourceGraph graph = FourPassGraph();
    CompiledExtensionResourceGraph failed = graph;
    failed.error = "extension graph has an invalid or duplicate export";
    const std::vector<ExtensionPhysicalResourcePolicy> all = {
        Aliased(1), Aliased(2), Aliased(3), Aliased(4), {Id(9), 1, {}}};
    ExtensionResourceBinding half{};
    half.resource = Id(1);
    half.kind = ExtensionResourceBindingKind::Image;  // neither empty nor bound
    const std::vector<ExtensionResourceBinding> broken = {half};
    const auto edited = [&](auto edit) {
        std::vector<ExtensionPhysicalResourcePolicy> policies = all;
        edit(policies);
        return policies;
    };
    struct Row {
        const char* name;
        const CompiledExtensionResourceGraph* graph;
        std::vector<ExtensionPhysicalResourcePolicy> policies;
        std::vector<ExtensionResourceBinding> bindings;
        std::size_t room;
        S status;
    };
    const Row rows[] = {
        {"compiled", &graph, all, {}, 5, S::Compiled},
        {"failed graph before everything", &failed, {{}}, broken, 0, S::GraphFailed},
        {"bindings before policies", &graph, {{}}, broken, 0, S::InvalidBindings},
        {"policies before room", &graph, edited([](auto& p) { p[1] = p[0]; }), {}, 0, S::InvalidPolicy},
        {"class above 4", &graph, edited([](auto& p) { p[4].physicalClass = 5; }), {}, 5, S::InvalidPolicy},
        {"class 3 without a complete alias class",
         &graph,
         edited([](auto& p) { p[0].aliasClass.version = 0; }),
         {},
         5,
         S::InvalidPolicy},
        {"incomplete identity", &graph, edited([](auto& p) { p[4].resource.value = 0; }), {}, 5, S::InvalidPolicy},
        {"class 0 ignores its alias class",
         &graph,
         edited([](auto& p) {
             p[4] = {Id(9), 0, {1, 0, 0}};
         }),
         {},
         5,
         S::Compiled},
        {"a policy for a resource without lifetime is harmless",
         &graph,
         edited([](auto& p) {
             p.push_back({Id(7), 1, {}});
         }),
         {},
         5,
         S::Compiled},
        {"resource span too small", &graph, all, {}, 4, S::OutputTooSmall},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PhysicalOutput out = Plan(*row.graph, row.policies, row.bindings, row.room);
        EXPECT_EQ(out.summary.status, row.status);
        if (row.status != S::Compiled) {
            EXPECT_EQ(out.summary.resourceEntries, 0u);
            EXPECT_EQ(out.summary.resources, 0u);
        }
    }

    // Too small a span is found before anything is written: the caller's entries stay as they were.
    std::vector<ExtensionPhysicalResource> resources(5);
    std::vector<ExtensionPhysicalAliasSlot> slots(4);
    resources[0].readCount = 77;
    slots[0].residentCount = 77;
    EXPECT_EQ(CompileExtensionPhysicalPlan(graph, all, {}, resources, slots).status, S::OutputTooSmall);
    EXPECT_EQ(resources[0].readCount, 77u);
    EXPECT_EQ(slots[0].residentCount, 77u);

    // A lifetime without a policy stops the walk: counts zeroed, the entries written before it stay.
    const std::vector<ExtensionPhysicalResourcePolicy> partial = {all[4], all[0]};
    const PhysicalOutput stopped = Plan(graph, partial, {});
    EXPECT_EQ(stopped.summary, (ExtensionPhysicalPlanSummary{S::InvalidPolicy}));
    EXPECT_EQ(stopped.resources[0].resource, Id(9)) << "lifetimes in order of first use: 9 before 1";
    EXPECT_EQ(stopped.resources[0].physicalClass, 1);
    EXPECT_EQ(stopped.resources[1].resource, Id(1));
    EXPECT_EQ(stopped.resources[2].resource, ExtensionResourceIdentity{}) << "resource 2 has no policy";
}

TEST(ExtensionPhysicalPlanTest, BindingsClassesAndAliasSlotsFollowTheLifetimes) {
    const CompiledExtensionResourceGraph graph = FourPassGraph();  // 9 [0,0], 1 [0,1], 2 [1,2], 3 [2,3], 4 [3,3]
    struct Row {
        const char* name;
        std::vector<ExtensionPhysicalResourcePolicy> policies;
        std::vector<ExtensionResourceBinding> bindings;
        std::vector<std::uint32_t> aliasSlots;  // per lifetime, in lifetime order
        std::uint32_t bound, distinct, aliased, slots, peak;
    };
    const ExtensionPhysicalResourcePolicy imported{Id(9), 1, {}};
    const Row rows[] = {
        {"disjoint lifetimes of equal description share: 1 with 3, 2 with 4",
         {imported, Aliased(1), Aliased(2), Aliased(3), Aliased(4)},
         {ImageBinding(Id(9), 9), ImageBinding(Id(1), 1), ImageBinding(Id(2), 2), ImageBinding(Id(3), 3),
          ImageBinding(Id(4), 4)},
         {kExtensionNoAliasSlot, 0, 1, 0, 1},
         5,
         5,
         4,
         2,
         2},
        {"another format never shares: 3 opens a slot, 4 follows 1",
         {imported, Aliased(1), Aliased(2), Aliased(3), Aliased(4)},
         {ImageBinding(Id(1), 1), ImageBinding(Id(2), 2), ImageBinding(Id(3), 3, 97), ImageBinding(Id(4), 4)},
         {kExtensionNoAliasSlot, 0, 1, 2, 0},
         4,
         4,
         4,
         3,
         2},
        {"two class-3 resources on one image count once",
         {imported, Aliased(1), Aliased(2), Aliased(3), Aliased(4)},
         {ImageBinding(Id(1), 1), ImageBinding(Id(3), 1)},
         {kExtensionNoAliasSlot, 0, kExtensionNoAliasSlot, 0, kExtensionNoAliasSlot},
         2,
         1,
         2,
         1,
         2},
        {"unbound class-3 resources get no slot but stay live",
         {imported, Aliased(1), Aliased(2), Aliased(3), Aliased(4)},
         {},
         {kExtensionNoAliasSlot, kExtensionNoAliasSlot, kExtensionNoAliasSlot, kExtensionNoAliasSlot,
          kExtensionNoAliasSlot},
         0,
         0,
         0,
         0,
         2},
        {"a class-0 resource with an image binding is unbound; a class-1 with a semantic one too",
         {{Id(9), 0, {}}, {Id(1), 1, {}}, {Id(2), 2, {}}, {Id(3), 4, {}}, Aliased(4)},
         {ImageBinding(Id(9), 9), SemanticBinding(Id(1)), ImageBinding(Id(2), 2), ImageBinding(Id(3), 3),
          ImageBinding(Id(4), 4)},
         {kExtensionNoAliasSlot, kExtensionNoAliasSlot, kExtensionNoAliasSlot, kExtensionNoAliasSlot, 0},
         3,
         3,
         1,
         1,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PhysicalOutput out = Plan(graph, row.policies, row.bindings);
        ASSERT_EQ(out.summary.status, ExtensionPhysicalPlanStatus::Compiled);
        ASSERT_EQ(out.summary.resourceEntries, 5u);
        std::vector<std::uint32_t> aliasSlots;
        std::uint32_t classes[5] = {};
        for (std::size_t j = 0; j < 5; ++j) {
            const ExtensionPhysicalResource& entry = out.resources[j];
            EXPECT_EQ(entry.resource, graph.lifetimes[j].resource);
            EXPECT_EQ(entry.firstPass, graph.lifetimes[j].firstPass);
            EXPECT_EQ(entry.lastPass, graph.lifetimes[j].lastPass);
            EXPECT_EQ(entry.bound, entry.binding.Bound()) << "an unbound entry keeps a zero binding";
            aliasSlots.push_back(entry.aliasSlot);
            ++classes[entry.physicalClass];
        }
        EXPECT_EQ(aliasSlots, row.aliasSlots);
        const ExtensionPhysicalPlanSummary& s = out.summary;
        EXPECT_EQ(s.resources, 5u);
        EXPECT_EQ(s.bound, row.bound);
        EXPECT_EQ(s.unbound, 5u - row.bound);
        EXPECT_EQ((std::vector{s.class0, s.class1, s.class2, s.class3, s.class4}),
                  (std::vector<std::uint32_t>(classes, classes + 5)));
        EXPECT_EQ(s.distinctBoundImages, row.distinct);
        EXPECT_EQ(s.aliasedResources, row.aliased);
        EXPECT_EQ(s.aliasSlots, row.slots);
        EXPECT_EQ(s.aliasSlotEntries, row.slots);
        EXPECT_EQ(s.aliasSavings, row.aliased - row.slots);
        EXPECT_EQ(s.peakLiveAliased, row.peak);
        std::uint32_t residents = 0;
        for (std::uint32_t slot = 0; slot < row.slots; ++slot) {
            residents += out.slots[slot].residentCount;
            EXPECT_EQ(out.slots[slot].aliasClass, kAlias);
            EXPECT_EQ(out.slots[slot].width, 64u);
        }
        EXPECT_EQ(residents, row.aliased);
        EXPECT_EQ(out.slots[row.slots].residentCount, 0u) << "slots past the used ones are cleared";
    }
}

TEST(ExtensionPhysicalPlanTest, AliasTiesGoBySmallerValueThenByTheEarlierEntry) {
    // One pass writes the same value from two namespaces, and a smaller value; all start at pass 0, so each
    // opens its own slot in placement order.
    const ExtensionResourceIdentity highTag{0x9000, 5, 1}, lowTag{0x1000, 5, 1}, smaller{0x9000, 4, 1};
    ExtensionResourceGraphInput input;
    input.declarations = {{highTag, true, 0}, {lowTag, true, 0}, {smaller, true, 0}};
    input.passes = {{1,
                     "All",
                     {},
                     {{highTag, ExtensionResourceAccess::Write},
                      {lowTag, ExtensionResourceAccess::Write},
                      {smaller, ExtensionResourceAccess::Write}}}};
    const CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
    ASSERT_EQ(graph.error, "");
    const std::vector<ExtensionPhysicalResourcePolicy> policies = {
        {highTag, 3, kAlias}, {lowTag, 3, kAlias}, {smaller, 3, kAlias}};
    const std::vector<ExtensionResourceBinding> bindings = {ImageBinding(highTag, 1), ImageBinding(lowTag, 2),
                                                            ImageBinding(smaller, 3)};
    const PhysicalOutput out = Plan(graph, policies, bindings, 3);
    ASSERT_EQ(out.summary.status, ExtensionPhysicalPlanStatus::Compiled);
    EXPECT_EQ(out.resources[2].aliasSlot, 0u) << "the smaller value first, whatever its namespace";
    EXPECT_EQ(out.resources[0].aliasSlot, 1u) << "equal values: the earlier entry, although its tag is larger";
    EXPECT_EQ(out.resources[1].aliasSlot, 2u);
}

ExtensionSceneCapabilityPublication Published(const ExtensionSceneCapabilityIdentity& capability, std::uint32_t version,
                                              std::uint64_t frameId = 5) {
    static const int payload = 0;
    return {capability, {0x4f424a, reinterpret_cast<std::uint64_t>(&payload), 1}, &payload, version, 3, frameId};
}

TEST(ExtensionSceneCapabilitiesTest, TablesAcceptOnlyEmptySlotsAndWhollyPublishedEntries) {
    const ExtensionSceneCapabilityIdentity a{kTag, 1}, b{kTag, 2};
    const auto with = [](ExtensionSceneCapabilityPublication p, auto change) {
        change(p);
        return p;
    };
    struct Row {
        const char* name;
        std::uint64_t frameId;
        std::vector<ExtensionSceneCapabilityPublication> entries;
        bool valid;
        std::size_t published;
    };
    const Row rows[] = {
        {"no entries", 0, {}, true, 0},
        {"only empty slots, even without a frame id", 0, {{}, {}}, true, 0},
        {"an empty slot with a stray version",
         5,
         {with({}, [](auto& p) { p.version = 1; }), Published(a, 1)},
         false,
         0},
        {"an empty slot with a stray frame id", 5, {with({}, [](auto& p) { p.frameId = 5; })}, false, 0},
        {"published entries and a slot", 5, {Published(a, 1), {}, Published(b, 2)}, true, 2},
        {"a used entry without a table frame id", 0, {Published(a, 1, 0)}, false, 0},
        {"an entry of another frame", 6, {Published(a, 1)}, false, 0},
        {"an entry without its object version",
         5,
         {with(Published(a, 1), [](auto& p) { p.object.version = 0; })},
         false,
         0},
        {"an entry without a sequence", 5, {with(Published(a, 1), [](auto& p) { p.sequenceId = 0; })}, false, 0},
        {"two published entries of one capability", 5, {Published(a, 1), Published(a, 2)}, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ExtensionScenePublicationTableView table(row.frameId, row.entries);
        EXPECT_EQ(table.Valid(), row.valid);
        EXPECT_EQ(table.FrameId(), row.frameId);
        EXPECT_EQ(table.PublishedCount(), row.published);
        EXPECT_EQ(table.Find(a) != nullptr, row.valid && row.published != 0)
            << "an invalid table finds nothing, even the entry that is fine";
    }
    const std::vector<ExtensionSceneCapabilityPublication> entries = {Published(a, 1), Published(b, 2)};
    const ExtensionScenePublicationTableView table(5, entries);
    EXPECT_EQ(table.Find(b), &entries[1]);
    EXPECT_EQ(table.Find({kTag, 0}), nullptr);
    EXPECT_EQ(table.Find({0, 2}), nullptr);
    EXPECT_TRUE(ExtensionSceneCapabilityPublication{}.Empty());
    EXPECT_FALSE(ExtensionSceneCapabilityPublication{}.Published());
    EXPECT_TRUE(ExtensionSceneCapabilityIdentity({kTag, 0}).Empty());
}

TEST(ExtensionSceneCapabilitiesTest, StatusesComeInTheOrderTheyAreChecked) {
    const ExtensionSceneCapabilityIdentity a{kTag, 1}, b{kTag, 2}, c{kTag, 3};
    const std::vector<ExtensionSceneCapabilityPublication> entries = {Published(a, 4), Published(b, 2)};
    const ExtensionScenePublicationTableView table(5, entries);
    const ExtensionScenePublicationTableView broken(6, entries);  // entries of another frame
    using S = ExtensionSceneCapabilityStatus;
    struct Row {
        const char* name;
        ExtensionScenePublicationTableView view;
        std::vector<ExtensionSceneCapabilityRequirement> requirements;
        ExtensionSceneCapabilityResolution expected;
    };
    const Row rows[] = {
        {"all pass", table, {{a, 4, 4}, {b, 1, 2}}, {S::Satisfied, {}, 2, 2, 0}},
        {"no requirement", table, {}, {S::Satisfied, {}, 0, 0, 0}},
        {"invalid table first, all else zero", broken, {{{}, 0, 0}}, {S::InvalidTable, {}, 0, 0, 0}},
        {"zero identity", table, {{{}, 1, 1}}, {S::InvalidRequirement, {}, 1, 0, 0}},
        {"minimum version 0, although published", table, {{a, 0, 4}}, {S::InvalidRequirement, a, 1, 0, 0}},
        {"maximum below minimum", table, {{a, 4, 3}}, {S::InvalidRequirement, a, 1, 0, 0}},
        {"[A, A] fails at index 1", table, {{a, 4, 4}, {a, 4, 4}}, {S::InvalidRequirement, a, 2, 1, 0}},
        {"not published", table, {{b, 1, 2}, {c, 1, 1}}, {S::NotPublished, c, 2, 1, 0}},
        {"version above the range", table, {{a, 1, 3}}, {S::VersionOutOfRange, a, 1, 0, 4}},
        {"version below the range", table, {{b, 3, 9}}, {S::VersionOutOfRange, b, 1, 0, 2}},
        {"the first failure stops the walk", table, {{c, 1, 1}, {a, 0, 0}}, {S::NotPublished, c, 2, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ResolveExtensionSceneCapabilities(row.view, row.requirements), row.expected);
    }
    const ExtensionSceneCapabilityRequirement range{a, 2, 4};
    EXPECT_EQ((std::vector{range.Accepts(1), range.Accepts(2), range.Accepts(4), range.Accepts(5)}),
              (std::vector{false, true, true, false}));
    EXPECT_FALSE((ExtensionSceneCapabilityRequirement{a, 0, 4}.Accepts(0)));
}

}  // namespace
}  // namespace wexor::test
