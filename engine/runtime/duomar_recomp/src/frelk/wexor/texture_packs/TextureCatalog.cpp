#include "frelk/wexor/texture_packs/TextureCatalog.h"

#include <algorithm>
#include <tuple>

namespace Frelk::Wexor {

namespace {

template <typename Record>
auto Key(const Record& record) {
    return std::tuple(record.hash, record.width, record.height);
}

// Inserts the record in key order, or lets `refresh` update the one with its key.
template <typename Record, typename Refresh>
void Upsert(std::vector<Record>& records, const Record& record, Refresh refresh) {
    const auto found = std::lower_bound(records.begin(), records.end(), record,
                                        [](const auto& a, const auto& b) { return Key(a) < Key(b); });
    if (found != records.end() && Key(*found) == Key(record)) {
        refresh(*found);
        return;
    }
    records.insert(found, record);
}

}  // namespace

TextureCatalogRuntime& TextureCatalogRuntime::Instance() {
    static TextureCatalogRuntime catalog;
    return catalog;
}

void TextureCatalogRuntime::Observe(const TextureCatalogEntry& entry) {
    std::lock_guard lock(mutex_);
    Upsert(entries_, entry, [&](TextureCatalogEntry& known) {
        known.format = entry.format;
        known.physicalAddress = entry.physicalAddress;
    });
}

void TextureCatalogRuntime::Observe(std::uint64_t hash, std::uint32_t physicalAddress, std::uint16_t width,
                                    std::uint16_t height, std::uint8_t format) {
    Observe(TextureCatalogEntry{hash, width, height, format, physicalAddress});
}

void TextureCatalogRuntime::AssociateMaterial(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                                              std::uint8_t format, std::uint64_t packHash, bool flag) {
    const TextureCatalogMaterialAssociation association{hash, width, height, format, packHash, flag};
    std::lock_guard lock(mutex_);
    Upsert(associations_, association, [&](TextureCatalogMaterialAssociation& known) { known = association; });
}

std::vector<TextureCatalogMaterialAssociation> TextureCatalogRuntime::Associations() const {
    std::lock_guard lock(mutex_);
    return associations_;
}

std::vector<TextureCatalogEntry> TextureCatalogRuntime::Snapshot() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

}  // namespace Frelk::Wexor
