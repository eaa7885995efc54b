#pragma once

// A host file descriptor owned by one object and closed with it, and the two byte-transfer loops the
// save archive runs on descriptors: each goes on after interrupted and partial transfers and stops only
// at an error or, for reads, the end of the file. Private to the file-system service.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace WexorNativeGame {

class HostFileDescriptor {
public:
    explicit HostFileDescriptor(int fd = -1) : fd_(fd) {}
    ~HostFileDescriptor() { Reset(); }
    HostFileDescriptor(const HostFileDescriptor&) = delete;
    HostFileDescriptor& operator=(const HostFileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now and reports whether the close succeeded (a failed close may mean lost data).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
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

// Writes all `size` bytes at `offset`.
inline bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

// Reads up to `size` bytes at `offset`; `done` is what arrived before the end of the file.
inline bool ReadAllAt(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset, std::size_t* done) {
    *done = 0;
    while (*done < size) {
        const ssize_t got = ::pread(fd, data + *done, size - *done, static_cast<off_t>(offset + *done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        *done += static_cast<std::size_t>(got);
    }
    return true;
}

// Makes a rename or removal inside `folder` durable; a folder that cannot be opened changes nothing else.
inline void SyncFolder(const std::filesystem::path& folder) {
    HostFileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) {
        ::fsync(fd.Get());
    }
}

}  // namespace WexorNativeGame
