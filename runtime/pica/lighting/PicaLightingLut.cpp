// The fragment-lighting lookup tables: the write cursor, the 24-bit entry format, valid table ids and
// which tables each layer configuration reads.

#include "runtime/pica/lighting/PicaLightingLut.h"

#include <initializer_list>

namespace Frelk::Wexor {
namespace {

// Bit t: table t (0-6) is read; the two groups of per-light tables have one bit each.
constexpr std::uint32_t kSpotlightTables = 1u << 8;
constexpr std::uint32_t kDistanceTables = 1u << 16;
constexpr std::uint32_t Tables(std::initializer_list<int> ids) {
    std::uint32_t mask = 0;
    for (int id : ids)
        mask |= 1u << id;
    return mask;
}

// Indexed by configuration 0..8; 7 reads nothing.
constexpr std::array<std::uint32_t, 9> kConfigurationTables = {
    Tables({0, 6}) | kSpotlightTables | kDistanceTables,
    Tables({3, 6}) | kSpotlightTables | kDistanceTables,
    Tables({0, 1, 6}) | kDistanceTables,
    Tables({0, 1, 3}) | kDistanceTables,
    Tables({0, 1, 4, 5, 6}) | kSpotlightTables | kDistanceTables,
    Tables({0, 3, 4, 5, 6}) | kSpotlightTables | kDistanceTables,
    Tables({0, 1, 3, 6}) | kSpotlightTables | kDistanceTables,
    0,
    Tables({0, 1, 3, 4, 5, 6}) | kSpotlightTables | kDistanceTables,
};

}  // namespace

std::uint32_t DecodePicaLightingLutWriteCursor(std::uint32_t value) {
    return value & 0x1FFFu;
}

PicaLightingLutEntry DecodePicaLightingLutEntry(std::uint32_t entry) {
    const auto magnitude = static_cast<int>((entry >> 12) & 0x7FFu);
    const int raw = (entry & 0x800000u) != 0 ? -magnitude : magnitude;
    PicaLightingLutEntry decoded;
    decoded.value = static_cast<float>(entry & 0xFFFu) / 4095.0f;
    decoded.difference = static_cast<float>(raw) / 2047.0f;
    decoded.raw_difference = static_cast<float>(raw);
    return decoded;
}

bool IsPicaLightingLutTableValid(std::uint8_t table) {
    return table < kPicaLightingLutTableCount && table != 2 && table != 7;
}

bool IsPicaLightingLutSamplerSupported(std::uint8_t configuration, std::uint8_t table) {
    if (configuration >= kConfigurationTables.size() || !IsPicaLightingLutTableValid(table)) return false;
    const std::uint32_t tables = kConfigurationTables[configuration];
    if (table >= kPicaLightingDistanceTableBase) return (tables & kDistanceTables) != 0;
    if (table >= kPicaLightingSpotlightTableBase) return (tables & kSpotlightTables) != 0;
    return (tables & (1u << table)) != 0;
}

}  // namespace Frelk::Wexor
