#pragma once
// Whole reads of the small files a start reads (preferences, settings, configurations): only a regular
// file is read, and only when its size is within a bound checked before anything is allocated. The
// open never blocks (a FIFO at the path would hold every start), the kind is taken from the opened
// descriptor (so nothing can be swapped in between a check and the open), and a link to a device is
// refused like the device itself. A link to a regular file is read as that file.
#include <cstdint>
#include <filesystem>
#include <string>

namespace Vuri {

// Enough for any settings-like document the system writes, and small enough to read at every start.
inline constexpr std::uint64_t kSmallFileMaxBytes = std::uint64_t{4} << 20;

enum class RegularFileStatus {
    Read,     // contents holds the whole file
    Missing,  // nothing at the path (or a link that leads nowhere)
    Refused,  // something is there that is not read: reason says what
};

struct RegularFileRead {
    RegularFileStatus status = RegularFileStatus::Missing;
    std::string contents;
    // Follows the path in a message: "is a folder", "is not a regular file", "is larger than N bytes",
    // "cannot be read: <system message>". Empty when the file was read.
    std::string reason;
    // The path names a regular file (also when it was refused for its size or a failed read).
    bool regularFile = false;
    std::uint64_t size = 0;  // the file's size when it is a regular file
};

RegularFileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes);

}  // namespace Vuri
