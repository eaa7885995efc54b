// The single-voice harness of VoiceHarness.h.

#include "tests/services/dsp/support/VoiceHarness.h"

#include <cstring>
#include <stdexcept>

namespace DspTest {

using namespace AudioCore::HLE;

VoiceHarness::VoiceHarness() {
    source.SetMemoryResolver([this](std::uint32_t physical, std::size_t size) -> const std::uint8_t* {
        if (physical < kPhysical) {
            return nullptr;
        }
        const std::uint64_t offset = physical - kPhysical;
        if (offset > memory.size() || size > memory.size() - offset) {
            return nullptr;
        }
        return memory.data() + offset;
    });
}

std::uint32_t VoiceHarness::Put(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    if (offset + bytes.size() > memory.size()) {
        throw std::out_of_range("voice harness memory");
    }
    if (!bytes.empty()) {
        std::memcpy(memory.data() + offset, bytes.data(), bytes.size());
    }
    return kPhysical + static_cast<std::uint32_t>(offset);
}

void VoiceHarness::Queue(std::size_t entry, std::uint32_t address, std::uint32_t length, std::uint16_t id,
                         bool looping) {
    SourceConfiguration::Buffer& buffer = config.buffers.at(entry);
    buffer = {};
    buffer.physical_address = DspU32::From(address);
    buffer.length = DspU32::From(length);
    buffer.is_looping = looping ? 1 : 0;
    buffer.buffer_id = id;
    config.buffers_dirty = static_cast<std::uint16_t>(config.buffers_dirty | (1u << entry));
    config.dirty |= SourceDirty::kBufferQueue;
}

void VoiceHarness::Inline(std::uint32_t address, std::uint32_t length, std::uint16_t id, bool looping,
                          std::uint16_t format, std::uint16_t mono_or_stereo) {
    config.physical_address = DspU32::From(address);
    config.length = DspU32::From(length);
    config.buffer_id = id;
    config.flags = looping ? 2 : 0;
    config.format_word = static_cast<std::uint16_t>((format << 2) | mono_or_stereo);
    config.dirty |= SourceDirty::kEmbeddedBuffer;
}

void VoiceHarness::Format(std::uint16_t format, std::uint16_t mono_or_stereo) {
    config.format_word = static_cast<std::uint16_t>((format << 2) | mono_or_stereo);
    config.dirty |= SourceDirty::kFormat | SourceDirty::kMonoOrStereo;
}

void VoiceHarness::Enable(bool on) {
    config.enable = on ? 1 : 0;
    config.dirty |= SourceDirty::kEnable;
}

void VoiceHarness::Gain(std::size_t mix, std::array<float, 4> channels) {
    config.gain.at(mix) = channels;
    config.dirty |= mix == 0 ? SourceDirty::kGain0 : mix == 1 ? SourceDirty::kGain1 : SourceDirty::kGain2;
}

SourceStatus::Status VoiceHarness::Tick() {
    return source.Tick(config, coefficients);
}

std::vector<std::uint8_t> Pcm16Ramp(std::size_t count, std::int16_t first, std::int16_t step) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::uint16_t>(first + static_cast<std::int32_t>(i) * step);
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    return bytes;
}

}  // namespace DspTest
