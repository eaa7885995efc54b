/*
 * Serialises shader entries into one little-endian block: header, fixed-size records, strings,
 * define tables, then SPIR-V bodies. Offsets are all assigned first, with equal strings and equal
 * bodies sharing one place, and only then is a buffer of the final size filled in. Offsets count
 * from the start of the pack. The same entries in the same order give the same bytes.
 */
#include "tools/spirv_pack/SpirvPackWriter.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>

#include "frelk/wexor/shaders/CacheFileWriter.h"

namespace Frelk::Tools {
namespace {

constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kEntryBytes = 64;
constexpr std::size_t kDefineBytes = 16;

// Rounds up to a multiple of 4, so 5 becomes 8 and 8 stays 8; this keeps the define tables and
// bodies after the strings aligned to 4 bytes.
std::size_t Padded(std::size_t size) {
    return (size + 3) & ~std::size_t{3};
}

// Throws instead of silently cutting an offset or size down to the 32 bits the format stores.
std::uint32_t Narrow(std::size_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("SPIR-V pack exceeds 4 GiB");
    }
    return static_cast<std::uint32_t>(value);
}

// Writes in place and never grows the buffer, so the four bytes at `at` must already exist.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void Put64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
    Put32(bytes, at, static_cast<std::uint32_t>(value));
    Put32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

// Where each distinct string and body lands, in order of first use.
struct Layout {
    // The next free offset; it moves forward as each part is placed.
    std::size_t end = 0;
    std::map<std::string, std::size_t> strings;
    // Keyed by the whole word sequence, so entries with identical SPIR-V point at one stored copy.
    std::map<std::vector<std::uint32_t>, std::size_t> bodies;
    std::vector<std::size_t> defines;  // per entry; 0 without defines

    // Reserves room on first use and afterwards acts as a lookup. Empty text takes no room and
    // gets the fallback offset, to be read with its length of 0.
    std::size_t String(const std::string& text, std::size_t emptyAt) {
        if (text.empty()) {
            return emptyAt;
        }
        const auto [found, added] = strings.emplace(text, end);
        if (added) {
            end += Padded(text.size());
        }
        return found->second;
    }
};

}  // namespace

std::vector<std::uint8_t> WriteSpirvPack(std::span<const SpirvPackWriterEntry> entries) {
    // Two entries put the end of the table at 16 + 2 * 64 = 144, where the first string goes.
    const std::size_t tableEnd = kHeaderBytes + entries.size() * kEntryBytes;
    Layout layout;
    layout.end = tableEnd;
    for (const SpirvPackWriterEntry& entry : entries) {
        if (entry.kind < 1 || entry.kind > 3) {
            throw std::invalid_argument("SPIR-V pack entry kind must be 1, 2 or 3");
        }
        // The returned offset is dropped here; this pass only reserves space, and the filling pass
        // asks for the same string again.
        layout.String(entry.name, tableEnd);
        for (const auto& [name, value] : entry.defines) {
            layout.String(name, tableEnd);
            layout.String(value, tableEnd);
        }
    }
    for (const SpirvPackWriterEntry& entry : entries) {
        // Define tables are not shared between entries. The header occupies offset 0, so 0 can
        // stand for "no defines".
        layout.defines.push_back(entry.defines.empty() ? 0 : layout.end);
        layout.end += entry.defines.size() * kDefineBytes;
    }
    for (const SpirvPackWriterEntry& entry : entries) {
        const auto [found, added] = layout.bodies.emplace(entry.spirv, layout.end);
        if (added) {
            layout.end += entry.spirv.size() * 4;
        }
    }
    // Zero-filled, so the padding after strings has a fixed value.
    std::vector<std::uint8_t> bytes(layout.end, 0);
    bytes[0] = 'S';
    bytes[1] = 'P';
    bytes[2] = 'V';
    bytes[3] = 'K';
    Put32(bytes, 4, 1);
    Put32(bytes, 8, Narrow(entries.size()));
    Put32(bytes, 12, Narrow(layout.end));
    for (const auto& [text, at] : layout.strings) {
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    for (const auto& [words, at] : layout.bodies) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            Put32(bytes, at + 4 * i, words[i]);
        }
    }
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const SpirvPackWriterEntry& entry = entries[e];
        const std::size_t record = kHeaderBytes + e * kEntryBytes;
        Put32(bytes, record, entry.kind);
        Put32(bytes, record + 4, entry.stage);
        Put32(bytes, record + 8, entry.variant);
        Put32(bytes, record + 12, entry.flags);
        Put64(bytes, record + 16, entry.identity.source_id);
        Put64(bytes, record + 24, entry.identity.secondary_hash);
        Put64(bytes, record + 32, entry.identity.source_size);
        // Every string was placed before the buffer was sized, so these calls find existing
        // offsets and add nothing.
        Put32(bytes, record + 40, Narrow(layout.String(entry.name, tableEnd)));
        // The true length is stored, without the padding.
        Put32(bytes, record + 44, Narrow(entry.name.size()));
        Put32(bytes, record + 48, Narrow(layout.defines[e]));
        Put32(bytes, record + 52, Narrow(entry.defines.size()));
        Put32(bytes, record + 56, Narrow(layout.bodies.at(entry.spirv)));
        // Counted in 32-bit words, while the offset before it is in bytes.
        Put32(bytes, record + 60, Narrow(entry.spirv.size()));
        // Each define takes 16 bytes: offset and length of the name, then of the value.
        for (std::size_t d = 0; d < entry.defines.size(); ++d) {
            const auto& [name, value] = entry.defines[d];
            const std::size_t define = layout.defines[e] + d * kDefineBytes;
            Put32(bytes, define, Narrow(layout.String(name, tableEnd)));
            Put32(bytes, define + 4, Narrow(name.size()));
            Put32(bytes, define + 8, Narrow(layout.String(value, tableEnd)));
            Put32(bytes, define + 12, Narrow(value.size()));
        }
    }
    return bytes;
}

bool WriteSpirvPackFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string* error) {
    std::string message;
    if (Renderer::WriteCacheFileAtomically(path, {}, bytes, &message)) {
        return true;
    }
    // The caller may pass null for `error` and rely on the return value alone.
    if (error != nullptr) {
        *error = "could not write the SPIR-V pack " + path.string() + ": " + message;
    }
    return false;
}

}  // namespace Frelk::Tools
