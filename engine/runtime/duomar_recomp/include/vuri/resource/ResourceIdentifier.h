#pragma once

// The cache key of a resource: its path, the owner tag the caller chose and the archive it must
// come from (none means the whole virtual file system).

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace Vuri {

class Archive;

struct ResourceIdentifier {
    ResourceIdentifier(const std::string& path, std::uintptr_t owner, std::shared_ptr<Archive> parent);
    ResourceIdentifier(std::string&& path, std::uintptr_t owner, std::shared_ptr<Archive> parent);

    bool operator==(const ResourceIdentifier& other) const;
    std::size_t GetHash() const;

    std::string Path;
    std::uintptr_t Owner;
    std::shared_ptr<Archive> Parent;

private:
    std::size_t CalculateHash();

    std::size_t mHash;
};

struct ResourceIdentifierHash {
    std::size_t operator()(const ResourceIdentifier& identifier) const { return identifier.GetHash(); }
};

// The selection of a batch operation: glob masks over the virtual file system, and the owner and
// archive the selected resources are loaded for.
struct ResourceFilter {
    ResourceFilter(const std::list<std::string>& includeMasks, const std::list<std::string>& excludeMasks,
                   std::uintptr_t owner, std::shared_ptr<Archive> parent);

    std::list<std::string> IncludeMasks;
    std::list<std::string> ExcludeMasks;
    std::uintptr_t Owner;
    std::shared_ptr<Archive> Parent;
};

}  // namespace Vuri
