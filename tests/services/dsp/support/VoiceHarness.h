#pragma once

// One voice driven frame by frame outside the DSP driver: a configuration entry the test edits, a
// coefficient set and a block of sample memory at a DSP physical address that the voice resolves.

#include <cstdint>
#include <vector>

#include "runtime/services/dsp/DspSharedMemory.h"
#include "runtime/services/dsp/Source.h"

namespace DspTest {

struct VoiceHarness {
    static constexpr std::uint32_t kPhysical = 0x20000000;

    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x20000, 0);
    AudioCore::HLE::Source source{0};
    AudioCore::HLE::SourceConfiguration::Configuration config{};
    AudioCore::HLE::AdpcmCoefficientSet coefficients{};

    VoiceHarness();

    // Copies bytes to a memory offset and returns their physical address.
    std::uint32_t Put(std::size_t offset, const std::vector<std::uint8_t>& bytes);

    // Fills queue entry `entry` and marks it (bit 19 and the entry's mask bit) dirty.
    void Queue(std::size_t entry, std::uint32_t address, std::uint32_t length, std::uint16_t id, bool looping = false);
    // Describes the inline buffer and marks it (bit 30) dirty.
    void Inline(std::uint32_t address, std::uint32_t length, std::uint16_t id, bool looping, std::uint16_t format,
                std::uint16_t mono_or_stereo);
    // Sets the format word and marks format and layout (bits 0 and 1) dirty.
    void Format(std::uint16_t format, std::uint16_t mono_or_stereo);
    void Enable(bool on = true);
    void Gain(std::size_t mix, std::array<float, 4> channels);

    AudioCore::HLE::SourceStatus::Status Tick();
};

// A PCM16 mono buffer of `count` samples, sample i = first + i * step.
std::vector<std::uint8_t> Pcm16Ramp(std::size_t count, std::int16_t first, std::int16_t step);

}  // namespace DspTest
