// The extension resource graph against an oracle written straight from the rules: every resource's list of
// (pass, use position, access) gives its lifetime and barriers, and the checks run in their stated order with
// plain scans and a recursive dependency closure. Seeded random graphs in dependency order (2 to 12 passes,
// 1 to 10 resources) must compile to exactly the oracle's tables or fail with its first message; the same
// graphs feed the transient allocation, whose slots are checked directly. Then the edge cases as tables.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"
#include "frelk/wexor/effects/extension/ExtensionTransientAllocation.h"

namespace wexor::test {
namespace {

using namespace Frelk::Renderer;
using Access = ExtensionResourceAccess;

// Any nonzero tag satisfies the completeness check, but the first expected value in the hash test
// below was worked out with this one, so changing the tag means recomputing that value.
constexpr std::uint64_t kTag = 0x4f5241434c452121ull;

// The fixed version 1 and the nonzero tag make the identity complete for every value except 0.
ExtensionResourceIdentity Id(std::uint64_t value) {
    return {kTag, value, 1};
}

// An access outside the three named values counts as neither a read nor a write. The random graphs
// contain such values on purpose, so Reads and Writes must test for equality and not treat one as
// the negation of the other.
bool Reads(Access a) {
    return a == Access::Read || a == Access::ReadWrite;
}
bool Writes(Access a) {
    return a == Access::Write || a == Access::ReadWrite;
}

// The pass is an index into the input's pass list, not a pass id. The expected tables hold the
// same indexes, so a pass with id 2 in second place appears as 1.
struct OracleAccess {
    std::size_t pass;
    std::size_t position;  // within the pass's uses
    Access access;
};

// The error comes first so that a check can return just a message in braces and leave the three
// tables empty. The tables are filled only when every check has passed.
struct Oracle {
    std::string error;
    std::vector<ExtensionResourceLifetime> lifetimes;
    std::vector<ExtensionResourceBarrier> barriers;
    std::vector<ExtensionResourceIdentity> exports;
};

// The label becomes part of the expected message, so it must match the compiler's text exactly: a
// pass with id 7 and an empty name is reported as 7.
std::string LabelOf(const ExtensionResourcePassDeclaration& pass) {
    return pass.name.empty() ? std::to_string(pass.id) : pass.name;
}

// The indexes of every pass that pass `index` depends on, directly or not.
void CollectAncestors(const ExtensionResourceGraphInput& in, std::size_t index, std::set<std::size_t>& out) {
    // Only passes before the index are searched, so the recursion ends even if a pass names itself
    // or a later one. The result of insert stops a second walk through a pass reached by two
    // routes. With dependencies 3 on 2 and 2 on 1, the third pass (index 2) collects indexes 1 and
    // 0.
    for (const std::uint64_t id : in.passes[index].dependencies) {
        for (std::size_t p = 0; p < index; ++p) {
            if (in.passes[p].id == id && out.insert(p).second) {
                CollectAncestors(in, p, out);
            }
        }
    }
}

// The pointer refers into the input's own list and is valid only as long as that list is
// unchanged. Null means undeclared. The later stages of the oracle dereference the result without
// a test because the pass checks have already refused undeclared uses.
const ExtensionResourceDeclaration* DeclarationOf(const ExtensionResourceGraphInput& in,
                                                  const ExtensionResourceIdentity& id) {
    for (const ExtensionResourceDeclaration& d : in.declarations) {
        if (d.resource == id) {
            return &d;
        }
    }
    return nullptr;
}

// One input can break several rules, and only the first message is compared, so the order of the
// loops and of the checks inside them is part of what is tested. Moving a check changes which
// message wins for such an input.
Oracle RunOracle(const ExtensionResourceGraphInput& in) {
    Oracle o;
    const auto complete = [](const ExtensionResourceIdentity& id) {
        return id.namespaceTag != 0 && id.value != 0 && id.version != 0;
    };
    for (std::size_t i = 0; i < in.declarations.size(); ++i) {
        const ExtensionResourceDeclaration& d = in.declarations[i];
        if (!complete(d.resource)) {
            return {"extension resource declaration has an invalid identity"};
        }
        // Only earlier declarations are compared, and by identity alone: two entries that differ
        // in their other fields are still duplicates. The whole sequence of checks runs for one
        // declaration before the next is looked at.
        for (std::size_t j = 0; j < i; ++j) {
            if (in.declarations[j].resource == d.resource) {
                return {"duplicate extension resource declaration"};
            }
        }
        // Only the value 1 asks for an initial barrier. A graph-produced resource with the value 2
        // is accepted and gets no barrier.
        if (d.producedByGraph && d.initialBarrier == 1) {
            return {"graph-produced resource requests an external initial barrier"};
        }
    }
    for (std::size_t i = 0; i < in.passes.size(); ++i) {
        const ExtensionResourcePassDeclaration& p = in.passes[i];
        for (std::size_t j = 0; j < i; ++j) {
            if (in.passes[j].id == p.id) {
                return {"extension resource graph has an invalid or duplicate pass id"};
            }
        }
        if (p.id == 0) {
            return {"extension resource graph has an invalid or duplicate pass id"};
        }
        // Uses are checked inside the same loop as the ids, so an undeclared resource in the first
        // pass is reported ahead of a duplicate id in the second.
        for (std::size_t u = 0; u < p.uses.size(); ++u) {
            if (!complete(p.uses[u].resource) || DeclarationOf(in, p.uses[u].resource) == nullptr) {
                return {"extension pass uses an undeclared resource: " + LabelOf(p)};
            }
            for (std::size_t v = 0; v < u; ++v) {
                if (p.uses[v].resource == p.uses[u].resource) {
                    return {"duplicate resource use in extension pass: " + LabelOf(p)};
                }
            }
        }
    }
    // Dependencies need a loop of their own: a bad id or use in the last pass is reported before a
    // bad dependency in the first.
    for (std::size_t i = 0; i < in.passes.size(); ++i) {
        const std::vector<std::uint64_t>& deps = in.passes[i].dependencies;
        for (std::size_t k = 0; k < deps.size(); ++k) {
            bool earlier = false;
            for (std::size_t p = 0; p < i; ++p) {
                earlier = earlier || in.passes[p].id == deps[k];
            }
            // The count covers only the entries before position k, so the first mention passes and
            // the second fails. For dependencies 1, 1 the count is 0 at k = 0 and 1 at k = 1.
            // Passes from index i onward are not searched, which makes a dependency on the pass
            // itself or a later one count as missing.
            if (!earlier || std::count(deps.begin(), deps.begin() + static_cast<std::ptrdiff_t>(k), deps[k]) != 0) {
                return {"extension pass has a missing, repeated or unordered dependency: " + LabelOf(in.passes[i])};
            }
        }
    }
    // Accesses: per resource, its list of accesses so far, in order of first use.
    std::vector<ExtensionResourceIdentity> order;
    // This runs parallel to the order vector: entry r holds the accesses of resource r, and both
    // grow together in listOf. The reference listOf returns may dangle after the next new resource
    // is added, so it is fetched afresh for each use.
    std::vector<std::vector<OracleAccess>> lists;
    const auto listOf = [&](const ExtensionResourceIdentity& id) -> std::vector<OracleAccess>& {
        for (std::size_t r = 0; r < order.size(); ++r) {
            if (order[r] == id) {
                return lists[r];
            }
        }
        order.push_back(id);
        lists.emplace_back();
        return lists.back();
    };
    for (std::size_t i = 0; i < in.passes.size(); ++i) {
        std::set<std::size_t> ancestors;
        CollectAncestors(in, i, ancestors);
        const ExtensionResourcePassDeclaration& p = in.passes[i];
        for (std::size_t u = 0; u < p.uses.size(); ++u) {
            const ExtensionResourceUse& use = p.uses[u];
            std::vector<OracleAccess>& list = listOf(use.resource);
            // Earlier writers are gathered before the current access is appended, so a read-write
            // pass can't count as its own producer. A lone read-write of a graph-produced resource
            // therefore finds no writer and fails.
            std::vector<std::size_t> writers;
            for (const OracleAccess& a : list) {
                if (Writes(a.access)) {
                    writers.push_back(a.pass);
                }
            }
            list.push_back({i, u, use.access});
            const auto ordered = [&](std::size_t w) { return ancestors.contains(w); };
            // A read needs at least one earlier writer among the pass's ancestors, and none_of
            // over an empty list is true, so having no writer at all fails too. Imported resources
            // are exempt since their content exists before the graph runs.
            if (Reads(use.access) && DeclarationOf(in, use.resource)->producedByGraph &&
                std::none_of(writers.begin(), writers.end(), ordered)) {
                return {"extension pass reads a graph resource without a producer dependency: " + LabelOf(p)};
            }
            // A write needs every earlier writer among its ancestors; the first writer passes
            // because all_of over an empty list is true. With writers 0 and 1 and only 0 as an
            // ancestor, a read-write passes the read check and fails here. Earlier readers are not
            // required to be ancestors.
            if (Writes(use.access) && !std::all_of(writers.begin(), writers.end(), ordered)) {
                return {"extension resource has unordered writers: " + LabelOf(p)};
            }
        }
    }
    std::vector<ExtensionResourceIdentity> accepted;
    // Exports are examined only after all passes are accepted. Each is compared with the exports
    // accepted so far, so the second of two equal exports is the one refused.
    for (const ExtensionResourceIdentity& e : in.exports) {
        if (!complete(e) || DeclarationOf(in, e) == nullptr ||
            std::find(accepted.begin(), accepted.end(), e) != accepted.end()) {
            return {"extension graph has an invalid or duplicate export"};
        }
        // A declared resource that no pass uses has no entry in order and so counts as unwritten.
        // One that is used but only read has a list without a writer and fails in the same way.
        const auto at = std::find(order.begin(), order.end(), e);
        const bool written =
            at != order.end() && std::any_of(lists[at - order.begin()].begin(), lists[at - order.begin()].end(),
                                             [](const OracleAccess& a) { return Writes(a.access); });
        if (!written) {
            return {"extension graph exports a resource without a producer"};
        }
        accepted.push_back(e);
    }
    // Derived tables from the lists.
    struct Positioned {
        std::size_t pass, position;
        ExtensionResourceBarrier barrier;
    };
    std::vector<Positioned> barriers;
    for (std::size_t r = 0; r < order.size(); ++r) {
        const std::vector<OracleAccess>& list = lists[r];
        const bool exported = std::find(accepted.begin(), accepted.end(), order[r]) != accepted.end();
        // Passes were walked in order, so the front and back of the list are the first and last
        // use. The list holds at least one access because it is created on first use; a declared
        // resource that is never used gets no lifetime.
        ExtensionResourceLifetime lifetime{order[r], list.front().pass, list.back().pass, 0, 0};
        for (const OracleAccess& a : list) {
            lifetime.readCount += Reads(a.access) ? 1 : 0;
            lifetime.writeCount += Writes(a.access) ? 1 : 0;
        }
        // The pass count is one past the last pass index, so an exported resource outlives every
        // pass. In a graph of three passes its last pass becomes 3, even if its last use was in
        // pass 0.
        if (exported) {
            lifetime.lastPass = in.passes.size();
            ++lifetime.readCount;
        }
        o.lifetimes.push_back(lifetime);
        const ExtensionResourceDeclaration* d = DeclarationOf(in, order[r]);
        // No pass comes before the first use, so the source pass is left empty and the source
        // access is given as a write. It is needed even when the first use is a read, which the
        // pairwise loop below would never see.
        if (!d->producedByGraph && d->initialBarrier == 1) {
            barriers.push_back({list[0].pass,
                                list[0].position,
                                {order[r], std::nullopt, list[0].pass, Access::Write, list[0].access}});
        }
        // Only neighbouring accesses are compared, and two reads in a row need nothing. For read,
        // read, write in passes 0, 1 and 2 the pair 0 to 1 is skipped and a single barrier runs
        // from 1 to 2.
        for (std::size_t k = 1; k < list.size(); ++k) {
            if (Writes(list[k - 1].access) || Writes(list[k].access)) {
                barriers.push_back({list[k].pass,
                                    list[k].position,
                                    {order[r], list[k - 1].pass, list[k].pass, list[k - 1].access, list[k].access}});
            }
        }
    }
    // An access gives at most one barrier, either the initial one or the one from its predecessor,
    // so no two entries share both pass and position and the resulting order is unambiguous.
    std::stable_sort(barriers.begin(), barriers.end(), [](const Positioned& a, const Positioned& b) {
        return a.pass != b.pass ? a.pass < b.pass : a.position < b.position;
    });
    for (const Positioned& b : barriers) {
        o.barriers.push_back(b.barrier);
    }
    o.exports = accepted;
    return o;
}

// A random graph in dependency order. Most choices keep it well formed; a few rare ones break a rule.
ExtensionResourceGraphInput RandomGraph(std::mt19937_64& rng) {
    // Every call advances the shared generator, so adding, removing or reordering a draw changes
    // the rest of the graph for each seed. The distributions may also give different results in
    // different standard libraries.
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    // The result lies in 0 to n - 1 and n must be at least 1, because n - 1 would wrap around for
    // zero.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    ExtensionResourceGraphInput in;
    const std::size_t resources = 1 + pick(10);
    const std::size_t passes = 2 + pick(11);
    for (std::size_t r = 0; r < resources; ++r) {
        const bool produced = chance(0.6);
        std::uint8_t barrier = produced ? 0 : (chance(0.5) ? 1 : 0);
        // The override ignores whether the resource is produced by the graph. For an imported one
        // the value 1 is legal, so only part of these draws yields a fault.
        if (chance(0.02)) {
            barrier = 1;  // may ask a graph resource for an initial barrier
        } else if (!produced && chance(0.1)) {
            barrier = 2;  // not 1: no barrier
        }
        in.declarations.push_back({Id(r + 1), produced, barrier});
    }
    // The declared values are 1 to resources, so this value is always taken already and the entry
    // is a duplicate whatever its other fields say.
    if (chance(0.02)) {
        in.declarations.push_back({Id(1 + pick(resources)), false, 0});
    }
    for (std::size_t p = 0; p < passes; ++p) {
        ExtensionResourcePassDeclaration pass{p + 1, chance(0.3) ? "" : "pass" + std::to_string(p), {}, {}};
        // Id 0 is always refused. Id 1 repeats the first pass's id, except when this is the first
        // pass, which then stays well formed.
        if (chance(0.01)) {
            pass.id = chance(0.5) ? 0 : 1;
        }
        // Ids are one more than indexes, so d + 1 names the earlier pass d. The high chance links
        // most passes, directly or through others; without it nearly every graph with shared
        // resources would fail the ordering checks.
        for (std::size_t d = 0; d < p; ++d) {
            if (chance(0.75)) {
                pass.dependencies.push_back(d + 1);
            }
        }
        // The shuffle keeps dependencies from always arriving in ascending order, which the rules
        // do not require.
        std::shuffle(pass.dependencies.begin(), pass.dependencies.end(), rng);
        if (chance(0.02)) {
            pass.dependencies.push_back(p + 1 + pick(3));  // itself or later
        }
        if (chance(0.02) && !pass.dependencies.empty()) {
            pass.dependencies.push_back(pass.dependencies.front());
        }
        for (std::size_t r = 0; r < resources; ++r) {
            if (!chance(0.35)) {
                continue;
            }
            Access access = static_cast<Access>(pick(3));
            // The values run from 3 to 252. Such an access can't fail the producer or writer
            // checks, yet it still extends the lifetime and gets a barrier when it follows a
            // write.
            if (chance(0.02)) {
                access = static_cast<Access>(3 + pick(250));  // neither reads nor writes
            }
            pass.uses.push_back({Id(r + 1), access});
        }
        std::shuffle(pass.uses.begin(), pass.uses.end(), rng);
        if (chance(0.01)) {
            pass.uses.push_back({Id(resources + 1), Access::Read});
        }
        if (chance(0.01) && !pass.uses.empty()) {
            pass.uses.push_back(pass.uses.front());
        }
        in.passes.push_back(std::move(pass));
    }
    // Exports are drawn without regard to whether a pass writes the resource, which is how the
    // message about a missing producer comes up.
    for (std::size_t r = 0; r < resources; ++r) {
        if (chance(0.2)) {
            in.exports.push_back(Id(r + 1));
        }
    }
    // The first choice is complete but undeclared, the second has version 0. Both must give the
    // same message.
    if (chance(0.02)) {
        in.exports.push_back(chance(0.5) ? Id(resources + 5) : ExtensionResourceIdentity{kTag, 1, 0});
    }
    return in;
}

// Slots hold residents of one description whose lifetimes never overlap; usage is their union; the peak is
// a direct count over the passes.
void CheckTransientAllocation(const CompiledExtensionResourceGraph& graph, std::mt19937_64& rng) {
    // Every resource with a lifetime gets a requirement. Format, sample count and the middle
    // number of the braced triple each take one of two values, so resources often match and can
    // share a slot. Each usage is a single bit, so a missing one shows in the slot's union.
    std::vector<ExtensionTransientImageRequirement> requirements;
    for (const ExtensionResourceLifetime& lifetime : graph.lifetimes) {
        const std::uint32_t format = 100 + static_cast<std::uint32_t>(rng() % 2);
        const std::uint32_t samples = 1 + static_cast<std::uint32_t>(rng() % 2);
        const std::uint32_t usage = 1u << (rng() % 4);
        requirements.push_back(
            {lifetime.resource, 3, {0x414c4941, 1 + rng() % 2, 1}, format, 64, 32, 1, 1, samples, usage});
    }
    const CompiledExtensionTransientAllocation allocation = CompileExtensionTransientAllocation(graph, requirements);
    std::size_t written = 0;
    for (const ExtensionResourceLifetime& lifetime : graph.lifetimes) {
        written += lifetime.writeCount != 0 ? 1 : 0;
    }
    // A failed ASSERT in this helper returns only from the helper; the calling test goes on with
    // the next seed. Resources that no pass writes are expected to be left unplaced and counted as
    // unproduced, not as rejected.
    ASSERT_EQ(allocation.placedCount, written);
    EXPECT_EQ(allocation.unproducedCount, graph.lifetimes.size() - written);
    EXPECT_EQ(allocation.rejectedCount, 0u);
    // The first resident of a slot is not counted as aliased: five resources in three slots make
    // two aliased ones.
    EXPECT_EQ(allocation.aliasedCount, allocation.placedCount - allocation.slotCount);
    std::vector<std::vector<const ExtensionTransientAllocationResource*>> residents(allocation.slots.size());
    for (const ExtensionTransientAllocationResource& r : allocation.resources) {
        // The bound is asserted, not merely expected, because the slot is used as an index on the
        // next line.
        ASSERT_LT(r.slot, allocation.slots.size());
        residents[r.slot].push_back(&r);
    }
    for (std::size_t s = 0; s < allocation.slots.size(); ++s) {
        const ExtensionTransientAllocationSlot& slot = allocation.slots[s];
        std::uint32_t usage = 0;
        ASSERT_EQ(slot.residents.size(), residents[s].size());
        for (const ExtensionTransientAllocationResource* a : residents[s]) {
            usage |= a->usage;
            EXPECT_EQ(a->aliasClass, slot.aliasClass);
            EXPECT_EQ(a->format, slot.format);
            EXPECT_EQ(a->samples, slot.samples);
            for (const ExtensionTransientAllocationResource* b : residents[s]) {
                if (a != b) {
                    // Both ends of a lifetime are inclusive, so the comparison is strict:
                    // lifetimes 0 to 2 and 2 to 3 meet in pass 2 and may not share a slot, while 0
                    // to 1 and 2 to 3 may.
                    EXPECT_TRUE(a->lastPass < b->firstPass || b->lastPass < a->firstPass)
                        << "residents " << a->resource.value << " and " << b->resource.value << " overlap";
                }
            }
        }
        EXPECT_EQ(slot.usage, usage);
    }
    std::uint32_t peak = 0;
    // Only real passes are visited. An exported resource has a last pass equal to the pass count,
    // so it is live in the final pass without adding a step of its own.
    for (std::uint64_t pass = 0; pass < graph.passCount; ++pass) {
        const auto live = std::count_if(allocation.resources.begin(), allocation.resources.end(),
                                        [&](const auto& r) { return r.firstPass <= pass && pass <= r.lastPass; });
        peak = std::max(peak, static_cast<std::uint32_t>(live));
    }
    EXPECT_EQ(allocation.peakLiveCount, peak);
}

TEST(ExtensionResourceGraphOracleTest, RandomGraphsCompileToTheOraclesTablesOrItsFirstMessage) {
    std::size_t compiled = 0;
    std::set<std::string> messages;
    for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A fresh generator for each seed lets a failing graph be reproduced from its traced seed
        // alone. The allocation check continues the same sequence, so its requirements depend on
        // the draws made for the graph.
        std::mt19937_64 rng(seed);
        const ExtensionResourceGraphInput input = RandomGraph(rng);
        const Oracle expected = RunOracle(input);
        const CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
        // The pass count is expected even when compilation fails, so it is checked before the
        // error is looked at.
        EXPECT_EQ(graph.passCount, input.passes.size());
        ASSERT_EQ(graph.error, expected.error);
        if (!expected.error.empty()) {
            // The label after the colon is cut off so that the set counts kinds of message and not
            // pass names. A message without a colon is kept whole, since substr takes everything
            // when find returns npos.
            messages.insert(expected.error.substr(0, expected.error.find(':')));
            continue;
        }
        ++compiled;
        EXPECT_EQ(graph.lifetimes, expected.lifetimes);
        EXPECT_EQ(graph.barriers, expected.barriers);
        EXPECT_EQ(graph.exports, expected.exports);
        CheckTransientAllocation(graph, rng);
    }
    // The generator reaches both outcomes and most of the messages, so the comparison means something.
    EXPECT_GE(compiled, 100u);
    // Ten of the oracle's eleven messages can occur here; an incomplete declared identity can't,
    // because the generator declares only complete ones.
    EXPECT_GE(messages.size(), 8u);
}

ExtensionResourcePassDeclaration Pass(std::uint64_t id, std::string name, std::vector<std::uint64_t> dependencies,
                                      std::vector<ExtensionResourceUse> uses) {
    return {id, std::move(name), std::move(dependencies), std::move(uses)};
}

TEST(ExtensionResourceGraphOracleTest, EdgeCasesOfTheRules) {
    // Resource 1 imported with an initial barrier, 2 imported, 3 graph-produced.
    const std::vector<ExtensionResourceDeclaration> declarations = {
        {Id(1), false, 1}, {Id(2), false, 0}, {Id(3), true, 0}};
    // Barriers name passes by index while dependencies name them by id. In the chained row, the
    // barrier from 0 to 2 joins the passes with ids 1 and 3. The barriers are compared only for
    // rows without an error.
    struct Row {
        const char* name;
        std::vector<ExtensionResourcePassDeclaration> passes;
        std::vector<ExtensionResourceIdentity> exports;
        std::string error;
        std::vector<ExtensionResourceBarrier> barriers;
    };
    const Row rows[] = {
        {"empty graph", {}, {}, "", {}},
        {"read, read, write: one barrier naming pass 1",
         {Pass(1, "a", {}, {{Id(2), Access::Read}}), Pass(2, "b", {}, {{Id(2), Access::Read}}),
          Pass(3, "c", {}, {{Id(2), Access::Write}})},
         {},
         "",
         {{Id(2), 1, 2, Access::Read, Access::Write}}},
        {"an unused import with an initial barrier gets none", {Pass(1, "a", {}, {{Id(2), Access::Read}})}, {}, "", {}},
        {"a used one gets it before its first use",
         {Pass(1, "a", {}, {}), Pass(2, "b", {}, {{Id(1), Access::Read}})},
         {},
         "",
         {{Id(1), std::nullopt, 1, Access::Write, Access::Read}}},
        {"a pass without a name is labelled by its id",
         {Pass(7, "", {}, {{Id(9), Access::Read}})},
         {},
         "extension pass uses an undeclared resource: 7",
         {}},
        {"reading an imported resource needs no producer",
         {Pass(1, "a", {}, {{Id(2), Access::ReadWrite}})},
         {},
         "",
         {}},
        {"read-write without a producer",
         {Pass(1, "w", {}, {{Id(3), Access::Write}}), Pass(2, "rw", {}, {{Id(3), Access::ReadWrite}})},
         {},
         "extension pass reads a graph resource without a producer dependency: rw",
         {}},
        {"read-write with its producer through a chain",
         {Pass(1, "w", {}, {{Id(3), Access::Write}}), Pass(2, "x", {1}, {}),
          Pass(3, "rw", {2}, {{Id(3), Access::ReadWrite}})},
         {},
         "",
         {{Id(3), 0, 2, Access::Write, Access::ReadWrite}}},
        {"read-write after an unordered second writer",
         {Pass(1, "w1", {}, {{Id(3), Access::Write}}), Pass(2, "w2", {1}, {{Id(3), Access::Write}}),
          Pass(3, "rw", {1}, {{Id(3), Access::ReadWrite}})},
         {},
         "extension resource has unordered writers: rw",
         {}},
        {"a graph resource read only by a later producer",
         {Pass(1, "r", {}, {{Id(3), Access::Read}}), Pass(2, "w", {1}, {{Id(3), Access::Write}})},
         {},
         "extension pass reads a graph resource without a producer dependency: r",
         {}},
        {"a dependency on a later pass names the earlier pass",
         {Pass(1, "early", {2}, {}), Pass(2, "late", {}, {})},
         {},
         "extension pass has a missing, repeated or unordered dependency: early",
         {}},
        {"an export of a resource only read",
         {Pass(1, "a", {}, {{Id(2), Access::Read}})},
         {Id(2)},
         "extension graph exports a resource without a producer",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ExtensionResourceGraphInput input{declarations, row.passes, row.exports};
        const CompiledExtensionResourceGraph graph = CompileExtensionResourceGraph(input);
        EXPECT_EQ(graph.error, row.error);
        // Running the oracle on the hand-written rows ties it to known answers, so an error shared
        // by oracle and compiler in these cases would still be noticed.
        EXPECT_EQ(RunOracle(input).error, row.error) << "the oracle agrees";
        if (row.error.empty()) {
            EXPECT_EQ(graph.barriers, row.barriers);
        }
    }
}

// The expected numbers fix the exact mixing steps and the order of the three fields, so any change
// to the hash, even one that spreads equally well, has to come with recomputed values.
TEST(ExtensionResourceGraphOracleTest, IdentitiesHashWithTheGoldenRatioCombine) {
    // Worked in Python with arbitrary-precision integers reduced modulo 2^64, so a wrapped shift or a
    // narrowed version would show.
    EXPECT_EQ(ExtensionResourceIdentityHash{}({kTag, 5, 1}), 0x8dfff3b32c6f05b5ull);
    EXPECT_EQ(ExtensionResourceIdentityHash{}({~0ull, ~0ull, ~0u}), 0x3903aaaacc6d6c33ull);
    EXPECT_EQ(ExtensionResourceIdentityHash{}({0, 0, 0}), 0xcd94bf3ecef65c4full);
}

}  // namespace
}  // namespace wexor::test
