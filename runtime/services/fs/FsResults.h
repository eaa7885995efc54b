#pragma once

// Result codes of the file-system service and its file sessions, as the guest sees them.

#include <cstdint>

namespace WexorNativeGame::fs_result {

inline constexpr std::uint32_t kRomFsUnavailable = 0xC8804464;
inline constexpr std::uint32_t kArchiveNotFound = 0xC8804465;
inline constexpr std::uint32_t kFileNotFound = 0xC8804470;
inline constexpr std::uint32_t kFileExists = 0xC82044B4;
inline constexpr std::uint32_t kPathNotAccepted = 0xE0E046BE;
inline constexpr std::uint32_t kOutOfRange = 0xE0E046C1;
inline constexpr std::uint32_t kRefused = 0xD9004676;
inline constexpr std::uint32_t kHostIoFailure = 0xD9604400;
inline constexpr std::uint32_t kOpenModeForbids = 0xC92044E6;
inline constexpr std::uint32_t kMalformedRequest = 0xD9001830;
inline constexpr std::uint32_t kUnknownCommand = 0xD8C047F4;
inline constexpr std::uint32_t kInvalidSession = 0xD8E007F7;
inline constexpr std::uint32_t kFileClosed = 0xC920181A;
// The save archive has no room left for the change (its capacity, NativeA32DmrHostConfig).
inline constexpr std::uint32_t kOutOfSpace = 0xC86044D2;

}  // namespace WexorNativeGame::fs_result
