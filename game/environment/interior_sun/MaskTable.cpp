/*
 * Converts the mask table between its file bytes and a map of entries over one shared array of
 * mask words. An entry finds its words by first index and count, so the words must lie back to
 * back in fingerprint order; MakeMaskTable lays them out that way, EncodeMaskTable writes them in
 * that order and DecodeMaskTable refuses anything else. Loading checks the size and reads the file
 * before decoding, and writing encodes the whole table in memory before the file is replaced.
 */
#include "game/environment/interior_sun/MaskTable.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "game/environment/rooms/NativeLoadedRooms.h"

namespace WexorNativeGame {
namespace {

constexpr char kMagic[4] = {'K', 'I', 'S', 'P'};
constexpr std::uint64_t kHeaderBytes = 16;
constexpr std::uint64_t kEntryBytes = 24;
constexpr std::uint64_t kChecksumBytes = 8;

[[noreturn]] void Fail(const char* message) {
    throw std::runtime_error(message);
}

// memcpy works at any alignment. There is no bounds check here, so callers must first know that
// offset + sizeof(T) lies within the bytes.
template <typename T>
T Read(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));  // the file and the host are little-endian
    return value;
}

// The argument's type decides how many bytes are written, so each value must have exactly the
// width of its field in the file.
template <typename T>
void Append(std::vector<std::uint8_t>& out, T value) {
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

}  // namespace

// Expects an entry whose range lies inside `masks`, as MakeMaskTable and DecodeMaskTable ensure.
std::span<const std::uint64_t> MaskTable::Masks(const Entry& entry) const {
    return std::span<const std::uint64_t>(masks).subspan(entry.first, entry.count);
}

MaskTable MakeMaskTable(const MaskTableRows& rows) {
    MaskTable table;
    for (const auto& [fingerprint, words] : rows) {
        MaskTable::Entry entry;
        // Set for rows without words too, because decoding expects the running index in every
        // entry. Rows of 3 words, none (bound exceeded) and 2 words get first indices 0, 3 and 3,
        // with 5 words in all.
        entry.first = table.masks.size();
        if (words) {
            entry.count = static_cast<std::uint32_t>(words->size());
            table.masks.insert(table.masks.end(), words->begin(), words->end());
        } else {
            entry.boundExceeded = 1;
        }
        table.entries.emplace(fingerprint, entry);
    }
    return table;
}

MaskTable DecodeMaskTable(std::span<const std::uint8_t> bytes) {
    const std::uint64_t size = bytes.size();
    // The minimum also keeps the fixed header reads inside the bytes and `size - kChecksumBytes`
    // below from wrapping.
    if (size < kMaskTableMinBytes || size > kMaskTableMaxBytes) {
        Fail("invalid interior-sun table size");
    }
    // The identity first: a table of another criterion says so, whatever its checksum.
    if (std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0 || Read<std::uint32_t>(bytes, 4) != kMaskTableVersion ||
        Read<std::uint32_t>(bytes, 8) != kInteriorCriterionVersion) {
        Fail("interior-sun table version differs");
    }
    if (NativeRoomFingerprint(bytes.first(size - kChecksumBytes)) !=
        Read<std::uint64_t>(bytes, size - kChecksumBytes)) {
        Fail("interior-sun table checksum differs");
    }
    // 64-bit arithmetic: 24 x N of a 32-bit N cannot wrap.
    const std::uint64_t count = Read<std::uint32_t>(bytes, 12);
    const std::uint64_t entriesEnd = kHeaderBytes + kEntryBytes * count;
    // Header, entries, words and checksum are all multiples of 8 bytes, so a valid file is too.
    // The extent test must precede the loop, which reads `count` entries without further bounds
    // checks.
    if (size % 8 != 0 || entriesEnd > size - kChecksumBytes) {
        Fail("invalid interior-sun table extent");
    }
    MaskTable table;
    std::uint64_t running = 0;
    std::optional<std::uint64_t> previous;
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t at = kHeaderBytes + kEntryBytes * index;
        const auto fingerprint = Read<std::uint64_t>(bytes, at);
        MaskTable::Entry entry;
        entry.count = Read<std::uint32_t>(bytes, at + 8);
        entry.boundExceeded = Read<std::uint32_t>(bytes, at + 12);
        entry.first = Read<std::uint64_t>(bytes, at + 16);
        // `running` is the sum of the counts so far, so first indices can leave no gap and no
        // overlap. After entries of 3 and 0 words the next must start at 3. Strictly rising
        // fingerprints also rule out duplicates, so the emplace below always inserts.
        if ((previous && fingerprint <= *previous) || entry.boundExceeded > 1 || entry.first != running ||
            (entry.boundExceeded == 1 && entry.count != 0) || entry.count > kMaskTableMaxWords) {
            Fail("invalid interior-sun table entry");
        }
        previous = fingerprint;
        table.entries.emplace(fingerprint, entry);
        running += entry.count;
    }
    // What remains after header, checksum and entries. A file of 96 bytes with two entries leaves
    // 96 - 24 - 48 = 24 bytes, or 3 words, and the counts must add up to exactly that. The extent
    // check keeps the subtraction from going below zero.
    const std::uint64_t words = (size - kMaskTableMinBytes - kEntryBytes * count) / 8;
    if (running != words) {
        Fail("invalid interior-sun table mask count");
    }
    table.masks.resize(words);
    if (words != 0) {
        std::memcpy(table.masks.data(), bytes.data() + entriesEnd, words * 8);
    }
    return table;
}

MaskTable LoadMaskTable(const std::filesystem::path& path) {
    // Throws the file system's error for a missing file.
    const std::uintmax_t size = std::filesystem::file_size(path);
    if (size < kMaskTableMinBytes || size > kMaskTableMaxBytes) {
        Fail("invalid interior-sun table size");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream stream(path, std::ios::binary);
    // A file that shrank after its size was taken fails in read(); one that grew still has a byte
    // for peek() to find.
    if (!stream || !stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        stream.peek() != std::ifstream::traits_type::eof()) {
        Fail("interior-sun table read failed");
    }
    return DecodeMaskTable(bytes);
}

std::vector<std::uint8_t> EncodeMaskTable(const MaskTable& table) {
    std::vector<std::uint8_t> out;
    out.reserve(kMaskTableMinBytes + kEntryBytes * table.entries.size() + 8 * table.masks.size());
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    Append(out, kMaskTableVersion);
    Append(out, kInteriorCriterionVersion);
    // The cast fixes the field at 4 bytes, where size() would write the width of size_t.
    Append(out, static_cast<std::uint32_t>(table.entries.size()));
    for (const auto& [fingerprint, entry] : table.entries) {
        Append(out, fingerprint);
        Append(out, entry.count);
        Append(out, entry.boundExceeded);
        Append(out, entry.first);
    }
    // A second pass in the same map order as the entries, so the words land where the first
    // indices point.
    for (const auto& [fingerprint, entry] : table.entries) {
        for (const std::uint64_t word : table.Masks(entry)) {
            Append(out, word);
        }
    }
    // The checksum is computed before Append grows the buffer, so it covers everything except
    // itself.
    Append(out, NativeRoomFingerprint(out));
    return out;
}

void WriteMaskTable(const std::filesystem::path& path, const MaskTable& table,
                    const Vuri::TemporaryNamer& nameTemporary) {
    const std::vector<std::uint8_t> bytes = EncodeMaskTable(table);
    // Only a view of `bytes`, which must live until the write returns. The explicit length matters
    // because the contents may hold zero bytes.
    const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!Vuri::WriteFileAtomically(path, contents, nameTemporary).Succeeded()) {
        Fail("cannot write interior-sun table");
    }
}

}  // namespace WexorNativeGame
