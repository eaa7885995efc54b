// The raw byte image of a DSP shared region (DspRegionImage.h).

#include "tests/services/dsp/support/DspRegionImage.h"

#include <cstring>
#include <stdexcept>

namespace DspTest {

namespace {

void Check(std::size_t offset, std::size_t size) {
    if (offset + size > kRegionSize) {
        throw std::out_of_range("DSP region image offset");
    }
}

}  // namespace

void DspRegionImage::Put8(std::size_t offset, std::uint8_t value) {
    Check(offset, 1);
    bytes_[offset] = value;
}

void DspRegionImage::Put16(std::size_t offset, std::uint16_t value) {
    Check(offset, 2);
    bytes_[offset] = static_cast<std::uint8_t>(value);
    bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void DspRegionImage::Put32(std::size_t offset, std::uint32_t value) {
    Put16(offset, static_cast<std::uint16_t>(value));
    Put16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void DspRegionImage::PutWordOrder32(std::size_t offset, std::uint32_t value) {
    Put16(offset, static_cast<std::uint16_t>(value >> 16));
    Put16(offset + 2, static_cast<std::uint16_t>(value));
}

void DspRegionImage::PutFloat(std::size_t offset, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Put32(offset, bits);
}

std::uint8_t DspRegionImage::Get8(std::size_t offset) const {
    Check(offset, 1);
    return bytes_[offset];
}

std::uint16_t DspRegionImage::Get16(std::size_t offset) const {
    Check(offset, 2);
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

std::uint32_t DspRegionImage::Get32(std::size_t offset) const {
    return Get16(offset) | (static_cast<std::uint32_t>(Get16(offset + 2)) << 16);
}

std::uint32_t DspRegionImage::GetWordOrder32(std::size_t offset) const {
    return (static_cast<std::uint32_t>(Get16(offset)) << 16) | Get16(offset + 2);
}

float DspRegionImage::GetFloat(std::size_t offset) const {
    const std::uint32_t bits = Get32(offset);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void DspRegionImage::FillPattern(std::uint32_t seed) {
    std::uint32_t x = seed | 1u;
    for (std::uint8_t& byte : bytes_) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x);
    }
}

void DspRegionImage::SetAdpcmCoefficients(std::size_t source, const std::array<std::int16_t, 16>& coefficients) {
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        Put16(kAdpcmCoefficientsOffset + 32 * source + 2 * i, static_cast<std::uint16_t>(coefficients[i]));
    }
}

void DspRegionImage::SetFrameCounter(std::uint16_t counter) {
    Put16(kFrameCounterOffset, counter);
}

void DspRegionImage::SetDspDirty(std::uint32_t bits) {
    Put32(kDspConfigOffset, bits);
}

std::uint32_t DspRegionImage::DspDirty() const {
    return Get32(kDspConfigOffset);
}

void DspRegionImage::SetMixVolume(std::size_t mix, float volume) {
    PutFloat(kDspConfigOffset + 4 + 4 * mix, volume);
}

void DspRegionImage::SetOutputFormat(std::uint16_t format) {
    Put16(kDspConfigOffset + 22, format);
}

void DspRegionImage::SetAuxEnable(std::size_t bus, std::uint16_t enable) {
    Put16(kDspConfigOffset + 40 + 2 * bus, enable);
}

void DspRegionImage::SetAuxSample(std::size_t set, std::size_t channel, std::size_t sample, std::int32_t value) {
    Put32(kIntermediateMixOffset + 2560 * set + 640 * channel + 4 * sample, static_cast<std::uint32_t>(value));
}

std::int32_t DspRegionImage::AuxSample(std::size_t set, std::size_t channel, std::size_t sample) const {
    return static_cast<std::int32_t>(Get32(kIntermediateMixOffset + 2560 * set + 640 * channel + 4 * sample));
}

SourceStatusEntry DspRegionImage::SourceStatus(std::size_t source) const {
    const std::size_t base = kSourceStatusOffset + kSourceStatusSize * source;
    SourceStatusEntry entry;
    entry.is_enabled = Get8(base);
    entry.buffer_id_changed = Get8(base + 1);
    entry.sync_count = Get16(base + 2);
    entry.position = GetWordOrder32(base + 4);
    entry.current_buffer_id = Get16(base + 8);
    entry.last_buffer_id = Get16(base + 10);
    return entry;
}

std::array<std::int16_t, 2> DspRegionImage::FinalSample(std::size_t frame) const {
    const std::size_t base = kFinalSamplesOffset + 4 * frame;
    return {static_cast<std::int16_t>(Get16(base)), static_cast<std::int16_t>(Get16(base + 2))};
}

std::span<const std::uint8_t> DspRegionImage::DspStatusBytes() const {
    return std::span<const std::uint8_t>(bytes_).subspan(kDspStatusOffset, 32);
}

SourceConfigWriter& SourceConfigWriter::Dirty(std::uint32_t bits) {
    image_.Put32(base_, bits);
    return *this;
}

SourceConfigWriter& SourceConfigWriter::Gain(std::size_t mix, std::array<float, 4> channels) {
    for (std::size_t c = 0; c < 4; ++c) {
        image_.PutFloat(base_ + 4 + 16 * mix + 4 * c, channels[c]);
    }
    return *this;
}

SourceConfigWriter& SourceConfigWriter::Rate(float rate) {
    image_.PutFloat(base_ + 52, rate);
    return *this;
}

SourceConfigWriter& SourceConfigWriter::Interpolation(std::uint8_t mode) {
    image_.Put8(base_ + 56, mode);
    return *this;
}

SourceConfigWriter& SourceConfigWriter::FilterEnables(std::uint16_t bits) {
    image_.Put16(base_ + 58, bits);
    return *this;
}

SourceConfigWriter& SourceConfigWriter::SimpleFilter(std::int16_t b0, std::int16_t a1) {
    image_.Put16(base_ + 60, static_cast<std::uint16_t>(b0));
    image_.Put16(base_ + 62, static_cast<std::uint16_t>(a1));
    return *this;
}

SourceConfigWriter& SourceConfigWriter::Biquad(std::int16_t a2, std::int16_t a1, std::int16_t b2, std::int16_t b1,
                                               std::int16_t b0) {
    image_.Put16(base_ + 64, static_cast<std::uint16_t>(a2));
    image_.Put16(base_ + 66, static_cast<std::uint16_t>(a1));
    image_.Put16(base_ + 68, static_cast<std::uint16_t>(b2));
    image_.Put16(base_ + 70, static_cast<std::uint16_t>(b1));
    image_.Put16(base_ + 72, static_cast<std::uint16_t>(b0));
    return *this;
}

SourceConfigWriter& SourceConfigWriter::BufferDirtyMask(std::uint16_t mask) {
    image_.Put16(base_ + 74, mask);
    return *this;
}

SourceConfigWriter& SourceConfigWriter::Queue(std::size_t entry, const QueueEntry& value) {
    const std::size_t at = base_ + 76 + kQueueEntrySize * entry;
    image_.PutWordOrder32(at, value.physical_address);
    image_.PutWordOrder32(at + 4, value.length);
    image_.Put8(at + 8, value.adpcm_ps);
    image_.Put16(at + 10, static_cast<std::uint16_t>(value.yn1));
    image_.Put16(at + 12, static_cast<std::uint16_t>(value.yn2));
    image_.Put8(at + 14, value.adpcm_dirty);
    image_.Put8(at + 15, value.is_looping);
    image_.Put16(at + 16, value.buffer_id);
    return *this;
}

SourceConfigWriter& SourceConfigWriter::Enable(std::uint8_t enable) {
    image_.Put8(base_ + 160, enable);
    return *this;
}

SourceConfigWriter& SourceConfigWriter::SyncCount(std::uint16_t count) {
    image_.Put16(base_ + 162, count);
    return *this;
}

SourceConfigWriter& SourceConfigWriter::PlayPosition(std::uint32_t position) {
    image_.PutWordOrder32(base_ + 164, position);
    return *this;
}

SourceConfigWriter& SourceConfigWriter::Inline(const InlineBuffer& buffer) {
    image_.PutWordOrder32(base_ + 172, buffer.physical_address);
    image_.PutWordOrder32(base_ + 176, buffer.length);
    image_.Put16(base_ + 180, static_cast<std::uint16_t>((buffer.mono_or_stereo & 3u) | ((buffer.format & 3u) << 2)));
    image_.Put8(base_ + 182, buffer.adpcm_ps);
    image_.Put16(base_ + 184, static_cast<std::uint16_t>(buffer.yn1));
    image_.Put16(base_ + 186, static_cast<std::uint16_t>(buffer.yn2));
    image_.Put16(base_ + 188,
                 static_cast<std::uint16_t>((buffer.adpcm_dirty ? 1u : 0u) | (buffer.is_looping ? 2u : 0u)));
    image_.Put16(base_ + 190, buffer.buffer_id);
    return *this;
}

std::uint32_t SourceConfigWriter::DirtyWord() const {
    return image_.Get32(base_);
}

std::uint16_t SourceConfigWriter::BufferDirtyMaskValue() const {
    return image_.Get16(base_ + 74);
}

}  // namespace DspTest
