#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace Frelk::Renderer {

namespace {

using Declarations = std::vector<ExtensionResourceDeclaration>;
using Passes = std::vector<ExtensionResourcePassDeclaration>;

std::optional<std::size_t> FindDeclaration(const Declarations& resources, const ExtensionResourceIdentity& identity) {
    for (std::size_t index = 0; index < resources.size(); ++index) {
        if (resources[index].identity == identity) {
            return index;
        }
    }
    return std::nullopt;
}

std::string CheckDeclarations(const Declarations& resources) {
    for (std::size_t index = 0; index < resources.size(); ++index) {
        const ExtensionResourceDeclaration& declaration = resources[index];
        if (!declaration.identity.Valid()) {
            return "extension resource declaration has an invalid identity";
        }
        if (FindDeclaration(resources, declaration.identity) != index) {
            return "duplicate extension resource declaration";
        }
        if (declaration.graphProduced && declaration.initialBarrier) {
            return "graph-produced resource requests an external initial barrier";
        }
    }
    return {};
}

std::string CheckPassIds(const Passes& passes) {
    for (std::size_t index = 0; index < passes.size(); ++index) {
        const std::uint64_t id = passes[index].id;
        const auto same = [id](const ExtensionResourcePassDeclaration& pass) { return pass.id == id; };
        if (id == 0 || std::count_if(passes.begin(), passes.end(), same) != 1) {
            return "extension resource graph has an invalid or duplicate pass id";
        }
    }
    return {};
}

// Per pass, the set of passes it depends on directly or through other passes. Filled while the dependencies
// are checked, so a pass's row is complete before any later pass reads it.
using Ancestors = std::vector<std::vector<bool>>;

std::string CheckPassDependencies(const Passes& passes, std::size_t index, Ancestors& ancestors) {
    const ExtensionResourcePassDeclaration& pass = passes[index];
    ancestors[index].assign(passes.size(), false);
    for (std::size_t d = 0; d < pass.dependencies.size(); ++d) {
        const std::uint64_t id = pass.dependencies[d];
        const auto found = std::find_if(passes.begin(), passes.end(),
                                        [id](const ExtensionResourcePassDeclaration& other) { return other.id == id; });
        const auto earlier = pass.dependencies.begin() + static_cast<std::ptrdiff_t>(d);
        const auto position = static_cast<std::size_t>(found - passes.begin());
        if (found == passes.end() || position >= index ||
            std::find(pass.dependencies.begin(), earlier, id) != earlier) {
            return "extension pass has a missing, repeated or unordered dependency: " + pass.name;
        }
        ancestors[index][position] = true;
        for (std::size_t a = 0; a < position; ++a) {
            if (ancestors[position][a]) {
                ancestors[index][a] = true;
            }
        }
    }
    return {};
}

// Uses, dependencies, producers of reads and the order of writers, pass by pass.
std::string CheckPasses(const ExtensionResourceGraphInput& input) {
    const Passes& passes = input.passes;
    Ancestors ancestors(passes.size());
    // The last pass that wrote each declared resource so far.
    std::vector<std::optional<std::size_t>> lastWriter(input.resources.size());
    for (std::size_t index = 0; index < passes.size(); ++index) {
        const ExtensionResourcePassDeclaration& pass = passes[index];
        std::vector<std::size_t> declared;
        for (const ExtensionResourceUse& use : pass.uses) {
            const std::optional<std::size_t> resource = FindDeclaration(input.resources, use.identity);
            if (!resource.has_value()) {
                return "extension pass uses an undeclared resource: " + pass.name;
            }
            if (std::find(declared.begin(), declared.end(), *resource) != declared.end()) {
                return "duplicate resource use in extension pass: " + pass.name;
            }
            declared.push_back(*resource);
        }
        if (std::string fault = CheckPassDependencies(passes, index, ancestors); !fault.empty()) {
            return fault;
        }
        for (std::size_t u = 0; u < pass.uses.size(); ++u) {
            const std::optional<std::size_t> writer = lastWriter[declared[u]];
            const bool ordered = writer.has_value() && ancestors[index][*writer];
            if (ExtensionAccessReads(pass.uses[u].access) && input.resources[declared[u]].graphProduced && !ordered) {
                return "extension pass reads a graph resource without a producer dependency: " + pass.name;
            }
            if (ExtensionAccessWrites(pass.uses[u].access) && writer.has_value() && !ordered) {
                return "extension resource has unordered writers: " + pass.name;
            }
        }
        for (std::size_t u = 0; u < pass.uses.size(); ++u) {
            if (ExtensionAccessWrites(pass.uses[u].access)) {
                lastWriter[declared[u]] = index;
            }
        }
    }
    return {};
}

std::optional<ExtensionResourceLifetime> Lifetime(const Passes& passes, const ExtensionResourceIdentity& identity) {
    std::optional<ExtensionResourceLifetime> lifetime;
    for (std::size_t index = 0; index < passes.size(); ++index) {
        for (const ExtensionResourceUse& use : passes[index].uses) {
            if (use.identity != identity) {
                continue;
            }
            if (!lifetime.has_value()) {
                lifetime = ExtensionResourceLifetime{identity, index, index, 0, 0};
            }
            lifetime->lastPass = index;
            lifetime->readCount += ExtensionAccessReads(use.access) ? 1 : 0;
            lifetime->writeCount += ExtensionAccessWrites(use.access) ? 1 : 0;
        }
    }
    return lifetime;
}

std::string CheckExports(const ExtensionResourceGraphInput& input,
                         const std::vector<ExtensionResourceLifetime>& lifetimes) {
    const std::vector<ExtensionResourceIdentity>& exports = input.exports;
    for (auto at = exports.begin(); at != exports.end(); ++at) {
        if (!at->Valid() || !FindDeclaration(input.resources, *at).has_value() ||
            std::find(exports.begin(), at, *at) != at) {
            return "extension graph has an invalid or duplicate export";
        }
    }
    const auto lifetimeOf = [&lifetimes](const ExtensionResourceIdentity& identity) {
        return std::find_if(lifetimes.begin(), lifetimes.end(), [&identity](const ExtensionResourceLifetime& lifetime) {
            return lifetime.identity == identity;
        });
    };
    for (const ExtensionResourceIdentity& identity : exports) {
        const auto lifetime = lifetimeOf(identity);
        if (lifetime != lifetimes.end() && lifetime->writeCount == 0) {
            return "extension graph exports a resource without a producer";
        }
    }
    for (const ExtensionResourceIdentity& identity : exports) {
        if (lifetimeOf(identity) == lifetimes.end()) {
            return "extension graph export has no declared lifetime";
        }
    }
    return {};
}

std::vector<ExtensionResourceBarrier> Barriers(const ExtensionResourceGraphInput& input) {
    struct LastUse {
        std::size_t pass = 0;
        ExtensionResourceAccess access = ExtensionResourceAccess::Read;
    };
    std::vector<std::optional<LastUse>> last(input.resources.size());
    std::vector<ExtensionResourceBarrier> barriers;
    for (std::size_t index = 0; index < input.passes.size(); ++index) {
        for (const ExtensionResourceUse& use : input.passes[index].uses) {
            const std::size_t resource = *FindDeclaration(input.resources, use.identity);
            const std::optional<LastUse>& previous = last[resource];
            if (previous.has_value()) {
                if (ExtensionAccessWrites(previous->access) || ExtensionAccessWrites(use.access)) {
                    barriers.push_back({use.identity, previous->pass, true, index, previous->access, use.access});
                }
            } else if (input.resources[resource].initialBarrier && !input.resources[resource].graphProduced) {
                barriers.push_back({use.identity, 0, false, index, ExtensionResourceAccess::Write, use.access});
            }
            last[resource] = LastUse{index, use.access};
        }
    }
    return barriers;
}

}  // namespace

CompiledExtensionResourceGraph CompileExtensionResourceGraph(const ExtensionResourceGraphInput& input) {
    CompiledExtensionResourceGraph graph;
    graph.passCount = input.passes.size();
    graph.message = CheckDeclarations(input.resources);
    if (graph.message.empty()) {
        graph.message = CheckPassIds(input.passes);
    }
    if (graph.message.empty()) {
        graph.message = CheckPasses(input);
    }
    if (!graph.message.empty()) {
        return graph;
    }
    std::vector<ExtensionResourceLifetime> lifetimes;
    for (const ExtensionResourceDeclaration& declaration : input.resources) {
        if (std::optional<ExtensionResourceLifetime> lifetime = Lifetime(input.passes, declaration.identity)) {
            lifetimes.push_back(*lifetime);
        }
    }
    graph.message = CheckExports(input, lifetimes);
    if (!graph.message.empty()) {
        return graph;
    }
    graph.lifetimes = std::move(lifetimes);
    graph.barriers = Barriers(input);
    graph.exports = input.exports;
    return graph;
}

}  // namespace Frelk::Renderer
