#pragma once

#include <array>
#include <deque>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/services/dsp/AudioInterp.h"
#include "runtime/services/dsp/AudioTypes.h"
#include "runtime/services/dsp/Codec.h"
#include "runtime/services/dsp/DecodedSampleQueue.h"
#include "runtime/services/dsp/DspSharedMemory.h"
#include "runtime/services/dsp/SourceFilters.h"

namespace AudioCore::HLE {

// One of the DSP's 24 voices. Each frame it applies the configuration changes the guest marked dirty,
// plays its queue of sample buffers from guest memory through the resampler and its filters, and
// answers with a status entry and its contribution to the three intermediate mixes.
class Source {
public:
    // Gives read access to `size` bytes of sample data at a DSP physical address, or null.
    using MemoryResolver = std::function<const std::uint8_t*(std::uint32_t physical_address, std::size_t size)>;

    struct Buffer {
        std::uint32_t physical_address = 0;
        std::uint32_t length = 0;   // in samples
        std::uint8_t adpcm_ps = 0;  // kept and saved; decoding takes the predictor from the data
        std::array<std::int16_t, 2> adpcm_yn{};
        bool adpcm_dirty = false;
        bool is_looping = false;
        std::uint16_t buffer_id = 0;
        std::uint16_t mono_or_stereo = 1;
        std::uint16_t format = 2;
        bool from_queue = false;
        std::uint32_t play_position = 0;
        bool has_played = false;

        friend bool operator==(const Buffer&, const Buffer&) = default;
    };

    // Buffers in the order they start: smallest buffer_id first, and among equal ids the one queued
    // first. Equal ids keep their queueing order through every push, pop, copy, capture and restore, so
    // a restored voice plays its queue exactly as the captured one would have.
    class BufferQueue {
    public:
        bool empty() const noexcept { return buffers.empty(); }
        std::size_t size() const noexcept { return buffers.size(); }
        const Buffer& top() const { return buffers.front(); }
        void push(const Buffer& buffer);
        Buffer pop();
        void clear() noexcept { buffers.clear(); }
        // In the order pop() would hand them out.
        const std::deque<Buffer>& InOrder() const noexcept { return buffers; }

        friend bool operator==(const BufferQueue&, const BufferQueue&) = default;

    private:
        std::deque<Buffer> buffers;
    };

    struct SourceState {
        bool enabled = false;
        std::uint16_t sync_count = 0;
        std::array<std::array<float, 4>, 3> gain{};  // [mix][channel]
        BufferQueue input_queue;
        std::uint16_t mono_or_stereo = 1;
        std::uint16_t format = 2;
        std::uint32_t current_sample_number = 0;
        std::uint32_t current_buffer_physical_address = 0;
        DecodedSampleQueue current_buffer;
        bool buffer_update = false;
        std::uint16_t last_buffer_id = 0;
        std::uint16_t current_buffer_id = 0;
        AdpcmCoefficientSet adpcm_coeffs{};
        Codec::ADPCMState adpcm_state;
        float rate_multiplier = 1.0f;
        std::uint8_t interpolation_mode = 0;
        AudioInterp::State interpolation_state;
        SourceFilters filters;
    };

    // Guest states the voice could not play as asked; each was skipped and the voice went on.
    struct Anomalies {
        std::uint64_t clamped_play_positions = 0;       // a start position beyond the decoded data
        std::uint64_t unknown_interpolation_modes = 0;  // frames cut silent by a mode without a resampler
        std::uint64_t unplayable_formats = 0;           // buffers of sample format 3, queued as empty
        std::uint64_t stalled_frames = 0;               // frames cut silent because buffers supplied nothing
        std::uint64_t dropped_buffers = 0;              // buffers not queued because 65,536 were waiting
        std::uint64_t cut_buffers = 0;                  // buffers decoded only to their first 16,777,216 frames
    };

    explicit Source(std::uint64_t source_id);

    void SetMemoryResolver(MemoryResolver resolver);

    SourceStatus::Status Tick(SourceConfiguration::Configuration& configuration,
                              const AdpcmCoefficientSet& coefficients);
    void ParseConfig(SourceConfiguration::Configuration& configuration, const AdpcmCoefficientSet& coefficients);
    void GenerateFrame();
    SourceStatus::Status GetCurrentStatus();
    void MixInto(QuadBuffer32& mix, std::size_t index) const;
    // The same as MixInto with mixes 0, 1 and 2 in turn.
    void MixIntoAll(std::array<QuadBuffer32, 3>& mixes) const;
    bool DequeueBuffer();
    void Reset();
    void Sleep();
    void Wakeup();

    nlohmann::json CaptureState() const;
    // Reads the whole document before anything changes; on failure the source stays as it was.
    bool RestoreState(const nlohmann::json& document, std::string* error);

    std::uint64_t SourceId() const noexcept { return source_id; }
    const StereoBuffer16& CurrentFrame() const noexcept { return current_frame; }
    const SourceState& State() const noexcept { return state; }
    const Anomalies& AnomalyCounts() const noexcept { return anomalies; }

private:
    // The parts of ParseConfig: the voice's settings, the refill of the playing embedded buffer, and the
    // queueing of one buffer (an unplayable one as empty; none beyond the queue's limit).
    void ApplySettings(const SourceConfiguration::Configuration& configuration,
                       const AdpcmCoefficientSet& coefficients);
    void RefillEmbeddedBuffer(const SourceConfiguration::Configuration& configuration);
    void QueueBuffer(Buffer buffer);
    const std::uint8_t* Resolve(std::uint32_t physical_address, std::size_t size) const;
    bool Resample(std::size_t& position);
    void StartAt(std::uint32_t sample_number);
    std::uint32_t DecodableFrames(std::uint32_t length);

    std::uint64_t source_id;
    MemoryResolver resolver;
    StereoBuffer16 current_frame{};
    StereoBuffer16 backup_frame{};
    SourceState state;
    SourceState backup_state;
    Anomalies anomalies;
};

// Adds the frames of all the sources to the three intermediate mixes: the same sums as each source's
// MixIntoAll in turn.
void MixAllSources(std::span<const Source> sources, std::array<QuadBuffer32, 3>& mixes);

}  // namespace AudioCore::HLE
