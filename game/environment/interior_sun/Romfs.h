#pragma once

// The index of the game's room and scene information files (QRM files, the scene inventory), read straight
// from the prepared RomFS image, bare or behind its IVFC container, or from a folder the image was extracted
// into. Only the files "*_info.qrm" of a "scene" folder directly below the root are indexed; every other
// file record of an image is still checked against the image's bounds, so a damaged image is refused whole.
// Private to the interior-sun tool and the environment group listing.
//
// Failures are std::runtime_error with a fixed message (the file system's own error for a missing image or
// "scene" folder); a constructor that throws leaves nothing behind.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace WexorNativeGame {

class Romfs {
public:
    struct File {
        std::filesystem::path path;  // the image, or in folder mode the extracted file
        std::uint64_t offset = 0;    // of the data's first byte in `path`
        std::uint64_t size = 0;
    };

    static constexpr std::size_t kMaxFiles = 4096;
    static constexpr std::uint64_t kMinQrmSize = 144;  // the file header and the 128 bytes a fingerprint reads
    static constexpr std::uint64_t kMaxQrmSize = 64ull << 20;

    explicit Romfs(const std::filesystem::path& path);

    // The bytes of the indexed file `name`, which begin with "QRM" and the byte 1; empty when the name is
    // not indexed. Opens a stream of its own on every call.
    std::vector<std::uint8_t> Read(const std::string& name) const;

    // One record name of a metadata table (UTF-16LE, `length` bytes at `offset`): empty when a code unit is
    // not printable ASCII or the name is "/", "\", "." or "..", so that the record is never indexed.
    // Throws "invalid RomFS name extent" for an odd length or a name past the table.
    static std::string Name(const std::vector<std::uint8_t>& table, std::uint64_t offset, std::uint64_t length);

    // The little-endian value at `offset`; throws "truncated RomFS/QRM metadata" past the end.
    static std::uint64_t U64(const std::vector<std::uint8_t>& bytes, std::uint64_t offset);

    // By byte-wise name order; 1 to 4,096 entries.
    std::map<std::string, File> files;
};

}  // namespace WexorNativeGame
