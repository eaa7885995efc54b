// The data-folder lock: an advisory lock on the folder's "runtime.lock", with errors that name the folder.

#include "vuri/utils/DataFolderLock.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vuri {

namespace {

void SetError(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
}

std::string ErrnoText() {
    return std::generic_category().message(errno);
}

// The process id the holder wrote into the file, as text; empty when there is none to show.
std::string HolderOf(int fd) {
    char text[32] = {};
    const ssize_t read = ::pread(fd, text, sizeof(text) - 1, 0);
    if (read <= 0) {
        return {};
    }
    std::string_view holder(text, static_cast<std::size_t>(read));
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0')) {
        holder.remove_suffix(1);
    }
    return holder.find_first_not_of("0123456789") == std::string_view::npos ? std::string(holder) : std::string();
}

}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(const std::filesystem::path& folder, std::string* error) {
    const std::filesystem::path path = folder / kFileName;
    const std::string refused = "Unable to lock the data folder " + folder.string() + ": ";
    // Close-on-exec: a program the runtime starts must not keep the folder locked after it exits. A link put
    // there is never followed (the lock writes its note into the file it opens), and only a regular file
    // is taken as the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int cause = errno;
        std::error_code ignored;
        if (cause == ELOOP || std::filesystem::is_symlink(path, ignored)) {
            SetError(error, refused + path.string() + " is a symbolic link; remove it");
        } else if (cause == EISDIR) {
            SetError(error, refused + path.string() + " is a folder; remove it");
        } else {
            SetError(error, refused + "cannot open " + path.string() + ": " + std::generic_category().message(cause));
        }
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        SetError(error, refused + path.string() + " is not a regular file; remove it");
        return nullptr;
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool held = errno == EWOULDBLOCK;
        const std::string reason = held ? "another runtime is already using it" : ErrnoText();
        const std::string holder = held ? HolderOf(fd) : std::string();
        ::close(fd);
        SetError(error, "Unable to lock the data folder " + folder.string() + ": " + reason +
                            (holder.empty() ? "" : " (process " + holder + ")"));
        return nullptr;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The lock holds without this note; only the message a second runtime gets is poorer without it.
    [[maybe_unused]] const bool noted =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(folder, fd));
}

DataFolderLock::~DataFolderLock() {
    // Closing the only descriptor of the open file releases the lock.
    ::close(mFd);
}

}  // namespace Vuri
