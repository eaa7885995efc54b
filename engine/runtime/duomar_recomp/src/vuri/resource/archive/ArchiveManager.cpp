// The archive manager: finding archives by extension, loading them and merging their indexes.

#include "vuri/resource/archive/ArchiveManager.h"

#include <algorithm>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "vuri/resource/archive/Archive.h"
#include "vuri/resource/archive/FolderArchive.h"
#include "vuri/resource/archive/V2sArchive.h"
#include "vuri/utils/Crc64.h"
#include "vuri/utils/Glob.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

namespace {

// Tested in this order, without regard to case.
const char* const kArchiveExtensions[] = {".vrs", ".zip", ".mpq", ".v2s"};

// extension() includes the dot, and case is ignored, so "DATA.ZIP" is accepted. A file named just
// ".zip" has an empty extension by the rules of std::filesystem and is not.
bool HasArchiveExtension(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return std::any_of(std::begin(kArchiveExtensions), std::end(kArchiveExtensions),
                       [&](const char* accepted) { return StringHelper::IEquals(extension, accepted); });
}

// A path containing ":/" counts as already rooted and is only normalised: "disk:/data/../a.zip"
// loses its "data/.." part. absolute() would put the current directory in front of it on platforms
// where such a prefix is not a root.
std::string ResolveArchivePath(const std::filesystem::path& path) {
    if (path.string().find(":/") != std::string::npos) {
        return path.lexically_normal().string();
    }
    return std::filesystem::absolute(path).string();
}

}  // namespace

ArchiveManager::~ArchiveManager() {
    SPDLOG_TRACE("destruct archive manager");
    SetArchives(nullptr);
}

void ArchiveManager::Init(const std::vector<std::string>& archivePaths) {
    Init(archivePaths, {});
}

void ArchiveManager::Init(const std::vector<std::string>& archivePaths,
                          const std::unordered_set<std::uint32_t>& validGameVersions) {
    // Stored before an archive is added, since IsGameVersionValid is asked while archives load and
    // again in AddArchive.
    mValidGameVersions = validGameVersions;
    // The order of this list sets the precedence, with later archives winning. An archive that is
    // refused is skipped and the following ones are still added.
    for (const std::string& archivePath : GetArchiveListInPaths(archivePaths)) {
        AddArchive(archivePath);
    }
}

// A directory stands for the archive files directly inside it or, when it has none, for itself.
// Subdirectories are not searched. A file that is named explicitly is taken whatever its
// extension.
std::vector<std::string> ArchiveManager::GetArchiveListInPaths(const std::vector<std::string>& archivePaths) {
    std::vector<std::string> result;
    for (const std::string& archivePath : archivePaths) {
        if (archivePath.empty()) {
            SPDLOG_WARN("No archive path supplied");
            continue;
        }

        const std::filesystem::path path(archivePath);
        if (std::filesystem::is_directory(path)) {
            // Sorted by name, so precedence among the archive files of one directory does not depend
            // on the order the file system happens to list them.
            std::vector<std::filesystem::path> entries;
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                entries.push_back(entry.path());
            }
            std::sort(entries.begin(), entries.end());

            bool foundArchive = false;
            for (const auto& entry : entries) {
                if (HasArchiveExtension(entry)) {
                    result.push_back(ResolveArchivePath(entry));
                    foundArchive = true;
                }
            }
            if (!foundArchive) {
                result.push_back(ResolveArchivePath(path));
            }
        } else if (std::filesystem::is_regular_file(path)) {
            result.push_back(ResolveArchivePath(path));
        } else {
            SPDLOG_WARN("The archive at path {} does not exist", ResolveArchivePath(path));
        }
    }
    return result;
}

std::shared_ptr<Archive> ArchiveManager::AddArchive(const std::string& archivePath) {
    SPDLOG_INFO("Reading archive: {}", archivePath);

    const std::string extension = std::filesystem::path(archivePath).extension().string();
    std::shared_ptr<Archive> archive;
    // A zip archive opens a missing file as an empty archive to be written; one added to be read from
    // must be there, or the user's mistyped path would pass as an archive with no files.
    std::error_code missing;
    // The error_code overload does not throw, and a path that cannot be examined counts as
    // missing. Paths without an extension, which become folder archives, skip this test.
    if (!extension.empty() && !std::filesystem::exists(archivePath, missing)) {
        SPDLOG_ERROR("Cannot add archive {}: the file does not exist", archivePath);
        return nullptr;
    }
    if (StringHelper::IEquals(extension, ".v2s") || StringHelper::IEquals(extension, ".zip")) {
        archive = std::make_shared<V2sArchive>(archivePath);
    } else if (extension.empty()) {
        archive = std::make_shared<FolderArchive>(archivePath);
    } else {
        SPDLOG_WARN("File extension \"{}\" not recognized, trying to create an v2s archive.", extension);
        archive = std::make_shared<V2sArchive>(archivePath);
    }

    archive->Load();
    return AddArchive(archive);
}

// The checks come before a table is changed, so a refused archive leaves the manager as it was.
// The pointer must not be null, as it is dereferenced at once.
std::shared_ptr<Archive> ArchiveManager::AddArchive(std::shared_ptr<Archive> archive) {
    if (!archive->IsLoaded()) {
        SPDLOG_WARN("Attempting to add unloaded Archive at {} to Archive Manager", archive->GetPath());
        return nullptr;
    }
    if (!IsGameVersionValid(archive->GetGameVersion())) {
        SPDLOG_WARN("Attempting to add Archive at {} with invalid Game Version {} to Archive Manager",
                    archive->GetPath(), archive->GetGameVersion());
        return nullptr;
    }

    std::uint64_t declared = archive->DecompressedBytes();
    for (const auto& added : mArchives) {
        // Capping the sum at one above the limit stops it from growing with the number of
        // archives, while it still compares as too large. With a limit of 100, sizes of 60 and 70
        // give min(101, 130) = 101, which is refused.
        declared = std::min(kMaxDecompressedBytes + 1, declared + added->DecompressedBytes());
    }
    if (declared > kMaxDecompressedBytes) {
        SPDLOG_ERROR("Cannot add archive {}: with it the archives would declare more than {} decompressed bytes",
                     archive->GetPath(), kMaxDecompressedBytes);
        return nullptr;
    }

    SPDLOG_INFO("Adding Archive {} to Archive Manager", archive->GetPath());
    mArchives.push_back(archive);
    if (archive->HasGameVersion()) {
        mGameVersions.push_back(archive->GetGameVersion());
    }

    for (const auto& [hash, path] : *archive->ListFiles()) {
        // Assignment overwrites, so for a path found in several archives the last one added
        // supplies the file. If a.zip and then b.zip are added and both hold "ui/icon", it is read
        // from b.zip.
        mHashes[hash] = path;
        mFileToArchive[hash] = archive;
        // "textures/ui/icon" adds "textures/ui" but not "textures", and a file at the top level
        // adds nothing.
        const std::size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) {
            mDirectories.insert(path.substr(0, slash));
        }
    }
    return archive;
}

// The given archives are unloaded and loaded again even if they were already open, and those that
// fail are left out.
void ArchiveManager::SetArchives(std::shared_ptr<std::vector<std::shared_ptr<Archive>>> archives) {
    mArchives.clear();
    if (archives != nullptr) {
        mArchives = *archives;
    }
    ResetVirtualFileSystem();
}

std::shared_ptr<std::vector<std::shared_ptr<Archive>>> ArchiveManager::GetArchives() {
    return std::make_shared<std::vector<std::shared_ptr<Archive>>>(mArchives);
}

// One added archive is enough. ResourceManager::Init pauses its pool when this is false.
bool ArchiveManager::IsLoaded() {
    return !mArchives.empty();
}

std::shared_ptr<File> ArchiveManager::LoadFile(const std::string& filePath) {
    if (filePath.empty()) {
        return nullptr;
    }
    return LoadFile(CRC64(filePath.c_str()));
}

std::shared_ptr<File> ArchiveManager::LoadFile(std::uint64_t hash) {
    const auto found = mFileToArchive.find(hash);
    if (found == mFileToArchive.end()) {
        return nullptr;
    }
    return found->second->LoadFile(hash);
}

bool ArchiveManager::HasFile(const std::string& filePath) {
    return HasFile(CRC64(filePath.c_str()));
}

bool ArchiveManager::HasFile(std::uint64_t hash) {
    return mFileToArchive.contains(hash);
}

std::shared_ptr<Archive> ArchiveManager::GetArchiveFromFile(const std::string& filePath) {
    const auto found = mFileToArchive.find(CRC64(filePath.c_str()));
    return found != mFileToArchive.end() ? found->second : nullptr;
}

// An empty filter adds no mask, and the overload below takes an empty include list to mean every
// file. Passed on as a mask, the empty string would be matched against each path instead.
std::shared_ptr<std::vector<std::string>> ArchiveManager::ListFiles(const std::string& filter) {
    std::list<std::string> includes;
    if (!filter.empty()) {
        includes.push_back(filter);
    }
    return ListFiles(includes, {});
}

std::shared_ptr<std::vector<std::string>> ArchiveManager::ListFiles(const std::list<std::string>& includes,
                                                                    const std::list<std::string>& excludes) {
    auto result = std::make_shared<std::vector<std::string>>();
    const auto matches = [](const std::list<std::string>& patterns, const std::string& path) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& pattern) { return glob_match(pattern.c_str(), path.c_str()); });
    };
    for (const auto& [hash, path] : mHashes) {
        if (!includes.empty() && !matches(includes, path)) {
            continue;
        }
        // Exclusion wins: a path that matches both an include and an exclude mask is left out.
        if (!excludes.empty() && matches(excludes, path)) {
            continue;
        }
        result->push_back(path);
    }
    return result;
}

std::shared_ptr<std::vector<std::string>> ArchiveManager::ListDirectories(const std::string& filter) {
    auto result = std::make_shared<std::vector<std::string>>();
    for (const std::string& directory : mDirectories) {
        if (glob_match(filter.c_str(), directory.c_str())) {
            result->push_back(directory);
        }
    }
    return result;
}

std::vector<std::uint32_t> ArchiveManager::GetGameVersions() {
    return mGameVersions;
}

void ArchiveManager::AddGameVersion(std::uint32_t gameVersion) {
    mGameVersions.push_back(gameVersion);
}

// An empty set means that no version is refused, which is what the Init overload without versions
// relies on.
bool ArchiveManager::IsGameVersionValid(std::uint32_t gameVersion) {
    return mValidGameVersions.empty() || mValidGameVersions.contains(gameVersion);
}

bool ArchiveManager::WriteFile(std::shared_ptr<Archive> archive, const std::string& filePath,
                               const std::vector<std::uint8_t>& data) {
    if (archive == nullptr || !archive->WriteFile(filePath, data)) {
        return false;
    }
    // The tables change only after the archive has accepted the data. From then on the path is
    // served from this archive, even if another one supplied it before.
    const std::uint64_t hash = CRC64(filePath.c_str());
    mHashes[hash] = filePath;
    mFileToArchive[hash] = archive;
    return true;
}

bool ArchiveManager::RemoveArchive(std::shared_ptr<Archive> archive) {
    return archive != nullptr && RemoveArchive(archive->GetPath());
}

// The tables hold one archive per path, so erasing entries would not bring back files that the
// removed archive had hidden. Rebuilding does: with b.zip gone, "ui/icon" comes from a.zip again.
// The price is that the remaining archives are reloaded.
bool ArchiveManager::RemoveArchive(const std::string& archivePath) {
    const auto found = std::find_if(mArchives.begin(), mArchives.end(), [&](const std::shared_ptr<Archive>& archive) {
        return archive->GetPath() == archivePath;
    });
    if (found == mArchives.end()) {
        return false;
    }
    (*found)->Unload();
    mArchives.erase(found);
    ResetVirtualFileSystem();
    return true;
}

void ArchiveManager::ClearTables() {
    mArchives.clear();
    mGameVersions.clear();
    mHashes.clear();
    mFileToArchive.clear();
    mDirectories.clear();
}

void ArchiveManager::ResetVirtualFileSystem() {
    // The copy is needed because ClearTables empties mArchives and AddArchive fills it again.
    // Adding in the old order keeps the precedence. An archive that no longer loads or passes the
    // checks drops out of the list.
    const std::vector<std::shared_ptr<Archive>> archives = mArchives;
    ClearTables();
    for (const auto& archive : archives) {
        archive->Unload();
        archive->Load();
        AddArchive(archive);
    }
}

// The pointer leads into mHashes and goes stale when the tables are cleared, so copy the string to
// keep it. Null means that the hash is unknown.
const std::string* ArchiveManager::HashToString(std::uint64_t hash) const {
    const auto found = mHashes.find(hash);
    return found != mHashes.end() ? &found->second : nullptr;
}

const char* ArchiveManager::HashToCString(std::uint64_t hash) const {
    const std::string* path = HashToString(hash);
    return path != nullptr ? path->c_str() : nullptr;
}

}  // namespace Vuri
