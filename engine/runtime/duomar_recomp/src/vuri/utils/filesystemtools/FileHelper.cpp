#include "vuri/utils/filesystemtools/FileHelper.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "vuri/utils/filesystemtools/Directory.h"

namespace Vuri {

std::vector<char> FileHelper::ReadAllBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff end = in.tellg();
    if (end < 0 || end > std::numeric_limits<int32_t>::max()) {
        SPDLOG_ERROR("Cannot read {}: not a readable file below 2 GiB", path);
        return {};
    }
    std::vector<char> bytes(static_cast<size_t>(end));
    in.seekg(0, std::ios::beg);
    if (!bytes.empty() && !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("Failed to read " + path);
    }
    return bytes;
}

bool FileHelper::WriteAllBytes(const std::string& path, const std::vector<uint8_t>& data) {
    const std::filesystem::path target(path);
    const std::filesystem::path parent = target.parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent)) {
        Directory::CreateDirectory(parent.string());
    }

    static std::atomic<uint64_t> sequence{0};
    const std::string temporary =
        path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(sequence.fetch_add(1));

    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SPDLOG_ERROR("Failed to write {}: {}", path, std::generic_category().message(errno));
        return false;
    }
    size_t written = 0;
    bool ok = true;
    while (written < data.size()) {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    int error = ok ? 0 : errno;
    if (ok && fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        SPDLOG_ERROR("Failed to write {}: {}", path, std::generic_category().message(error));
        std::remove(temporary.c_str());
    }
    return ok;
}

}  // namespace Vuri
