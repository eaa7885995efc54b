/*
 * Turns declared resources and an ordered list of passes into resource lifetimes, barriers and
 * accepted exports, or into an error message. CompileExtensionResourceGraph runs five stages in
 * order and stops at the first that returns a non-empty string, since each stage relies on the
 * checks made before it. The maps built by the early stages are passed on to the later ones, and
 * the walk over the passes fills the access state that the export stage reads. A failure in the
 * last two stages can leave partly filled lists in the result, so error has to be tested before
 * anything else is used.
 */
#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "frelk/wexor/effects/extension/ExtensionSaturatingCount.h"

namespace Frelk::Renderer {

namespace {

// 2^64 divided by the golden ratio; its well-spread bits make small identity fields affect the
// whole hash.
constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ull;

template <typename Value>
using IdentityMap = std::unordered_map<ExtensionResourceIdentity, Value, ExtensionResourceIdentityHash>;

// Falls back to the id for an unnamed pass, so an error message still points at one pass.
std::string Label(const ExtensionResourcePassDeclaration& pass) {
    return pass.name.empty() ? std::to_string(pass.id) : pass.name;
}

// Identity to declaration index; the first fault's message otherwise.
std::string IndexDeclarations(const ExtensionResourceGraphInput& input, IdentityMap<std::size_t>& declarations) {
    for (std::size_t index = 0; index < input.declarations.size(); ++index) {
        const ExtensionResourceDeclaration& declaration = input.declarations[index];
        if (!declaration.resource.Complete()) {
            return "extension resource declaration has an invalid identity";
        }
        // emplace leaves the first entry in place and reports false for a repeated identity.
        if (!declarations.emplace(declaration.resource, index).second) {
            return "duplicate extension resource declaration";
        }
        if (declaration.producedByGraph && declaration.initialBarrier == 1) {
            return "graph-produced resource requests an external initial barrier";
        }
    }
    return {};
}

// Needs the complete declaration map, because each use is looked up in it. Id 0 is refused, and a
// pass may list a resource only once, so WalkAccesses sees at most one access per pass and
// resource.
std::string IndexPasses(const ExtensionResourceGraphInput& input, const IdentityMap<std::size_t>& declarations,
                        std::unordered_map<std::uint64_t, std::size_t>& passIndexes) {
    for (std::size_t index = 0; index < input.passes.size(); ++index) {
        const ExtensionResourcePassDeclaration& pass = input.passes[index];
        if (pass.id == 0 || !passIndexes.emplace(pass.id, index).second) {
            return "extension resource graph has an invalid or duplicate pass id";
        }
        std::unordered_set<ExtensionResourceIdentity, ExtensionResourceIdentityHash> used;
        for (const ExtensionResourceUse& use : pass.uses) {
            if (!use.resource.Complete() || !declarations.contains(use.resource)) {
                return "extension pass uses an undeclared resource: " + Label(pass);
            }
            if (!used.insert(use.resource).second) {
                return "duplicate resource use in extension pass: " + Label(pass);
            }
        }
    }
    return {};
}

// Per pass, the ids of every pass it depends on directly or through other passes. A pass's row is complete
// before any later pass reads it, because dependencies must name earlier passes.
using Closures = std::vector<std::unordered_set<std::uint64_t>>;

// Builds each row from the direct dependencies plus their finished rows. If pass 20 depends on 10
// and pass 30 on 20, the row of 30 is {20, 10}.
std::string BuildClosures(const ExtensionResourceGraphInput& input,
                          const std::unordered_map<std::uint64_t, std::size_t>& passIndexes, Closures& closures) {
    closures.resize(input.passes.size());
    for (std::size_t index = 0; index < input.passes.size(); ++index) {
        const ExtensionResourcePassDeclaration& pass = input.passes[index];
        // Kept apart from the closure row, which may already hold an id inherited through another
        // dependency; listing that id directly as well is allowed, listing it twice is not.
        std::unordered_set<std::uint64_t> listed;
        for (const std::uint64_t dependency : pass.dependencies) {
            const auto found = passIndexes.find(dependency);
            // An index equal to or above the current one means the pass names itself or a later
            // pass. Refusing both also rules out cycles.
            if (found == passIndexes.end() || found->second >= index || !listed.insert(dependency).second) {
                return "extension pass has a missing, repeated or unordered dependency: " + Label(pass);
            }
            closures[index].insert(dependency);
            closures[index].insert(closures[found->second].begin(), closures[found->second].end());
        }
    }
    return {};
}

// Here pass is an index into the input passes, while the closure rows hold pass ids.
struct LastAccess {
    std::uint64_t pass = 0;
    ExtensionResourceAccess access = ExtensionResourceAccess::Read;
};

struct AccessState {
    IdentityMap<std::size_t> lifetimeIndexes;
    IdentityMap<LastAccess> lastAccess;
    IdentityMap<std::vector<std::size_t>> writers;
};

// Visits the uses in pass order, extending lifetimes, emitting barriers and checking that
// dependencies order the accesses. If pass 0 writes a graph-produced resource, pass 1 reads it and
// pass 2 writes it, each depending on the pass before, the result is a lifetime from 0 to 2 with
// readCount 1 and writeCount 2, and barriers from 0 to 1 and from 1 to 2.
std::string WalkAccesses(const ExtensionResourceGraphInput& input, const IdentityMap<std::size_t>& declarations,
                         const Closures& closures, AccessState& state, CompiledExtensionResourceGraph& graph) {
    for (std::size_t index = 0; index < input.passes.size(); ++index) {
        const ExtensionResourcePassDeclaration& pass = input.passes[index];
        const std::unordered_set<std::uint64_t>& closure = closures[index];
        for (const ExtensionResourceUse& use : pass.uses) {
            const ExtensionResourceDeclaration& declaration = input.declarations[declarations.at(use.resource)];
            const bool reads = ExtensionAccessReads(use.access);
            const bool writes = ExtensionAccessWrites(use.access);

            // The size passed in is the position that the push_back below fills. On a later use
            // emplace changes nothing and returns the stored position.
            const auto [lifetimeAt, firstUse] = state.lifetimeIndexes.emplace(use.resource, graph.lifetimes.size());
            if (firstUse) {
                graph.lifetimes.push_back({use.resource, index, index, 0, 0});
            }
            ExtensionResourceLifetime& lifetime = graph.lifetimes[lifetimeAt->second];
            lifetime.lastPass = index;
            if (reads) {
                AddSaturating(lifetime.readCount);
            }
            if (writes) {
                AddSaturating(lifetime.writeCount);
            }

            const auto last = state.lastAccess.find(use.resource);
            if (last != state.lastAccess.end()) {
                // Two reads in a row need no barrier; any pair that includes a write does.
                if (writes || ExtensionAccessWrites(last->second.access)) {
                    graph.barriers.push_back({use.resource, last->second.pass, index, last->second.access, use.access});
                }
                last->second = {index, use.access};
            } else {
                // First use of a resource that comes from outside the graph. The barrier has no
                // source pass, and the outside access is taken to be a write.
                if (!declaration.producedByGraph && declaration.initialBarrier == 1) {
                    graph.barriers.push_back(
                        {use.resource, std::nullopt, index, ExtensionResourceAccess::Write, use.access});
                }
                state.lastAccess.emplace(use.resource, LastAccess{index, use.access});
            }

            // Creates an empty list even for a resource that is only read, which is why
            // AcceptExports also tests for emptiness.
            std::vector<std::size_t>& writers = state.writers[use.resource];
            const auto inClosure = [&](std::size_t writer) { return closure.contains(input.passes[writer].id); };
            // One earlier writer in the closure is enough for a read. The current pass is not in
            // the list yet, so a pass cannot count as the producer of what it reads itself.
            if (reads && declaration.producedByGraph && std::none_of(writers.begin(), writers.end(), inClosure)) {
                return "extension pass reads a graph resource without a producer dependency: " + Label(pass);
            }
            if (writes) {
                // A write needs every earlier writer in its closure, which keeps all writers of a
                // resource in one dependency chain. For the first writer the list is empty and
                // all_of is true.
                if (!std::all_of(writers.begin(), writers.end(), inClosure)) {
                    return "extension resource has unordered writers: " + Label(pass);
                }
                writers.push_back(index);
            }
        }
    }
    return {};
}

// Treats an export as one more read after the last pass. In a graph of 3 passes with indices 0 to
// 2 the lifetime then ends at 3, so it overlaps every lifetime that starts later and its storage
// is not handed on by the transient allocation.
std::string AcceptExports(const ExtensionResourceGraphInput& input, const IdentityMap<std::size_t>& declarations,
                          const AccessState& state, CompiledExtensionResourceGraph& graph) {
    std::unordered_set<ExtensionResourceIdentity, ExtensionResourceIdentityHash> exported;
    for (const ExtensionResourceIdentity& identity : input.exports) {
        if (!identity.Complete() || !declarations.contains(identity) || !exported.insert(identity).second) {
            return "extension graph has an invalid or duplicate export";
        }
        const auto writers = state.writers.find(identity);
        // No entry means that no pass used the resource; an empty list means that passes only read
        // it.
        if (writers == state.writers.end() || writers->second.empty()) {
            return "extension graph exports a resource without a producer";
        }
        // A written resource always has a lifetime.
        ExtensionResourceLifetime& lifetime = graph.lifetimes[state.lifetimeIndexes.at(identity)];
        lifetime.lastPass = graph.passCount;
        AddSaturating(lifetime.readCount);
        graph.exports.push_back(identity);
    }
    return {};
}

}  // namespace

// Mixes the fields one after the other, so swapping the values of two fields normally changes the
// hash. The unsigned sums and shifts wrap by design of the type, and identities that compare equal
// hash equally.
std::uint64_t ExtensionResourceIdentityHash::operator()(const ExtensionResourceIdentity& identity) const noexcept {
    std::uint64_t hash = identity.namespaceTag;
    hash ^= identity.value + kGoldenRatio + (hash << 6) + (hash >> 2);
    hash ^= static_cast<std::uint64_t>(identity.version) + kGoldenRatio + (hash << 6) + (hash >> 2);
    return hash;
}

CompiledExtensionResourceGraph CompileExtensionResourceGraph(const ExtensionResourceGraphInput& input) {
    CompiledExtensionResourceGraph graph;
    // Set before the stages run, because AcceptExports uses it as the end of exported lifetimes.
    graph.passCount = input.passes.size();
    IdentityMap<std::size_t> declarations;
    std::unordered_map<std::uint64_t, std::size_t> passIndexes;
    Closures closures;
    AccessState state;
    graph.error = IndexDeclarations(input, declarations);
    if (graph.error.empty()) {
        graph.error = IndexPasses(input, declarations, passIndexes);
    }
    if (graph.error.empty()) {
        graph.error = BuildClosures(input, passIndexes, closures);
    }
    if (graph.error.empty()) {
        graph.error = WalkAccesses(input, declarations, closures, state, graph);
    }
    if (graph.error.empty()) {
        graph.error = AcceptExports(input, declarations, state, graph);
    }
    return graph;
}

}  // namespace Frelk::Renderer
