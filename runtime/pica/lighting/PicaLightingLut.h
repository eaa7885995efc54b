#pragma once

// The fragment-lighting lookup tables: their numbering, the 24-bit entry format, the write cursor and
// which tables each layer configuration reads.
//
// A draw carries 24 tables of 256 entries (entry e of table t is word t * 256 + e). Table ids: 0 D0,
// 1 D1, 3 FR, 4 RB, 5 RG, 6 RR, 8 + n the spotlight table of light n, 16 + n the distance-attenuation
// table of light n; ids 2 and 7 name no table. An entry holds its value in bits 0-11 (over 4095) and the
// difference to the next entry in bits 12-22 (over 2047) with its sign in bit 23. Everything here is pure.

#include <array>
#include <cstdint>

namespace Frelk::Wexor {

// The seven lookup inputs, in the order every per-input array uses.
enum class PicaLightingLutSampler : std::uint8_t { D0 = 0, D1 = 1, SP = 2, FR = 3, RB = 4, RG = 5, RR = 6 };
inline constexpr int kPicaLightingLutSamplerCount = 7;

inline constexpr std::uint8_t kPicaLightingLutTableCount = 24;
inline constexpr std::uint32_t kPicaLightingLutEntryCount = 256;
inline constexpr std::uint8_t kPicaLightingSpotlightTableBase = 8;
inline constexpr std::uint8_t kPicaLightingDistanceTableBase = 16;

// Per input: its table (the spotlight base for SP) and its disable bit in configuration word 1 (none for
// SP, which is switched per light).
struct PicaLightingLutSamplerInfo {
    PicaLightingLutSampler sampler;
    std::uint8_t table;
    int disable_bit;  // -1: none
};
inline constexpr std::array<PicaLightingLutSamplerInfo, kPicaLightingLutSamplerCount> kPicaLightingLutSamplers = {{
    {PicaLightingLutSampler::D0, 0, 16},
    {PicaLightingLutSampler::D1, 1, 17},
    {PicaLightingLutSampler::SP, kPicaLightingSpotlightTableBase, -1},
    {PicaLightingLutSampler::FR, 3, 19},
    {PicaLightingLutSampler::RB, 4, 22},
    {PicaLightingLutSampler::RG, 5, 21},
    {PicaLightingLutSampler::RR, 6, 20},
}};

// The register value & 0x1FFF: the entry in bits 0-7, the table in bits 8-12.
std::uint32_t DecodePicaLightingLutWriteCursor(std::uint32_t value);

struct PicaLightingLutEntry {
    float value = 0.0f;           // bits 0-11 over 4095
    float difference = 0.0f;      // raw_difference over 2047
    float raw_difference = 0.0f;  // bits 12-22, negated when bit 23 is set
};
PicaLightingLutEntry DecodePicaLightingLutEntry(std::uint32_t entry);

// True exactly for 0, 1, 3-6 and 8-23.
bool IsPicaLightingLutTableValid(std::uint8_t table);

// Whether layer configuration `configuration` reads table `table`. Configurations 0-6 and 8 read their own
// sets of tables; 7 and everything above 8 read none, and ids 2 and 7 are never read.
bool IsPicaLightingLutSamplerSupported(std::uint8_t configuration, std::uint8_t table);

}  // namespace Frelk::Wexor
