#pragma once

// The extra hero animation archive turned into a guest memory image. The archive is the game's QAR v1
// format ("vantri_tavik_ext.qar"); the image holds up to ten dash animations (QANM data) for the adult
// hero and ten for the child, each copied on a 16-byte boundary, with a slot word per animation that
// holds the guest address of its copy. The gameplay runtime maps the image at 0x06000000 and answers the
// game's animation query with the addresses of those slot words.
//
// Image layout (little-endian words): +0 "TSTX", +4 FNV-1a-32 of the whole archive file, +8 archive
// address, +12 patch mask, +16 thirteen saved animation-table words (all zero as built; the gameplay
// runtime reads them back), +128 the ten adult slot words, +192 the ten child slot words, +256 the copies.
// Its length is a multiple of 4096. A child slot without its own file uses the adult one.
//
// The archive is outside input: every offset and size is checked against the file in 64 bits before it is
// used, so nothing is read past the span whatever the archive holds.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace WexorNativeGame {

inline constexpr std::size_t kTopScreenTavikSlotCount = 10;
inline constexpr std::uint32_t kTopScreenTavikImageMagic = 0x58545354;  // "TSTX" read as a little-endian word
inline constexpr std::uint32_t kTopScreenTavikAdultSlotWords = 128;
inline constexpr std::uint32_t kTopScreenTavikChildSlotWords = 192;
inline constexpr std::uint32_t kTopScreenTavikCopiesStart = 256;

struct TopScreenTavikExtImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t hash = 0;
    std::array<std::uint8_t, kTopScreenTavikSlotCount> adult_present{};
    // The child's own slot or the adult one it falls back to.
    std::array<std::uint8_t, kTopScreenTavikSlotCount> child_present{};
};

// FNV-1a-32 (basis 0x811C9DC5, prime 0x01000193).
std::uint32_t TopScreenTavikArchiveHash(std::span<const std::uint8_t> bytes);

// Builds the image for guest address `guestBase`. On failure `*out` keeps what it held and `error` (when
// given) receives the message: "vantri_tavik_ext.qar is not a QAR v1 archive", "vantri_tavik_ext.qar holds
// none of the 3.0 animations", or "vantri_tavik_ext.qar does not fit into guest memory" when the image would
// reach past the 32-bit address space.
bool BuildTopScreenTavikExtImage(std::span<const std::uint8_t> archive, std::uint32_t guestBase,
                                 TopScreenTavikExtImage* out, std::string* error);

}  // namespace WexorNativeGame
