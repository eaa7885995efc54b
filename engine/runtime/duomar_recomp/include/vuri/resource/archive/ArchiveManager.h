#pragma once

// Loads archives from a list of paths and merges their indexes into one virtual file system keyed
// by the CRC-64 of each path. An archive added later overrides earlier ones file by file.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vuri/resource/File.h"

namespace Vuri {

class Archive;

class ArchiveManager {
public:
    // What all archives together may declare to decompress: several archives each under their own
    // bound must not add up to more than one run can load.
    static constexpr std::uint64_t kMaxDecompressedBytes = std::uint64_t{8} << 30;

    ArchiveManager() = default;
    ~ArchiveManager();
    ArchiveManager(const ArchiveManager&) = delete;
    ArchiveManager& operator=(const ArchiveManager&) = delete;

    void Init(const std::vector<std::string>& archivePaths);
    void Init(const std::vector<std::string>& archivePaths, const std::unordered_set<std::uint32_t>& validGameVersions);

    static std::vector<std::string> GetArchiveListInPaths(const std::vector<std::string>& archivePaths);

    std::shared_ptr<Archive> AddArchive(const std::string& archivePath);
    std::shared_ptr<Archive> AddArchive(std::shared_ptr<Archive> archive);
    void SetArchives(std::shared_ptr<std::vector<std::shared_ptr<Archive>>> archives);
    std::shared_ptr<std::vector<std::shared_ptr<Archive>>> GetArchives();
    bool IsLoaded();

    std::shared_ptr<File> LoadFile(const std::string& filePath);
    std::shared_ptr<File> LoadFile(std::uint64_t hash);
    bool HasFile(const std::string& filePath);
    bool HasFile(std::uint64_t hash);
    std::shared_ptr<Archive> GetArchiveFromFile(const std::string& filePath);

    std::shared_ptr<std::vector<std::string>> ListFiles(const std::string& filter);
    std::shared_ptr<std::vector<std::string>> ListFiles(const std::list<std::string>& includes,
                                                        const std::list<std::string>& excludes);
    std::shared_ptr<std::vector<std::string>> ListDirectories(const std::string& filter);

    std::vector<std::uint32_t> GetGameVersions();
    void AddGameVersion(std::uint32_t gameVersion);
    bool IsGameVersionValid(std::uint32_t gameVersion);

    bool WriteFile(std::shared_ptr<Archive> archive, const std::string& filePath,
                   const std::vector<std::uint8_t>& data);
    bool RemoveArchive(std::shared_ptr<Archive> archive);
    bool RemoveArchive(const std::string& archivePath);
    void ResetVirtualFileSystem();

    // The path stored for the hash, or null. The pointer stays valid until the tables change.
    const std::string* HashToString(std::uint64_t hash) const;
    const char* HashToCString(std::uint64_t hash) const;

private:
    void ClearTables();

    std::vector<std::shared_ptr<Archive>> mArchives;
    std::vector<std::uint32_t> mGameVersions;
    std::unordered_set<std::uint32_t> mValidGameVersions;
    std::unordered_map<std::uint64_t, std::string> mHashes;
    std::unordered_set<std::string> mDirectories;
    std::unordered_map<std::uint64_t, std::shared_ptr<Archive>> mFileToArchive;
};

}  // namespace Vuri
