// The zip archive over libzip: the index, pooled read handles, and entry reads bounded before allocation
// and checked against their CRC.

#include "vuri/resource/archive/V2sArchive.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>
#include <zip.h>

#include "vuri/utils/StringHelper.h"

namespace Vuri {

namespace {

// Entries are read whole into memory, so the size an entry claims is checked before anything is
// allocated: no entry may expand beyond what its compressed bytes can hold (deflate's ceiling is
// 1032 to 1), and none may exceed a hard cap far above any resource of the game.
constexpr zip_uint64_t kMaxCompressionRatio = 1032;
constexpr zip_uint64_t kMaxEntrySize = zip_uint64_t{256} << 20;

// Why an entry of this size cannot be loaded, or empty when it can.
std::string EntrySizeProblem(const zip_stat_t& stat) {
    if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        return "its size is unknown";
    }
    const bool compressedKnown = (stat.valid & ZIP_STAT_COMP_SIZE) != 0;
    if (compressedKnown && stat.comp_size < (stat.size + kMaxCompressionRatio - 1) / kMaxCompressionRatio) {
        return fmt::format("its size of {} bytes cannot come from {} compressed bytes", stat.size, stat.comp_size);
    }
    if (stat.size > kMaxEntrySize) {
        return fmt::format("its size of {} bytes is over the limit of {} bytes", stat.size, kMaxEntrySize);
    }
    return {};
}

// Reads the whole entry into the buffer. libzip checks an entry's CRC only when a read reaches its
// end, which a read of exactly the entry's size never does: one more read must find that end.
std::string ReadWholeEntry(zip_file_t* entry, std::vector<char>& buffer) {
    const zip_int64_t read = zip_fread(entry, buffer.data(), buffer.size());
    char beyond = 0;
    const zip_int64_t more = read >= 0 ? zip_fread(entry, &beyond, 1) : 0;
    if (read < 0 || more < 0) {
        return zip_error_strerror(zip_file_get_error(entry));
    }
    if (static_cast<zip_uint64_t>(read) != buffer.size() || more != 0) {
        return "Its data does not match its recorded size";
    }
    return {};
}

// The sizes every entry declares, summed; saturates instead of wrapping on a forged directory.
std::uint64_t DeclaredEntryBytes(zip* archive) {
    std::uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; i++) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
            total = stat.size > UINT64_MAX - total ? UINT64_MAX : total + stat.size;
        }
    }
    return total;
}

}  // namespace

V2sArchive::V2sArchive(const std::string& archivePath) : Archive(archivePath) {}

V2sArchive::~V2sArchive() {
    SPDLOG_TRACE("destruct v2sarchive: {}", GetPath());
    Close();
}

bool V2sArchive::Open() {
    mZipArchive = zip_open(GetPath().c_str(), ZIP_CREATE, nullptr);
    if (mZipArchive == nullptr) {
        SPDLOG_ERROR("Failed to load zip file \"{}\"", GetPath());
        return false;
    }

    // Bounded here, before any entry is indexed: each entry passing its own bounds still lets a small
    // file declare far more in total than loading it could ever be worth.
    std::error_code sizeError;
    const std::uint64_t fileBytes = std::filesystem::file_size(GetPath(), sizeError);
    const std::uint64_t expansionLimit =
        sizeError ? 0 : (fileBytes > UINT64_MAX / kMaxArchiveExpansion ? UINT64_MAX : fileBytes * kMaxArchiveExpansion);
    const std::uint64_t limit = std::min(kMaxDecompressedBytes, std::max(kDecompressedFloorBytes, expansionLimit));
    mDecompressedBytes = DeclaredEntryBytes(mZipArchive);
    if (mDecompressedBytes > limit) {
        SPDLOG_ERROR(
            "Cannot open zip archive {}: its entries declare {} bytes, over the limit of {} bytes for an "
            "archive of {} bytes",
            GetPath(), mDecompressedBytes, limit, sizeError ? 0 : fileBytes);
        zip_discard(mZipArchive);
        mZipArchive = nullptr;
        mDecompressedBytes = 0;
        return false;
    }

    const zip_int64_t count = zip_get_num_entries(mZipArchive, 0);
    for (zip_int64_t i = 0; i < count; i++) {
        const char* name = zip_get_name(mZipArchive, static_cast<zip_uint64_t>(i), 0);
        // Nameless or unreadable entries cannot be asked for by path: leave them out of the index.
        if (name == nullptr || name[0] == '\0') {
            SPDLOG_WARN("Skipping unnamed entry {} of zip archive {}", i, GetPath());
            continue;
        }
        const std::string entryName(name);
        if (entryName.back() != '/') {
            IndexFile(entryName);
        }
    }
    return true;
}

bool V2sArchive::ClosePool() {
    bool ok = true;
    std::lock_guard<std::mutex> lock(mPoolMutex);
    for (zip* handle : mZipHandlePool) {
        if (zip_close(handle) == -1) {
            SPDLOG_ERROR("Failed to close pooled zip file \"{}\"", GetPath());
            zip_discard(handle);
            ok = false;
        }
    }
    mZipHandlePool.clear();
    return ok;
}

bool V2sArchive::Close() {
    bool ok = true;
    if (mZipArchive != nullptr) {
        if (zip_close(mZipArchive) == -1) {
            SPDLOG_ERROR("Failed to close zip file \"{}\"", GetPath());
            // The handle stays valid after a failed close; release it without saving.
            zip_discard(mZipArchive);
            ok = false;
        }
        mZipArchive = nullptr;
    }
    return ClosePool() && ok;
}

zip* V2sArchive::GetZipHandle() {
    std::lock_guard<std::mutex> lock(mPoolMutex);
    if (!mZipHandlePool.empty()) {
        zip* handle = mZipHandlePool.back();
        mZipHandlePool.pop_back();
        return handle;
    }
    return zip_open(GetPath().c_str(), ZIP_RDONLY, nullptr);
}

void V2sArchive::ReleaseZipHandle(zip* handle) {
    if (handle == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mPoolMutex);
    mZipHandlePool.push_back(handle);
}

std::shared_ptr<File> V2sArchive::LoadFile(const std::string& filePath) {
    zip* handle = GetZipHandle();
    if (handle == nullptr) {
        SPDLOG_TRACE("Failed to open file {} from zip archive {}. Archive not open.", filePath, GetPath());
        return nullptr;
    }

    const zip_int64_t index = zip_name_locate(handle, filePath.c_str(), 0);
    if (index < 0) {
        SPDLOG_TRACE("Failed to find file {} in zip archive  {}.", filePath, GetPath());
        ReleaseZipHandle(handle);
        return nullptr;
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(handle, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        SPDLOG_TRACE("Failed to get entry information for file {} in zip archive  {}.", filePath, GetPath());
        ReleaseZipHandle(handle);
        return nullptr;
    }
    if (stat.size == 0) {
        SPDLOG_TRACE("Failed to load file {}; filesize 0", filePath);
        ReleaseZipHandle(handle);
        return nullptr;
    }
    if (const std::string problem = EntrySizeProblem(stat); !problem.empty()) {
        SPDLOG_ERROR("Cannot load file {} from zip archive {}: {}", StringHelper::EscapedForLog(filePath), GetPath(),
                     problem);
        ReleaseZipHandle(handle);
        return nullptr;
    }

    zip_file_t* entry = zip_fopen_index(handle, static_cast<zip_uint64_t>(index), 0);
    if (entry == nullptr) {
        SPDLOG_TRACE("Failed to open file {} in zip archive  {}.", filePath, GetPath());
        ReleaseZipHandle(handle);
        return nullptr;
    }

    auto file = std::make_shared<File>();
    file->Buffer = std::make_shared<std::vector<char>>(static_cast<std::size_t>(stat.size));
    const std::string readProblem = ReadWholeEntry(entry, *file->Buffer);
    if (zip_fclose(entry) != 0) {
        SPDLOG_TRACE("Error closing file {} in zip archive  {}.", filePath, GetPath());
    }
    ReleaseZipHandle(handle);

    if (!readProblem.empty()) {
        // A damaged entry (bad data or checksum) is not handed out as if it were the file.
        SPDLOG_ERROR("Error reading file {} in zip archive  {}. {}", StringHelper::EscapedForLog(filePath), GetPath(),
                     readProblem);
        return nullptr;
    }
    file->IsLoaded = true;
    return file;
}

std::uint64_t V2sArchive::DecompressedBytes() const {
    return mDecompressedBytes;
}

std::shared_ptr<File> V2sArchive::LoadFile(std::uint64_t hash) {
    const std::string filePath = PathOfHash(hash);
    if (filePath.empty()) {
        return nullptr;
    }
    return LoadFile(filePath);
}

bool V2sArchive::WriteFile(const std::string& filePath, const std::vector<std::uint8_t>& data) {
    if (mZipArchive == nullptr) {
        SPDLOG_ERROR("Cannot write to zip: Archive is not open.");
        return false;
    }

    zip_source_t* source = zip_source_buffer(mZipArchive, data.data(), data.size(), 0);
    if (source == nullptr) {
        SPDLOG_ERROR("Failed to create zip source for file \"{}\"", filePath);
        return false;
    }
    if (zip_file_add(mZipArchive, filePath.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        SPDLOG_ERROR("Failed to add file \"{}\" to ZIP", filePath);
        zip_source_free(source);
        return false;
    }

    // Closing writes the archive (libzip writes a temporary file and renames it over the old one).
    if (zip_close(mZipArchive) == -1) {
        zip_error_t* error = zip_get_error(mZipArchive);
        SPDLOG_ERROR("Failed to save changes to zip archive: {} ({})", zip_error_strerror(error),
                     zip_error_code_zip(error));
        zip_discard(mZipArchive);
        mZipArchive = nullptr;
        return false;
    }
    mZipArchive = nullptr;

    // Pooled handles still show the old file.
    ClosePool();
    SPDLOG_INFO("Successfully wrote file: {}", filePath);

    mZipArchive = zip_open(GetPath().c_str(), ZIP_CREATE, nullptr);
    if (mZipArchive == nullptr) {
        SPDLOG_ERROR("Failed to reopen zip file after writing.");
        return false;
    }
    // Our own writes are not bounded, but the total stays true for the archive manager's sum.
    mDecompressedBytes = DeclaredEntryBytes(mZipArchive);
    IndexFile(filePath);
    return true;
}

}  // namespace Vuri
