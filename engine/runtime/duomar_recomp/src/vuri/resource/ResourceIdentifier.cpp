// Resource cache keys: equality and hashing over path, owner and archive.

#include "vuri/resource/ResourceIdentifier.h"

#include <functional>

#include "vuri/resource/archive/Archive.h"
#include "vuri/utils/VuriMath.h"

namespace Vuri {

// Identifies a cached resource by path, owner and archive. The hash is computed once, in the
// constructor body after the members are set, and GetHash returns that stored value, so changing a
// field later would leave it stale.
ResourceIdentifier::ResourceIdentifier(const std::string& path, std::uintptr_t owner, std::shared_ptr<Archive> parent)
    : Path(path), Owner(owner), Parent(std::move(parent)) {
    mHash = CalculateHash();
}

ResourceIdentifier::ResourceIdentifier(std::string&& path, std::uintptr_t owner, std::shared_ptr<Archive> parent)
    : Path(std::move(path)), Owner(owner), Parent(std::move(parent)) {
    mHash = CalculateHash();
}

bool ResourceIdentifier::operator==(const ResourceIdentifier& other) const {
    // Archives are compared by pointer but hashed by path. Two archive objects with one path give
    // equal hashes and unequal keys, which a hash table allows; equal keys still always hash
    // alike.
    return Owner == other.Owner && Path == other.Path && Parent == other.Parent;
}

std::size_t ResourceIdentifier::GetHash() const {
    return mHash;
}

std::size_t ResourceIdentifier::CalculateHash() {
    std::size_t hash = std::hash<std::string>{}(Path);
    hash = Math::HashCombine(hash, Owner);
    // A key without an archive hashes path and owner only.
    if (Parent != nullptr) {
        hash = Math::HashCombine(hash, std::hash<std::string>{}(Parent->GetPath()));
    }
    return hash;
}

ResourceFilter::ResourceFilter(const std::list<std::string>& includeMasks, const std::list<std::string>& excludeMasks,
                               std::uintptr_t owner, std::shared_ptr<Archive> parent)
    : IncludeMasks(includeMasks), ExcludeMasks(excludeMasks), Owner(owner), Parent(std::move(parent)) {}

}  // namespace Vuri
