#pragma once

// Layout of one of the two regions the guest's audio library shares with the DSP. The structures
// mirror the bytes exactly, so the blocks a frame uses are read into a `DspSharedRegion` at their own
// offsets, worked on in place and the changed blocks written back; every other byte stays as it was.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "runtime/services/dsp/AudioTypes.h"

namespace AudioCore::HLE {

static_assert(std::endian::native == std::endian::little,
              "the shared regions are mapped byte for byte from little-endian guest memory");

inline constexpr std::size_t kDspRegionSize = 0x8000;
inline constexpr std::uint32_t kDspRegion0Address = 0x1FF50000;
inline constexpr std::uint32_t kDspRegion1Address = 0x1FF70000;
inline constexpr std::size_t kDspSourceCount = 24;

// A 32-bit field in the DSP's word order: two little-endian 16-bit halves, the high half first.
struct DspU32 {
    std::uint16_t high;
    std::uint16_t low;

    constexpr std::uint32_t Value() const noexcept { return (static_cast<std::uint32_t>(high) << 16) | low; }
    constexpr void Assign(std::uint32_t value) noexcept {
        high = static_cast<std::uint16_t>(value >> 16);
        low = static_cast<std::uint16_t>(value);
    }
    static constexpr DspU32 From(std::uint32_t value) noexcept {
        DspU32 result{};
        result.Assign(value);
        return result;
    }
};
static_assert(sizeof(DspU32) == 4);

// Dirty bits of a source configuration. The emulation clears the whole word once it has applied them.
namespace SourceDirty {
inline constexpr std::uint32_t kFormat = 1u << 0;
inline constexpr std::uint32_t kMonoOrStereo = 1u << 1;
inline constexpr std::uint32_t kAdpcmCoefficients = 1u << 2;
inline constexpr std::uint32_t kPartialEmbeddedBuffer = 1u << 3;
inline constexpr std::uint32_t kFlush = 1u << 4;
inline constexpr std::uint32_t kEnable = 1u << 16;
inline constexpr std::uint32_t kInterpolationMode = 1u << 17;
inline constexpr std::uint32_t kRateMultiplier = 1u << 18;
inline constexpr std::uint32_t kBufferQueue = 1u << 19;
inline constexpr std::uint32_t kPlayPosition = 1u << 21;
inline constexpr std::uint32_t kFilterEnable = 1u << 22;
inline constexpr std::uint32_t kSimpleFilter = 1u << 23;
inline constexpr std::uint32_t kBiquadFilter = 1u << 24;
inline constexpr std::uint32_t kGain0 = 1u << 25;
inline constexpr std::uint32_t kGain1 = 1u << 26;
inline constexpr std::uint32_t kGain2 = 1u << 27;
inline constexpr std::uint32_t kSyncCount = 1u << 28;
inline constexpr std::uint32_t kReset = 1u << 29;
inline constexpr std::uint32_t kEmbeddedBuffer = 1u << 30;
}  // namespace SourceDirty

// Dirty bits of the DSP configuration.
namespace DspDirty {
inline constexpr std::uint32_t kAuxBus0Enable = 1u << 8;
inline constexpr std::uint32_t kAuxBus1Enable = 1u << 9;
inline constexpr std::uint32_t kMixer0Volume = 1u << 16;
inline constexpr std::uint32_t kMixer1Volume = 1u << 24;
inline constexpr std::uint32_t kMixer2Volume = 1u << 25;
inline constexpr std::uint32_t kOutputFormat = 1u << 26;
}  // namespace DspDirty

// Coefficients of a voice's first-order filter, 1.15 fixed point.
struct SimpleFilterCoefficients {
    std::int16_t b0;
    std::int16_t a1;
};
static_assert(sizeof(SimpleFilterCoefficients) == 4);

// Coefficients of a voice's second-order filter, 2.14 fixed point, in the order they are stored.
struct BiquadFilterCoefficients {
    std::int16_t a2;
    std::int16_t a1;
    std::int16_t b2;
    std::int16_t b1;
    std::int16_t b0;
};
static_assert(sizeof(BiquadFilterCoefficients) == 10);

struct SourceConfiguration {
    // One entry of a voice's buffer queue.
    struct Buffer {
        DspU32 physical_address;
        DspU32 length;  // in samples; bit 31 set marks an unused entry
        std::uint8_t adpcm_ps;
        std::uint8_t reserved0;
        std::array<std::int16_t, 2> adpcm_yn;
        std::uint8_t adpcm_dirty;
        std::uint8_t is_looping;
        std::uint16_t buffer_id;
        std::uint16_t reserved1;
    };
    static_assert(sizeof(Buffer) == 20);

    struct Configuration {
        std::uint32_t dirty;
        std::array<std::array<float, 4>, 3> gain;  // [mix][channel]
        float rate_multiplier;
        std::uint8_t interpolation_mode;  // InterpolationMode
        std::uint8_t reserved0;
        std::uint16_t filters_enabled;  // bit 0 simple, bit 1 biquad
        SimpleFilterCoefficients simple_filter;
        BiquadFilterCoefficients biquad_filter;
        std::uint16_t buffers_dirty;  // bit i marks queue entry i
        std::array<Buffer, 4> buffers;
        std::uint32_t reserved1;
        std::uint8_t enable;
        std::uint8_t reserved2;
        std::uint16_t sync_count;
        DspU32 play_position;  // in sample frames, for the inline buffer
        std::uint32_t reserved3;
        // The inline buffer, described here rather than through the queue.
        DspU32 physical_address;
        DspU32 length;
        std::uint16_t format_word;  // bits 0-1 channel layout, bits 2-3 sample format
        std::uint8_t adpcm_ps;
        std::uint8_t reserved4;
        std::array<std::int16_t, 2> adpcm_yn;
        std::uint16_t flags;  // bit 0 ADPCM history valid, bit 1 looping
        std::uint16_t buffer_id;

        constexpr bool SimpleFilterEnabled() const noexcept { return (filters_enabled & 1u) != 0; }
        constexpr bool BiquadFilterEnabled() const noexcept { return (filters_enabled & 2u) != 0; }
        constexpr std::uint16_t MonoOrStereo() const noexcept { return format_word & 3u; }
        constexpr std::uint16_t Format() const noexcept { return (format_word >> 2) & 3u; }
        constexpr bool AdpcmHistoryValid() const noexcept { return (flags & 1u) != 0; }
        constexpr bool IsLooping() const noexcept { return (flags & 2u) != 0; }
    };
    static_assert(sizeof(Configuration) == 192);

    std::array<Configuration, kDspSourceCount> config;
};

enum class InterpolationMode : std::uint8_t {
    Default = 0,  // played as linear
    Linear = 1,
    None = 2,
};

enum class MonoOrStereo : std::uint16_t {
    Mono = 1,
    Stereo = 2,
};

enum class SampleFormat : std::uint16_t {
    Pcm8 = 0,
    Pcm16 = 1,
    Adpcm = 2,
};

struct SourceStatus {
    struct Status {
        std::uint8_t is_enabled;
        std::uint8_t current_buffer_id_dirty;
        std::uint16_t sync_count;
        DspU32 current_buffer_position;
        std::uint16_t current_buffer_id;
        std::uint16_t last_buffer_id;
    };
    static_assert(sizeof(Status) == 12);

    std::array<Status, kDspSourceCount> status;
};

// Eight coefficient pairs per voice, 5.11 fixed point; pair k is values 2k and 2k + 1.
using AdpcmCoefficientSet = std::array<std::int16_t, 16>;

struct AdpcmCoefficients {
    std::array<AdpcmCoefficientSet, kDspSourceCount> coeff;
};

struct DspConfiguration {
    std::uint32_t dirty;
    std::array<float, 3> volume;  // of intermediate mix 0, 1, 2
    std::array<std::uint8_t, 6> reserved0;
    std::uint16_t output_format;  // 0 mono, 1 stereo, 2 surround
    std::array<std::uint8_t, 16> reserved1;
    std::array<std::uint16_t, 2> aux_bus_enable;
    std::array<std::uint8_t, 152> reserved2;
};
static_assert(sizeof(DspConfiguration) == 196);

// The two aux sets the guest sees: each holds 4 channels of 160 samples, channel-major.
struct IntermediateMixSamples {
    using Set = std::array<std::array<std::int32_t, kSamplesPerFrame>, 4>;  // [channel][sample]
    std::array<Set, 2> aux;  // aux bus 0 carries mix 1, aux bus 1 carries mix 2
};
static_assert(sizeof(IntermediateMixSamples) == 5120);

struct DspStatus {
    std::array<std::uint8_t, 32> raw;
};

struct FinalMixSamples {
    std::array<StereoFrame16, kSamplesPerFrame> pcm16;
};
static_assert(sizeof(FinalMixSamples) == 640);

struct DspSharedRegion {
    std::array<std::uint8_t, 0x0800> reserved0;
    DspStatus dsp_status;
    std::array<std::uint8_t, 0x0A80 - 0x0820> reserved1;
    FinalMixSamples final_samples;
    SourceStatus source_statuses;
    std::array<std::uint8_t, 0x2860 - 0x0E20> reserved2;
    DspConfiguration dsp_configuration;
    IntermediateMixSamples intermediate_mix_samples;
    SourceConfiguration source_configurations;
    AdpcmCoefficients adpcm_coefficients;
    std::array<std::uint8_t, 0x7FFE - 0x5224> reserved3;
    std::uint16_t frame_counter;
};

static_assert(sizeof(DspSharedRegion) == kDspRegionSize);
static_assert(std::is_trivially_copyable_v<DspSharedRegion> && std::is_standard_layout_v<DspSharedRegion>);
static_assert(offsetof(DspSharedRegion, dsp_status) == 0x0800);
static_assert(offsetof(DspSharedRegion, final_samples) == 0x0A80);
static_assert(offsetof(DspSharedRegion, source_statuses) == 0x0D00);
static_assert(offsetof(DspSharedRegion, dsp_configuration) == 0x2860);
static_assert(offsetof(DspSharedRegion, intermediate_mix_samples) == 0x2924);
static_assert(offsetof(DspSharedRegion, source_configurations) == 0x3D24);
static_assert(offsetof(DspSharedRegion, adpcm_coefficients) == 0x4F24);
static_assert(offsetof(DspSharedRegion, frame_counter) == 0x7FFE);

static_assert(offsetof(SourceConfiguration::Configuration, gain) == 4);
static_assert(offsetof(SourceConfiguration::Configuration, rate_multiplier) == 52);
static_assert(offsetof(SourceConfiguration::Configuration, interpolation_mode) == 56);
static_assert(offsetof(SourceConfiguration::Configuration, filters_enabled) == 58);
static_assert(offsetof(SourceConfiguration::Configuration, simple_filter) == 60);
static_assert(offsetof(SourceConfiguration::Configuration, biquad_filter) == 64);
static_assert(offsetof(SourceConfiguration::Configuration, buffers_dirty) == 74);
static_assert(offsetof(SourceConfiguration::Configuration, buffers) == 76);
static_assert(offsetof(SourceConfiguration::Configuration, enable) == 160);
static_assert(offsetof(SourceConfiguration::Configuration, sync_count) == 162);
static_assert(offsetof(SourceConfiguration::Configuration, play_position) == 164);
static_assert(offsetof(SourceConfiguration::Configuration, physical_address) == 172);
static_assert(offsetof(SourceConfiguration::Configuration, length) == 176);
static_assert(offsetof(SourceConfiguration::Configuration, format_word) == 180);
static_assert(offsetof(SourceConfiguration::Configuration, adpcm_ps) == 182);
static_assert(offsetof(SourceConfiguration::Configuration, adpcm_yn) == 184);
static_assert(offsetof(SourceConfiguration::Configuration, flags) == 188);
static_assert(offsetof(SourceConfiguration::Configuration, buffer_id) == 190);
static_assert(offsetof(SourceConfiguration::Buffer, adpcm_ps) == 8);
static_assert(offsetof(SourceConfiguration::Buffer, adpcm_yn) == 10);
static_assert(offsetof(SourceConfiguration::Buffer, adpcm_dirty) == 14);
static_assert(offsetof(SourceConfiguration::Buffer, is_looping) == 15);
static_assert(offsetof(SourceConfiguration::Buffer, buffer_id) == 16);
static_assert(offsetof(SourceStatus::Status, current_buffer_position) == 4);
static_assert(offsetof(SourceStatus::Status, current_buffer_id) == 8);
static_assert(offsetof(SourceStatus::Status, last_buffer_id) == 10);
static_assert(offsetof(DspConfiguration, volume) == 4);
static_assert(offsetof(DspConfiguration, output_format) == 22);
static_assert(offsetof(DspConfiguration, aux_bus_enable) == 40);

// The region's bytes, for copying it from and to guest memory.
inline std::span<std::byte, kDspRegionSize> RegionBytes(DspSharedRegion& region) noexcept {
    return std::as_writable_bytes(std::span<DspSharedRegion, 1>(&region, 1));
}
inline std::span<const std::byte, kDspRegionSize> RegionBytes(const DspSharedRegion& region) noexcept {
    return std::as_bytes(std::span<const DspSharedRegion, 1>(&region, 1));
}

}  // namespace AudioCore::HLE
