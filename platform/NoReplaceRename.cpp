/*
 * Tries the system's exclusive rename first and falls back to link and unlink only when that
 * rename is reported as unsupported. Other failures, an existing target among them, go straight to
 * the caller.
 */
#include "platform/NoReplaceRename.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace wexor::platform {

namespace {

int RenameExclusive(const char* from, const char* to) {
#if defined(__APPLE__)
    return ::renameatx_np(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCL);
#else
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#endif
}

bool RenameUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

}  // namespace

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
    error.clear();
    if (RenameExclusive(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    // Saved at once, before a later call can change errno.
    int failure = errno;
    if (RenameUnsupported(failure)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        // The link's own error replaces the "unsupported" one, so an existing target is reported
        // as EEXIST on this route too.
        failure = errno;
    }
    error = std::error_code(failure, std::generic_category());
    return false;
}

}  // namespace wexor::platform
