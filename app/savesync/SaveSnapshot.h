#pragma once

// The snapshot of the game's save-data folder that cloud-save bookkeeping keeps, and its digest. A snapshot
// is a compact JSON object {"files":{name: Base64 of the contents, ...},"version":1} with sorted keys and
// every "/" written as "\/", over a fixed set of seven files that must each have their exact size. It is
// empty (zero bytes) when none of the files exists, and absent when the folder is missing, a file is not a
// regular file (symbolic entries included) or has the wrong size.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace WexorNativeGame::save_sync {

struct SaveFile {
    const char* name;
    std::uintmax_t size;
};

// In snapshot order.
inline constexpr SaveFile kSaveFiles[] = {
    {"save00.bin", 5340}, {"save01.bin", 5340}, {"save02.bin", 5340}, {"save03.bin", 5340},
    {"save04.bin", 5340}, {"save05.bin", 5340}, {"system.dat", 34},
};

std::optional<std::string> Snapshot(const std::filesystem::path& root);

// SHA-256 as 64 lowercase hexadecimal characters; "" for an empty or absent snapshot.
std::string Hash(const std::optional<std::string>& snapshot);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(std::span<const uint8_t> bytes);

}  // namespace WexorNativeGame::save_sync
