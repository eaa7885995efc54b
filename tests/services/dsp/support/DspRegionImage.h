#pragma once

// A byte image of one 0x8000-byte DSP shared region, written and read at the raw offsets of the
// region's layout (independently of the runtime's structures, so tests can check one against the
// other). Multi-byte values are little-endian; "word order" fields store the high 16-bit half first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace DspTest {

inline constexpr std::size_t kRegionSize = 0x8000;

inline constexpr std::size_t kDspStatusOffset = 0x0800;
inline constexpr std::size_t kFinalSamplesOffset = 0x0A80;
inline constexpr std::size_t kSourceStatusOffset = 0x0D00;
inline constexpr std::size_t kDspConfigOffset = 0x2860;
inline constexpr std::size_t kIntermediateMixOffset = 0x2924;
inline constexpr std::size_t kSourceConfigOffset = 0x3D24;
inline constexpr std::size_t kAdpcmCoefficientsOffset = 0x4F24;
inline constexpr std::size_t kFrameCounterOffset = 0x7FFE;

inline constexpr std::size_t kSourceConfigSize = 192;
inline constexpr std::size_t kQueueEntrySize = 20;
inline constexpr std::size_t kSourceStatusSize = 12;

struct QueueEntry {
    std::uint32_t physical_address = 0;
    std::uint32_t length = 0;
    std::uint8_t adpcm_ps = 0;
    std::int16_t yn1 = 0;
    std::int16_t yn2 = 0;
    std::uint8_t adpcm_dirty = 0;
    std::uint8_t is_looping = 0;
    std::uint16_t buffer_id = 0;
};

struct InlineBuffer {
    std::uint32_t physical_address = 0;
    std::uint32_t length = 0;
    std::uint16_t mono_or_stereo = 1;  // 1 mono, 2 stereo
    std::uint16_t format = 1;          // 0 PCM8, 1 PCM16, 2 ADPCM
    std::uint8_t adpcm_ps = 0;
    std::int16_t yn1 = 0;
    std::int16_t yn2 = 0;
    bool adpcm_dirty = false;
    bool is_looping = false;
    std::uint16_t buffer_id = 0;
};

struct SourceStatusEntry {
    std::uint8_t is_enabled = 0;
    std::uint8_t buffer_id_changed = 0;
    std::uint16_t sync_count = 0;
    std::uint32_t position = 0;
    std::uint16_t current_buffer_id = 0;
    std::uint16_t last_buffer_id = 0;
};

class DspRegionImage;

// Setters of one source configuration inside an image. Each returns itself for chaining.
class SourceConfigWriter {
public:
    SourceConfigWriter(DspRegionImage& image, std::size_t source)
        : image_(image), base_(kSourceConfigOffset + kSourceConfigSize * source) {}

    SourceConfigWriter& Dirty(std::uint32_t bits);
    SourceConfigWriter& Gain(std::size_t mix, std::array<float, 4> channels);
    SourceConfigWriter& Rate(float rate);
    SourceConfigWriter& Interpolation(std::uint8_t mode);
    SourceConfigWriter& FilterEnables(std::uint16_t bits);
    SourceConfigWriter& SimpleFilter(std::int16_t b0, std::int16_t a1);
    SourceConfigWriter& Biquad(std::int16_t a2, std::int16_t a1, std::int16_t b2, std::int16_t b1, std::int16_t b0);
    SourceConfigWriter& BufferDirtyMask(std::uint16_t mask);
    SourceConfigWriter& Queue(std::size_t entry, const QueueEntry& value);
    SourceConfigWriter& Enable(std::uint8_t enable);
    SourceConfigWriter& SyncCount(std::uint16_t count);
    SourceConfigWriter& PlayPosition(std::uint32_t position);
    SourceConfigWriter& Inline(const InlineBuffer& buffer);

    std::uint32_t DirtyWord() const;
    std::uint16_t BufferDirtyMaskValue() const;
    std::size_t Offset() const { return base_; }

private:
    DspRegionImage& image_;
    std::size_t base_;
};

class DspRegionImage {
public:
    DspRegionImage() : bytes_(kRegionSize, 0) {}

    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

    // Raw access.
    void Put8(std::size_t offset, std::uint8_t value);
    void Put16(std::size_t offset, std::uint16_t value);
    void Put32(std::size_t offset, std::uint32_t value);
    void PutWordOrder32(std::size_t offset, std::uint32_t value);
    void PutFloat(std::size_t offset, float value);
    std::uint8_t Get8(std::size_t offset) const;
    std::uint16_t Get16(std::size_t offset) const;
    std::uint32_t Get32(std::size_t offset) const;
    std::uint32_t GetWordOrder32(std::size_t offset) const;
    float GetFloat(std::size_t offset) const;

    // Fills every byte with a pattern, so untouched bytes can be recognised afterwards.
    void FillPattern(std::uint32_t seed);

    SourceConfigWriter Source(std::size_t source) { return SourceConfigWriter(*this, source); }
    void SetAdpcmCoefficients(std::size_t source, const std::array<std::int16_t, 16>& coefficients);
    void SetFrameCounter(std::uint16_t counter);

    // DSP configuration.
    void SetDspDirty(std::uint32_t bits);
    std::uint32_t DspDirty() const;
    void SetMixVolume(std::size_t mix, float volume);
    void SetOutputFormat(std::uint16_t format);
    void SetAuxEnable(std::size_t bus, std::uint16_t enable);

    // Intermediate mix samples: set 0 is aux bus 0, set 1 aux bus 1; channel-major.
    void SetAuxSample(std::size_t set, std::size_t channel, std::size_t sample, std::int32_t value);
    std::int32_t AuxSample(std::size_t set, std::size_t channel, std::size_t sample) const;

    // Blocks the DSP writes.
    SourceStatusEntry SourceStatus(std::size_t source) const;
    std::array<std::int16_t, 2> FinalSample(std::size_t frame) const;
    std::span<const std::uint8_t> DspStatusBytes() const;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace DspTest
