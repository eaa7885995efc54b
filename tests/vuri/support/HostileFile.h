#pragma once
// What a user (or an accident) can leave where the runtime reads or writes one of its small files, made
// inside a test's own temporary folder. Device nodes are made there too (only root can make one); a
// process that is not root links to /dev/zero instead, which it could not replace even through a faulty
// writer. Never is a path of the machine's own written to or linked at with write access.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vuri_test {

enum class HostileKind {
    Folder,        // an empty folder
    Fifo,          // a FIFO no one writes to: a blocking open or read never returns
    LinkToDevice,  // a link to a character device that reads zeros without end
    LinkToFifo,    // a link to a FIFO beside it
    Sparse3GiB,    // a regular file of 3 GiB that holds no data blocks
};

inline const char* HostileName(HostileKind kind) {
    switch (kind) {
        case HostileKind::Folder:
            return "folder";
        case HostileKind::Fifo:
            return "FIFO";
        case HostileKind::LinkToDevice:
            return "link to a device";
        case HostileKind::LinkToFifo:
            return "link to a FIFO";
        case HostileKind::Sparse3GiB:
            return "sparse 3 GiB file";
    }
    return "?";
}

// What the small-file reader (with its few-MiB bound) says of each kind, after the path.
inline std::string SmallFileRefusal(HostileKind kind) {
    switch (kind) {
        case HostileKind::Folder:
            return "is a folder";
        case HostileKind::Sparse3GiB:
            return "is larger than 4194304 bytes";
        case HostileKind::Fifo:
        case HostileKind::LinkToDevice:
        case HostileKind::LinkToFifo:
            break;
    }
    return "is not a regular file";
}

inline constexpr HostileKind kHostileKinds[] = {HostileKind::Folder, HostileKind::Fifo, HostileKind::LinkToDevice,
                                                HostileKind::LinkToFifo, HostileKind::Sparse3GiB};

// The zero device as a node of the folder's own when root, else the machine's (read-only to others).
inline std::filesystem::path ZeroDevice(const std::filesystem::path& folder) {
    if (::geteuid() != 0) {
        return "/dev/zero";
    }
    const std::filesystem::path node = folder / "zero-device";
    std::error_code exists;
    if (!std::filesystem::exists(std::filesystem::symlink_status(node, exists))) {
        ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 5));
    }
    return node;
}

// Makes the kind at path (whose folder exists); true when it could be made.
inline bool MakeHostile(const std::filesystem::path& path, HostileKind kind) {
    std::error_code error;
    switch (kind) {
        case HostileKind::Folder:
            return std::filesystem::create_directory(path, error);
        case HostileKind::Fifo:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case HostileKind::LinkToDevice:
            std::filesystem::create_symlink(ZeroDevice(path.parent_path()), path, error);
            return !error;
        case HostileKind::LinkToFifo: {
            const std::filesystem::path fifo = path.string() + ".fifo";
            if (::mkfifo(fifo.c_str(), 0600) != 0) {
                return false;
            }
            std::filesystem::create_symlink(fifo, path, error);
            return !error;
        }
        case HostileKind::Sparse3GiB:
            std::ofstream(path, std::ios::binary).put('{');
            std::filesystem::resize_file(path, std::uint64_t{3} << 30, error);
            return !error;
    }
    return false;
}

// What the path is now, for checking that nothing was put in its place.
inline std::filesystem::file_type KindAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type();
}

}  // namespace vuri_test
