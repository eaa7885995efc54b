// Atomic file replacement: exclusive temporaries that take the old file's mode, sync, rename.

#include "vuri/utils/filesystemtools/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/NoReplaceRename.h"
#include "vuri/utils/filesystemtools/FileHelper.h"

namespace Vuri {

namespace {

// A taken name means another writer (or a stale leftover) owns it; a namer that keeps answering
// taken names is a fault, not a reason to loop forever.
constexpr int kMaxNameAttempts = 64;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code WriteAll(int fd, std::string_view contents) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
}

// Makes a rename in the folder durable. Some file systems refuse to sync a folder; the renamed file is
// in place all the same, so that is no failure of the write.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// What sits at a target that is not a regular file, as an error whose message names the kind.
enum class TargetKind { Folder = 1, Fifo, CharacterDevice, BlockDevice, Socket, Other };

class TargetKindCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "write target"; }
    std::string message(int kind) const override {
        switch (static_cast<TargetKind>(kind)) {
            case TargetKind::Folder:
                return "the target is a folder, not a regular file";
            case TargetKind::Fifo:
                return "the target is a FIFO, not a regular file";
            case TargetKind::CharacterDevice:
                return "the target is a character device, not a regular file";
            case TargetKind::BlockDevice:
                return "the target is a block device, not a regular file";
            case TargetKind::Socket:
                return "the target is a socket, not a regular file";
            case TargetKind::Other:
                break;
        }
        return "the target is not a regular file";
    }
};

std::error_code NotRegularTarget(mode_t mode) {
    static const TargetKindCategory category;
    TargetKind kind = TargetKind::Other;
    if (S_ISDIR(mode)) {
        kind = TargetKind::Folder;
    } else if (S_ISFIFO(mode)) {
        kind = TargetKind::Fifo;
    } else if (S_ISCHR(mode)) {
        kind = TargetKind::CharacterDevice;
    } else if (S_ISBLK(mode)) {
        kind = TargetKind::BlockDevice;
    } else if (S_ISSOCK(mode)) {
        kind = TargetKind::Socket;
    }
    return {static_cast<int>(kind), category};
}

AtomicWriteOutcome Failed(AtomicWriteOutcome outcome, AtomicWriteStage stage, std::error_code error) {
    outcome.stage = stage;
    outcome.error = error;
    return outcome;
}

}  // namespace

AtomicWriteOutcome WriteFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                       const TemporaryNamer& nameTemporary, AtomicPublish publish) {
    AtomicWriteOutcome outcome;
    std::error_code error;
    const std::filesystem::path target = FileHelper::ResolveLinks(path, error);
    if (error) {
        return Failed(outcome, AtomicWriteStage::Resolve, error);
    }
    // The rename would put the file in place of whatever is there: a device node or a FIFO named by
    // mistake (or through a link) is not ours to replace. (A publish that keeps what exists replaces
    // nothing anyway.)
    struct stat existing {};
    if (publish == AtomicPublish::Replace && ::lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        return Failed(outcome, AtomicWriteStage::Replace, NotRegularTarget(existing.st_mode));
    }

    int fd = -1;
    for (int attempt = 0; attempt < kMaxNameAttempts && fd < 0; ++attempt) {
        outcome.temporary = nameTemporary(target);
        fd = ::open(outcome.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return Failed(outcome, AtomicWriteStage::Open, LastError());
    }

    // The replacement keeps the old file's permissions (a user's read-only file stays read-only); a new
    // file gets the usual ones under the process's umask.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) {
        error = LastError();
    }
    // Synced before the rename, so a crash right after it cannot leave an empty file in place.
    AtomicWriteStage stage = AtomicWriteStage::Write;
    if (!error) {
        error = WriteAll(fd, contents);
    }
    if (!error && ::fsync(fd) != 0) {
        error = LastError();
        stage = AtomicWriteStage::Sync;
    }
    if (::close(fd) != 0 && !error) {
        error = LastError();
        stage = AtomicWriteStage::Sync;  // a deferred write error surfaces at the close
    }
    std::error_code ignored;
    if (error) {
        std::filesystem::remove(outcome.temporary, ignored);
        return Failed(outcome, stage, error);
    }
    if (publish == AtomicPublish::KeepExisting) {
        wexor::platform::RenameNoReplace(outcome.temporary, target, error);
    } else {
        std::filesystem::rename(outcome.temporary, target, error);
    }
    if (error) {
        std::filesystem::remove(outcome.temporary, ignored);
        return Failed(outcome, AtomicWriteStage::Replace, error);
    }
    SyncFolder(target.parent_path());
    return outcome;
}

std::filesystem::path ProcessTemporaryName(const std::filesystem::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    return std::filesystem::path(target.string() + ".tmp." + std::to_string(::getpid()) + "." +
                                 std::to_string(counter.fetch_add(1)));
}

}  // namespace Vuri
