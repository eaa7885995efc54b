// Opening a path below a folder's descriptor (BeneathOpen.h).

#include "platform/BeneathOpen.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace wexor::platform {

namespace {

#if defined(O_PATH)
// O_PATH needs no read permission on the folder itself, and the descriptor serves only as the
// starting point of the next openat.
constexpr int kFolderStep = O_PATH | O_DIRECTORY;
#else
constexpr int kFolderStep = O_RDONLY | O_DIRECTORY;
#endif

// Opens every component but the last as a folder, none of them through a link.
int OpenComponentWise(int root, const std::string& relative, int flags, mode_t mode) {
    // Empty and "." elements are dropped, so "a//./b" walks a, then b; a ".." anywhere refuses the
    // path before anything is opened.
    std::vector<std::string> names;
    for (const std::filesystem::path& element : std::filesystem::path(relative)) {
        const std::string name = element.string();
        if (name == "..") {
            errno = EXDEV;
            return -1;
        }
        if (!name.empty() && name != ".") {
            names.push_back(name);
        }
    }
    // A path such as "." leaves no names; the walk then opens the root folder itself with the
    // caller's flags.
    if (names.empty()) {
        names.emplace_back(".");
    }
    // The loop closes each descriptor it has stepped from, so it starts on a duplicate and the
    // caller's root stays open. A failed dup skips the loop and returns -1.
    int current = ::dup(root);
    for (std::size_t index = 0; current >= 0 && index < names.size(); ++index) {
        const bool last = index + 1 == names.size();
        const int next = last ? ::openat(current, names[index].c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                              : ::openat(current, names[index].c_str(), kFolderStep | O_NOFOLLOW | O_CLOEXEC);
        // close may overwrite errno, and the caller needs the cause of a failed openat.
        const int cause = errno;
        ::close(current);
        errno = cause;
        current = next;
    }
    return current;
}

}  // namespace

int OpenBeneath(int root, const std::string& relative, int flags, mode_t mode) {
    const std::filesystem::path path(relative);
    if (relative.empty() || path.is_absolute()) {
        errno = EXDEV;
        return -1;
    }
#if defined(__linux__) && defined(SYS_openat2)
    // Shared by all threads; relaxed order suffices because the flag guards no other data, and a
    // race costs only a repeated ENOSYS call.
    static std::atomic<bool> available{true};
    if (available.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        // openat2 rejects a nonzero mode without O_CREAT, where openat would ignore it.
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof(how));
        // Only ENOSYS leads to the walk; every other failure, such as EXDEV for a path that leaves
        // the folder, is the final answer.
        if (fd >= 0 || errno != ENOSYS) {
            return static_cast<int>(fd);
        }
        available.store(false, std::memory_order_relaxed);
    }
#endif
    return OpenComponentWise(root, relative, flags, mode);
}

}  // namespace wexor::platform
