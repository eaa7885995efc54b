#pragma once
// Finished world placements on disk, one "GRCACHE1" file per placement key in a folder of their own, so
// that a surface seen again (another visit, another run) loads instead of rebuilding. Every placement
// loaded or stored passes a structural check first, so a damaged or foreign file never reaches the
// renderer. The folder is bounded in bytes and files; the least recently used files go first.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"

namespace Frelk::Wexor {

struct GrassPlacementDiskKey {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    friend bool operator==(const GrassPlacementDiskKey&, const GrassPlacementDiskKey&) = default;
};

// The calling thread's figures of its latest Load.
struct GrassPlacementDiskLoadTiming {
    double mutexWaitMs = 0.0;
    double readMs = 0.0;
    double validateMs = 0.0;
    std::uint64_t bytes = 0;
};
GrassPlacementDiskLoadTiming& GrassLastPlacementDiskLoadTiming();

inline constexpr std::uint64_t kGrassPlacementFileHeaderBytes = 224;
inline constexpr std::uint64_t kGrassPlacementFileMaxBytes = 536870912;  // 512 MiB, header included

struct GrassPersistentPlacementCache {
    std::filesystem::path directory;  // empty: no disk tier
    std::uint64_t maxBytes = 0;       // for the folder's ".grass" files together, and for one file
    std::uint64_t maxFiles = 0;       // 0: never store

    // directory / "%016llx-%016llx.grass"; empty with an empty directory.
    std::filesystem::path Path(const GrassPlacementDiskKey& key) const;
    // Null when there is no usable file. `rejected` (may be null) is true when a file existed and was not
    // used; such a file stays on disk until a store of its key replaces it. A used file's time is renewed.
    std::shared_ptr<GrassWorldPlacement> Load(const GrassPlacementDiskKey& key, bool* rejected) const;
    // True once the file is in place under its final name (even when the eviction after it failed).
    bool Store(const GrassPlacementDiskKey& key, const GrassWorldPlacement& placement) const;
};

// Whether every index and count of the placement stays inside its arrays and every float that matters
// is finite.
bool Validate(const GrassWorldPlacement& placement);

// Removes temporaries of the store's pattern left in `directory` by other processes (a crash mid-store);
// the folder lock keeps one runtime per data folder, so those are never live. Errors are ignored.
void RemoveStaleGrassPlacementTemporaries(const std::filesystem::path& directory);

}  // namespace Frelk::Wexor
