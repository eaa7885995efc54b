// Sample data built byte by byte for the DSP tests (SampleBuffers.h).

#include "tests/services/dsp/support/SampleBuffers.h"

#include <stdexcept>

namespace DspTest {

Bytes Pcm8Mono(const std::vector<std::int8_t>& samples) {
    Bytes bytes;
    for (const std::int8_t sample : samples) {
        bytes.push_back(static_cast<std::uint8_t>(sample));
    }
    return bytes;
}

Bytes Pcm8Stereo(const std::vector<std::pair<std::int8_t, std::int8_t>>& frames) {
    Bytes bytes;
    for (const auto& [left, right] : frames) {
        bytes.push_back(static_cast<std::uint8_t>(left));
        bytes.push_back(static_cast<std::uint8_t>(right));
    }
    return bytes;
}

namespace {

void Append16(Bytes& bytes, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
}

}  // namespace

Bytes Pcm16Mono(const std::vector<std::int16_t>& samples) {
    Bytes bytes;
    for (const std::int16_t sample : samples) {
        Append16(bytes, sample);
    }
    return bytes;
}

Bytes Pcm16Stereo(const std::vector<std::pair<std::int16_t, std::int16_t>>& frames) {
    Bytes bytes;
    for (const auto& [left, right] : frames) {
        Append16(bytes, left);
        Append16(bytes, right);
    }
    return bytes;
}

std::array<std::uint8_t, 8> AdpcmBlock(std::uint8_t coefficient_pair, std::uint8_t shift,
                                       const std::array<std::int8_t, 14>& nibbles) {
    if (coefficient_pair > 7 || shift > 15) {
        throw std::invalid_argument("ADPCM block header out of range");
    }
    std::array<std::uint8_t, 8> block{};
    block[0] = static_cast<std::uint8_t>((coefficient_pair << 4) | shift);
    for (std::size_t i = 0; i < nibbles.size(); ++i) {
        if (nibbles[i] < -8 || nibbles[i] > 7) {
            throw std::invalid_argument("ADPCM nibble out of range");
        }
        const auto nibble = static_cast<std::uint8_t>(nibbles[i] & 0xF);
        block[1 + i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
    }
    return block;
}

Bytes AdpcmStream(const std::vector<std::array<std::uint8_t, 8>>& blocks) {
    Bytes bytes;
    for (const auto& block : blocks) {
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

}  // namespace DspTest
