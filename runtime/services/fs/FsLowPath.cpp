// Low paths of file-system requests (FsLowPath.h): their descriptions and the decoding of save-data
// paths, UTF-16 included.

#include "runtime/services/fs/FsLowPath.h"

#include <algorithm>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/fs/FsRequests.h"

namespace WexorNativeGame {
namespace {

// Takes the full 32-bit value so that a UTF-16 unit is judged whole: 0x0141 gives "?", where its
// low byte 0x41 alone would show "A".
char PrintableOrQuestion(std::uint32_t value) {
    return value >= 32 && value <= 126 ? static_cast<char>(value) : '?';
}

// UTF-16 (little-endian units, already cut at the first zero) to UTF-8; an unpaired surrogate makes
// the text unusable as a file name, so it gives nothing.
std::optional<std::string> Utf16ToUtf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            // The length test comes first, so a high unit at the very end is refused without
            // reading past the vector.
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            // Each half carries ten bits above the 0x10000 base: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600, written below as the four bytes F0 9F 98 80.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // The low unit of a valid pair is skipped above, so one met here has no partner.
            return std::nullopt;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace

// The order of the checks matters: an empty path returns before its size and address are looked
// at, and the size is bounded before a buffer of that size is allocated and filled from guest
// memory.
std::string DescribeLowPath(const NativeA32Memory& memory, std::uint32_t type, std::uint32_t size,
                            std::uint32_t address) {
    if (type == kFsLowPathEmpty) {
        return "empty";
    }
    if (size > kFsLowPathMaxSize) {
        return "oversize";
    }
    std::vector<std::uint8_t> bytes(size);
    if (!memory.ReadBytes(address, bytes)) {
        return "unmapped";
    }
    if (type == kFsLowPathText) {
        std::string out = "char:";
        for (const std::uint8_t byte : bytes) {
            if (byte == 0) {
                break;
            }
            out += PrintableOrQuestion(byte);
        }
        return out;
    }
    if (type == kFsLowPathUtf16) {
        std::string out = "wchar:";
        for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) {
            const std::uint32_t unit = bytes[i] | (static_cast<std::uint32_t>(bytes[i + 1]) << 8);
            if (unit == 0) {
                break;
            }
            out += PrintableOrQuestion(unit);
        }
        return out;
    }
    // Binary paths and types without a case of their own end up here; zero bytes are shown like
    // others and do not end the text.
    std::string out = "type" + std::to_string(type) + ":";
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 16); ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

std::optional<std::filesystem::path> DecodeArchiveRelativePathBytes(std::uint32_t type,
                                                                    std::span<const std::uint8_t> bytes) {
    // Unlike in the description, an odd-sized UTF-16 buffer is refused whole. The type and size
    // tests repeat those of DecodeArchiveRelativePath because callers can also come here directly
    // with their own bytes.
    if ((type != kFsLowPathText && type != kFsLowPathUtf16) || bytes.empty() || bytes.size() > kFsLowPathMaxSize ||
        (type == kFsLowPathUtf16 && bytes.size() % 2 != 0)) {
        return std::nullopt;
    }
    std::string text;
    if (type == kFsLowPathText) {
        // Without a zero byte the whole buffer is the path; a zero at the start leaves the text
        // empty, which is refused further down.
        const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        text.assign(bytes.begin(), end);
    } else {
        std::vector<std::uint16_t> units;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto unit = static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8));
            if (unit == 0) {
                break;
            }
            units.push_back(unit);
        }
        std::optional<std::string> converted = Utf16ToUtf8(units);
        if (!converted) {
            return std::nullopt;
        }
        text = std::move(*converted);
    }

    std::filesystem::path path(text);
    // Drops leading slashes, so "/save/a.bin" becomes "save/a.bin". Joined to a folder with
    // operator/, a path that kept its root would replace that folder.
    while (path.has_root_directory()) {
        path = path.relative_path();
    }
    path = path.lexically_normal();
    // "." (as from "a/..") names the root itself, which is no file.
    if (path.empty() || path == "." || path.has_root_name() || path.has_root_directory()) {
        return std::nullopt;
    }
    // Normalising folds ".." into the name before it, so one that is left climbs above the root:
    // "a/../b" has become "b" and passes, while "a/../../b" has become "../b" and is refused.
    for (const std::filesystem::path& element : path) {
        if (element == "..") {
            return std::nullopt;
        }
    }
    return path;
}

std::optional<std::filesystem::path> DecodeArchiveRelativePath(const NativeA32Memory& memory, std::uint32_t type,
                                                               std::uint32_t size, std::uint32_t address) {
    if ((type != kFsLowPathText && type != kFsLowPathUtf16) || size == 0 || size > kFsLowPathMaxSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(size);
    if (!memory.ReadBytes(address, bytes)) {
        return std::nullopt;
    }
    return DecodeArchiveRelativePathBytes(type, bytes);
}

std::optional<std::string> DescribeFsRequestLowPath(const NativeA32Memory& memory, std::uint32_t command_buffer,
                                                    std::uint32_t header) {
    struct Layout {
        std::uint32_t header;
        std::uint32_t type_word;  // the size follows it
        std::uint32_t address_word;
    };
    // Word positions come from the parameter records, so they follow a change there. For OpenFile,
    // path_type is the fourth field and lands in word 4, the size is read from word 5, and
    // path_address lands in word 9. A new entry needs a record whose size field directly follows
    // its type field.
    static constexpr Layout kLayouts[] = {
        {kFsOpenFileRequest, FsParamWord(offsetof(FsOpenFileParams, path_type)),
         FsParamWord(offsetof(FsOpenFileParams, path_address))},
        {kFsOpenFileDirectlyRequest, FsParamWord(offsetof(FsOpenFileDirectlyParams, file_path_type)),
         FsParamWord(offsetof(FsOpenFileDirectlyParams, file_path_address))},
        {kFsDeleteFileRequest, FsParamWord(offsetof(FsDeleteFileParams, path_type)),
         FsParamWord(offsetof(FsDeleteFileParams, path_address))},
        {kFsCreateFileRequest, FsParamWord(offsetof(FsCreateFileParams, path_type)),
         FsParamWord(offsetof(FsCreateFileParams, path_address))},
        {kFsOpenArchiveRequest, FsParamWord(offsetof(FsOpenArchiveParams, path_type)),
         FsParamWord(offsetof(FsOpenArchiveParams, path_address))},
    };
    for (const Layout& layout : kLayouts) {
        if (layout.header != header) {
            continue;
        }
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        std::uint32_t address = 0;
        if (!ReadRequestWord(memory, command_buffer, layout.type_word, &type) ||
            !ReadRequestWord(memory, command_buffer, layout.type_word + 1, &size) ||
            !ReadRequestWord(memory, command_buffer, layout.address_word, &address)) {
            return std::nullopt;
        }
        return DescribeLowPath(memory, type, size, address);
    }
    return std::nullopt;
}

}  // namespace WexorNativeGame
