#pragma once

// A named collection of resource files (a folder or a zip file). The base keeps the path, the
// index of the files (CRC-64 of each path to the path), the declared game version and manifest,
// and the loading sequence that validates the version against the archive manager.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vuri/resource/File.h"
#include "vuri/resource/archive/ArchiveManifest.h"

namespace Vuri {

class Archive : public std::enable_shared_from_this<Archive> {
public:
    static constexpr std::uint32_t kNoGameVersion = 0xFFFFFFFF;

    explicit Archive(const std::string& path);
    virtual ~Archive();

    virtual std::shared_ptr<File> LoadFile(const std::string& filePath) = 0;
    virtual std::shared_ptr<File> LoadFile(std::uint64_t hash) = 0;
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool WriteFile(const std::string& filePath, const std::vector<std::uint8_t>& data) = 0;
    // The bytes loads from this archive may decompress in total, as its entries declare them: what a
    // small compressed file can make the runtime allocate. A folder's files, read as they are on disk,
    // count nothing.
    virtual std::uint64_t DecompressedBytes() const { return 0; }

    bool operator==(const Archive& other) const;

    void Load();
    void Unload();

    std::shared_ptr<std::unordered_map<std::uint64_t, std::string>> ListFiles();
    std::shared_ptr<std::unordered_map<std::uint64_t, std::string>> ListFiles(const std::string& filter);
    bool HasFile(const std::string& filePath);
    bool HasFile(std::uint64_t hash);
    bool HasGameVersion();
    std::uint32_t GetGameVersion();
    const std::string& GetPath();
    bool IsLoaded();
    void SetLoaded(bool isLoaded);
    void SetGameVersion(std::uint32_t gameVersion);
    bool IsSigned();
    bool IsChecksumValid();
    const ArchiveManifest& GetManifest();
    void Validate();

protected:
    void IndexFile(const std::string& filePath);
    // The path the archive manager knows under the hash, or empty.
    static std::string PathOfHash(std::uint64_t hash);

private:
    void ReadVersionFile(bool& isGameVersionValid);
    void ReadManifest(bool& isGameVersionValid);

    bool mIsLoaded = false;
    bool mIsSigned = false;
    bool mIsChecksumValid = false;
    bool mHasGameVersion = false;
    std::uint32_t mGameVersion = kNoGameVersion;
    ArchiveManifest mManifest;
    std::string mPath;
    std::shared_ptr<std::unordered_map<std::uint64_t, std::string>> mHashes;
};

}  // namespace Vuri
