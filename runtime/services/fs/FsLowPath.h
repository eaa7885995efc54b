#pragma once

// The typed path buffers ("low paths") of file-system requests: a readable description for logs and
// event names, and the decoding of save-data paths into a path relative to the archive's root.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;

inline constexpr std::uint32_t kFsLowPathEmpty = 1;
inline constexpr std::uint32_t kFsLowPathBinary = 2;
inline constexpr std::uint32_t kFsLowPathText = 3;
inline constexpr std::uint32_t kFsLowPathUtf16 = 4;
inline constexpr std::uint32_t kFsLowPathMaxSize = 4096;

// "empty", "oversize", "unmapped", "char:...", "wchar:..." or "type<N>:<hex of the first 16 bytes>".
// Only printable ASCII reaches the text; anything else shows as "?".
std::string DescribeLowPath(const NativeA32Memory& memory, std::uint32_t type, std::uint32_t size,
                            std::uint32_t address);

// The save-data path a text or UTF-16 low path names, relative to the archive root and lexically
// normalised; empty when the path is not acceptable (wrong type or size, unreadable, invalid UTF-16,
// empty, naming the root itself, or leaving the root through "..").
std::optional<std::filesystem::path> DecodeArchiveRelativePath(const NativeA32Memory& memory, std::uint32_t type,
                                                               std::uint32_t size, std::uint32_t address);

// The relative-path rules on bytes already read from the guest (type 3 or 4), for callers that hold them.
std::optional<std::filesystem::path> DecodeArchiveRelativePathBytes(std::uint32_t type,
                                                                    std::span<const std::uint8_t> bytes);

// The described low path of an fs:USER request that carries one (OpenFile, OpenFileDirectly's file path,
// DeleteFile, CreateFile, OpenArchive), for failure lines; empty for other headers or unreadable words.
std::optional<std::string> DescribeFsRequestLowPath(const NativeA32Memory& memory, std::uint32_t command_buffer,
                                                    std::uint32_t header);

}  // namespace WexorNativeGame
