#pragma once
// The portable extension resource graph: resources named by a namespaced identity, passes that use them in a
// fixed order, and its compiler, which checks the declarations and derives for every used resource its
// lifetime, the barriers between its uses and the exported identities. It knows nothing of any one renderer's
// resources; each graph maps its own names onto identities. Pure values; faults are reported in the
// compiled graph's message, never thrown.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Frelk::Renderer {

// A resource's name: a namespace tag, a value inside it and a validity word. Zero in any of the three names
// nothing.
struct ExtensionResourceIdentity {
    std::uint64_t tag = 0;
    std::uint64_t value = 0;
    std::uint32_t validity = 0;

    bool Valid() const { return tag != 0 && value != 0 && validity != 0; }
    friend bool operator==(const ExtensionResourceIdentity&, const ExtensionResourceIdentity&) = default;
};

// graphProduced: a pass of the graph writes the resource; otherwise it is imported for the frame.
// initialBarrier: an imported resource whose first use needs a barrier from an external write.
struct ExtensionResourceDeclaration {
    ExtensionResourceIdentity identity;
    bool graphProduced = false;
    bool initialBarrier = false;
};

enum class ExtensionResourceAccess : std::uint8_t {
    Read = 0,
    Write = 1,
    ReadWrite = 2,
};

inline bool ExtensionAccessReads(ExtensionResourceAccess access) {
    return access == ExtensionResourceAccess::Read || access == ExtensionResourceAccess::ReadWrite;
}
inline bool ExtensionAccessWrites(ExtensionResourceAccess access) {
    return access == ExtensionResourceAccess::Write || access == ExtensionResourceAccess::ReadWrite;
}

struct ExtensionResourceUse {
    ExtensionResourceIdentity identity;
    ExtensionResourceAccess access = ExtensionResourceAccess::Read;

    friend bool operator==(const ExtensionResourceUse&, const ExtensionResourceUse&) = default;
};

// One pass: a unique non-zero id, its name (for messages), the ids of passes listed before it that it
// depends on, and its uses in declaration order.
struct ExtensionResourcePassDeclaration {
    std::uint64_t id = 0;
    std::string name;
    std::vector<std::uint64_t> dependencies;
    std::vector<ExtensionResourceUse> uses;
};

struct ExtensionResourceGraphInput {
    std::vector<ExtensionResourceDeclaration> resources;
    std::vector<ExtensionResourcePassDeclaration> passes;
    std::vector<ExtensionResourceIdentity> exports;
};

// Pass indexes below are positions in the input's pass list.
struct ExtensionResourceLifetime {
    ExtensionResourceIdentity identity;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t readCount = 0;
    std::uint32_t writeCount = 0;

    friend bool operator==(const ExtensionResourceLifetime&, const ExtensionResourceLifetime&) = default;
};

// The barrier before a use: from the previous using pass (hasPreviousPass) or, for the first use of an
// imported resource that asks for one, from an external write (previousAccess Write, previousPass 0).
struct ExtensionResourceBarrier {
    ExtensionResourceIdentity identity;
    std::uint64_t previousPass = 0;
    bool hasPreviousPass = false;
    std::uint64_t pass = 0;
    ExtensionResourceAccess previousAccess = ExtensionResourceAccess::Read;
    ExtensionResourceAccess access = ExtensionResourceAccess::Read;

    friend bool operator==(const ExtensionResourceBarrier&, const ExtensionResourceBarrier&) = default;
};

// The compiled graph. Lifetimes follow the declaration order of the resources; barriers follow the passes
// and, within a pass, its uses. When message is not empty the lists are not to be used.
struct CompiledExtensionResourceGraph {
    std::size_t passCount = 0;
    std::vector<ExtensionResourceLifetime> lifetimes;
    std::vector<ExtensionResourceBarrier> barriers;
    std::vector<ExtensionResourceIdentity> exports;
    std::string message;

    CompiledExtensionResourceGraph() = default;
    CompiledExtensionResourceGraph(const CompiledExtensionResourceGraph&) = default;
    CompiledExtensionResourceGraph& operator=(const CompiledExtensionResourceGraph&) = default;
    CompiledExtensionResourceGraph(CompiledExtensionResourceGraph&&) noexcept = default;
    CompiledExtensionResourceGraph& operator=(CompiledExtensionResourceGraph&&) noexcept = default;
    ~CompiledExtensionResourceGraph() = default;
};

// Checks, stopping at the first fault: declarations (identity, duplicates, initial barrier only on imported
// resources), pass ids, each pass's uses and dependencies, producer dependencies of graph resource reads,
// ordering of writers, then the exports; then derives lifetimes, barriers and exports.
CompiledExtensionResourceGraph CompileExtensionResourceGraph(const ExtensionResourceGraphInput& input);

}  // namespace Frelk::Renderer
