/*
 * Reads a table of SPIR-V modules out of one block of bytes and returns an entry per record, or
 * nothing and a message at the first fault. The header is checked against the block's size, then
 * each record's offsets and lengths are checked before a pointer is formed from them. The SPIR-V
 * words are not copied: the entries point into the block, which must outlive them.
 */
#include "frelk/wexor/shaders/SpirvPack.h"

#include <cstring>

namespace Frelk::Renderer {
namespace {

constexpr std::size_t kHeaderBytes = 16;
// Four 4-byte numbers, three 8-byte ones and six more 4-byte ones: 16 + 24 + 24 bytes.
constexpr std::size_t kEntryBytes = 64;
constexpr std::size_t kDefineBytes = 16;

// Assembled byte by byte, lowest first, so neither the host's byte order nor the alignment of `at`
// matters.
std::uint32_t U32(const std::byte* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint64_t U64(const std::byte* at) {
    return static_cast<std::uint64_t>(U32(at)) | static_cast<std::uint64_t>(U32(at + 4)) << 32;
}

// 64-bit arithmetic, so that no offset and length near 4 GiB can wrap past the check.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// The empty result is also what a pack with zero entries gives. The error text tells them apart,
// and success does not clear it, so the caller should pass in an empty string.
std::vector<SpirvPackEntry> Fail(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return {};
}

// The range must have passed Inside first. The view has no terminating zero.
std::string_view Text(std::span<const std::byte> pack, std::uint32_t offset, std::uint32_t length) {
    return {reinterpret_cast<const char*>(pack.data()) + offset, length};
}

}  // namespace

std::vector<SpirvPackEntry> ReadSpirvPack(std::span<const std::byte> pack, std::string* error) {
    const std::uint64_t size = pack.size();
    // The start must be aligned to 4 because the SPIR-V words are later read in place.
    if (size < kHeaderBytes || reinterpret_cast<std::uintptr_t>(pack.data()) % 4 != 0) {
        return Fail(error, "SPIR-V pack is truncated or unaligned");
    }
    const std::byte* base = pack.data();
    if (std::memcmp(base, "SPVK", 4) != 0 || U32(base + 4) != 1) {
        return Fail(error, "not a SPIR-V pack of this version");
    }
    const std::uint64_t count = U32(base + 8);
    // Dividing avoids an overflow and bounds the allocation below: a pack of 1024 bytes has room
    // for (1024 - 16) / 64 = 15 records.
    if (U32(base + 12) != size || count > (size - kHeaderBytes) / kEntryBytes) {
        return Fail(error, "SPIR-V pack size does not match its header");
    }
    std::vector<SpirvPackEntry> entries(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Record 2, for example, starts at byte 16 + 2 * 64 = 144.
        const std::byte* record = base + kHeaderBytes + i * kEntryBytes;
        SpirvPackEntry& entry = entries[i];
        entry.kind = U32(record);
        if (entry.kind == 0 || entry.kind > kSpirvPackUnused) {
            return Fail(error, "unknown SPIR-V pack entry kind");
        }
        entry.stage = U32(record + 4);
        entry.variant = U32(record + 8);
        entry.flags = U32(record + 12);
        entry.identity = {U64(record + 16), U64(record + 24), U64(record + 32)};
        const std::uint32_t name_offset = U32(record + 40);
        const std::uint32_t name_length = U32(record + 44);
        const std::uint32_t defines_offset = U32(record + 48);
        const std::uint32_t define_count = U32(record + 52);
        const std::uint32_t spirv_offset = U32(record + 56);
        const std::uint32_t spirv_words = U32(record + 60);
        // The products are formed in 64 bits: 0x10000000 defines of 16 bytes are 2^32 bytes, which
        // would become 0 in 32 bits and pass.
        if (!Inside(name_offset, name_length, size) ||
            !Inside(defines_offset, std::uint64_t{define_count} * kDefineBytes, size) || spirv_offset % 4 != 0 ||
            !Inside(spirv_offset, std::uint64_t{spirv_words} * 4, size)) {
            return Fail(error, "SPIR-V pack entry exceeds the pack");
        }
        // Follows the range check, so the count is at most a sixteenth of the pack's size.
        entry.defines.reserve(define_count);
        for (std::uint32_t d = 0; d < define_count; ++d) {
            const std::byte* define = base + defines_offset + std::uint64_t{d} * kDefineBytes;
            const std::uint32_t key_offset = U32(define);
            const std::uint32_t key_length = U32(define + 4);
            const std::uint32_t value_offset = U32(define + 8);
            const std::uint32_t value_length = U32(define + 12);
            // The define table lying inside the pack says nothing about the texts it points to, so
            // each key and value is checked on its own.
            if (!Inside(key_offset, key_length, size) || !Inside(value_offset, value_length, size)) {
                return Fail(error, "SPIR-V pack define exceeds the pack");
            }
            entry.defines.emplace_back(Text(pack, key_offset, key_length), Text(pack, value_offset, value_length));
        }
        entry.name = Text(pack, name_offset, name_length);
        // The span starts on a multiple of 4 and so does the offset: the words are aligned.
        entry.spirv = {reinterpret_cast<const std::uint32_t*>(base + spirv_offset), spirv_words};
    }
    return entries;
}

}  // namespace Frelk::Renderer
