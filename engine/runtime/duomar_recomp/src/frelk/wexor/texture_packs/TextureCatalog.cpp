#include "frelk/wexor/texture_packs/TextureCatalog.h"

#include <algorithm>
#include <tuple>

namespace Frelk::Wexor {

namespace {

auto Key(const TextureCatalogEntry& entry) {
    return std::tuple(entry.hash, entry.width, entry.height);
}

}  // namespace

TextureCatalogRuntime& TextureCatalogRuntime::Instance() {
    static TextureCatalogRuntime catalog;
    return catalog;
}

void TextureCatalogRuntime::Observe(const TextureCatalogEntry& entry) {
    std::lock_guard lock(mutex_);
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), entry,
                                        [](const auto& a, const auto& b) { return Key(a) < Key(b); });
    if (found != entries_.end() && Key(*found) == Key(entry)) {
        found->format = entry.format;
        return;
    }
    entries_.insert(found, entry);
}

std::vector<TextureCatalogEntry> TextureCatalogRuntime::Snapshot() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

}  // namespace Frelk::Wexor
