#pragma once

// Writes small QAR v1 archives for the extra-animation tests, from the format's own layout: a 24-byte
// header ("QAR" 1, type count at +8, type table +12, file table +16, data-offset table +20), 16-byte type
// records {file count, index list, name, 0}, 8-byte file records {size, name} and one data offset per file.
// Data blocks start on 4-byte boundaries unless a file asks to be placed off one.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace WexorTestSupport {

struct TavikArchiveFile {
    TavikArchiveFile(std::string fileName, std::vector<std::uint8_t> bytes,
                     std::optional<std::uint32_t> recordedSize = std::nullopt, bool offBoundary = false)
        : name(std::move(fileName)), data(std::move(bytes)), size(recordedSize), misaligned(offBoundary) {}

    std::string name;
    std::vector<std::uint8_t> data;
    std::optional<std::uint32_t> size;  // the recorded size, when not the data's
    bool misaligned = false;            // placed two bytes past a 4-byte boundary
};

struct TavikArchiveType {
    std::string name;
    std::vector<std::uint32_t> files;  // file indices
};

// QANM data of `size` bytes: "qanm" followed by a pattern seeded with `seed`.
std::vector<std::uint8_t> TavikQanm(std::uint32_t size, std::uint8_t seed);

std::vector<std::uint8_t> WriteTavikArchive(const std::vector<TavikArchiveType>& types,
                                            const std::vector<TavikArchiveFile>& files);
// Every file in one "qanm" type.
std::vector<std::uint8_t> WriteTavikArchive(const std::vector<TavikArchiveFile>& files);

// Offsets of the archive's parts, for tests that damage one field.
struct TavikArchiveLayout {
    std::uint32_t typeTable = 0;
    std::uint32_t fileTable = 0;
    std::uint32_t dataOffsets = 0;
};
TavikArchiveLayout ReadTavikArchiveLayout(const std::vector<std::uint8_t>& archive);

}  // namespace WexorTestSupport
