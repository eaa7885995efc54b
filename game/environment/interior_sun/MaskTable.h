#pragma once

// The interior-sun mask table ("KISP" version 1): what one prebuild run hands the next about interior rooms,
// per content fingerprint either the shell's per-triangle 64-bit mask words or the mark that the build
// exceeded its work or memory bound. A table is loaded whole or not at all: every size is checked before
// anything is allocated, then version, checksum, extent, entries and mask count in that order, and every
// fault is a std::runtime_error with a fixed message. Private to the interior-sun tool.
//
// File: "KISP", u32 version 1, u32 criterion version 3, u32 entry count N; N entries of 24 bytes (u64
// fingerprint, strictly ascending; u32 word count; u32 bound flag; u64 first word index); the mask words;
// u64 FNV-1a checksum of everything before it, from the room fingerprint's basis. Little-endian throughout.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace WexorNativeGame {

inline constexpr std::uint32_t kMaskTableVersion = 1;
inline constexpr std::uint32_t kInteriorCriterionVersion = 3;
inline constexpr std::uint32_t kMaskTableMaxWords = 500'000;       // per entry
inline constexpr std::uint64_t kMaskTableMaxBytes = 256ull << 20;  // a whole file
inline constexpr std::uint64_t kMaskTableMinBytes = 24;            // header and checksum

struct MaskTable {
    struct Entry {
        std::uint32_t count = 0;          // mask words, at most 500,000
        std::uint32_t boundExceeded = 0;  // 1: the build exceeded its bound, and count is 0
        std::uint64_t first = 0;          // index of the first word in `masks`
    };

    std::map<std::uint64_t, Entry> entries;  // by content fingerprint
    std::vector<std::uint64_t> masks;        // every entry's words back to back, in entry order

    // The `count` words of `masks` from `first`.
    std::span<const std::uint64_t> Masks(const Entry& entry) const;
};

// One room of an export: its mask words, or nothing when its build exceeded the bound.
using MaskTableRows = std::map<std::uint64_t, std::optional<std::span<const std::uint64_t>>>;

// The table of those rows, first indices following the fingerprints' order.
MaskTable MakeMaskTable(const MaskTableRows& rows);

// The table in those bytes; throws with the first rule the bytes break.
MaskTable DecodeMaskTable(std::span<const std::uint8_t> bytes);

// The file's table: its size from the file system (a missing file fails with the file system's error),
// then its bytes, then DecodeMaskTable.
MaskTable LoadMaskTable(const std::filesystem::path& path);

std::vector<std::uint8_t> EncodeMaskTable(const MaskTable& table);

// Replaces the file at `path` atomically, so that a table and its export may share one path without a
// failed write losing the table; throws "cannot write interior-sun table" on failure. `nameTemporary` is
// the writer's seam.
void WriteMaskTable(const std::filesystem::path& path, const MaskTable& table,
                    const Vuri::TemporaryNamer& nameTemporary = Vuri::ProcessTemporaryName);

}  // namespace WexorNativeGame
