#pragma once

// Ids of the fragment-lighting registers: the index into a draw packet's 768-entry register file. Light n
// keeps its registers at the light-0 id + 16 n.

#include <cstdint>

#include "runtime/pica/decoding/WexorPicaRegisters.h"

namespace Frelk::Wexor::PicaLightingRegister {

inline constexpr std::uint16_t kEnable = WexorNativeGame::WexorPicaRegister::kLightingEnable;  // bit 0

inline constexpr std::uint16_t kLightStride = 16;
inline constexpr std::uint16_t kLightSpecular0 = 0x140;  // colours: B bits 0-7, G 10-17, R 20-27
inline constexpr std::uint16_t kLightSpecular1 = 0x141;
inline constexpr std::uint16_t kLightDiffuse = 0x142;
inline constexpr std::uint16_t kLightAmbient = 0x143;
inline constexpr std::uint16_t kLightPositionXY = 0x144;       // two binary16
inline constexpr std::uint16_t kLightPositionZ = 0x145;        // binary16 in bits 0-15
inline constexpr std::uint16_t kLightSpotDirectionXY = 0x146;  // 13-bit two's complement at 0 and 16
inline constexpr std::uint16_t kLightSpotDirectionZ = 0x147;
inline constexpr std::uint16_t kLightConfig = 0x149;            // 0 directional, 1 two-sided, 2-3 geometric factors
inline constexpr std::uint16_t kLightAttenuationBias = 0x14A;   // 20-bit float
inline constexpr std::uint16_t kLightAttenuationScale = 0x14B;  // 20-bit float

inline constexpr std::uint16_t kGlobalAmbient = 0x1C0;
inline constexpr std::uint16_t kLightCount = 0x1C2;  // bits 0-2: count - 1
inline constexpr std::uint16_t kConfig0 = 0x1C3;
inline constexpr std::uint16_t kConfig1 = 0x1C4;
inline constexpr std::uint16_t kLutWriteCursor = 0x1C5;
inline constexpr std::uint16_t kDisable = 0x1C6;         // bit 0
inline constexpr std::uint16_t kLutAbsoluteOff = 0x1D0;  // bit 4k + 1 per lookup input k
inline constexpr std::uint16_t kLutSelector = 0x1D1;     // bits 4k .. 4k + 2
inline constexpr std::uint16_t kLutScale = 0x1D2;        // bits 4k .. 4k + 2
inline constexpr std::uint16_t kPermutation = 0x1D9;     // bits 4k .. 4k + 2: light of slot k

// Fields of kConfig0 (bit positions; widths in the comments).
inline constexpr unsigned kConfig0ShadowFactor = 0;
inline constexpr unsigned kConfig0FresnelSelector = 2;  // 2 bits
inline constexpr unsigned kConfig0Configuration = 4;    // 4 bits
inline constexpr unsigned kConfig0ShadowPrimary = 16;
inline constexpr unsigned kConfig0ShadowSecondary = 17;
inline constexpr unsigned kConfig0ShadowInvert = 18;
inline constexpr unsigned kConfig0ShadowAlpha = 19;
inline constexpr unsigned kConfig0BumpTextureUnit = 22;    // 2 bits
inline constexpr unsigned kConfig0ShadowTextureUnit = 24;  // 2 bits
inline constexpr unsigned kConfig0ClampHighlights = 27;
inline constexpr unsigned kConfig0BumpMode = 28;                 // 2 bits
inline constexpr unsigned kConfig0BumpRenormalizeDisabled = 30;  // set: no renormalisation

// Per-light switches of kConfig1, set to turn the feature off for light n (the lookup inputs' own
// disable bits are listed with the samplers in PicaLightingLut.h).
inline constexpr unsigned kConfig1ShadowDisabled = 0;                // + n
inline constexpr unsigned kConfig1SpotDisabled = 8;                  // + n
inline constexpr unsigned kConfig1DistanceAttenuationDisabled = 24;  // + n

// The words a decode depends on besides kEnable: 0x140 through 0x1D9.
inline constexpr std::uint16_t kFirstKeyed = kLightSpecular0;
inline constexpr std::uint16_t kKeyedCount = kPermutation - kLightSpecular0 + 1;
static_assert(kKeyedCount == 154);

}  // namespace Frelk::Wexor::PicaLightingRegister
