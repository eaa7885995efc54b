/*
 * Turns RGBA pixels into a 32-bit BMP and puts it on disk. The encoder builds the whole file in
 * memory, the writer stores it beside the target and renames it into place, and the export entry
 * point calls the writer when an environment variable names a directory. Failures come back as an
 * empty vector or false, and the export drops them.
 */
#include "frelk/wexor/texture_packs/TexturePreviewExport.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <system_error>

namespace Wexor::Renderer {
namespace {

namespace fs = std::filesystem;

// The 14-byte file header plus the 40-byte info header; it is also the offset at which the pixels
// start.
constexpr std::uint32_t kHeaderBytes = 54;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kPixelsPerMetre = 2835;

void AppendLittle16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.insert(out.end(), {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

void AppendLittle32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.insert(out.end(), {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

}  // namespace

std::vector<std::uint8_t> EncodeTexturePreviewBmp(std::uint16_t width, std::uint16_t height,
                                                  std::span<const std::uint8_t> rgba8) {
    // Starting from size_t keeps the product out of int, where 65535 * 65535 would overflow.
    const std::size_t pixelBytes = std::size_t{width} * height * 4;
    // An empty result means refused input; WriteTexturePreviewBmp relies on that, as an encoded
    // file holds at least its headers.
    if (width == 0 || height == 0 || rgba8.size() != pixelBytes) {
        return {};
    }
    const auto size = static_cast<std::uint32_t>(pixelBytes);
    std::vector<std::uint8_t> bmp;
    bmp.reserve(kHeaderBytes + pixelBytes);
    bmp.insert(bmp.end(), {'B', 'M'});
    AppendLittle32(bmp, kHeaderBytes + size);
    AppendLittle16(bmp, 0);
    AppendLittle16(bmp, 0);
    AppendLittle32(bmp, kHeaderBytes);
    AppendLittle32(bmp, kInfoHeaderBytes);
    AppendLittle32(bmp, width);
    // A negative height tells BMP readers that rows run downwards, so the pixels need no flipping.
    // A height of 2 is stored as 0xFFFFFFFE.
    AppendLittle32(bmp, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)));  // top row first
    AppendLittle16(bmp, 1);
    // At 32 bits per pixel each row is a multiple of four bytes long, so the row padding of the
    // format never arises.
    AppendLittle16(bmp, 32);
    AppendLittle32(bmp, 0);  // uncompressed
    AppendLittle32(bmp, size);
    AppendLittle32(bmp, kPixelsPerMetre);
    AppendLittle32(bmp, kPixelsPerMetre);
    AppendLittle32(bmp, 0);
    AppendLittle32(bmp, 0);
    for (std::size_t at = 0; at < pixelBytes; at += 4) {
        // BMP stores blue first: the bytes 10 20 30 40 in RGBA become 30 20 10 40.
        bmp.insert(bmp.end(), {rgba8[at + 2], rgba8[at + 1], rgba8[at], rgba8[at + 3]});
    }
    return bmp;
}

bool WriteTexturePreviewBmp(const fs::path& path, std::uint16_t width, std::uint16_t height,
                            std::span<const std::uint8_t> rgba8) {
    // The temporary file lies in the target's own directory, so that the rename replaces the name
    // in one step and a half-written file never appears under it.
    fs::path temporary = path;
    temporary += ".tmp";
    try {
        const std::vector<std::uint8_t> bmp = EncodeTexturePreviewBmp(width, height, rgba8);
        if (bmp.empty()) {
            return false;
        }
        if (path.has_parent_path()) {
            fs::create_directories(path.parent_path());
        }
        bool written = false;
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
            // Closed before the check, because closing flushes the buffer and a full disk may show
            // only then. A failed open also ends up here as not good.
            file.close();
            written = file.good();
        }
        std::error_code code;
        if (written) {
            fs::rename(temporary, path, code);
        }
        if (!written || code) {
            fs::remove(temporary, code);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        std::error_code ignored;
        // The overload with an error code is used because a throw from inside this handler would
        // leave the function.
        fs::remove(temporary, ignored);
        return false;
    }
}

void ExportTexturePreviewArtifact(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                                  std::span<const std::uint8_t> rgba8) {
    const char* directory = std::getenv("WEXOR_TEXTURE_PREVIEW_DIRECTORY");
    if (directory == nullptr || *directory == '\0' || hash == 0) {
        return;
    }
    try {
        char name[64];
        // Needs at most 33 of the 64 characters, including the final zero. Hash 0x1f at 64 x 32
        // gives 000000000000001f_64x32.bmp.
        std::snprintf(name, sizeof(name), "%016llx_%ux%u.bmp", static_cast<unsigned long long>(hash), unsigned{width},
                      unsigned{height});
        const fs::path path = fs::path(directory) / name;
        std::error_code code;
        // Links are not followed, so even a dangling link counts as an existing file and is left
        // alone.
        const fs::file_status status = fs::symlink_status(path, code);
        if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none) {
            WriteTexturePreviewBmp(path, width, height, rgba8);
        }
    } catch (const std::exception&) {
        // a developer switch: nothing is reported
    }
}

}  // namespace Wexor::Renderer
