#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/services/dsp/AudioTypes.h"
#include "runtime/services/dsp/DspSharedMemory.h"

// Decoders of the DSP's three sample formats into stereo 16-bit frames (mono is copied to both sides).
// Each one sizes its result from the sample count alone; bytes missing from a short data span decode
// as silence instead of being read past the span.
namespace AudioCore::Codec {

struct ADPCMState {
    std::int16_t yn1 = 0;  // latest decoded sample
    std::int16_t yn2 = 0;  // the one before

    friend bool operator==(const ADPCMState&, const ADPCMState&) = default;
};

// 8-byte blocks of 14 samples: a header (bits 0-3 shift, bits 4-6 coefficient pair) and seven bytes of
// two 4-bit samples each, high nibble first. An odd count decodes one extra sample (the pair's second).
std::vector<StereoFrame16> DecodeADPCM(std::span<const std::uint8_t> data, std::size_t sample_count,
                                       const HLE::AdpcmCoefficientSet& coefficients, ADPCMState& state);

// Signed 8-bit samples scaled by 256. One channel means mono, any other count stereo (left first).
std::vector<StereoFrame16> DecodePCM8(unsigned channels, std::span<const std::uint8_t> data, std::size_t sample_count);

// Signed 16-bit little-endian samples. One channel means mono, any other count stereo (left first).
std::vector<StereoFrame16> DecodePCM16(unsigned channels, std::span<const std::uint8_t> data, std::size_t sample_count);

// The same three decoders writing into frames, whose earlier content is replaced (its storage is reused
// where it fits). The results are those of the functions above.
void DecodeADPCMInto(std::vector<StereoFrame16>& frames, std::span<const std::uint8_t> data, std::size_t sample_count,
                     const HLE::AdpcmCoefficientSet& coefficients, ADPCMState& state);
void DecodePCM8Into(std::vector<StereoFrame16>& frames, unsigned channels, std::span<const std::uint8_t> data,
                    std::size_t sample_count);
void DecodePCM16Into(std::vector<StereoFrame16>& frames, unsigned channels, std::span<const std::uint8_t> data,
                     std::size_t sample_count);

// Bytes that sample_count samples occupy in the given format (0 PCM8, 1 PCM16, 2 ADPCM) and channel
// layout (2 stereo); 0 for any other format.
std::size_t SampleDataSize(std::uint16_t format, std::uint16_t mono_or_stereo, std::uint32_t sample_count) noexcept;

}  // namespace AudioCore::Codec
