/*
 * Turns sizes, file times, folder contents and path text into what the tab shows, keeping no state
 * between calls. The time functions take every clock reading as an argument, so their results
 * depend on nothing else but the local time zone. The folder functions read the disk through error
 * codes, so a folder that is missing or cannot be read gives a shorter or fallback result instead
 * of a filesystem exception.
 */
#include "game/panels/savestate/SavestatePanelText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "game/savestate/SavestateLibrary.h"

namespace WexorNativeGame {

namespace fs = std::filesystem;

std::string SavestateByteCountText(std::uint64_t bytes) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    char text[64] = {};
    if (bytes < kGiB) {
        // The unit is chosen before rounding, so one byte below 1 GiB prints as "1024.0 MB".
        std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(bytes) / static_cast<double>(1u << 20));
    } else {
        std::snprintf(text, sizeof(text), "%.2f GB", static_cast<double>(bytes) / static_cast<double>(kGiB));
    }
    return text;
}

std::string SavestateFileTimeText(fs::file_time_type time, fs::file_time_type fileNow,
                                  std::chrono::system_clock::time_point systemNow) {
    // The file clock may count from another epoch than the system clock, so only the distance to
    // fileNow carries over: a file 90 seconds older than fileNow lands 90 seconds before
    // systemNow.
    const auto offset = std::chrono::duration_cast<std::chrono::microseconds>(time - fileNow);
    const auto system = std::chrono::time_point_cast<std::chrono::microseconds>(systemNow) + offset;
    // floor rounds towards the past on both sides of the epoch: -0.5 s becomes -1, where a plain
    // cast would give 0.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(
        std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>(system)));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool SavestateListingDue(bool force, const fs::path& folder, const fs::path& listedFolder,
                         std::chrono::steady_clock::time_point listedAt, std::chrono::steady_clock::time_point now) {
    return force || folder != listedFolder || now - listedAt >= kSavestateListingInterval;
}

fs::path NearestExistingFolder(const fs::path& start) {
    fs::path p = start;
    std::error_code error;
    while (!p.empty() && !fs::is_directory(p, error)) {
        const fs::path parent = p.parent_path();
        // The parent of a root is the root itself, so without this stop the loop would never end
        // there. A relative "states" that does not exist has an empty parent instead, which leads
        // to the current folder.
        if (parent == p) {
            break;
        }
        p = parent;
    }
    if (p.empty()) {
        p = fs::current_path(error);
    }
    return p;
}

std::vector<fs::directory_entry> SavestateBrowserEntries(const fs::path& folder, bool stateFiles, std::string* error) {
    std::vector<fs::directory_entry> entries;
    if (error != nullptr) {
        error->clear();
    }
    std::error_code failure;
    fs::directory_iterator it(folder, failure);
    // A failed open and a failed step both set failure, which is tested before the iterator is
    // used.
    for (; !failure && it != fs::directory_iterator(); it.increment(failure)) {
        std::error_code ignored;
        // is_directory follows links, so a link to a folder counts as a folder. An entry whose
        // type cannot be read is left out.
        if (it->is_directory(ignored) ||
            (stateFiles && it->is_regular_file(ignored) && it->path().extension().string() == kSavestateExtension)) {
            entries.push_back(*it);
        }
    }
    if (failure && error != nullptr) {
        *error = failure.message();
    }
    std::stable_sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        std::error_code ignored;
        const bool aFolder = a.is_directory(ignored);
        const bool bFolder = b.is_directory(ignored);
        if (aFolder != bFolder) {
            return aFolder;
        }
        return a.path().filename() < b.path().filename();
    });
    return entries;
}

std::string_view CutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    // text[end] is the first byte dropped, readable because limit is below the size here. For the
    // bytes 61 C3 A9 and limit 2 it is A9, so end falls to 1 and just 61 stays.
    std::size_t end = limit;
    // Back off continuation bytes (10xxxxxx) so the cut falls before the character they belong to.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace WexorNativeGame
