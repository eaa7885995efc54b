#pragma once
// CRC-64 over the ECMA-182 polynomial, most significant bit first. CRC64 keys archive paths; crc64 is
// the standard CRC-64/WE.
#include <cstdint>

extern const std::uint64_t CRC64_Table[256];

// Register starts at all ones; no final complement.
std::uint64_t CRC64(const char* text);
// Register starts at all ones; the result is complemented.
std::uint64_t crc64(const void* data, std::uint32_t length);
// Continues from the given register; the result is complemented.
std::uint64_t update_crc64(const void* data, std::uint32_t length, std::uint64_t crc);
