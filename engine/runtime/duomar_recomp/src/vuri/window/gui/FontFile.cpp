/*
 * Checks a font file's bytes before they are used and answers with a problem in words, or an empty
 * string when none was found. The checks run from the outside in, each making the next one's reads
 * and subtractions valid: size, font offset, table directory, table extents, then stb_truetype's
 * own setup.
 */
#include "vuri/window/gui/FontFile.h"

#include <cstdint>

#include <stb/stb_truetype.h>

namespace Vuri {

namespace {

std::uint32_t BigEndian(const unsigned char* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | at[i];
    }
    return value;
}

constexpr std::size_t kDirectoryHeader = 12;
constexpr std::size_t kTableRecord = 16;

}  // namespace

std::string FontFileProblem(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || size == 0) {
        return "the font file is empty";
    }
    // A collection names its first font's offset at byte 12; both need the bytes the reader looks at.
    if (size < kDirectoryHeader + 4) {
        return "the font file is too short";
    }
    const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
    if (offset < 0 || static_cast<std::size_t>(offset) > size - kDirectoryHeader) {
        return "the file is not a TrueType or OpenType font";
    }
    const std::size_t tables = BigEndian(bytes + offset + 4, 2);
    // The offset check above keeps this subtraction from wrapping. Ten tables need 160 bytes after
    // the header.
    if (tables * kTableRecord > size - offset - kDirectoryHeader) {
        return "the font's table directory runs past the end of the file";
    }
    for (std::size_t i = 0; i < tables; ++i) {
        const unsigned char* record = bytes + offset + kDirectoryHeader + i * kTableRecord;
        // Held in 64 bits so that the sum of two 32-bit values cannot wrap round to a small
        // number.
        const std::uint64_t start = BigEndian(record + 8, 4);
        const std::uint64_t length = BigEndian(record + 12, 4);
        if (start + length > size) {
            return "a table of the font lies past the end of the file";
        }
    }
    stbtt_fontinfo info;
    // Comes last because stb_truetype is given no size and does not check bounds itself.
    if (stbtt_InitFont(&info, bytes, offset) == 0) {
        return "the font lacks the tables needed to draw it";
    }
    return {};
}

}  // namespace Vuri
