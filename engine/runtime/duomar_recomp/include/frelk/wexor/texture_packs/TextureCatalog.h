#pragma once
// The catalog of textures the renderer has seen, which the settings pages browse to assign textures to
// reflection materials and grass. An entry is known by its hash and size; observing a texture again
// only refreshes its format. Thread-safe: the renderer observes, the GUI takes sorted snapshots, each
// under the catalog's own mutex.
#include <compare>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Frelk::Wexor {

struct TextureCatalogEntry {
    std::uint64_t hash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;

    friend auto operator<=>(const TextureCatalogEntry&, const TextureCatalogEntry&) = default;
};

// A label shown beside the texture of this hash and size in the catalog browser.
struct TextureCatalogTag {
    std::uint64_t hash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::string label;
};

class TextureCatalogRuntime {
public:
    static TextureCatalogRuntime& Instance();

    // Adds the texture, or refreshes the format of the entry with its hash and size.
    void Observe(const TextureCatalogEntry& entry);
    // Every entry, sorted by hash, then width, height and format.
    std::vector<TextureCatalogEntry> Snapshot() const;

private:
    mutable std::mutex mutex_;
    std::vector<TextureCatalogEntry> entries_;
};

}  // namespace Frelk::Wexor
