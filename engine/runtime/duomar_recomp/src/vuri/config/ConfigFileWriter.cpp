#include "vuri/config/ConfigFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Vuri {

namespace {

std::atomic<uint64_t> sTemporaryCounter{0};

bool WriteAll(int fd, std::string_view contents) {
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    if (path.empty()) {
        return {false, "empty config path"};
    }
    const uint64_t number = sTemporaryCounter.fetch_add(1);
    const std::string temporary = path.string() + ".tmp." + std::to_string(number);

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return {false, "unable to open temporary " + temporary};
    }
    // Synced before the rename, so a crash right after it cannot leave an empty file in place.
    const bool written = WriteAll(fd, contents) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    std::error_code ignored;
    if (!written || !closed) {
        std::filesystem::remove(temporary, ignored);
        return {false, "unable to write temporary " + temporary};
    }

    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, ignored);
        return {false, "unable to replace " + path.string() + ": " + error.message()};
    }
    return {true, {}};
}

}  // namespace Vuri
