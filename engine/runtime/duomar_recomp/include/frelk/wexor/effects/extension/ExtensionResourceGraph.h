#pragma once
// The portable extension resource graph: resources named by a namespaced identity, passes that use them in a
// fixed order, and its compiler, which checks the description and derives for every used resource its
// lifetime, the barriers between its uses and the exported identities. It knows nothing of any one renderer's
// resources; each client maps its own names onto identities. Pure values; faults are reported in the
// compiled graph's error, never thrown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Frelk::Renderer {

// A resource's name: the client's 8-character namespace tag, the resource number inside it and a version.
// Complete when all three are non-zero; only complete identities name anything.
struct ExtensionResourceIdentity {
    std::uint64_t namespaceTag = 0;
    std::uint64_t value = 0;
    std::uint32_t version = 0;

    bool Complete() const { return namespaceTag != 0 && value != 0 && version != 0; }
    friend bool operator==(const ExtensionResourceIdentity&, const ExtensionResourceIdentity&) = default;
};

// Hash-combine with the 64-bit golden-ratio constant, for the compiler's lookup maps.
struct ExtensionResourceIdentityHash {
    std::uint64_t operator()(const ExtensionResourceIdentity& identity) const noexcept;
};

enum class ExtensionResourceAccess : std::uint8_t {
    Read = 0,
    Write = 1,
    ReadWrite = 2,
};

// A value outside the three neither reads nor writes.
inline bool ExtensionAccessReads(ExtensionResourceAccess access) {
    return access == ExtensionResourceAccess::Read || access == ExtensionResourceAccess::ReadWrite;
}
inline bool ExtensionAccessWrites(ExtensionResourceAccess access) {
    return access == ExtensionResourceAccess::Write || access == ExtensionResourceAccess::ReadWrite;
}

// producedByGraph: a pass of the graph writes the resource; otherwise it is imported for the frame.
// initialBarrier 1: an imported resource whose first use needs a barrier from an external write.
struct ExtensionResourceDeclaration {
    ExtensionResourceIdentity resource;
    bool producedByGraph = false;
    std::uint8_t initialBarrier = 0;
};

struct ExtensionResourceUse {
    ExtensionResourceIdentity resource;
    ExtensionResourceAccess access = ExtensionResourceAccess::Read;

    friend bool operator==(const ExtensionResourceUse&, const ExtensionResourceUse&) = default;
};

// One pass: a unique non-zero id, its name (for messages only), the ids of passes listed before it that it
// depends on, and its uses.
struct ExtensionResourcePassDeclaration {
    std::uint64_t id = 0;
    std::string name;
    std::vector<std::uint64_t> dependencies;
    std::vector<ExtensionResourceUse> uses;
};

// Passes in execution order: a pass's position is its pass index.
struct ExtensionResourceGraphInput {
    std::vector<ExtensionResourceDeclaration> declarations;
    std::vector<ExtensionResourcePassDeclaration> passes;
    std::vector<ExtensionResourceIdentity> exports;
};

// lastPass is passCount for an exported resource, whose export also counts as one more read.
struct ExtensionResourceLifetime {
    ExtensionResourceIdentity resource;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t readCount = 0;
    std::uint32_t writeCount = 0;

    friend bool operator==(const ExtensionResourceLifetime&, const ExtensionResourceLifetime&) = default;
};

// The barrier before an access: from the previous access or, for the first use of an imported resource that
// asks for one, from an external write (no previous pass, previousAccess Write).
struct ExtensionResourceBarrier {
    ExtensionResourceIdentity resource;
    std::optional<std::uint64_t> previousPass;
    std::uint64_t pass = 0;
    ExtensionResourceAccess previousAccess = ExtensionResourceAccess::Write;
    ExtensionResourceAccess access = ExtensionResourceAccess::Read;

    friend bool operator==(const ExtensionResourceBarrier&, const ExtensionResourceBarrier&) = default;
};

// Lifetimes in order of first use, barriers in pass and use order, exports in input order. A non-empty
// error makes every other field except passCount meaningless.
struct CompiledExtensionResourceGraph {
    std::uint64_t passCount = 0;
    std::vector<ExtensionResourceLifetime> lifetimes;
    std::vector<ExtensionResourceBarrier> barriers;
    std::vector<ExtensionResourceIdentity> exports;
    std::string error;

    CompiledExtensionResourceGraph() = default;
    CompiledExtensionResourceGraph(const CompiledExtensionResourceGraph&) = default;
    CompiledExtensionResourceGraph& operator=(const CompiledExtensionResourceGraph&) = default;
    CompiledExtensionResourceGraph(CompiledExtensionResourceGraph&&) noexcept = default;
    CompiledExtensionResourceGraph& operator=(CompiledExtensionResourceGraph&&) noexcept = default;
    ~CompiledExtensionResourceGraph() = default;
};

// Checks, stopping at the first fault: the declarations, the pass ids and each pass's uses, the dependency
// lists (which must already be in order: nothing is reordered), then every access in pass order (deriving
// lifetimes and barriers, checking producers of graph resource reads and the order of writers), then the
// exports.
CompiledExtensionResourceGraph CompileExtensionResourceGraph(const ExtensionResourceGraphInput& input);

}  // namespace Frelk::Renderer
