#pragma once
// The catalog of textures the renderer has seen, which the settings pages and the material editor browse
// to pick a texture. An entry is known by its hash, size and format; observing a texture again refreshes
// its address and counts the observation. Thread-safe: the renderer observes and associates, the GUI
// takes sorted snapshots, each under the catalog's own mutex. The selection functions below work on the
// caller's copies and take no lock.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Frelk::Wexor {

struct TextureCatalogEntry {
    std::uint64_t hash = 0;     // base-level content hash
    std::uint32_t address = 0;  // guest address at the most recent observation
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;
    std::uint64_t observations = 0;
    std::uint64_t materialHash = 0;  // the texture pack's name of the texture, once associated
    bool hasMaterialHash = false;
    bool useNewHash = true;  // whether `materialHash` is of the pack's newer hash kind

    friend bool operator==(const TextureCatalogEntry&, const TextureCatalogEntry&) = default;
};

// What tells two catalog entries apart.
struct TextureCatalogIdentity {
    std::uint64_t hash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;

    friend bool operator==(const TextureCatalogIdentity&, const TextureCatalogIdentity&) = default;
};

TextureCatalogIdentity TextureCatalogIdentityOf(const TextureCatalogEntry& entry);

// A label shown beside the texture of this hash and size in the catalog browser; a width or height of 0
// labels every width or height of the hash.
struct TextureCatalogTag {
    std::uint64_t hash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::string label;
};

enum class TextureCatalogSortMode : std::uint8_t {
    MostObserved = 0,
    LargestFirst = 1,
    Hash = 2,
    AssignedFirst = 3,
};

// What a catalog browser remembers between frames; each tool that embeds one owns its own.
struct TextureCatalogSelectionState {
    TextureCatalogSortMode sortMode = TextureCatalogSortMode::MostObserved;
    std::optional<TextureCatalogIdentity> selected;
    std::vector<TextureCatalogEntry> popupEntries;  // the list frozen while the drop-down is open
};

class TextureCatalogRuntime {
public:
    static TextureCatalogRuntime& Instance();

    // Adds the texture with one observation, or refreshes the address of the entry of its identity and
    // counts one more observation; the material fields stay.
    void Observe(std::uint64_t hash, std::uint32_t address, std::uint16_t width, std::uint16_t height,
                 std::uint8_t format);
    // Attaches the pack hash to the entry of this identity; a texture not observed yet is left alone.
    void AssociateMaterial(std::uint64_t hash, std::uint16_t width, std::uint16_t height, std::uint8_t format,
                           std::uint64_t materialHash, bool useNewHash);
    // Every entry, most observed first, equal counts by ascending hash.
    std::vector<TextureCatalogEntry> Snapshot() const;
    void Clear();

private:
    // A slot of the identity index: the content hash, to skip most other identities without reading
    // their entry, and the entry's position + 1 (0 for a free slot).
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t entry = 0;
    };

    TextureCatalogEntry* Find(const TextureCatalogIdentity& identity);
    void Place(std::uint64_t hash, std::size_t entry);
    void GrowIndex();

    mutable std::mutex mutex_;
    std::vector<TextureCatalogEntry> entries_;  // in order of first observation
    // Observe runs on every texture lookup of the draw path: an open-addressed index from identity to
    // entry (linear probing, at most half full) finds a texture in about one probe whatever the size.
    std::vector<Slot> slots_;
    unsigned slotBits_ = 0;
};

bool IsTextureCatalogEntrySelected(const TextureCatalogSelectionState& state, const TextureCatalogEntry& entry);
void SelectTextureCatalogEntry(TextureCatalogSelectionState& state, const TextureCatalogEntry& entry);

// Stable sort by the mode's key, then more observations, smaller hash, width, height and format.
// `AssignedFirst` puts the entries whose hash is among `assignedHashes` first.
std::vector<TextureCatalogEntry> SortTextureCatalogEntries(std::vector<TextureCatalogEntry> entries,
                                                           TextureCatalogSortMode mode,
                                                           std::span<const std::uint64_t> assignedHashes);

// Keeps the remembered selection when it is still listed; otherwise selects the first entry of the first
// preferred hash that has one, else the first entry. An empty list clears the selection.
std::optional<TextureCatalogEntry> ResolveTextureCatalogSelection(TextureCatalogSelectionState& state,
                                                                  std::span<const TextureCatalogEntry> entries,
                                                                  std::span<const std::uint64_t> preferredHashes);

// Moves the selection `delta` places through `entries`, wrapping around at both ends.
std::optional<TextureCatalogEntry> MoveTextureCatalogSelection(TextureCatalogSelectionState& state,
                                                               std::span<const TextureCatalogEntry> entries,
                                                               std::int32_t delta);

}  // namespace Frelk::Wexor
