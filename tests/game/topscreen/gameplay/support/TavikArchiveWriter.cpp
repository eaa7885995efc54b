/*
 * Builds small QAR archives in memory, including ones with deliberately wrong sizes or alignment.
 * The 24-byte header and the three tables are reserved first, at fixed places, and the names,
 * index lists and data are appended behind them. The table entries are filled in once the offset
 * of each appended piece is known. All numbers are little-endian, and offsets count from the start
 * of the archive.
 */
#include "tests/game/topscreen/gameplay/support/TavikArchiveWriter.h"

namespace WexorTestSupport {

namespace {

// Overwrites four bytes that must already exist; it never grows the vector.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int shift = 0; shift < 4; ++shift) {
        bytes[offset + shift] = static_cast<std::uint8_t>(value >> (8 * shift));
    }
}

std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Adds zeroed bytes and returns where they start. Callers keep this offset rather than a pointer,
// because later growth may move the storage.
std::uint32_t Append(std::vector<std::uint8_t>& bytes, std::size_t count) {
    const auto at = static_cast<std::uint32_t>(bytes.size());
    bytes.resize(bytes.size() + count, 0);
    return at;
}

// The extra byte stays zero and ends the string.
std::uint32_t AppendText(std::vector<std::uint8_t>& bytes, const std::string& text) {
    const std::uint32_t at = Append(bytes, text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(text[i]);
    }
    return at;
}

void AlignTo4(std::vector<std::uint8_t>& bytes) {
    while (bytes.size() % 4 != 0) {
        bytes.push_back(0);
    }
}

}  // namespace

// Makes data with the animation magic and a pattern that depends on the seed, so copies of
// different files can be told apart. With seed 1, byte 4 is 1 + 4 * 7 = 29; larger sums wrap at
// 256. A size below 4 cuts the magic short.
std::vector<std::uint8_t> TavikQanm(std::uint32_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> data(size, 0);
    const char magic[] = "qanm";
    for (std::uint32_t i = 0; i < size; ++i) {
        data[i] = i < 4 ? static_cast<std::uint8_t>(magic[i]) : static_cast<std::uint8_t>(seed + i * 7);
    }
    return data;
}

std::vector<std::uint8_t> WriteTavikArchive(const std::vector<TavikArchiveType>& types,
                                            const std::vector<TavikArchiveFile>& files) {
    std::vector<std::uint8_t> bytes(24, 0);
    bytes[0] = 'Q';
    bytes[1] = 'A';
    bytes[2] = 'R';
    bytes[3] = 1;
    bytes[8] = static_cast<std::uint8_t>(types.size());
    bytes[9] = static_cast<std::uint8_t>(types.size() >> 8);
    // With one type and two files the tables start at 24, 40 and 56, and the first name follows at
    // 64.
    const std::uint32_t typeTable = Append(bytes, 16 * types.size());
    const std::uint32_t fileTable = Append(bytes, 8 * files.size());
    const std::uint32_t dataOffsets = Append(bytes, 4 * files.size());
    Put32(bytes, 12, typeTable);
    Put32(bytes, 16, fileTable);
    Put32(bytes, 20, dataOffsets);
    for (std::size_t t = 0; t < types.size(); ++t) {
        const std::uint32_t name = AppendText(bytes, types[t].name);
        AlignTo4(bytes);
        const std::uint32_t list = Append(bytes, 4 * types[t].files.size());
        for (std::size_t i = 0; i < types[t].files.size(); ++i) {
            Put32(bytes, list + 4 * i, types[t].files[i]);
        }
        // A type record holds the file count, the list offset and the name offset. Its fourth word
        // stays zero.
        const std::size_t record = typeTable + 16 * t;
        Put32(bytes, record, static_cast<std::uint32_t>(types[t].files.size()));
        Put32(bytes, record + 4, list);
        Put32(bytes, record + 8, name);
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::uint32_t name = AppendText(bytes, files[f].name);
        AlignTo4(bytes);
        if (files[f].misaligned) {
            // Two bytes added after the alignment put the data at an offset that is 2 more than a
            // multiple of 4.
            Append(bytes, 2);
        }
        const std::uint32_t data = Append(bytes, files[f].data.size());
        std::copy(files[f].data.begin(), files[f].data.end(), bytes.begin() + data);
        AlignTo4(bytes);
        // The stored size may differ from the real one. Only the number in the table changes, not
        // the bytes written.
        Put32(bytes, fileTable + 8 * f, files[f].size.value_or(static_cast<std::uint32_t>(files[f].data.size())));
        Put32(bytes, fileTable + 8 * f + 4, name);
        Put32(bytes, dataOffsets + 4 * f, data);
    }
    return bytes;
}

// Lists every file in its given order under one "qanm" type, which is all that most tests need.
std::vector<std::uint8_t> WriteTavikArchive(const std::vector<TavikArchiveFile>& files) {
    TavikArchiveType type{"qanm", {}};
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        type.files.push_back(i);
    }
    return WriteTavikArchive({type}, files);
}

// Reads the three table offsets back from the header, so the archive must have at least 24 bytes.
TavikArchiveLayout ReadTavikArchiveLayout(const std::vector<std::uint8_t>& archive) {
    return {Get32(archive, 12), Get32(archive, 16), Get32(archive, 20)};
}

}  // namespace WexorTestSupport
