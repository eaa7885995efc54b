#include "runtime/services/dsp/Codec.h"

#include <algorithm>

#include "runtime/services/dsp/AudioMath.h"

namespace AudioCore::Codec {

namespace {

constexpr std::size_t kAdpcmSamplesPerBlock = 14;
constexpr std::size_t kAdpcmBytesPerBlock = 8;

// Sums wrap as on the DSP's 32-bit arithmetic; the result is then scaled back and saturated.
std::int16_t DecodeNibble(unsigned nibble, unsigned shift, std::int32_t c1, std::int32_t c2, ADPCMState& state) {
    const std::int32_t signed_nibble = nibble >= 8 ? static_cast<std::int32_t>(nibble) - 16
                                                   : static_cast<std::int32_t>(nibble);
    std::uint32_t sum = static_cast<std::uint32_t>(signed_nibble * 2048) << shift;
    sum += 0x400u;
    sum += static_cast<std::uint32_t>(c1 * state.yn1);
    sum += static_cast<std::uint32_t>(c2 * state.yn2);
    const std::int32_t scaled = static_cast<std::int32_t>(sum) >> 11;
    const std::int16_t value = Math::ClampS16(scaled);
    state.yn2 = state.yn1;
    state.yn1 = value;
    return value;
}

} // namespace

std::vector<StereoFrame16> DecodeADPCM(std::span<const std::uint8_t> data, std::size_t sample_count,
                                       const HLE::AdpcmCoefficientSet& coefficients, ADPCMState& state) {
    std::vector<StereoFrame16> result(sample_count + (sample_count % 2), StereoFrame16{0, 0});
    const std::size_t block_count = (sample_count + kAdpcmSamplesPerBlock - 1) / kAdpcmSamplesPerBlock;
    for (std::size_t block = 0; block < block_count; ++block) {
        const std::size_t base = block * kAdpcmBytesPerBlock;
        if (base >= data.size()) {
            break;
        }
        const std::uint8_t header = data[base];
        const unsigned shift = header & 0xFu;
        const unsigned index = (header >> 4) & 0x7u;
        const std::int32_t c1 = coefficients[2 * index];
        const std::int32_t c2 = coefficients[2 * index + 1];
        for (std::size_t pair = 0; pair < kAdpcmSamplesPerBlock / 2; ++pair) {
            const std::size_t first = block * kAdpcmSamplesPerBlock + 2 * pair;
            if (first >= sample_count || base + 1 + pair >= data.size()) {
                break;
            }
            const std::uint8_t byte = data[base + 1 + pair];
            const std::int16_t high = DecodeNibble(byte >> 4, shift, c1, c2, state);
            const std::int16_t low = DecodeNibble(byte & 0xFu, shift, c1, c2, state);
            result[first] = {high, high};
            result[first + 1] = {low, low};
        }
    }
    return result;
}

std::vector<StereoFrame16> DecodePCM8(unsigned channels, std::span<const std::uint8_t> data,
                                      std::size_t sample_count) {
    const std::size_t width = channels == 1 ? 1 : 2;
    std::vector<StereoFrame16> result(sample_count, StereoFrame16{0, 0});
    const std::size_t available = std::min(sample_count, data.size() / width);
    for (std::size_t i = 0; i < available; ++i) {
        const auto left = static_cast<std::int16_t>(static_cast<std::int8_t>(data[i * width]) * 256);
        const auto right = width == 1 ? left
                                      : static_cast<std::int16_t>(static_cast<std::int8_t>(data[i * width + 1]) * 256);
        result[i] = {left, right};
    }
    return result;
}

std::vector<StereoFrame16> DecodePCM16(unsigned channels, std::span<const std::uint8_t> data,
                                       std::size_t sample_count) {
    const std::size_t width = channels == 1 ? 2 : 4;
    std::vector<StereoFrame16> result(sample_count, StereoFrame16{0, 0});
    const std::size_t available = std::min(sample_count, data.size() / width);
    const auto read16 = [&](std::size_t offset) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8)));
    };
    for (std::size_t i = 0; i < available; ++i) {
        const std::int16_t left = read16(i * width);
        const std::int16_t right = width == 2 ? left : read16(i * width + 2);
        result[i] = {left, right};
    }
    return result;
}

std::size_t SampleDataSize(std::uint16_t format, std::uint16_t mono_or_stereo, std::uint32_t sample_count) noexcept {
    const std::size_t n = sample_count;
    const std::size_t stereo_factor = mono_or_stereo == 2 ? 2 : 1;
    switch (format) {
    case 2: {
        std::size_t bytes = (n / kAdpcmSamplesPerBlock) * kAdpcmBytesPerBlock;
        const std::size_t rest = n % kAdpcmSamplesPerBlock;
        if (rest != 0) {
            bytes += (rest + 1) / 2 + 1;
        }
        return bytes;
    }
    case 1:
        return 2 * n * stereo_factor;
    case 0:
        return n * stereo_factor;
    default:
        return 0;
    }
}

} // namespace AudioCore::Codec
