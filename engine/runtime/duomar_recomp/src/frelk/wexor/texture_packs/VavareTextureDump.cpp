/*
 * Encodes RGBA8 pixels as a PNG and puts the file on disk under a content-derived name. A dump job
 * first looks for an existing file, then the whole PNG is built in memory, written to a sibling
 * ".tmp" file and renamed over the final path, so a half-written image does not appear under the
 * real name. Encoding goes from filtered rows through zlib into length- and CRC-framed chunks.
 * Failures leave as std::runtime_error, and a separate sweep deletes temporaries that an
 * interrupted run left behind.
 */
#include "frelk/wexor/texture_packs/VavareTextureDump.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Wexor::Renderer {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// A power of two has one bit set, so clearing the lowest bit leaves zero: 64 & 63 is 0, while 96 &
// 95 is 64. Zero would pass that test and is excluded first.
bool PowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

std::vector<std::uint8_t> FilteredScanlines(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint8_t> rgba8) {
    const std::size_t row = std::size_t{width} * 4;
    std::vector<std::uint8_t> filtered;
    // PNG puts one filter byte before each row: a 2x2 image has 8-byte rows and needs (8 + 1) * 2
    // = 18 bytes.
    filtered.reserve((row + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        filtered.push_back(0);  // filter type None
        const auto source = rgba8.subspan(row * y, row);
        filtered.insert(filtered.end(), source.begin(), source.end());
    }
    return filtered;
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& filtered) {
    // size goes into compress2 as the capacity and comes back as the length produced.
    // compressBound gives zlib's worst case, so incompressible pixels still fit.
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> compressed(size);
    if (filtered.size() > std::numeric_limits<uLong>::max() ||
        compress2(compressed.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 1) != Z_OK) {
        throw std::runtime_error("zlib failed while encoding PNG");
    }
    compressed.resize(size);
    return compressed;
}

std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba8) {
    const std::size_t row = std::size_t{width} * 4;
    // The zero tests come first because a zero width makes row zero, and the modulo would then
    // divide by zero. Dividing the byte count instead of multiplying row by height keeps huge
    // dimensions from overflowing into a match.
    if (width == 0 || height == 0 || rgba8.size() % row != 0 || rgba8.size() / row != height) {
        throw std::runtime_error("PNG encoder received invalid RGBA8 data");
    }
    const std::vector<std::uint8_t> stream = Deflate(FilteredScanlines(width, height, rgba8));
    std::vector<std::uint8_t> header;
    AppendBigEndian32(header, width);
    AppendBigEndian32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, adaptive filters, no interlace
    std::vector<std::uint8_t> file(kPngSignature.begin(), kPngSignature.end());
    // Each of the three chunks adds 12 bytes around its data: a length, a type and a CRC of 4
    // bytes each.
    file.reserve(file.size() + 3 * 12 + header.size() + stream.size());
    AppendPngChunk(file, "IHDR", header);
    AppendPngChunk(file, "IDAT", stream);
    AppendPngChunk(file, "IEND", {});
    return file;
}

void WriteTemporary(const fs::path& temporary, const fs::path& destination, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr) {
        // fclose flushes buffered bytes, so a full disk may show up only here. It stands left of
        // && so that the file is closed even after a short write.
        written = std::fclose(file) == 0 && written;
    }
    if (!written) {
        if (file != nullptr) {  // what could not be opened is not ours to remove
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
        throw std::runtime_error("unable to write texture dump " + destination.string());
    }
}

}  // namespace

bool VavareDumpableSize(std::uint32_t width, std::uint32_t height) {
    return PowerOfTwo(width) && PowerOfTwo(height);
}

bool RunVavareDumpJob(const VavareDumpJob& job) {
    std::error_code code;
    // The link itself is examined, not its target, so a dangling symlink at this path counts as
    // occupied and is left alone. A missing file is the normal case and no error, even when code
    // is set.
    const fs::file_status status = fs::symlink_status(job.path, code);
    if (code && status.type() != fs::file_type::not_found) {
        throw std::runtime_error(code.message());
    }
    if (fs::exists(status)) {
        return false;
    }
    WritePng(job.path, job.width, job.height, job.rgba8);
    return true;
}

void WritePng(const fs::path& path, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba8) {
    const std::vector<std::uint8_t> bytes = EncodePng(width, height, rgba8);
    std::error_code code;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), code);
        if (code) {
            throw std::runtime_error("unable to create texture dump directory: " + code.message());
        }
    }
    fs::path temporary = path;
    temporary += ".tmp";
    WriteTemporary(temporary, path, bytes);
    fs::rename(temporary, path, code);
    if (!code) {
        return;
    }
    // A second error code keeps the rename's failure in code for the message below.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    // Another writer published the same content-addressed name first: its file holds the same image. Anything
    // but a regular file there is no dump.
    if (fs::is_regular_file(fs::symlink_status(path, ignored))) {
        return;
    }
    throw std::runtime_error("unable to publish texture dump: " + code.message());
}

void WriteVavareTexturePng(const fs::path& path, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba8) {
    WritePng(path, width, height, rgba8);
}

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Most significant byte first, as PNG requires: 256 becomes 00 00 01 00.
    out.insert(out.end(), {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void AppendPngChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("PNG chunk is too large");
    }
    AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so its start is marked after the
    // length is written.
    const std::size_t start = out.size();
    // Four characters are read whatever the view's length, so type must hold at least four.
    out.insert(out.end(), type.begin(), type.begin() + 4);
    out.insert(out.end(), data.begin(), data.end());
    // crc32 takes a 32-bit length: a chunk of up to 4 GiB goes in pieces.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t at = start; at < out.size();) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(out.size() - at, 1u << 30));
        crc = crc32(crc, out.data() + at, piece);
        at += piece;
    }
    AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

// Best effort: a folder that cannot be opened is skipped and failed removals are ignored. A
// temporary still being written matches the same pattern, so call this while no dump is in
// progress.
void RemoveStaleVavareDumpTemporaries(const fs::path& dumpDirectory) {
    std::error_code code;
    fs::directory_iterator entries(dumpDirectory, code);
    if (code) {
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("tex1_") && name.ends_with(".png.tmp") && entry.is_regular_file(code)) {
            std::error_code ignored;
            fs::remove(entry.path(), ignored);
        }
    }
}

}  // namespace Wexor::Renderer
