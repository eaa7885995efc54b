#pragma once

// What the item description runtime hands the game to draw the selected item's description: a projection
// and an identity matrix written onto the guest stack below the caller's stack pointer, and seven guest
// calls that load them, set the viewport at the description's offset and draw.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

struct TopScreenDescriptionCall {
    std::uint32_t function = 0;
    std::uint32_t r0 = 0;
    std::uint32_t r1 = 0;
    std::uint32_t r2 = 0;
    std::uint32_t r3 = 0;

    bool operator==(const TopScreenDescriptionCall&) const = default;
};

// Stack bytes the description's calls need below the caller's stack pointer.
inline constexpr std::uint32_t kTopScreenItemDescriptionStackReserve = 160;
// The matrices' offsets below the caller's stack pointer s: projection at s - 128, identity at s - 64.
inline constexpr std::uint32_t kTopScreenItemDescriptionProjectionBelow = 128;
inline constexpr std::uint32_t kTopScreenItemDescriptionIdentityBelow = 64;

// By rows: (0, -1/120, 0, 1), (-0.005, -0, -0, 1), (0, 0, 0.5, -0.5), (0, 0, 0, 1), as float32 words.
inline constexpr std::array<std::uint32_t, 16> kTopScreenItemDescriptionProjection = {
    0x00000000, 0xBC088889, 0x00000000, 0x3F800000, 0xBBA3D70A, 0x80000000, 0x80000000, 0x3F800000,
    0x00000000, 0x00000000, 0x3F000000, 0xBF000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000};
inline constexpr std::array<std::uint32_t, 16> kTopScreenItemDescriptionIdentity = {
    0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 0x3F800000};

// The seven calls for the caller's stack pointer `sp` and the description's horizontal offset (0 or 300).
std::array<TopScreenDescriptionCall, 7> TopScreenItemDescriptionCalls(std::uint32_t sp, std::uint32_t offset);

}  // namespace WexorNativeGame
