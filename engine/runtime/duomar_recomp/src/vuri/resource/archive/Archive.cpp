// The archive base: loading sequence, index, version file and manifest handling.

#include "vuri/resource/archive/Archive.h"

#include <limits>
#include <stdexcept>
#include <type_traits>

#include <spdlog/spdlog.h>

#include "vuri/resource/BinaryReader.h"
#include "vuri/resource/MemoryStream.h"
#include "vuri/resource/archive/ArchiveManager.h"
#include "vuri/utils/Crc64.h"
#include "vuri/utils/Glob.h"

#include "vuri/resource/BoundedJson.h"
#include "../EngineLink.h"

namespace Vuri {

namespace {

// One byte selects the byte order and four hold the version: 1 + 4 = 5.
constexpr std::size_t kVersionFileSize = 5;

bool IsGameVersionValid(std::uint32_t gameVersion) {
    // Without an archive manager nothing restricts the versions.
    const auto manager = ContextArchiveManager();
    return manager == nullptr || manager->IsGameVersionValid(gameVersion);
}

template <typename T>
T GetValue(const nlohmann::json& value, const char* key) {
    if constexpr (std::is_integral_v<T>) {
        // Numbers are range-checked before they are narrowed.
        if (!value.is_number_integer()) {
            throw std::invalid_argument(std::string("\"") + key + "\" is not an integer");
        }
        // Signed and unsigned JSON numbers are compared in their own 64-bit type. For a
        // std::uint32_t, 4294967296 lies above the maximum and -1 below the minimum of 0, so both
        // throw instead of wrapping. A value such as 1.5 was already refused above.
        const bool fits =
            value.is_number_unsigned()
                ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                : value.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                      value.get<std::int64_t>() <= static_cast<std::int64_t>(std::numeric_limits<T>::max());
        if (!fits) {
            throw std::out_of_range(std::string("\"") + key + "\" is out of range");
        }
    }
    return value.get<T>();
}

// Only a missing key takes the fallback. A key that is present with the wrong type throws, which
// ends the reading of the manifest.
template <typename T>
void ReadKey(const nlohmann::json& document, const char* key, T& member, const T& fallback) {
    member = document.contains(key) ? GetValue<T>(document.at(key), key) : fallback;
}

}  // namespace

Archive::Archive(const std::string& path)
    : mPath(path), mHashes(std::make_shared<std::unordered_map<std::uint64_t, std::string>>()) {}

Archive::~Archive() {
    SPDLOG_TRACE("destruct archive: {}", mPath);
}

// Two archive objects with the same path compare equal, whatever they have loaded. Paths are
// compared as text, so two spellings of one file differ.
bool Archive::operator==(const Archive& other) const {
    return mPath == other.mPath;
}

// The manifest is read after the version file, so a game version in it replaces both the number
// and the verdict. If the version file holds an accepted 1 and the manifest a 2 that is not
// accepted, the archive is closed again. An archive that states no game version at all still
// loads.
void Archive::Load() {
    // An archive refused at its open is read no further: its version file and manifest would otherwise
    // be decompressed through handles of their own, at whatever cost the refused file declares.
    if (!Open()) {
        SetLoaded(false);
        Close();
        return;
    }

    bool isGameVersionValid = false;
    ReadVersionFile(isGameVersionValid);
    ReadManifest(isGameVersionValid);

    SetLoaded(!mHasGameVersion || isGameVersionValid);
    if (!IsLoaded()) {
        Close();
    }
}

void Archive::ReadVersionFile(bool& isGameVersionValid) {
    const auto versionFile = LoadFile("version");
    if (versionFile == nullptr || !versionFile->IsLoaded) {
        return;
    }
    const std::size_t size = versionFile->Buffer != nullptr ? versionFile->Buffer->size() : 0;
    if (size < kVersionFileSize) {
        // Too short to hold the byte-order selector and the version: treated as absent.
        SPDLOG_WARN("Archive \"{}\" has a version file of {} bytes; expected at least {}. Ignoring it.", mPath, size,
                    kVersionFileSize);
        return;
    }

    BinaryReader reader(std::make_shared<MemoryStream>(versionFile->Buffer));
    // The byte order must be set before the version is read. The bytes 0 1 0 0 0 give 1 in
    // little-endian order, and 1 0 0 0 1 give 1 in big-endian order.
    reader.SetEndianness(reader.ReadInt8() == 0 ? Endianness::Little : Endianness::Big);
    mHasGameVersion = true;
    mGameVersion = reader.ReadUInt32();
    isGameVersionValid = IsGameVersionValid(mGameVersion);
    if (!isGameVersionValid) {
        SPDLOG_WARN("Attempting to load Archive \"{}\" with invalid version {}", mPath, mGameVersion);
    }
}

// "name" is the one required key, since at() throws without it. A broken manifest does not refuse
// the archive: the function returns before a game version is applied, so the verdict of the
// version file stands.
void Archive::ReadManifest(bool& isGameVersionValid) {
    const auto manifestFile = LoadFile("manifest.json");
    if (manifestFile == nullptr || !manifestFile->IsLoaded) {
        return;
    }

    try {
        std::string_view text;
        if (manifestFile->Buffer != nullptr) {
            text = std::string_view(manifestFile->Buffer->data(), manifestFile->Buffer->size());
        }
        const nlohmann::json document = ParseBoundedJson(text, false);
        if (!document.is_object()) {
            throw std::invalid_argument("the document is not an object");
        }
        // Members are replaced as their keys are read: after an error the earlier ones keep their values.
        mManifest.Name = GetValue<std::string>(document.at("name"), "name");
        ReadKey<std::string>(document, "icon", mManifest.Icon, "");
        ReadKey<std::string>(document, "author", mManifest.Author, "Unknown");
        ReadKey<std::string>(document, "version", mManifest.Version, "1.0");
        ReadKey<std::string>(document, "website", mManifest.Website, "https://example.invalid/");
        ReadKey<std::string>(document, "description", mManifest.Description, "No description provided.");
        ReadKey<std::string>(document, "license", mManifest.License, "All rights reserved");
        ReadKey<std::int32_t>(document, "code_version", mManifest.CodeVersion, 1);
        ReadKey<std::uint32_t>(document, "game_version", mManifest.GameVersion, kNoGameVersion);
        ReadKey<std::string>(document, "main", mManifest.Main, "");
        ReadKey<std::map<std::string, std::string>>(document, "binaries", mManifest.Binaries, {});
        ReadKey<std::vector<std::string>>(document, "dependencies", mManifest.Dependencies, {});
        ReadKey<std::string>(document, "checksum", mManifest.Checksum, "");
        ReadKey<std::string>(document, "signature", mManifest.Signature, "");
        ReadKey<std::string>(document, "public_key", mManifest.PublicKey, "");
    } catch (const std::exception& e) {
        SPDLOG_ERROR("Failed to read manifest.json of archive \"{}\": {}", mPath, e.what());
        return;
    }

    // kNoGameVersion marks a manifest that states no game version; the result of the version file
    // is then left as it was.
    if (mManifest.GameVersion != kNoGameVersion) {
        mHasGameVersion = true;
        mGameVersion = mManifest.GameVersion;
        isGameVersionValid = IsGameVersionValid(mGameVersion);
        if (!isGameVersionValid) {
            SPDLOG_WARN("Attempting to load Archive \"{}\" with invalid version {}", mPath, mGameVersion);
        }
    }
}

void Archive::Unload() {
    Close();
    SetLoaded(false);
}

// Hands out the index itself, not a copy, so changes made through the pointer change the archive.
// The overload with a filter builds a new map.
std::shared_ptr<std::unordered_map<std::uint64_t, std::string>> Archive::ListFiles() {
    return mHashes;
}

std::shared_ptr<std::unordered_map<std::uint64_t, std::string>> Archive::ListFiles(const std::string& filter) {
    auto result = std::make_shared<std::unordered_map<std::uint64_t, std::string>>();
    for (const auto& [hash, path] : *mHashes) {
        if (glob_match(filter.c_str(), path.c_str())) {
            result->emplace(hash, path);
        }
    }
    return result;
}

bool Archive::HasFile(const std::string& filePath) {
    return HasFile(CRC64(filePath.c_str()));
}

bool Archive::HasFile(std::uint64_t hash) {
    return mHashes->contains(hash);
}

bool Archive::HasGameVersion() {
    return mHasGameVersion;
}

std::uint32_t Archive::GetGameVersion() {
    return mGameVersion;
}

const std::string& Archive::GetPath() {
    return mPath;
}

bool Archive::IsLoaded() {
    return mIsLoaded;
}

bool Archive::IsSigned() {
    return mIsSigned;
}

bool Archive::IsChecksumValid() {
    return mIsChecksumValid;
}

const ArchiveManifest& Archive::GetManifest() {
    return mManifest;
}

void Archive::Validate() {}

void Archive::SetLoaded(bool isLoaded) {
    mIsLoaded = isLoaded;
}

void Archive::SetGameVersion(std::uint32_t gameVersion) {
    mGameVersion = gameVersion;
}

// "sky" and "sky.meta" share one entry, because the suffix is cut off before hashing. Indexing a
// file twice overwrites its entry with the same path.
void Archive::IndexFile(const std::string& filePath) {
    static constexpr std::string_view kMetaSuffix = ".meta";
    // The extra character demands a name in front of the suffix: "a.meta" has 6 characters and is
    // indexed as "a", while ".meta" has 5 and is indexed as itself.
    if (filePath.size() >= kMetaSuffix.size() + 1 && filePath.ends_with(kMetaSuffix)) {
        // A companion document is indexed under the resource it describes.
        const std::string resourcePath = filePath.substr(0, filePath.size() - kMetaSuffix.size());
        (*mHashes)[CRC64(resourcePath.c_str())] = resourcePath;
        return;
    }
    (*mHashes)[CRC64(filePath.c_str())] = filePath;
}

// Asks the merged table of the archive manager, not this archive's own index. The result is a
// copy, and it is empty when there is no manager or the hash is unknown, so an empty path has to
// be treated as not found.
std::string Archive::PathOfHash(std::uint64_t hash) {
    const auto manager = ContextArchiveManager();
    if (manager == nullptr) {
        return {};
    }
    const std::string* path = manager->HashToString(hash);
    return path != nullptr ? *path : std::string();
}

}  // namespace Vuri
