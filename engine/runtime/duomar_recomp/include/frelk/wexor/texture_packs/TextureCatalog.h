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
    std::uint32_t physicalAddress = 0;  // where the texture was last seen in guest memory

    friend auto operator<=>(const TextureCatalogEntry&, const TextureCatalogEntry&) = default;
};

// The texture pack's name of a seen texture, as the renderer learnt it when asking for a replacement.
struct TextureCatalogMaterialAssociation {
    std::uint64_t hash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;
    std::uint64_t packHash = 0;
    bool flag = false;  // the pack runtime's second flag of its answer

    friend auto operator<=>(const TextureCatalogMaterialAssociation&,
                            const TextureCatalogMaterialAssociation&) = default;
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

    // Adds the texture, or refreshes the format and address of the entry with its hash and size.
    void Observe(const TextureCatalogEntry& entry);
    void Observe(std::uint64_t hash, std::uint32_t physicalAddress, std::uint16_t width, std::uint16_t height,
                 std::uint8_t format);
    // Records the pack hash of the texture of this hash and size, replacing an earlier association.
    void AssociateMaterial(std::uint64_t hash, std::uint16_t width, std::uint16_t height, std::uint8_t format,
                           std::uint64_t packHash, bool flag);
    // Every entry, sorted by hash, then width, height and format.
    std::vector<TextureCatalogEntry> Snapshot() const;
    // Every association, sorted by hash, then width and height.
    std::vector<TextureCatalogMaterialAssociation> Associations() const;

private:
    mutable std::mutex mutex_;
    std::vector<TextureCatalogEntry> entries_;
    std::vector<TextureCatalogMaterialAssociation> associations_;
};

}  // namespace Frelk::Wexor
