// Bounded, non-blocking whole reads of regular files.

#include "vuri/utils/filesystemtools/RegularFile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vuri/utils/filesystemtools/FileDescriptor.h"

namespace Vuri {

namespace {

RegularFileRead Refused(std::string reason) {
    RegularFileRead result;
    result.status = RegularFileStatus::Refused;
    result.reason = std::move(reason);
    return result;
}

std::string SystemReason(int error) {
    return "cannot be read: " + std::generic_category().message(error);
}

}  // namespace

RegularFileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It changes nothing for
    // the read of a regular file.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return {};
        }
        RegularFileRead refused = Refused(error == EISDIR ? "is a folder" : SystemReason(error));
        // A file the process may not open is still the user's regular file.
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            refused.regularFile = true;
            refused.size = static_cast<std::uint64_t>(status.st_size);
        }
        return refused;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        return Refused(SystemReason(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        return Refused("is a folder");
    }
    if (!S_ISREG(status.st_mode)) {
        return Refused("is not a regular file");
    }
    const std::uint64_t size = status.st_size < 0 ? 0 : static_cast<std::uint64_t>(status.st_size);
    RegularFileRead result =
        size > maxBytes ? Refused("is larger than " + std::to_string(maxBytes) + " bytes") : RegularFileRead{};
    result.regularFile = true;
    result.size = size;
    if (result.status == RegularFileStatus::Refused) {
        return result;
    }
    result.contents.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < result.contents.size()) {
        const ssize_t got = ::read(fd.Get(), result.contents.data() + done, result.contents.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            RegularFileRead failed = Refused(SystemReason(errno));
            failed.regularFile = true;
            failed.size = size;
            return failed;
        }
        if (got == 0) {
            break;  // the file shrank since the fstat: what is there is the file
        }
        done += static_cast<std::size_t>(got);
    }
    result.contents.resize(done);
    result.status = RegularFileStatus::Read;
    return result;
}

}  // namespace Vuri
