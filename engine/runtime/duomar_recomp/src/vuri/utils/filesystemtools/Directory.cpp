// Recursive file listing for the folder archives.

#include "vuri/utils/filesystemtools/Directory.h"

#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

std::vector<std::string> Directory::ListFiles(const std::string& dir) {
    std::vector<std::string> files;
    if (!std::filesystem::exists(dir)) {
        return files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied)) {
        // is_directory follows aliases, so an alias of a directory is skipped; the iterator does not
        // descend into it either.
        if (!entry.is_directory()) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

void Directory::CreateDirectory(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        SPDLOG_ERROR("Failed to create directory {}: {}", path, error.message());
    }
}
