/*
 * Counts the textures seen by the draw path and keeps a user's selection among them. Observe adds
 * or updates entries in a vector, and an open-addressed slot table finds an entry again by hash,
 * width, height and format. A mutex guards both containers, and the slot table can be rebuilt from
 * the vector. Readers take a sorted copy through Snapshot. The free functions at the end work on
 * such copies and on a selection state owned by the caller, so they take no lock.
 */
#include "frelk/wexor/texture_packs/TextureCatalog.h"

#include <algorithm>
#include <tuple>

namespace Frelk::Wexor {

namespace {

// More observations first, then ascending hash, width, height and format.
bool CommonChainLess(const TextureCatalogEntry& a, const TextureCatalogEntry& b) {
    if (a.observations != b.observations) {
        return a.observations > b.observations;
    }
    // The tuples compare field by field in the order given, so two entries tie here only if their
    // whole identity is equal, and sorting with this chain gives the same order on each run.
    return std::tuple(a.hash, a.width, a.height, a.format) < std::tuple(b.hash, b.width, b.height, b.format);
}

// The identity's home slot among 2^bits: Fibonacci hashing, so that small or sequential hashes spread too.
std::size_t HomeSlot(std::uint64_t hash, std::uint16_t width, std::uint16_t height, std::uint8_t format,
                     unsigned bits) {
    // The three fields occupy separate bits: format 0 to 7, height 8 to 23, width 24 to 39. For 64
    // x 32 in format 6 the shape is 0x40002006, and different shapes never give the same value.
    const std::uint64_t shape = std::uint64_t{width} << 24 | std::uint64_t{height} << 8 | std::uint64_t{format};
    const std::uint64_t mixed = (hash ^ (shape * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    // The top bits are taken because a multiplication mixes those best. bits must be 1 to 63: with
    // 0 the shift would be by 64, which is undefined, so callers must not come here while the
    // table is empty.
    return static_cast<std::size_t>(mixed >> (64 - bits));
}

// Widened before multiplying: 16-bit operands would be promoted to int, and 65535 * 65535 does not
// fit there.
std::uint64_t Area(const TextureCatalogEntry& entry) {
    return std::uint64_t{entry.width} * std::uint64_t{entry.height};
}

}  // namespace

TextureCatalogIdentity TextureCatalogIdentityOf(const TextureCatalogEntry& entry) {
    return {entry.hash, entry.width, entry.height, entry.format};
}

TextureCatalogRuntime& TextureCatalogRuntime::Instance() {
    // Built on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static TextureCatalogRuntime catalog;
    return catalog;
}

// The identity has exactly the fields Find compares.
static_assert(
    [] {
        // A structured binding must name exactly as many fields as the type has, so adding or
        // removing one stops the build here.
        [[maybe_unused]] const auto [hash, width, height, format] = TextureCatalogIdentity{};
        return true;
    }(),
    "Find compares the identity's four fields one by one: compare a new one there as well");

// Inline, and comparing the fields in place, because Observe runs it on every texture lookup of the draw
// path: a call there would cost more than the probe itself.
inline TextureCatalogEntry* TextureCatalogRuntime::Find(const TextureCatalogIdentity& identity) {
    // Before the first Observe and after Clear there are no slots, and neither the mask nor
    // HomeSlot would work with a size of 0.
    if (slots_.empty()) {
        return nullptr;
    }
    // The table size is a power of two, so the mask wraps the probe: with 16 slots, slot 15 is
    // followed by slot 0.
    const std::size_t mask = slots_.size() - 1;
    // Linear probing without an end condition. It stops because Observe keeps at least half of the
    // slots empty, so an unknown identity meets an empty one. The caller must hold mutex_, and the
    // returned pointer is good only until entries_ next changes.
    for (std::size_t i = HomeSlot(identity.hash, identity.width, identity.height, identity.format, slotBits_);;
         i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entry == 0) {
            return nullptr;
        }
        // The hash copy in the slot spares a visit to entries_ for most foreign entries. Equal
        // hashes still need the full comparison, since one hash may occur with several sizes or
        // formats.
        if (slot.hash == identity.hash) {
            // Slots store the index plus one, because 0 marks an empty slot.
            TextureCatalogEntry& entry = entries_[slot.entry - 1];
            if (entry.hash == identity.hash && entry.width == identity.width && entry.height == identity.height &&
                entry.format == identity.format) {
                return &entry;
            }
        }
    }
}

// Takes the first free slot from the home slot on, without looking for duplicates. The caller must
// know that the identity is not indexed yet, that entries_ already holds it, and that a slot is
// free.
void TextureCatalogRuntime::Place(std::uint64_t hash, std::size_t entry) {
    const TextureCatalogEntry& placed = entries_[entry - 1];
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = HomeSlot(hash, placed.width, placed.height, placed.format, slotBits_);
    while (slots_[i].entry != 0) {
        i = (i + 1) & mask;
    }
    slots_[i] = {hash, entry};
}

void TextureCatalogRuntime::GrowIndex() {
    // The first table has 16 slots and each later one twice as many as before.
    const unsigned bits = slotBits_ == 0 ? 4 : slotBits_ + 1;
    std::vector<Slot> grown(std::size_t{1} << bits);  // may throw: the old index stays whole
    slots_.swap(grown);
    // Must be set before the loop, because Place computes home slots from slotBits_ and the new
    // table size together.
    slotBits_ = bits;
    // A home slot depends on the number of bits, so old positions are worthless and each entry is
    // placed afresh.
    for (std::size_t entry = 1; entry <= entries_.size(); ++entry) {
        Place(entries_[entry - 1].hash, entry);
    }
}

void TextureCatalogRuntime::Observe(std::uint64_t hash, std::uint32_t address, std::uint16_t width,
                                    std::uint16_t height, std::uint8_t format) {
    std::lock_guard lock(mutex_);
    if (TextureCatalogEntry* known = Find({hash, width, height, format})) {
        // The address is not part of the identity: a texture that moves in memory stays one entry,
        // which shows its latest address.
        known->address = address;
        ++known->observations;
        return;
    }
    // Keeps the table at most half full, counting the entry about to be added. The eighth entry
    // gives 16 > 16, which is false, and fits in 16 slots; the ninth gives 18 > 16 and grows the
    // table to 32.
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        GrowIndex();
    }
    TextureCatalogEntry entry;
    entry.hash = hash;
    entry.address = address;
    entry.width = width;
    entry.height = height;
    entry.format = format;
    entry.observations = 1;
    entries_.push_back(entry);  // may throw: the index does not know the entry yet
    Place(hash, entries_.size());
}

void TextureCatalogRuntime::AssociateMaterial(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                                              std::uint8_t format, std::uint64_t materialHash, bool useNewHash) {
    std::lock_guard lock(mutex_);
    // An identity that has not been observed is ignored, so a material can be attached only after
    // Observe has seen the texture.
    if (TextureCatalogEntry* known = Find({hash, width, height, format})) {
        known->materialHash = materialHash;
        known->hasMaterialHash = true;
        known->useNewHash = useNewHash;
    }
}

std::vector<TextureCatalogEntry> TextureCatalogRuntime::Snapshot() const {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so the caller gets one consistent state and can go on using it while
    // Observe runs.
    std::vector<TextureCatalogEntry> copy = entries_;
    std::sort(copy.begin(), copy.end(), [](const TextureCatalogEntry& a, const TextureCatalogEntry& b) {
        if (a.observations != b.observations) {
            return a.observations > b.observations;
        }
        return a.hash < b.hash;
    });
    return copy;
}

void TextureCatalogRuntime::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    slots_.clear();
    // Goes with the emptied slots: the next Observe starts again with a table of 16.
    slotBits_ = 0;
}

bool IsTextureCatalogEntrySelected(const TextureCatalogSelectionState& state, const TextureCatalogEntry& entry) {
    // Compares identities and not whole entries, so a selection still matches after a newer
    // snapshot has changed the address or the count.
    return state.selected && *state.selected == TextureCatalogIdentityOf(entry);
}

void SelectTextureCatalogEntry(TextureCatalogSelectionState& state, const TextureCatalogEntry& entry) {
    state.selected = TextureCatalogIdentityOf(entry);
}

std::vector<TextureCatalogEntry> SortTextureCatalogEntries(std::vector<TextureCatalogEntry> entries,
                                                           TextureCatalogSortMode mode,
                                                           std::span<const std::uint64_t> assignedHashes) {
    // A linear search that runs up to twice per comparison in AssignedFirst mode, so its cost
    // grows with the length of assignedHashes.
    const auto assigned = [&](const TextureCatalogEntry& entry) {
        return std::find(assignedHashes.begin(), assignedHashes.end(), entry.hash) != assignedHashes.end();
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const TextureCatalogEntry& a, const TextureCatalogEntry& b) {
        switch (mode) {
            case TextureCatalogSortMode::LargestFirst:
                if (Area(a) != Area(b)) {
                    return Area(a) > Area(b);
                }
                break;
            case TextureCatalogSortMode::Hash:
                if (a.hash != b.hash) {
                    return a.hash < b.hash;
                }
                break;
            case TextureCatalogSortMode::AssignedFirst: {
                const bool aAssigned = assigned(a);
                // Decides only when exactly one of the two is assigned; two assigned or two
                // unassigned entries fall through to the common order.
                if (aAssigned != assigned(b)) {
                    return aAssigned;
                }
                break;
            }
            case TextureCatalogSortMode::MostObserved:
            default:
                break;
        }
        return CommonChainLess(a, b);
    });
    return entries;
}

std::optional<TextureCatalogEntry> ResolveTextureCatalogSelection(TextureCatalogSelectionState& state,
                                                                  std::span<const TextureCatalogEntry> entries,
                                                                  std::span<const std::uint64_t> preferredHashes) {
    if (entries.empty()) {
        // An empty list also forgets the selection, so a list that fills up again later starts
        // from the preferred hashes.
        state.selected.reset();
        return std::nullopt;
    }
    const TextureCatalogEntry* chosen = nullptr;
    if (state.selected) {
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const TextureCatalogEntry& entry) {
            return IsTextureCatalogEntrySelected(state, entry);
        });
        if (found != entries.end()) {
            chosen = &*found;
        }
    }
    // Runs only if the old selection is gone. The outer loop goes over the preferences, so the
    // earliest preferred hash wins, wherever its entry stands in the list.
    for (std::size_t i = 0; chosen == nullptr && i < preferredHashes.size(); ++i) {
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const TextureCatalogEntry& entry) {
            return entry.hash == preferredHashes[i];
        });
        if (found != entries.end()) {
            chosen = &*found;
        }
    }
    if (chosen == nullptr) {
        chosen = &entries.front();
    }
    SelectTextureCatalogEntry(state, *chosen);
    return *chosen;
}

std::optional<TextureCatalogEntry> MoveTextureCatalogSelection(TextureCatalogSelectionState& state,
                                                               std::span<const TextureCatalogEntry> entries,
                                                               std::int32_t delta) {
    // Puts the selection on an entry of this list first, so a move after the selected texture has
    // vanished starts from its replacement.
    if (!ResolveTextureCatalogSelection(state, entries, {})) {
        return std::nullopt;
    }
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const TextureCatalogEntry& entry) {
        return IsTextureCatalogEntrySelected(state, entry);
    });
    const auto n = static_cast<std::int64_t>(entries.size());
    const std::int64_t i = found == entries.end() ? 0 : found - entries.begin();
    // Wraps at both ends. The remainder of delta lies between -(n - 1) and n - 1, so adding n
    // keeps the sum positive. With n = 5, i = 1 and delta = -7 the remainder is -2, the sum is 4,
    // and entry 4 is selected.
    const std::size_t next = static_cast<std::size_t>((i + n + std::int64_t{delta} % n) % n);
    SelectTextureCatalogEntry(state, entries[next]);
    return entries[next];
}

}  // namespace Frelk::Wexor
