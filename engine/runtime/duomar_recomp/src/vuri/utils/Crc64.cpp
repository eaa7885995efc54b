// CRC-64 over the ECMA-182 polynomial, table-driven; the table is built at compile time.

#include "vuri/utils/Crc64.h"

#include <array>

namespace {

constexpr std::uint64_t kPolynomial = 0x42F0E1EBA9EA3693ULL;

// Each entry is the register left after shifting one byte through eight steps, highest bit first.
// For i = 1 the bit starts at 56, seven shifts bring it to 63, and the eighth drops it and XORs
// the polynomial in, so entry 1 is the polynomial itself.
constexpr std::array<std::uint64_t, 256> MakeTable() {
    std::array<std::uint64_t, 256> table{};
    for (std::uint64_t i = 0; i < 256; ++i) {
        std::uint64_t reg = i << 56;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & (1ULL << 63)) != 0 ? (reg << 1) ^ kPolynomial : reg << 1;
        }
        table[i] = reg;
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x42F0E1EBA9EA3693ULL);
static_assert(kTable[255] == 0x9AFCE626CE85B507ULL);

// The register's top byte, XORed with the input byte, picks the entry; the other seven bytes move
// up by one.
std::uint64_t Step(std::uint64_t reg, std::uint8_t byte) {
    return kTable[((reg >> 56) ^ byte) & 0xFF] ^ (reg << 8);
}

}  // namespace

// Holds the same values as kTable, spelled out because a plain array cannot be initialised from a
// std::array.
const std::uint64_t CRC64_Table[256] = {
#define VURI_CRC_ROW(i) \
    kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3], kTable[i + 4], kTable[i + 5], kTable[i + 6], kTable[i + 7]
    VURI_CRC_ROW(0),   VURI_CRC_ROW(8),   VURI_CRC_ROW(16),  VURI_CRC_ROW(24),  VURI_CRC_ROW(32),  VURI_CRC_ROW(40),
    VURI_CRC_ROW(48),  VURI_CRC_ROW(56),  VURI_CRC_ROW(64),  VURI_CRC_ROW(72),  VURI_CRC_ROW(80),  VURI_CRC_ROW(88),
    VURI_CRC_ROW(96),  VURI_CRC_ROW(104), VURI_CRC_ROW(112), VURI_CRC_ROW(120), VURI_CRC_ROW(128), VURI_CRC_ROW(136),
    VURI_CRC_ROW(144), VURI_CRC_ROW(152), VURI_CRC_ROW(160), VURI_CRC_ROW(168), VURI_CRC_ROW(176), VURI_CRC_ROW(184),
    VURI_CRC_ROW(192), VURI_CRC_ROW(200), VURI_CRC_ROW(208), VURI_CRC_ROW(216), VURI_CRC_ROW(224), VURI_CRC_ROW(232),
    VURI_CRC_ROW(240), VURI_CRC_ROW(248),
#undef VURI_CRC_ROW
};

// Returns the register without the final inversion, so the result is the complement of crc64 over
// the same bytes, and empty text gives all ones.
std::uint64_t CRC64(const char* text) {
    std::uint64_t reg = ~0ULL;
    for (const char* p = text; *p != '\0'; ++p) {
        reg = Step(reg, static_cast<std::uint8_t>(*p));
    }
    return reg;
}

// Takes a raw register but returns it inverted: to continue over a further block, pass the
// complement of the previous result.
std::uint64_t update_crc64(const void* data, std::uint32_t length, std::uint64_t crc) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < length; ++i) {
        crc = Step(crc, bytes[i]);
    }
    return ~crc;
}

std::uint64_t crc64(const void* data, std::uint32_t length) {
    if (length == 0) {
        return 0;
    }
    return update_crc64(data, length, ~0ULL);
}
