// The portable planners beneath the effect plans: which transient requests are valid, first fit of equal
// slots and the peak of live placements on a four-pass graph, the physical planner's refusals, and the
// scene capability statuses in the order they are checked.
#include <cstdint>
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
        input.resources.push_back({Id(value), true, false});
    }
    input.resources.push_back({Id(9), false, false});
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
    EXPECT_EQ(graph.message, "");
    return graph;
}

ExtensionTransientRequest Request(std::uint64_t value, std::uint32_t format = 100, std::uint32_t usage = 0xC) {
    return {Id(value), kExtensionResidencyTransientImage, {0x5354, 1, 1, format, 64, 32, 1, 1, 1}, usage};
}

TEST(ExtensionTransientAllocationTest, OnlyValidFirstRequestsOfWrittenResourcesArePlaced) {
    struct Row {
        const char* name;
        ExtensionTransientRequest request;
        std::uint32_t placed, nonTransient, rejected;
    };
    const auto with = [](auto edit) {
        ExtensionTransientRequest request = Request(2);
        edit(request);
        return request;
    };
    const Row rows[] = {
        {"valid", Request(2), 1, 0, 0},
        {"zero identity", with([](auto& r) { r.identity = {}; }), 0, 0, 1},
        {"residency other than 3", with([](auto& r) { r.residency = 2; }), 0, 0, 1},
        {"zero storage tag", with([](auto& r) { r.storage.storageTag = 0; }), 0, 0, 1},
        {"zero storage class", with([](auto& r) { r.storage.storageClass = 0; }), 0, 0, 1},
        {"zero storage flag", with([](auto& r) { r.storage.hasStorage = 0; }), 0, 0, 1},
        {"zero format", with([](auto& r) { r.storage.format = 0; }), 0, 0, 1},
        {"zero width", with([](auto& r) { r.storage.width = 0; }), 0, 0, 1},
        {"zero height", with([](auto& r) { r.storage.height = 0; }), 0, 0, 1},
        {"zero mips", with([](auto& r) { r.storage.mipLevels = 0; }), 0, 0, 1},
        {"zero layers", with([](auto& r) { r.storage.arrayLayers = 0; }), 0, 0, 1},
        {"zero samples", with([](auto& r) { r.storage.samples = 0; }), 0, 0, 1},
        {"zero usage", with([](auto& r) { r.usage = 0; }), 0, 0, 1},
        {"imported, never written", Request(9), 0, 1, 0},
        {"not in the graph", Request(7), 0, 1, 0},
    };
    const CompiledExtensionResourceGraph graph = FourPassGraph();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ExtensionTransientRequest requests[] = {row.request};
        const ExtensionTransientAllocation result = CompileExtensionTransientAllocation(graph, requests);
        EXPECT_EQ(result.summary.requested, 1u);
        EXPECT_EQ(result.summary.placed, row.placed);
        EXPECT_EQ(result.summary.nonTransient, row.nonTransient);
        EXPECT_EQ(result.summary.rejected, row.rejected);
        EXPECT_EQ(result.nonTransient.size(), row.nonTransient);
        EXPECT_EQ(result.rejected.size(), row.rejected);
    }

    // A later request of the same identity is rejected; the first one stays placed.
    const ExtensionTransientRequest repeated[] = {Request(2), Request(2, 101)};
    const ExtensionTransientAllocation twice = CompileExtensionTransientAllocation(graph, repeated);
    ASSERT_EQ(twice.placements.size(), 1u);
    EXPECT_EQ(twice.placements[0].storage.format, 100u);
    EXPECT_EQ(twice.rejected, (std::vector{Id(2)}));

    // A graph with a fault rejects everything.
    CompiledExtensionResourceGraph failed = graph;
    failed.message = "duplicate extension resource declaration";
    const ExtensionTransientAllocation refused = CompileExtensionTransientAllocation(failed, repeated);
    EXPECT_EQ(refused.summary.requested, 2u);
    EXPECT_EQ(refused.summary.rejected, 2u);
    EXPECT_TRUE(refused.placements.empty());
}

TEST(ExtensionTransientAllocationTest, FirstFitSharesEqualSlotsWhoseLastPassEndsStrictlyBefore) {
    // Given out of order: placement goes by first pass. 1 [0,1] opens slot 0; 2 [1,2] cannot follow 1 (pass 1
    // is shared) and opens slot 1; 3 [2,3] follows 1 in slot 0; 4 [3,3] follows 2 in slot 1 unless its
    // format differs.
    const ExtensionTransientRequest requests[] = {Request(4), Request(3, 100, 0x4), Request(2), Request(1, 100, 0x8)};
    const ExtensionTransientAllocation result = CompileExtensionTransientAllocation(FourPassGraph(), requests);
    ASSERT_EQ(result.placements.size(), 4u);
    std::vector<std::uint64_t> order;
    std::vector<std::uint32_t> slots;
    for (const ExtensionTransientPlacement& placement : result.placements) {
        order.push_back(placement.identity.value);
        slots.push_back(placement.slot);
    }
    EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{0, 1, 0, 1}));
    ASSERT_EQ(result.slots.size(), 2u);
    EXPECT_EQ(result.slots[0].members, (std::vector{Id(1), Id(3)}));
    EXPECT_EQ(result.slots[0].usage, 0xCu) << "the union of its members' usage";
    EXPECT_EQ(result.slots[0].firstPass, 0u);
    EXPECT_EQ(result.slots[0].lastPass, 3u);
    EXPECT_EQ(result.summary.placed, 4u);
    EXPECT_EQ(result.summary.slots, 2u);
    EXPECT_EQ(result.summary.aliasOpportunities, 2u);
    EXPECT_EQ(result.summary.peakLive, 2u);

    const ExtensionTransientRequest differing[] = {Request(1), Request(2), Request(3), Request(4, 97)};
    const ExtensionTransientAllocation apart = CompileExtensionTransientAllocation(FourPassGraph(), differing);
    ASSERT_EQ(apart.slots.size(), 3u);
    EXPECT_EQ(apart.placements[3].slot, 2u) << "another format never shares a slot";
    EXPECT_EQ(apart.summary.aliasOpportunities, 1u);

    // Ties of first pass are broken by identity: 2 and 3 both start at pass 1 in this graph.
    ExtensionResourceGraphInput input;
    input.resources = {{Id(3), true, false}, {Id(2), true, false}};
    input.passes.push_back(
        {1, "Both", {}, {{Id(3), ExtensionResourceAccess::Write}, {Id(2), ExtensionResourceAccess::Write}}});
    const ExtensionTransientRequest tie[] = {Request(3), Request(2)};
    const ExtensionTransientAllocation tied =
        CompileExtensionTransientAllocation(CompileExtensionResourceGraph(input), tie);
    ASSERT_EQ(tied.placements.size(), 2u);
    EXPECT_EQ(tied.placements[0].identity, Id(2));
    EXPECT_EQ(tied.summary.peakLive, 2u);
}

TEST(ExtensionPhysicalPlanTest, RefusesFaultyGraphsAndUnusableInputs) {
    const CompiledExtensionResourceGraph graph = FourPassGraph();
    std::vector<ExtensionPhysicalResource> resources(4);
    std::vector<ExtensionPhysicalAliasSlot> slots(4);
    const ExtensionPhysicalPolicy policies[] = {{Id(1), 3, 0x5354, 1, 1}, {Id(2), 3, 0x5354, 1, 1}};
    const auto plan = [&](std::span<const ExtensionPhysicalPolicy> p, const CompiledExtensionResourceGraph& g,
                          std::span<const ExtensionResourceBinding> bindings = {}) {
        return CompileExtensionPhysicalPlan(g, p, bindings, resources, slots).status;
    };
    EXPECT_EQ(plan(policies, graph), kExtensionPhysicalOk);
    CompiledExtensionResourceGraph failed = graph;
    failed.message = "extension graph has an invalid or duplicate export";
    EXPECT_EQ(plan(policies, failed), kExtensionPhysicalGraphError);
    const ExtensionPhysicalPolicy repeated[] = {policies[0], policies[0]};
    EXPECT_EQ(plan(repeated, graph), kExtensionPhysicalUnusableInputs);
    const ExtensionPhysicalPolicy unknown[] = {{Id(7), 3, 0, 0, 0}};
    EXPECT_EQ(plan(unknown, graph), kExtensionPhysicalUnusableInputs) << "no lifetime";
    const ExtensionPhysicalPolicy five[] = {policies[0], policies[1], {Id(3)}, {Id(4)}, {Id(9)}};
    EXPECT_EQ(plan(five, graph), kExtensionPhysicalUnusableInputs) << "more than the output can hold";
    ExtensionResourceBinding half{};
    half.identity = Id(1);  // neither empty nor bound
    const ExtensionResourceBinding bindings[] = {half};
    EXPECT_EQ(plan(policies, graph, bindings), kExtensionPhysicalUnusableInputs);
}

TEST(ExtensionSceneCapabilitiesTest, StatusesComeInTheOrderTheyAreChecked) {
    const int object = 0;
    const ExtensionSceneCapabilityIdentity a{kTag, 1}, b{kTag, 2}, c{kTag, 3};
    const ExtensionSceneCapabilityPublication records[] = {{a, 1, &object, 4, 1, 5}, {b, 1, &object, 2, 1, 5}};
    const ExtensionScenePublicationTableView table(5, records, 2);
    const ExtensionScenePublicationTableView broken(6, records, 2);  // records of another publication
    using S = ExtensionSceneCapabilityStatus;
    struct Row {
        const char* name;
        ExtensionScenePublicationTableView view;
        std::vector<ExtensionSceneCapabilityRequirement> requirements;
        ExtensionSceneCapabilityResult expected;
    };
    const Row rows[] = {
        {"all pass", table, {{a, 4, 4}, {b, 1, 2}}, {S::Satisfied, {}, 0}},
        {"no requirement", table, {}, {S::Satisfied, {}, 0}},
        {"invalid publications first", broken, {{{}, 0, 0}}, {S::InvalidPublications, {}, 0}},
        {"zero identity", table, {{{}, 1, 1}}, {S::InvalidRequirement, {}, 0}},
        {"minimum version 0", table, {{a, 0, 4}}, {S::InvalidRequirement, a, 0}},
        {"maximum below minimum", table, {{a, 4, 3}}, {S::InvalidRequirement, a, 0}},
        {"repeated", table, {{a, 4, 4}, {a, 4, 4}}, {S::InvalidRequirement, a, 0}},
        {"not published", table, {{c, 1, 1}}, {S::NotPublished, c, 0}},
        {"version above the range", table, {{a, 1, 3}}, {S::VersionOutOfRange, a, 4}},
        {"version below the range", table, {{b, 3, 9}}, {S::VersionOutOfRange, b, 2}},
        {"the first failure stops the walk", table, {{c, 1, 1}, {a, 0, 0}}, {S::NotPublished, c, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ResolveExtensionSceneCapabilities(row.view, row.requirements), row.expected);
    }
}

}  // namespace
}  // namespace wexor::test
