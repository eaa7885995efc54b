// The folder archive: indexing a directory and serving its files, with every path and link kept inside
// its root.

#include "vuri/resource/archive/FolderArchive.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "platform/BeneathOpen.h"

#include "vuri/resource/archive/ArchiveTemporaries.h"
#include "vuri/utils/filesystemtools/Directory.h"
#include "vuri/utils/StringHelper.h"
#include "vuri/utils/filesystemtools/FileDescriptor.h"
#include "vuri/utils/filesystemtools/FileHelper.h"

namespace Vuri {

namespace {

// A path relative to the root that names the root itself or something outside it.
bool LeavesRoot(const std::filesystem::path& relative) {
    const std::string text = relative.generic_string();
    return text.empty() || relative.is_absolute() || text == "." || text == ".." || text.starts_with("../");
}

constexpr int kMaxLinkHops = 40;

std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

// The folder `relative` below the root as a descriptor, with the folders on the way created when missing;
// every step is opened beneath the root, so a folder swapped for a link meanwhile cannot lead out.
int OpenFolderBeneath(int root, const std::filesystem::path& relative) {
    std::filesystem::path reached;
    int folder = ::dup(root);
    for (const std::filesystem::path& element : relative) {
        if (folder < 0) {
            break;
        }
        reached /= element;
        int next = wexor::platform::OpenBeneath(root, reached.string(), O_RDONLY | O_DIRECTORY);
        if (next < 0 && errno == ENOENT && ::mkdirat(folder, element.c_str(), 0755) == 0) {
            next = wexor::platform::OpenBeneath(root, reached.string(), O_RDONLY | O_DIRECTORY);
        }
        const int cause = errno;
        ::close(folder);
        errno = cause;
        folder = next;
    }
    return folder;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t step = ::write(fd, data.data() + written, data.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(step);
    }
    return true;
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
        // Our own write temporaries are no game files; those of runs that died are swept.
        if (const std::optional<long long> writer =
                ArchiveTemporaryWriter(std::filesystem::path(file).filename().string())) {
            std::error_code error;
            if (ArchiveTemporaryWriterGone(*writer) && !std::filesystem::is_symlink(file, error) &&
                std::filesystem::remove(file, error)) {
                SPDLOG_INFO("Removed the stale temporary {}", StringHelper::EscapedForLog(file));
            }
            continue;
        }
        // Links are resolved, so an alias leading out of the folder shows up as outside it.
        if (!IsInsideRoot(file)) {
            SPDLOG_WARN("Skipping folder archive entry outside archive root: {}", StringHelper::EscapedForLog(file));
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

std::shared_ptr<File> FolderArchive::LoadFile(const std::string& filePath) {
    return LoadFileRaw(filePath);
}

std::shared_ptr<File> FolderArchive::LoadFile(std::uint64_t hash) {
    return LoadFileRaw(hash);
}

// The file is opened beneath the root's descriptor (see RelativeInside): the check and the open are one
// step, so a sub-folder swapped for a link between them cannot serve a file from outside.
std::shared_ptr<File> FolderArchive::LoadFileRaw(const std::string& filePath) {
    const std::string relative = RelativeInside(filePath);
    if (relative.empty()) {
        SPDLOG_ERROR("Refusing to read \"{}\": the path leaves folder archive {}",
                     StringHelper::EscapedForLog(filePath), mArchiveBasePath);
        return nullptr;
    }
    const FileDescriptor root(::open(mArchiveBasePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const FileDescriptor fd(root.Valid() ? wexor::platform::OpenBeneath(root.Get(), relative, O_RDONLY) : -1);
    if (!fd.Valid()) {
        if (errno == EXDEV || errno == ELOOP) {
            SPDLOG_ERROR("Refusing to read \"{}\": the path leaves folder archive {}",
                         StringHelper::EscapedForLog(filePath), mArchiveBasePath);
        }
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return nullptr;
    }
    if (static_cast<std::uintmax_t>(status.st_size) > static_cast<std::uintmax_t>(INT32_MAX)) {
        SPDLOG_ERROR("Cannot load {} from folder archive {}: files of 2 GiB or more are not supported",
                     StringHelper::EscapedForLog(filePath), mArchiveBasePath);
        return nullptr;
    }
    auto buffer = std::make_shared<std::vector<char>>(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < buffer->size()) {
        const ssize_t step = ::read(fd.Get(), buffer->data() + done, buffer->size() - done);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            break;
        }
        done += static_cast<std::size_t>(step);
    }
    buffer->resize(done);  // a file cut short meanwhile is served as it now is
    auto file = std::make_shared<File>();
    file->Buffer = std::move(buffer);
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

// Writes through descriptors opened beneath the root: the target's folder (created as needed), a link at
// the target's name followed only while it stays inside, then a fresh temporary in that folder, synced and
// renamed over the name. A link swapped in anywhere meanwhile cannot carry the bytes out of the root.
bool FolderArchive::WriteFile(const std::string& filePath, const std::vector<std::uint8_t>& data) {
    std::filesystem::path relative = RelativeInside(filePath);
    if (relative.empty()) {
        SPDLOG_ERROR("Refusing to write \"{}\": the path leaves folder archive {}",
                     StringHelper::EscapedForLog(filePath), mArchiveBasePath);
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(mArchiveBasePath, error);
    const FileDescriptor root(::open(mArchiveBasePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid()) {
        SPDLOG_ERROR("Failed to write {}: {}", StringHelper::EscapedForLog(filePath), LastError().message());
        return false;
    }
    for (int hop = 0;; ++hop) {
        const FileDescriptor folder(OpenFolderBeneath(root.Get(), relative.parent_path()));
        if (!folder.Valid()) {
            if (errno == EXDEV || errno == ELOOP) {
                SPDLOG_ERROR("Refusing to write \"{}\": the path leaves folder archive {}",
                             StringHelper::EscapedForLog(filePath), mArchiveBasePath);
            } else {
                SPDLOG_ERROR("Failed to write {}: {}", StringHelper::EscapedForLog(filePath), LastError().message());
            }
            return false;
        }
        const std::string name = relative.filename().string();
        struct stat status {};
        if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
            // A link at the name is written through while its target stays inside; the link itself stays.
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(folder.Get(), name.c_str(), target.data(), target.size());
            target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
            const std::filesystem::path next = (relative.parent_path() / target).lexically_normal();
            if (target.empty() || std::filesystem::path(target).is_absolute() || LeavesRoot(next) ||
                hop >= kMaxLinkHops) {
                SPDLOG_ERROR("Refusing to write \"{}\": the path leaves folder archive {}",
                             StringHelper::EscapedForLog(filePath), mArchiveBasePath);
                return false;
            }
            relative = next;
            continue;
        }
        return WriteBeneath(folder.Get(), name, filePath, data);
    }
}

bool FolderArchive::WriteBeneath(int folder, const std::string& name, const std::string& filePath,
                                 const std::vector<std::uint8_t>& data) const {
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = NextArchiveTemporaryName(name);
        fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        SPDLOG_ERROR("Failed to write {}: {}", StringHelper::EscapedForLog(filePath), LastError().message());
        return false;
    }
    const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
    std::error_code error = written ? std::error_code() : LastError();
    if (::close(fd) != 0 && !error) {
        error = LastError();
    }
    if (!error && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        error = LastError();
    }
    if (error) {
        ::unlinkat(folder, temporary.c_str(), 0);
        SPDLOG_ERROR("Failed to write {}: {}", StringHelper::EscapedForLog(filePath), error.message());
        return false;
    }
    ::fsync(folder);
    return true;
}

std::string FolderArchive::RelativeInside(const std::string& filePath) const {
    const std::filesystem::path path(filePath);
    if (filePath.empty() || path.has_root_path()) {
        return {};
    }
    const std::filesystem::path normal = path.lexically_normal();
    return LeavesRoot(normal) ? std::string() : normal.string();
}

}  // namespace Vuri
