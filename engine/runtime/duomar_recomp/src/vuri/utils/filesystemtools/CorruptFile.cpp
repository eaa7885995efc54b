// Moving an unparsable user file aside under a name with the UTC time.

#include "vuri/utils/filesystemtools/CorruptFile.h"

#include <chrono>
#include <ctime>
#include <string>

#include "vuri/utils/filesystemtools/FileHelper.h"

namespace Vuri {

namespace {

// Enough for every corrupt file of one second; beyond that something is wrong with the folder.
constexpr int kMaxNameAttempts = 100;

std::string UtcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof(text), "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text, length);
}

bool Exists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace

std::filesystem::path MoveCorruptFileAside(const std::filesystem::path& path, std::error_code& error) {
    const std::filesystem::path target = FileHelper::ResolveLinks(path, error);
    if (error) {
        return {};
    }
    if (!Exists(target)) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    const std::string base = target.string() + ".corrupt-" + UtcStamp();
    std::filesystem::path aside = base;
    for (int attempt = 2; Exists(aside); ++attempt) {
        if (attempt > kMaxNameAttempts) {
            error = std::make_error_code(std::errc::file_exists);
            return {};
        }
        aside = base + "-" + std::to_string(attempt);
    }
    std::filesystem::rename(target, aside, error);
    return error ? std::filesystem::path() : aside;
}

}  // namespace Vuri
