/*
 * Gathers three kinds of evidence for each row of kGameLanguageRows and keeps the rows that have
 * them all. The level-3 header leads to the directory and file metadata tables; one walk over the
 * files then marks menu graphics by folder and message texts by pair position. The evidence arrays
 * share the row table's index, so its order ties folders, texts and results together. Directories
 * must be mapped before the walk, because a file entry gives its folder only as a table offset. A
 * rejected structure ends the whole detection by exception, with no partial result.
 */
#include "game/language/GameLanguageDetection.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>

namespace WexorNativeGame {

namespace {

// Also bounds the buffer one read allocates, so a metadata table longer than this is rejected, not
// loaded in pieces.
constexpr uint64_t kMaxRead = 16ull << 20;
constexpr uint64_t kIvfcLevel3Start = 0x1000;
constexpr uint64_t kLevel3HeaderSize = 40;
constexpr uint64_t kDirectoryEntrySize = 24;
constexpr uint64_t kFileEntrySize = 32;
constexpr uint32_t kQmMagic = 0x4D51;  // "QM", then two zero bytes
constexpr uint32_t kQmVersion = 4;
// At this limit the entries take 100000 * 96 = 9600000 bytes, which still fits in one capped read.
constexpr uint32_t kQmMaxEntries = 100000;
constexpr uint64_t kQmHeaderSize = 16;
constexpr uint64_t kQmEntrySize = 96;
// Nine rows of 8 bytes end at 16 + 72 = 88, inside the 96-byte entry; an eleventh row would run
// into the next entry.
constexpr uint64_t kQmPairsOffset = 16;  // inside an entry: one (offset, length) pair per language row

[[noreturn]] void Reject(const char* message) {
    throw std::runtime_error(message);
}

using Bytes = std::vector<uint8_t>;

// Little-endian whatever the host's byte order: 51 4D 00 00 gives 0x4D51. There is no bounds
// check, so the caller must ensure four bytes from `at`.
uint32_t U32(const Bytes& bytes, uint64_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint64_t U64(const Bytes& bytes, uint64_t at) {
    return static_cast<uint64_t>(U32(bytes, at)) | static_cast<uint64_t>(U32(bytes, at + 4)) << 32;
}

// Whether [offset, offset + length) lies inside [0, size), computed without overflow.
bool InsideRange(uint64_t offset, uint64_t length, uint64_t size) {
    // The subtraction is reached only when offset <= size, so it cannot wrap; a plain offset +
    // length could wrap to a small number and pass.
    return offset <= size && length <= size - offset;
}

// The RomFS part of the image: reads relative to its start, bounded by its size and the read cap.
class RomFsReader {
public:
    RomFsReader(const std::filesystem::path& image, unsigned long long offset, unsigned long long size)
        : mStream(image, std::ios::binary) {
        std::error_code error;
        const uint64_t fileSize = std::filesystem::file_size(image, error);
        if (error || !mStream) {
            Reject("Cannot read RomFS language metadata");
        }
        if (offset > fileSize) {
            Reject("RomFS offset outside file");
        }
        if (size == 0) {
            size = fileSize - offset;
        } else if (size > fileSize - offset) {
            Reject("RomFS size outside file");
        }
        mStart = offset;
        mSize = size;
    }

    uint64_t Size() const { return mSize; }

    Bytes Read(uint64_t offset, uint64_t length) {
        if (!InsideRange(offset, length, mSize) || length > kMaxRead) {
            Reject("RomFS language metadata outside image");
        }
        Bytes bytes(length);
        // seekg does nothing while the stream's fail bit is set, so old state is dropped first.
        mStream.clear();
        mStream.seekg(static_cast<std::streamoff>(mStart + offset));
        if (!mStream) {
            Reject("Cannot read RomFS language metadata");
        }
        mStream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
        // A short read sets the end and fail bits but not the bad bit, so it passes here and is
        // caught by the count below.
        if (mStream.bad()) {
            Reject("Cannot read RomFS language metadata");
        }
        // Only a file that shrank since it was measured ends early.
        if (static_cast<uint64_t>(mStream.gcount()) != length) {
            Reject("Truncated language metadata");
        }
        return bytes;
    }

private:
    std::ifstream mStream;
    uint64_t mStart = 0;
    uint64_t mSize = 0;
};

struct Level3Header {
    uint64_t start = 0;  // of the level-3 partition inside the RomFS
    uint32_t directoryMetadataOffset = 0;
    uint32_t directoryMetadataLength = 0;
    uint32_t fileMetadataOffset = 0;
    uint32_t fileMetadataLength = 0;
    uint32_t fileDataOffset = 0;
};

// An image too short to hold the level-3 header is truncated, whatever the range rule would say.
Level3Header ReadLevel3Header(RomFsReader& romfs) {
    Level3Header header;
    // Under four bytes the magic is not read; start stays 0 and the range check below reports
    // truncation instead of Read's own message.
    if (romfs.Size() >= 4) {
        const Bytes magic = romfs.Read(0, 4);
        header.start = std::equal(magic.begin(), magic.end(), "IVFC") ? kIvfcLevel3Start : 0;
    }
    if (!InsideRange(header.start, kLevel3HeaderSize, romfs.Size())) {
        Reject("Truncated language metadata");
    }
    const Bytes bytes = romfs.Read(header.start, kLevel3HeaderSize);
    if (U32(bytes, 0) != kLevel3HeaderSize) {
        Reject("Invalid RomFS Level-3 header");
    }
    // These offsets count from the level-3 start, so their users add header.start.
    header.directoryMetadataOffset = U32(bytes, 12);
    header.directoryMetadataLength = U32(bytes, 16);
    header.fileMetadataOffset = U32(bytes, 28);
    header.fileMetadataLength = U32(bytes, 32);
    header.fileDataOffset = U32(bytes, 36);
    return header;
}

// A UTF-16LE name of `length` bytes at `at`; a name with any unit outside ASCII is empty (it never matches).
std::string ReadEntryName(const Bytes& table, uint64_t at, uint32_t length) {
    if (length % 2 != 0 || !InsideRange(at, length, table.size())) {
        Reject("Invalid RomFS name extent");
    }
    std::string name;
    for (uint64_t unit = at; unit < at + length; unit += 2) {
        // Giving up on the text is harmless to the walk, which finds the next entry from the
        // stored length.
        if (table[unit + 1] != 0 || table[unit] >= 0x80) {
            return {};
        }
        name.push_back(static_cast<char>(table[unit]));
    }
    return name;
}

// Names are padded to a multiple of 4: a 10-byte name after a 24-byte header at 0 puts the next
// entry at 24 + 12 = 36. Widening before the + 3 keeps a huge length from wrapping.
uint64_t NextEntry(uint64_t at, uint64_t headerSize, uint32_t nameLength) {
    return at + headerSize + ((static_cast<uint64_t>(nameLength) + 3) & ~uint64_t{3});
}

struct DirectoryEntry {
    uint32_t parent = 0;
    std::string name;
};

// Keyed by each entry's byte offset in the table, since parent and folder fields refer to
// directories that way. Each step advances at least 24 bytes, so the loop ends; a tail shorter
// than an entry header is ignored.
std::unordered_map<uint32_t, DirectoryEntry> ReadDirectories(const Bytes& table) {
    std::unordered_map<uint32_t, DirectoryEntry> directories;
    for (uint64_t at = 0; at + kDirectoryEntrySize <= table.size();) {
        const uint32_t nameLength = U32(table, at + 20);
        directories[static_cast<uint32_t>(at)] = {U32(table, at), ReadEntryName(table, at + 24, nameLength)};
        at = NextEntry(at, kDirectoryEntrySize, nameLength);
    }
    return directories;
}

// Flags start false and are only ever raised, so the order of files in the image does not matter.
struct LanguageEvidence {
    std::array<bool, kGameLanguageRows.size()> hud{};
    std::array<bool, kGameLanguageRows.size()> fileSelect{};
    std::array<bool, kGameLanguageRows.size()> messages{};
};

// The table row whose menu folder holds the file, if any.
const GameLanguageRow* MenuFolderRow(const std::unordered_map<uint32_t, DirectoryEntry>& directories, uint32_t folder) {
    const auto directory = directories.find(folder);
    if (directory == directories.end()) {
        return nullptr;
    }
    // The folder must sit directly under one named "menu"; where that parent itself lies is not
    // checked.
    const auto parent = directories.find(directory->second.parent);
    if (parent == directories.end() || parent->second.name != "menu") {
        return nullptr;
    }
    for (const GameLanguageRow& row : kGameLanguageRows) {
        if (directory->second.name == row.directory) {
            return &row;
        }
    }
    return nullptr;
}

// Marks every language row that has a text in the message table at [start, start + size) of the RomFS.
void ReadMessageTable(RomFsReader& romfs, uint64_t start, uint64_t size, LanguageEvidence& evidence) {
    // Read bounds by the RomFS, not by this file, so without this check a short file's header
    // would include bytes that follow it.
    if (size < kQmHeaderSize) {
        Reject("Truncated QM language table");
    }
    const Bytes header = romfs.Read(start, kQmHeaderSize);
    const uint32_t count = U32(header, 8);
    // The sizes are 64-bit constants, so the product cannot overflow. Two entries need 16 + 192 =
    // 208 bytes.
    const bool valid = U32(header, 0) == kQmMagic && U32(header, 4) == kQmVersion && U32(header, 12) == 0 &&
                       count >= 1 && count <= kQmMaxEntries && kQmHeaderSize + kQmEntrySize * count <= size;
    if (!valid) {
        Reject("Invalid QM language table");
    }
    const uint64_t tableEnd = kQmHeaderSize + kQmEntrySize * count;
    const Bytes entries = romfs.Read(start + kQmHeaderSize, kQmEntrySize * count);
    for (uint64_t entry = 0; entry < count; ++entry) {
        for (std::size_t row = 0; row < kGameLanguageRows.size(); ++row) {
            // For entry 1 and row 3 this is 96 + 16 + 24 = 136.
            const uint64_t pair = entry * kQmEntrySize + kQmPairsOffset + 8 * row;
            const uint32_t offset = U32(entries, pair);
            const uint32_t length = U32(entries, pair + 4);
            // Both zero means no text for this row; one zero alone is malformed. A text may not
            // overlap the header or entries, so with two entries its offset is at least 208. The
            // text itself is not read.
            if ((offset == 0) != (length == 0) ||
                (length != 0 && (offset < tableEnd || !InsideRange(offset, length, size)))) {
                Reject("QM language payload outside file");
            }
            evidence.messages[row] = evidence.messages[row] || length != 0;
        }
    }
}

void ReadFiles(RomFsReader& romfs, const Level3Header& header, const Bytes& table,
               const std::unordered_map<uint32_t, DirectoryEntry>& directories, LanguageEvidence& evidence) {
    const uint64_t dataArea = header.start + header.fileDataOffset;
    for (uint64_t at = 0; at + kFileEntrySize <= table.size();) {
        const uint32_t folder = U32(table, at);
        const uint64_t dataOffset = U64(table, at + 8);
        const uint64_t dataSize = U64(table, at + 16);
        const uint32_t nameLength = U32(table, at + 28);
        const std::string name = ReadEntryName(table, at + 32, nameLength);
        at = NextEntry(at, kFileEntrySize, nameLength);
        // The first test must come first: it keeps Size() - dataArea from wrapping. It covers each
        // file entry, so a bad extent in an unrelated file also rejects the image.
        if (!InsideRange(dataArea, 0, romfs.Size()) || !InsideRange(dataOffset, dataSize, romfs.Size() - dataArea)) {
            Reject("RomFS language payload outside image");
        }
        // An empty file proves nothing, so its folder is not looked up.
        const GameLanguageRow* row = dataSize != 0 ? MenuFolderRow(directories, folder) : nullptr;
        if (row != nullptr) {
            const std::size_t index = static_cast<std::size_t>(row - kGameLanguageRows.data());
            evidence.hud[index] = evidence.hud[index] || name == "hud_all00.qtex";
            evidence.fileSelect[index] = evidence.fileSelect[index] || name == "menu_file_select_parts00.qtex";
        }
        // Message tables count in any folder. An empty one is rejected as truncated rather than
        // skipped.
        if (name.ends_with(".qm")) {
            ReadMessageTable(romfs, dataArea + dataOffset, dataSize, evidence);
        }
    }
}

}  // namespace

std::vector<GameLanguage> DetectGameLanguages(const std::filesystem::path& image, unsigned long long romfsOffset,
                                              unsigned long long romfsSize) {
    RomFsReader romfs(image, romfsOffset, romfsSize);
    const Level3Header header = ReadLevel3Header(romfs);
    const Bytes directoryTable =
        romfs.Read(header.start + header.directoryMetadataOffset, header.directoryMetadataLength);
    const Bytes fileTable = romfs.Read(header.start + header.fileMetadataOffset, header.fileMetadataLength);
    LanguageEvidence evidence;
    ReadFiles(romfs, header, fileTable, ReadDirectories(directoryTable), evidence);

    std::vector<GameLanguage> languages;
    for (std::size_t index = 0; index < kGameLanguageRows.size(); ++index) {
        const GameLanguageRow& row = kGameLanguageRows[index];
        // Evidence is joined per row, not per code: graphics split between the US and EU English
        // folders do not add up to English.
        const bool complete = evidence.hud[index] && evidence.fileSelect[index] && evidence.messages[index];
        // The first complete row of a code wins, so complete rows 1 and 2 give one "en".
        const bool known = std::any_of(languages.begin(), languages.end(),
                                       [&](const GameLanguage& language) { return language.code == row.code; });
        if (complete && !known) {
            languages.push_back({std::string(row.code), std::string(row.label), row.system_id});
        }
    }
    if (languages.empty()) {
        Reject("No complete WEXOR menu/message language found in RomFS");
    }
    return languages;
}

}  // namespace WexorNativeGame
