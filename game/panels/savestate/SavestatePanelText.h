#pragma once

// The display texts and rules of the "Save states" tab as plain functions, so that they are checked
// without drawing: byte counts, file times, when the state folder is listed again, where the browser
// opens, what it lists and in which order, and the path text it edits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace WexorNativeGame {

// "%.1f MB" of bytes / 2^20 below 1 GiB, else "%.2f GB" of bytes / 2^30.
std::string SavestateByteCountText(std::uint64_t bytes);

// The file time on the system clock (file time - file now + system now, in whole microseconds), in
// local time as "%Y-%m-%d %H:%M:%S".
std::string SavestateFileTimeText(std::filesystem::file_time_type time, std::filesystem::file_time_type fileNow,
                                  std::chrono::system_clock::time_point systemNow);

// The listing is read again unless it shows the same folder and is younger than 2 seconds.
inline constexpr std::chrono::nanoseconds kSavestateListingInterval = std::chrono::seconds(2);
bool SavestateListingDue(bool force, const std::filesystem::path& folder, const std::filesystem::path& listedFolder,
                         std::chrono::steady_clock::time_point listedAt, std::chrono::steady_clock::time_point now);

// The nearest existing folder at or above `start` (links resolved); the current folder when none is.
std::filesystem::path NearestExistingFolder(const std::filesystem::path& start);

// A browser's view of a folder: its subfolders, and with `stateFiles` its ".wexorsav" files too; folders
// first, each group by name. An error opening or reading the folder ends the list with the system's
// message in `error` (cleared otherwise); the entries read before it stay.
std::vector<std::filesystem::directory_entry> SavestateBrowserEntries(const std::filesystem::path& folder,
                                                                      bool stateFiles, std::string* error);

// `text` cut to at most `limit` bytes, never inside a UTF-8 character.
std::string_view CutUtf8(std::string_view text, std::size_t limit);

}  // namespace WexorNativeGame
