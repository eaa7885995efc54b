// The zip archive over libzip: the index, pooled read handles, and entry reads bounded before allocation
// and checked against their CRC.

#include "vuri/resource/archive/V2sArchive.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>
#include <zip.h>

#include "vuri/resource/archive/ArchiveTemporaries.h"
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

// Adds or replaces one entry of the zip file at `path` and saves it; empty on success, else why not.
std::string SaveEntry(const std::string& path, const std::string& entryName, const std::vector<std::uint8_t>& data) {
    int openError = 0;
    zip* archive = zip_open(path.c_str(), ZIP_CREATE, &openError);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return message;
    }
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (source == nullptr) {
        zip_discard(archive);
        return "cannot make a zip source for " + entryName;
    }
    if (zip_file_add(archive, entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return "cannot add " + entryName;
    }
    if (zip_close(archive) == -1) {
        std::string message = zip_error_strerror(zip_get_error(archive));
        zip_discard(archive);
        return message;
    }
    return {};
}

// libzip saves a file through a temporary beside it, named after the file and six characters of its
// own; the name our write temporary gives it is what tells such a leftover from the user's files.
std::string_view WithoutLibraryTemporarySuffix(std::string_view name) {
    constexpr std::size_t kSuffix = 7;  // '.' and six letters or digits
    if (name.size() > kSuffix && name[name.size() - kSuffix] == '.') {
        const std::string_view letters = name.substr(name.size() - kSuffix + 1);
        const bool alphanumeric = std::all_of(letters.begin(), letters.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
        if (alphanumeric) {
            return name.substr(0, name.size() - kSuffix);
        }
    }
    return name;
}

// Removes what writes of this archive left beside it when their process died: our write temporaries
// and the temporaries libzip made of them. Nothing else in the folder is touched.
void SweepStaleWriteTemporaries(const std::filesystem::path& archive) {
    const std::string prefix = archive.filename().string() + ".tmp-";
    std::error_code error;
    std::filesystem::directory_iterator entries(archive.parent_path().empty() ? "." : archive.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const std::string_view ours = WithoutLibraryTemporarySuffix(name);
        // Only a temporary of this archive's own name: the infix must follow the name directly.
        if (!ours.starts_with(prefix) || ours.rfind(".tmp-") != prefix.size() - 5) {
            continue;
        }
        const std::optional<long long> writer = ArchiveTemporaryWriter(ours);
        std::error_code ignored;
        if (writer && ArchiveTemporaryWriterGone(*writer) && !entries->is_symlink(ignored) &&
            std::filesystem::remove(entries->path(), ignored)) {
            SPDLOG_INFO("Removed the stale temporary {}", StringHelper::EscapedForLog(entries->path().string()));
        }
    }
}

// Where a save of the archive lands: through a link, on the file it ends at, so that the link stays.
std::filesystem::path SaveTarget(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return path;
}

}  // namespace

V2sArchive::V2sArchive(const std::string& archivePath) : Archive(archivePath) {}

V2sArchive::~V2sArchive() {
    SPDLOG_TRACE("destruct v2sarchive: {}", GetPath());
    Close();
}

bool V2sArchive::Open() {
    mOpen = false;
    SweepStaleWriteTemporaries(SaveTarget(GetPath()));
    mZipArchive = zip_open(GetPath().c_str(), ZIP_CREATE, nullptr);
    if (mZipArchive == nullptr) {
        SPDLOG_ERROR("Failed to load zip file \"{}\"", GetPath());
        return false;
    }

    // Bounded here, before any entry is indexed: each entry passing its own bounds still lets a small
    // file declare far more in total than loading it could ever be worth.
    std::error_code sizeError;
    const std::uint64_t fileBytes = std::filesystem::file_size(GetPath(), sizeError);
    const std::uint64_t limit = ExpansionLimit(sizeError ? 0 : fileBytes, kMaxDecompressedBytes);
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
    mOpen = true;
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
    mOpen = false;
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
    // Only an open archive serves entries: one refused at its open, or closed, reads nothing of its file.
    if (!mOpen.load()) {
        SPDLOG_TRACE("Failed to open file {} from zip archive {}. Archive not open.", filePath, GetPath());
        return nullptr;
    }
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
    // The change is saved into a copy under our temporary name, which then replaces the archive: a run
    // killed while saving leaves only files the next open knows as its own (libzip's temporary of the
    // copy included), and the archive stays whole.
    const std::filesystem::path target = SaveTarget(GetPath());
    const std::string temporary = NextArchiveTemporaryName(target.string());
    std::error_code error;
    if (std::filesystem::exists(target, error) &&
        !std::filesystem::copy_file(target, temporary, std::filesystem::copy_options::none, error)) {
        SPDLOG_ERROR("Failed to save changes to zip archive {}: {}", GetPath(), error.message());
        std::filesystem::remove(temporary, error);
        return false;
    }
    const std::string saveProblem = SaveEntry(temporary, filePath, data);
    if (saveProblem.empty()) {
        std::filesystem::rename(temporary, target, error);
    }
    if (!saveProblem.empty() || error) {
        SPDLOG_ERROR("Failed to save changes to zip archive {}: {}", GetPath(),
                     saveProblem.empty() ? error.message() : saveProblem);
        std::filesystem::remove(temporary, error);
        return false;
    }

    // The open handles still show the old file.
    zip_discard(mZipArchive);
    mZipArchive = nullptr;
    ClosePool();
    SPDLOG_INFO("Successfully wrote file: {}", filePath);

    mZipArchive = zip_open(GetPath().c_str(), ZIP_CREATE, nullptr);
    if (mZipArchive == nullptr) {
        SPDLOG_ERROR("Failed to reopen zip file after writing.");
        mOpen = false;
        return false;
    }
    // Our own writes are not bounded, but the total stays true for the archive manager's sum.
    mDecompressedBytes = DeclaredEntryBytes(mZipArchive);
    IndexFile(filePath);
    return true;
}

}  // namespace Vuri
