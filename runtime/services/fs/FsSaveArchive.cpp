// The save-data archive on a host folder (FsSaveArchive.h): every operation confined to the folder, and
// writes that replace a file whole through a temporary file.

#include "runtime/services/fs/FsSaveArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace WexorNativeGame {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kNewFileMode = 0644;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

bool IsInside(const fs::path& canonical_root, const fs::path& canonical_target) {
    const fs::path relative = canonical_target.lexically_relative(canonical_root);
    if (relative.empty() || relative == "." || relative.has_root_directory()) {
        return false;
    }
    for (const fs::path& element : relative) {
        if (element == "..") {
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

// Copies the first `limit` bytes (or fewer at the end of the source) to the start of `to`.
bool CopyPrefix(int from, int to, std::uint64_t limit) {
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(limit, 1u << 20));
    std::uint64_t offset = 0;
    while (offset < limit) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - offset));
        const ssize_t got = ::pread(from, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got), offset)) {
            return false;
        }
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

void SyncFolder(const fs::path& folder) {
    // Makes the rename itself durable; a folder that cannot be opened for this changes nothing else.
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) {
        ::fsync(fd.Get());
    }
}

// A temporary file in the folder of `target`, unlinked again unless Commit() renamed it into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target) : folder_(target.parent_path()) {
        std::string pattern = (folder_ / ".wexor-save-XXXXXX").string();
        fd_.Reset(::mkostemp(pattern.data(), O_CLOEXEC));
        if (fd_.Valid()) {
            path_ = pattern;
        }
    }
    ~TemporaryFile() {
        fd_.Reset();
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Valid() const { return fd_.Valid(); }
    int Get() const { return fd_.Get(); }

    // Flushes the content to disk and moves it over `target` (replacing it) or, with `no_replace`,
    // only when nothing exists there yet.
    bool Commit(const fs::path& target, mode_t mode, bool no_replace, bool* existed = nullptr) {
        if (::fchmod(fd_.Get(), mode) != 0 || ::fsync(fd_.Get()) != 0 || !fd_.Close()) {
            return false;
        }
        int status = 0;
        if (no_replace) {
            status = ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
            if (status != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without the no-replace rename: a hard link also refuses an existing name.
                status = ::link(path_.c_str(), target.c_str());
                if (status == 0) {
                    ::unlink(path_.c_str());
                }
            }
            if (status != 0 && errno == EEXIST && existed != nullptr) {
                *existed = true;
            }
        } else {
            status = ::rename(path_.c_str(), target.c_str());
        }
        if (status != 0) {
            return false;
        }
        path_.clear();
        SyncFolder(folder_);
        return true;
    }

private:
    fs::path folder_;
    fs::path path_;
    Fd fd_;
};

// Builds the new content of an existing regular file in a temporary file: the first `keep` bytes of
// the old content, then whatever `edit` does; the old file is replaced only once all of it succeeded.
bool ReplaceContent(const fs::path& target, std::uint64_t keep, const std::function<bool(int)>& edit) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    Fd source(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.Valid()) {
        return false;
    }
    TemporaryFile temporary(target);
    if (!temporary.Valid() || !CopyPrefix(source.Get(), temporary.Get(), keep) || !edit(temporary.Get())) {
        return false;
    }
    return temporary.Commit(target, info.st_mode & 07777, false);
}

}  // namespace

bool FsSaveArchive::PrepareRoot(std::error_code* error) const {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (!ec && !fs::is_directory(root_, ec)) {
        ec = std::make_error_code(std::errc::not_a_directory);
    }
    if (error != nullptr) {
        *error = ec;
    }
    return !ec;
}

std::optional<fs::path> FsSaveArchive::Resolve(const fs::path& host_path) const {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(root_, ec);
    if (ec) {
        return std::nullopt;
    }
    // weakly_canonical leaves a dangling link at the end unresolved, though creating the file would
    // follow it; such links are followed here, as the host would, up to its own limit.
    fs::path target = host_path;
    for (int links = 0;; ++links) {
        target = fs::weakly_canonical(target, ec);
        if (ec || links > 40) {
            return std::nullopt;
        }
        const fs::file_status status = fs::symlink_status(target, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            return std::nullopt;
        }
        if (!fs::is_symlink(status)) {
            break;
        }
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) {
            return std::nullopt;
        }
        target = target.parent_path() / link;  // an absolute link replaces the whole path
    }
    if (!IsInside(root, target)) {
        return std::nullopt;
    }
    return target;
}

FsSaveResult FsSaveArchive::OpenFile(const fs::path& relative, bool create, fs::path* host_path,
                                     std::uint64_t* size) const {
    const fs::path joined = root_ / relative;
    const std::optional<fs::path> target = Resolve(joined);
    if (!target) {
        return FsSaveResult::NotFound;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(*target, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return FsSaveResult::NotFound;
    }
    if (!fs::is_regular_file(status)) {
        if (!create) {
            return FsSaveResult::NotFound;
        }
        // Appending never truncates a file that appeared in the meantime.
        Fd fd(::open(target->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
        if (!fd.Valid() || !fd.Close()) {
            return FsSaveResult::NotFound;
        }
        SyncFolder(target->parent_path());
    }
    const std::uint64_t file_size = fs::file_size(*target, ec);
    if (ec) {
        return FsSaveResult::NotFound;
    }
    if (host_path != nullptr) {
        *host_path = joined;
    }
    if (size != nullptr) {
        *size = file_size;
    }
    return FsSaveResult::Ok;
}

FsSaveResult FsSaveArchive::CreateFile(const fs::path& relative, std::uint64_t size) const {
    const std::optional<fs::path> target = Resolve(root_ / relative);
    if (!target) {
        return FsSaveResult::Refused;
    }
    std::error_code ec;
    const bool exists = fs::exists(*target, ec);
    if (ec) {
        return FsSaveResult::IoError;
    }
    if (exists) {
        return FsSaveResult::AlreadyExists;
    }
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return FsSaveResult::IoError;
    }
    TemporaryFile temporary(*target);
    if (!temporary.Valid() || ::ftruncate(temporary.Get(), static_cast<off_t>(size)) != 0) {
        return FsSaveResult::IoError;
    }
    bool existed = false;
    if (!temporary.Commit(*target, kNewFileMode, true, &existed)) {
        return existed ? FsSaveResult::AlreadyExists : FsSaveResult::IoError;
    }
    return FsSaveResult::Ok;
}

FsSaveResult FsSaveArchive::DeleteFile(const fs::path& relative) const {
    const fs::path joined = root_ / relative;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(root_, ec);
    if (ec) {
        return FsSaveResult::Refused;
    }
    const fs::path parent = fs::weakly_canonical(joined.parent_path(), ec);
    if (ec) {
        return FsSaveResult::Refused;
    }
    const fs::path inside = parent.lexically_relative(root);
    if (inside.empty() || inside.has_root_directory()) {
        return FsSaveResult::Refused;
    }
    for (const fs::path& element : inside) {
        if (element == "..") {
            return FsSaveResult::Refused;
        }
    }
    const fs::path target = parent / joined.filename();
    const fs::file_status status = fs::symlink_status(target, ec);
    if (status.type() == fs::file_type::not_found) {
        return FsSaveResult::NotFound;
    }
    if (ec || !fs::is_regular_file(status)) {
        return FsSaveResult::Refused;
    }
    if (::unlink(target.c_str()) != 0) {
        return FsSaveResult::Refused;
    }
    SyncFolder(parent);
    return FsSaveResult::Ok;
}

std::optional<std::uint64_t> FsSaveArchive::Size(const fs::path& host_path) const {
    const std::optional<fs::path> target = Resolve(host_path);
    if (!target) {
        return std::nullopt;
    }
    std::error_code ec;
    const std::uint64_t size = fs::file_size(*target, ec);
    if (ec) {
        return std::nullopt;
    }
    return size;
}

bool FsSaveArchive::Read(const fs::path& host_path, std::uint64_t offset, std::span<std::uint8_t> out,
                         std::uint64_t* bytes_read) const {
    *bytes_read = 0;
    const std::optional<fs::path> target = Resolve(host_path);
    if (!target) {
        return false;
    }
    Fd fd(::open(target->c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid() || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(fd.Get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    *bytes_read = done;
    return true;
}

bool FsSaveArchive::Write(const fs::path& host_path, std::uint64_t offset, std::span<const std::uint8_t> data,
                          std::uint64_t* new_size) const {
    const std::optional<fs::path> target = Resolve(host_path);
    if (!target) {
        return false;
    }
    std::error_code ec;
    const std::uint64_t old_size = fs::file_size(*target, ec);
    if (ec || !fs::is_regular_file(*target, ec)) {
        return false;
    }
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - data.size()) {
        return false;
    }
    if (!data.empty() &&
        !ReplaceContent(*target, old_size, [&](int fd) { return WriteAll(fd, data.data(), data.size(), offset); })) {
        return false;
    }
    const std::optional<std::uint64_t> size = Size(host_path);
    if (!size) {
        return false;
    }
    if (new_size != nullptr) {
        *new_size = *size;
    }
    return true;
}

bool FsSaveArchive::Resize(const fs::path& host_path, std::uint64_t size) const {
    const std::optional<fs::path> target = Resolve(host_path);
    if (!target || size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    return ReplaceContent(*target, size, [&](int fd) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; });
}

}  // namespace WexorNativeGame
