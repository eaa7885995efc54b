// Resource bytes for display-list commands, from the engine's resource manager or an installed lookup.
#include "frelk/interpreter/GfxResources.h"

#include <utility>

#include "vuri/Context.h"
#include "vuri/resource/ResourceManager.h"

namespace Frelk {

namespace {

// A function-local static is built on first use, so a lookup can be installed even during static
// initialization elsewhere.
GfxResourceLookup& InstalledLookup() {
    static GfxResourceLookup lookup;
    return lookup;
}

constexpr std::size_t kResourcePrefixLength = 7;  // "__VRS__"

}  // namespace

void SetGfxResourceLookup(GfxResourceLookup lookup) {
    InstalledLookup() = std::move(lookup);
}

// The signature prefix is stripped before either source is asked, so an installed lookup sees the
// bare path as well. The lookup has priority, and whatever it returns is final, with no fallback
// to the resource manager.
GfxResourceData GfxResourceByPath(const char* path) {
    if (path == nullptr) {
        return {};
    }
    if (Vuri::ResourceManager::VrsSignatureCheck(path)) {
        path += kResourcePrefixLength;
    }
    if (const auto& lookup = InstalledLookup(); lookup.by_path) {
        return lookup.by_path(path);
    }
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    const auto manager = context != nullptr ? context->GetResourceManager() : nullptr;
    if (manager == nullptr) {
        return {};
    }
    return {static_cast<const std::uint8_t*>(manager->GetResourceRawPointer(path)), manager->GetResourceSize(path)};
}

GfxResourceData GfxResourceByHash(std::uint64_t hash) {
    // The two callbacks are tested separately: a lookup with only by_path set leaves hash requests
    // to the resource manager. Without a context or manager the result is empty.
    if (const auto& lookup = InstalledLookup(); lookup.by_hash) {
        return lookup.by_hash(hash);
    }
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    const auto manager = context != nullptr ? context->GetResourceManager() : nullptr;
    if (manager == nullptr) {
        return {};
    }
    return {static_cast<const std::uint8_t*>(manager->GetResourceRawPointer(hash)), manager->GetResourceSize(hash)};
}

}  // namespace Frelk
