// The sample decoders of Codec.h: 8-bit and 16-bit PCM and ADPCM into stereo 16-bit frames.

#include "runtime/services/dsp/Codec.h"

#include <algorithm>
#include <cstring>

#include "runtime/services/dsp/AudioMath.h"

namespace AudioCore::Codec {

static_assert(sizeof(StereoFrame16) == 4, "a frame is its two 16-bit values, left first");

namespace {

constexpr std::size_t kAdpcmSamplesPerBlock = 14;
constexpr std::size_t kAdpcmBytesPerBlock = 8;

// Sums wrap as on the DSP's 32-bit arithmetic; the result is then scaled back and saturated. The history
// is passed in locals (not through the state) so that it stays in registers across a block.
inline std::int16_t DecodeNibble(unsigned nibble, unsigned shift, std::int32_t c1, std::int32_t c2, std::int32_t& yn1,
                                 std::int32_t& yn2) {
    const std::int32_t signed_nibble =
        nibble >= 8 ? static_cast<std::int32_t>(nibble) - 16 : static_cast<std::int32_t>(nibble);
    std::uint32_t sum = static_cast<std::uint32_t>(signed_nibble * 2048) << shift;
    sum += 0x400u;
    sum += static_cast<std::uint32_t>(c1 * yn1);
    sum += static_cast<std::uint32_t>(c2 * yn2);
    std::int32_t value = static_cast<std::int32_t>(sum) >> 11;
    // Saturated without branches: noisy data saturates too often for a branch to be predicted.
    value = value < -32768 ? -32768 : value;
    value = value > 32767 ? 32767 : value;
    yn2 = yn1;
    yn1 = value;
    return static_cast<std::int16_t>(value);
}

// Sizes the frames for count samples. A vector that already has room is reused as it is: every frame
// is then written by the decoder or cleared by FinishFrames.
void SizeFrames(std::vector<StereoFrame16>& frames, std::size_t count) {
    // A much larger allocation than needed is given back rather than kept for the voice's lifetime.
    constexpr std::size_t kKeptSlack = 65536;
    if (frames.capacity() > kKeptSlack && frames.capacity() / 2 > count) {
        std::vector<StereoFrame16>().swap(frames);
    }
    frames.resize(count);
}

// Frames from written on were not decoded (their bytes are missing): they play as silence.
void FinishFrames(std::vector<StereoFrame16>& frames, std::size_t written) {
    if (written < frames.size()) {
        std::fill(frames.begin() + static_cast<std::ptrdiff_t>(written), frames.end(), StereoFrame16{0, 0});
    }
}

}  // namespace

void DecodeADPCMInto(std::vector<StereoFrame16>& result, std::span<const std::uint8_t> data, std::size_t sample_count,
                     const HLE::AdpcmCoefficientSet& coefficients, ADPCMState& state) {
    SizeFrames(result, sample_count + (sample_count % 2));
    StereoFrame16* const out = result.data();
    const std::uint8_t* const bytes = data.data();
    std::int32_t yn1 = state.yn1;
    std::int32_t yn2 = state.yn2;
    std::size_t written = 0;
    const std::size_t block_count = (sample_count + kAdpcmSamplesPerBlock - 1) / kAdpcmSamplesPerBlock;
    for (std::size_t block = 0; block < block_count; ++block) {
        const std::size_t base = block * kAdpcmBytesPerBlock;
        if (base >= data.size()) {
            break;
        }
        const std::uint8_t header = bytes[base];
        const unsigned shift = header & 0xFu;
        const unsigned index = (header >> 4) & 0x7u;
        const std::int32_t c1 = coefficients[2 * index];
        const std::int32_t c2 = coefficients[2 * index + 1];
        const std::size_t first_sample = block * kAdpcmSamplesPerBlock;
        // Pairs the block holds, limited by the samples asked for and by the bytes present.
        std::size_t pairs = kAdpcmSamplesPerBlock / 2;
        if (sample_count - first_sample < kAdpcmSamplesPerBlock) {
            pairs = (sample_count - first_sample + 1) / 2;
        }
        if (data.size() - (base + 1) < pairs) {
            pairs = data.size() - (base + 1);
        }
        StereoFrame16* const block_out = out + first_sample;
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            const std::uint8_t byte = bytes[base + 1 + pair];
            const std::int16_t high = DecodeNibble(byte >> 4, shift, c1, c2, yn1, yn2);
            const std::int16_t low = DecodeNibble(byte & 0xFu, shift, c1, c2, yn1, yn2);
            block_out[2 * pair] = {high, high};
            block_out[2 * pair + 1] = {low, low};
        }
        written = first_sample + 2 * pairs;
        if (pairs != kAdpcmSamplesPerBlock / 2) {
            break;  // the samples or the bytes ran out inside this block
        }
    }
    state.yn1 = static_cast<std::int16_t>(yn1);
    state.yn2 = static_cast<std::int16_t>(yn2);
    FinishFrames(result, written);
}

std::vector<StereoFrame16> DecodeADPCM(std::span<const std::uint8_t> data, std::size_t sample_count,
                                       const HLE::AdpcmCoefficientSet& coefficients, ADPCMState& state) {
    std::vector<StereoFrame16> result;
    DecodeADPCMInto(result, data, sample_count, coefficients, state);
    return result;
}

void DecodePCM8Into(std::vector<StereoFrame16>& result, unsigned channels, std::span<const std::uint8_t> data,
                    std::size_t sample_count) {
    const std::size_t width = channels == 1 ? 1 : 2;
    SizeFrames(result, sample_count);
    StereoFrame16* const out = result.data();
    const std::uint8_t* const bytes = data.data();
    const std::size_t available = std::min(sample_count, data.size() / width);
    if (width == 1) {
        for (std::size_t i = 0; i < available; ++i) {
            const auto value = static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[i]) * 256);
            out[i] = {value, value};
        }
    } else {
        for (std::size_t i = 0; i < available; ++i) {
            out[i] = {static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[2 * i]) * 256),
                      static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[2 * i + 1]) * 256)};
        }
    }
    FinishFrames(result, available);
}

std::vector<StereoFrame16> DecodePCM8(unsigned channels, std::span<const std::uint8_t> data, std::size_t sample_count) {
    std::vector<StereoFrame16> result;
    DecodePCM8Into(result, channels, data, sample_count);
    return result;
}

void DecodePCM16Into(std::vector<StereoFrame16>& result, unsigned channels, std::span<const std::uint8_t> data,
                     std::size_t sample_count) {
    const std::size_t width = channels == 1 ? 2 : 4;
    SizeFrames(result, sample_count);
    StereoFrame16* const out = result.data();
    const std::uint8_t* const bytes = data.data();
    const std::size_t available = std::min(sample_count, data.size() / width);
    if (width == 2) {
        for (std::size_t i = 0; i < available; ++i) {
            std::int16_t value;
            std::memcpy(&value, bytes + 2 * i, sizeof value);
            out[i] = {value, value};
        }
    } else if (available != 0) {
        // Little-endian left-right pairs are already the frames' layout.
        std::memcpy(static_cast<void*>(out), bytes, available * sizeof(StereoFrame16));
    }
    FinishFrames(result, available);
}

std::vector<StereoFrame16> DecodePCM16(unsigned channels, std::span<const std::uint8_t> data,
                                       std::size_t sample_count) {
    std::vector<StereoFrame16> result;
    DecodePCM16Into(result, channels, data, sample_count);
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

}  // namespace AudioCore::Codec
