// The folder archive: indexing a directory and serving its files, with every path and link kept inside
// its root.

#include "vuri/resource/archive/FolderArchive.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "vuri/utils/filesystemtools/Directory.h"
#include "vuri/utils/filesystemtools/FileHelper.h"

namespace Vuri {

namespace {

// A path relative to the root that names the root itself or something outside it.
bool LeavesRoot(const std::filesystem::path& relative) {
    const std::string text = relative.generic_string();
    return text.empty() || relative.is_absolute() || text == "." || text == ".." || text.starts_with("../");
}

}  // namespace

FolderArchive::FolderArchive(const std::string& archivePath) : Archive(archivePath) {
    mArchiveBasePath = std::filesystem::path(archivePath).lexically_normal().string();
    if (mArchiveBasePath.empty() || mArchiveBasePath.back() != '/') {
        mArchiveBasePath += '/';
    }
}

FolderArchive::~FolderArchive() {
    SPDLOG_TRACE("destruct folderarchive: {}", GetPath());
}

bool FolderArchive::Open() {
    for (const std::string& file : Directory::ListFiles(mArchiveBasePath)) {
        // Links are resolved, so an alias leading out of the folder shows up as outside it.
        if (!IsInsideRoot(file)) {
            SPDLOG_WARN("Skipping folder archive entry outside archive root: {}", file);
            continue;
        }
        // An alias that stays inside is indexed under its own name, not its target's.
        IndexFile(std::filesystem::path(file).lexically_relative(mArchiveBasePath).string());
    }
    return true;
}

bool FolderArchive::Close() {
    return true;
}

bool FolderArchive::IsInsideRoot(const std::string& fullPath) const {
    std::error_code error;
    // The base path ends in '/'; its parent path is the folder itself.
    const std::filesystem::path root =
        FileHelper::RealPath(std::filesystem::path(mArchiveBasePath).parent_path(), error);
    if (error) {
        return false;
    }
    const std::filesystem::path real = FileHelper::RealPath(fullPath, error);
    return !error && !LeavesRoot(real.lexically_relative(root));
}

std::string FolderArchive::ConfinedPath(const std::string& filePath) const {
    const std::filesystem::path path(filePath);
    if (filePath.empty() || path.has_root_path() || LeavesRoot(path.lexically_normal())) {
        return {};
    }
    const std::string fullPath = mArchiveBasePath + filePath;
    return IsInsideRoot(fullPath) ? fullPath : std::string();
}

std::shared_ptr<File> FolderArchive::LoadFile(const std::string& filePath) {
    return LoadFileRaw(filePath);
}

std::shared_ptr<File> FolderArchive::LoadFile(std::uint64_t hash) {
    return LoadFileRaw(hash);
}

std::shared_ptr<File> FolderArchive::LoadFileRaw(const std::string& filePath) {
    const std::string fullPath = ConfinedPath(filePath);
    if (fullPath.empty()) {
        SPDLOG_ERROR("Refusing to read \"{}\": the path leaves folder archive {}", filePath, mArchiveBasePath);
        return nullptr;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(fullPath, error)) {
        return nullptr;
    }
    const uintmax_t size = std::filesystem::file_size(fullPath, error);
    if (error || size > static_cast<uintmax_t>(INT32_MAX)) {
        SPDLOG_ERROR("Cannot load {} from folder archive {}: files of 2 GiB or more are not supported", filePath,
                     mArchiveBasePath);
        return nullptr;
    }

    auto file = std::make_shared<File>();
    file->Buffer = std::make_shared<std::vector<char>>(FileHelper::ReadAllBytes(fullPath));
    file->IsLoaded = true;
    return file;
}

std::shared_ptr<File> FolderArchive::LoadFileRaw(std::uint64_t hash) {
    const std::string filePath = PathOfHash(hash);
    if (filePath.empty()) {
        return nullptr;
    }
    return LoadFileRaw(filePath);
}

bool FolderArchive::WriteFile(const std::string& filePath, const std::vector<std::uint8_t>& data) {
    const std::string fullPath = ConfinedPath(filePath);
    if (fullPath.empty()) {
        SPDLOG_ERROR("Refusing to write \"{}\": the path leaves folder archive {}", filePath, mArchiveBasePath);
        return false;
    }
    return FileHelper::WriteAllBytes(fullPath, data);
}

}  // namespace Vuri
