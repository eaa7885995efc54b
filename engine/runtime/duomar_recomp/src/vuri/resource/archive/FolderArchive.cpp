#include "vuri/resource/archive/FolderArchive.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "vuri/utils/filesystemtools/Directory.h"
#include "vuri/utils/filesystemtools/FileHelper.h"

namespace Vuri {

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
        std::error_code error;
        // relative() resolves aliases in both paths, so an alias leading out of the folder shows up
        // as a path that climbs out of it.
        std::filesystem::path resolved = std::filesystem::relative(file, mArchiveBasePath, error);
        const std::filesystem::path listed = std::filesystem::path(file).lexically_relative(mArchiveBasePath);
        if (error) {
            resolved = listed;
        }
        const std::string text = resolved.string();
        if (text.empty() || resolved.is_absolute() || text == "." || text == ".." || text.starts_with("../")) {
            SPDLOG_WARN("Skipping folder archive entry outside archive root: {}", file);
            continue;
        }
        // An alias that stays inside is indexed under its own name, not its target's.
        IndexFile(listed.string());
    }
    return true;
}

bool FolderArchive::Close() {
    return true;
}

std::string FolderArchive::ConfinedPath(const std::string& filePath) const {
    const std::filesystem::path path(filePath);
    const std::string normal = path.lexically_normal().string();
    if (filePath.empty() || path.has_root_path() || normal == ".." || normal.starts_with("../")) {
        return {};
    }
    return mArchiveBasePath + filePath;
}

std::shared_ptr<File> FolderArchive::LoadFile(const std::string& filePath) {
    return LoadFileRaw(filePath);
}

std::shared_ptr<File> FolderArchive::LoadFile(uint64_t hash) {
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

std::shared_ptr<File> FolderArchive::LoadFileRaw(uint64_t hash) {
    const std::string filePath = PathOfHash(hash);
    if (filePath.empty()) {
        return nullptr;
    }
    return LoadFileRaw(filePath);
}

bool FolderArchive::WriteFile(const std::string& filePath, const std::vector<uint8_t>& data) {
    const std::string fullPath = ConfinedPath(filePath);
    if (fullPath.empty()) {
        SPDLOG_ERROR("Refusing to write \"{}\": the path leaves folder archive {}", filePath, mArchiveBasePath);
        return false;
    }
    return FileHelper::WriteAllBytes(fullPath, data);
}

}  // namespace Vuri
