#pragma once

// The interior-sun prebuild: the room shadow shells of every room file and setup of the game's RomFS image,
// built without booting the game and stored in the renderer cache directory under the keys the room
// shadow shell worker looks for (the room's content fingerprint and its interior verdict). Rooms and
// setups of equal content and verdict share one job; jobs run on worker threads, biggest first. The
// result is the manifest "kestrowe_interior_sun_v1", one entry per room and setup. A mask table of earlier
// interior results may be loaded and one exported.
//
// Failures are std::runtime_error: the RomFS reader's, the mask table's and the file system's pass through
// unchanged; a failure inside a worker stops every worker from starting another job and ends the run with
// its message. Problems of single rooms are no failures but entries with a reason. A failed run exports no
// table. One line per room and setup built in the run goes to standard error, always.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frelk/wexor/shadows/rooms/RoomShadowShellBuilder.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace WexorNativeGame {

inline constexpr const char* kInteriorSunBoundExceeded = "interior-sun work or memory bound exceeded";

// One room file and setup, in discovery order.
struct Visit {
    std::string room;  // the room file's name
    std::uint32_t setup = 0;
    bool interior = false;
    std::uint64_t fingerprint = 0;  // the content fingerprint; the sun fingerprint without captured models
    std::optional<std::size_t> job;
    bool reused = false;  // the job was made for an earlier visit
    std::string reason;   // why the models could not be captured; without a job only
};

// One distinct (content fingerprint, interior) pair whose models were captured.
struct RoomJob {
    std::uint64_t fingerprint = 0;
    bool interior = false;
    bool usable = true;  // every model parsed completely, at most 500,000 triangles in all
    std::vector<Frelk::RendererDuomar::RoomShadowTriangle> triangles;  // emptied when the job is done
    std::string status = "fallback";                                   // then "hit", "precomputed" or "built"
    std::string reason;                                                // why there is no shell
    std::shared_ptr<const Frelk::RendererDuomar::RoomShadowShell> shell;
    Frelk::RendererDuomar::RoomInteriorSunStats stats{};
    double ms = 0.0;  // capture and parsing, then the worker's time
};

// `maskTable` and `exportMaskTable` may be empty (none to load, none to write) and may name one file.
// `nameTemporary` names the temporary of the export's atomic write.
nlohmann::json PrebuildInteriorSun(const std::filesystem::path& romfs, const std::filesystem::path& cacheDirectory,
                                   const std::filesystem::path& maskTable, const std::filesystem::path& exportMaskTable,
                                   const Vuri::TemporaryNamer& nameTemporary = Vuri::ProcessTemporaryName);

}  // namespace WexorNativeGame
