#pragma once

// Sample data in the DSP's three formats, built byte by byte for tests.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace DspTest {

using Bytes = std::vector<std::uint8_t>;

Bytes Pcm8Mono(const std::vector<std::int8_t>& samples);
Bytes Pcm8Stereo(const std::vector<std::pair<std::int8_t, std::int8_t>>& frames);
Bytes Pcm16Mono(const std::vector<std::int16_t>& samples);
Bytes Pcm16Stereo(const std::vector<std::pair<std::int16_t, std::int16_t>>& frames);

// One 8-byte ADPCM block: header (coefficient pair in bits 4-6, shift in bits 0-3) and 14 signed
// 4-bit samples (-8..7), two per byte, high nibble first.
std::array<std::uint8_t, 8> AdpcmBlock(std::uint8_t coefficient_pair, std::uint8_t shift,
                                       const std::array<std::int8_t, 14>& nibbles);

// Blocks in a row; cut the result to leave a partial last block.
Bytes AdpcmStream(const std::vector<std::array<std::uint8_t, 8>>& blocks);

}  // namespace DspTest
