// One DSP voice (Source.h): configuration changes, buffer queue, decoding, resampling, filtering and
// mixing, and its state document.

#include "runtime/services/dsp/Source.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/SystemLog.h"

#include "runtime/services/dsp/AudioMath.h"

namespace AudioCore::HLE {

namespace {

// Steps in a row that may yield no output before a frame gives up, beyond one step per queued buffer.
// A buffer shorter than one resampling step yields nothing yet makes progress, so a few such steps are
// normal; a looping buffer that never yields anything is not, and must not spin forever.
constexpr std::size_t kIdleStepAllowance = 16;

constexpr std::uint32_t kUnusedLengthBit = 0x80000000u;

// The most a state document can hold, so every state the guest can bring about can also be restored.
constexpr std::size_t kMaxQueuedBuffers = 65536;
constexpr std::uint32_t kMaxDecodedFrames = 16777216;
constexpr std::uint16_t kUnplayableFormat = 3;

void LogOnce(std::atomic<bool>& logged, const std::string& message) {
    if (!logged.exchange(true)) {
        wexor::platform::SystemLog(message);
    }
}

std::atomic<bool> g_logged_clamped_position{false};
std::atomic<bool> g_logged_interpolation_mode{false};
std::atomic<bool> g_logged_unplayable_format{false};
std::atomic<bool> g_logged_stalled_frame{false};
std::atomic<bool> g_logged_dropped_buffer{false};
std::atomic<bool> g_logged_cut_buffer{false};

// A copy that holds only the unread rest of the current buffer, read from its first frame.
Source::SourceState CopyFromReadPosition(const Source::SourceState& state) {
    Source::SourceState copy;
    copy.enabled = state.enabled;
    copy.sync_count = state.sync_count;
    copy.gain = state.gain;
    copy.input_queue = state.input_queue;
    copy.mono_or_stereo = state.mono_or_stereo;
    copy.format = state.format;
    copy.current_sample_number = state.current_sample_number;
    copy.current_buffer_physical_address = state.current_buffer_physical_address;
    const auto& samples = state.current_buffer.samples;
    copy.current_buffer.Assign(std::vector<StereoFrame16>(
        samples.begin() + static_cast<std::ptrdiff_t>(std::min(state.current_buffer.cursor, samples.size())),
        samples.end()));
    copy.buffer_update = state.buffer_update;
    copy.last_buffer_id = state.last_buffer_id;
    copy.current_buffer_id = state.current_buffer_id;
    copy.adpcm_coeffs = state.adpcm_coeffs;
    copy.adpcm_state = state.adpcm_state;
    copy.rate_multiplier = state.rate_multiplier;
    copy.interpolation_mode = state.interpolation_mode;
    copy.interpolation_state = state.interpolation_state;
    copy.filters = state.filters;
    return copy;
}

using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));
using Words = std::uint32_t __attribute__((vector_size(16)));
using Shorts = std::int16_t __attribute__((vector_size(16)));
using Quads = std::uint64_t __attribute__((vector_size(16)));
static_assert(sizeof(StereoBuffer16) == kSamplesPerFrame * 4, "frames are packed pairs of values");

// The four values of frames i and i + 1 (L0, R0, L1, R1) as floats. Each value is doubled into both
// halves of a 32-bit lane, whose arithmetic shift by 16 is then the value sign-extended.
Floats PairLanes(const StereoBuffer16& frame, std::size_t i) {
    std::uint64_t bits;
    std::memcpy(&bits, frame[i].data(), sizeof bits);
    const auto values = reinterpret_cast<Shorts>(Quads{bits, 0});
    const Shorts doubled = __builtin_shufflevector(values, values, 0, 0, 1, 1, 2, 2, 3, 3);
    return __builtin_convertvector(reinterpret_cast<Ints>(doubled) >> 16, Floats);
}

// Gains are always finite. Within +-65535 no product of a 16-bit sample leaves the 32-bit range, so
// plain truncation gives what the saturating conversion would, and the loop can vectorise.
bool PlainRange(const std::array<float, 4>& gain) {
    constexpr float kPlainRange = 65535.0f;
    return std::fabs(gain[0]) <= kPlainRange && std::fabs(gain[1]) <= kPlainRange &&
           std::fabs(gain[2]) <= kPlainRange && std::fabs(gain[3]) <= kPlainRange;
}

bool AllZero(const std::array<float, 4>& gain) {
    return gain[0] == 0.0f && gain[1] == 0.0f && gain[2] == 0.0f && gain[3] == 0.0f;
}

Floats Lanes(const std::array<float, 4>& gain) {
    return Floats{gain[0], gain[1], gain[2], gain[3]};
}

// One sample frame is one four-lane vector: (L, R, L, R) times the four gains, added to the frame's four
// channels with the 32-bit wrap done in unsigned lanes.
void AddProducts(const Floats& samples, const Floats& gain, QuadFrame32& channels) {
    const Words products = reinterpret_cast<Words>(__builtin_convertvector(samples * gain, Ints));
    Words sums;
    std::memcpy(&sums, channels.data(), sizeof sums);
    sums += products;
    std::memcpy(channels.data(), &sums, sizeof sums);
}

Floats SampleLanes(const StereoFrame16& frame) {
    const float left = static_cast<float>(frame[0]);
    const float right = static_cast<float>(frame[1]);
    return Floats{left, right, left, right};
}

void AddPlainProducts(const StereoBuffer16& frame, const std::array<float, 4>& gain, QuadBuffer32& mix) {
    const Floats g = Lanes(gain);
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        AddProducts(SampleLanes(frame[i]), g, mix[i]);
    }
}

// The buffer the configuration carries itself, in the voice's current format.
Source::Buffer EmbeddedBuffer(const SourceConfiguration::Configuration& configuration, const Source::SourceState& state,
                              std::uint32_t play_position) {
    Source::Buffer buffer;
    buffer.physical_address = configuration.physical_address.Value();
    buffer.length = configuration.length.Value();
    buffer.adpcm_ps = configuration.adpcm_ps;
    buffer.adpcm_yn = configuration.adpcm_yn;
    buffer.adpcm_dirty = configuration.AdpcmHistoryValid();
    buffer.is_looping = configuration.IsLooping();
    buffer.buffer_id = configuration.buffer_id;
    buffer.mono_or_stereo = state.mono_or_stereo;
    buffer.format = state.format;
    buffer.from_queue = false;
    buffer.play_position = play_position;
    buffer.has_played = false;
    return buffer;
}

// One entry of the configuration's buffer queue, in the voice's current format.
Source::Buffer QueuedBuffer(const SourceConfiguration::Buffer& entry, const Source::SourceState& state) {
    Source::Buffer buffer;
    buffer.physical_address = entry.physical_address.Value();
    buffer.length = entry.length.Value();
    buffer.adpcm_ps = entry.adpcm_ps;
    buffer.adpcm_yn = entry.adpcm_yn;
    buffer.adpcm_dirty = entry.adpcm_dirty != 0;
    buffer.is_looping = entry.is_looping != 0;
    buffer.buffer_id = entry.buffer_id;
    buffer.mono_or_stereo = state.mono_or_stereo;
    buffer.format = state.format;
    buffer.from_queue = true;
    buffer.play_position = 0;
    buffer.has_played = false;
    return buffer;
}

}  // namespace

void Source::BufferQueue::push(const Buffer& buffer) {
    // After every buffer with the same or a smaller id: ids usually arrive in order, so this is the end.
    const auto position =
        std::upper_bound(buffers.begin(), buffers.end(), buffer.buffer_id,
                         [](std::uint16_t id, const Buffer& queued) { return id < queued.buffer_id; });
    buffers.insert(position, buffer);
}

Source::Buffer Source::BufferQueue::pop() {
    Buffer front = std::move(buffers.front());
    buffers.pop_front();
    return front;
}

Source::Source(std::uint64_t id) : source_id(id) {
    Reset();
}

void Source::SetMemoryResolver(MemoryResolver new_resolver) {
    resolver = std::move(new_resolver);
}

const std::uint8_t* Source::Resolve(std::uint32_t physical_address, std::size_t size) const {
    if (!resolver) {
        return nullptr;
    }
    return resolver(physical_address, size);
}

SourceStatus::Status Source::Tick(SourceConfiguration::Configuration& configuration,
                                  const AdpcmCoefficientSet& coefficients) {
    ParseConfig(configuration, coefficients);
    if (state.enabled) {
        GenerateFrame();
    }
    return GetCurrentStatus();
}

void Source::ParseConfig(SourceConfiguration::Configuration& configuration, const AdpcmCoefficientSet& coefficients) {
    const std::uint32_t dirty = configuration.dirty;
    if (dirty == 0) {
        return;
    }
    const auto has = [dirty](std::uint32_t bits) { return (dirty & bits) != 0; };
    ApplySettings(configuration, coefficients);
    const std::uint32_t play_position = has(SourceDirty::kPlayPosition) ? configuration.play_position.Value() : 0;
    if (has(SourceDirty::kPartialEmbeddedBuffer) && resolver) {
        RefillEmbeddedBuffer(configuration);
    }
    if (has(SourceDirty::kEmbeddedBuffer) && (configuration.length.Value() & kUnusedLengthBit) == 0) {
        QueueBuffer(EmbeddedBuffer(configuration, state, play_position));
    }
    if (has(SourceDirty::kBufferQueue)) {
        for (std::size_t i = 0; i < configuration.buffers.size(); ++i) {
            const SourceConfiguration::Buffer& entry = configuration.buffers[i];
            if ((configuration.buffers_dirty & (1u << i)) == 0 || (entry.length.Value() & kUnusedLengthBit) != 0) {
                continue;
            }
            QueueBuffer(QueuedBuffer(entry, state));
        }
        configuration.buffers_dirty = 0;
    }
    configuration.dirty = 0;
}

void Source::ApplySettings(const SourceConfiguration::Configuration& configuration,
                           const AdpcmCoefficientSet& coefficients) {
    const std::uint32_t dirty = configuration.dirty;
    const auto has = [dirty](std::uint32_t bits) { return (dirty & bits) != 0; };
    if (has(SourceDirty::kReset)) {
        Reset();
    }
    if (has(SourceDirty::kFlush)) {
        state.input_queue.clear();
    }
    if (has(SourceDirty::kEnable)) {
        state.enabled = configuration.enable != 0;
    }
    if (has(SourceDirty::kSyncCount)) {
        state.sync_count = configuration.sync_count;
    }
    if (has(SourceDirty::kRateMultiplier)) {
        const float rate = configuration.rate_multiplier;
        // Not greater than 0 (not-a-number included) means 1.0; an infinite rate is held as the largest
        // float, which plays the same and can be written to a state document.
        state.rate_multiplier = rate > 0.0f ? Math::FiniteGuestFloat(rate) : 1.0f;
    }
    if (has(SourceDirty::kAdpcmCoefficients)) {
        state.adpcm_coeffs = coefficients;
    }
    constexpr std::array<std::uint32_t, 3> kGainBits{SourceDirty::kGain0, SourceDirty::kGain1, SourceDirty::kGain2};
    for (std::size_t mix = 0; mix < 3; ++mix) {
        if (has(kGainBits[mix])) {
            // Not-a-number and the infinities mix exactly as 0 and the largest floats do.
            for (std::size_t channel = 0; channel < 4; ++channel) {
                state.gain[mix][channel] = Math::FiniteGuestFloat(configuration.gain[mix][channel]);
            }
        }
    }
    if (has(SourceDirty::kFilterEnable)) {
        state.filters.Enable(configuration.SimpleFilterEnabled(), configuration.BiquadFilterEnabled());
    }
    if (has(SourceDirty::kSimpleFilter)) {
        state.filters.Configure(configuration.simple_filter);
    }
    if (has(SourceDirty::kBiquadFilter)) {
        state.filters.Configure(configuration.biquad_filter);
    }
    if (has(SourceDirty::kInterpolationMode)) {
        state.interpolation_mode = configuration.interpolation_mode;
    }
    if (has(SourceDirty::kFormat | SourceDirty::kEmbeddedBuffer)) {
        state.format = configuration.Format();
    }
    if (has(SourceDirty::kMonoOrStereo | SourceDirty::kEmbeddedBuffer)) {
        // Every layout other than stereo decodes as mono; holding it as 1 keeps the state restorable.
        state.mono_or_stereo = configuration.MonoOrStereo() == 2 ? 2 : 1;
    }
}

void Source::RefillEmbeddedBuffer(const SourceConfiguration::Configuration& configuration) {
    const std::uint32_t length = configuration.length.Value();
    const std::size_t size = Codec::SampleDataSize(state.format, state.mono_or_stereo, length);
    const std::uint8_t* data = Resolve(state.current_buffer_physical_address & ~3u, size);
    if (data == nullptr || state.format != 1) {
        return;
    }
    const unsigned channels = state.mono_or_stereo == 2 ? 2 : 1;
    const std::uint32_t frames = DecodableFrames(length);
    Codec::DecodePCM16Into(state.current_buffer.Refill(), channels, std::span(data, size), frames);
    if (state.current_sample_number > state.current_buffer.samples.size()) {
        state.current_sample_number = 0;
    } else {
        state.current_buffer.Advance(state.current_sample_number);
    }
}

void Source::QueueBuffer(Buffer buffer) {
    if (buffer.format == kUnplayableFormat) {
        // No decoder exists for it: it plays as an empty buffer, which the state documents can hold.
        ++anomalies.unplayable_formats;
        LogOnce(g_logged_unplayable_format, "DSP: a voice queued a buffer of sample format 3; it plays silent");
        buffer.format = 0;
        buffer.length = 0;
    }
    if (state.input_queue.size() >= kMaxQueuedBuffers) {
        ++anomalies.dropped_buffers;
        LogOnce(g_logged_dropped_buffer, "DSP: a voice's queue is full; further buffers are dropped");
        return;
    }
    state.input_queue.push(buffer);
}

bool Source::DequeueBuffer() {
    if (state.input_queue.empty()) {
        return false;
    }
    const Buffer buffer = state.input_queue.pop();
    if (buffer.adpcm_dirty) {
        state.adpcm_state = Codec::ADPCMState{buffer.adpcm_yn[0], buffer.adpcm_yn[1]};
    }

    const std::size_t size = Codec::SampleDataSize(buffer.format, buffer.mono_or_stereo, buffer.length);
    const std::uint8_t* data = Resolve(buffer.physical_address & ~3u, size);
    if (data == nullptr) {
        state.current_buffer.Clear();
        return true;
    }
    const std::span<const std::uint8_t> bytes(data, size);
    const unsigned channels = buffer.mono_or_stereo == 2 ? 2 : 1;
    const std::uint32_t frames = DecodableFrames(buffer.length);
    switch (buffer.format) {
        case 2:
            Codec::DecodeADPCMInto(state.current_buffer.Refill(), bytes, frames, state.adpcm_coeffs, state.adpcm_state);
            break;
        case 1:
            Codec::DecodePCM16Into(state.current_buffer.Refill(), channels, bytes, frames);
            break;
        case 0:
            Codec::DecodePCM8Into(state.current_buffer.Refill(), channels, bytes, frames);
            break;
        default:
            break;
    }

    state.current_sample_number = buffer.has_played ? 0 : buffer.play_position;
    state.current_buffer_physical_address = buffer.physical_address;
    state.current_buffer_id = buffer.buffer_id;
    state.last_buffer_id = 0;
    state.buffer_update = buffer.from_queue && !buffer.has_played;

    if (buffer.is_looping) {
        Buffer again = buffer;
        again.has_played = true;
        state.input_queue.push(again);
    }

    StartAt(state.current_sample_number);
    return true;
}

std::uint32_t Source::DecodableFrames(std::uint32_t length) {
    if (length <= kMaxDecodedFrames) {
        return length;
    }
    ++anomalies.cut_buffers;
    LogOnce(g_logged_cut_buffer, "DSP: a voice's buffer of " + std::to_string(length) +
                                     " samples plays only its first " + std::to_string(kMaxDecodedFrames));
    return kMaxDecodedFrames;
}

void Source::StartAt(std::uint32_t sample_number) {
    DecodedSampleQueue& queue = state.current_buffer;
    if (sample_number <= queue.Remaining()) {
        queue.Advance(sample_number);
        return;
    }
    // The guest asked to start past the end of the data: the buffer starts at its end instead.
    ++anomalies.clamped_play_positions;
    LogOnce(g_logged_clamped_position, "DSP: a voice's play position " + std::to_string(sample_number) +
                                           " lies beyond its buffer of " + std::to_string(queue.samples.size()) +
                                           " frames; it starts at the end");
    queue.cursor = queue.samples.size();
    state.current_sample_number = static_cast<std::uint32_t>(queue.samples.size());
}

bool Source::Resample(std::size_t& position) {
    switch (state.interpolation_mode) {
        case 0:
        case 1:
            AudioInterp::Linear(state.interpolation_state, state.current_buffer, state.rate_multiplier, current_frame,
                                position);
            return true;
        case 2:
            AudioInterp::None(state.interpolation_state, state.current_buffer, state.rate_multiplier, current_frame,
                              position);
            return true;
        default:
            return false;
    }
}

void Source::GenerateFrame() {
    current_frame = {};

    if (state.current_buffer.Exhausted()) {
        if (!DequeueBuffer()) {
            state.enabled = false;
            state.buffer_update = true;
            state.last_buffer_id = state.current_buffer_id;
            state.current_buffer_id = 0;
        }
        return;
    }

    // The queue never grows inside a frame, so once every queued buffer has had its turn (plus a small
    // allowance) without yielding a frame, no further step would either.
    const std::size_t idle_limit = state.input_queue.size() + kIdleStepAllowance;
    std::size_t idle_steps = 0;
    std::size_t position = 0;
    while (position < kSamplesPerFrame) {
        if (state.current_buffer.Exhausted() && !DequeueBuffer()) {
            break;
        }
        const std::size_t before = position;
        if (!Resample(position)) {
            ++anomalies.unknown_interpolation_modes;
            LogOnce(g_logged_interpolation_mode, "DSP: a voice uses interpolation mode " +
                                                     std::to_string(state.interpolation_mode) +
                                                     ", which has no resampler; its frames play silent");
            break;
        }
        if (position != before) {
            idle_steps = 0;
        } else if (++idle_steps > idle_limit) {
            ++anomalies.stalled_frames;
            LogOnce(g_logged_stalled_frame, "DSP: a voice's buffers supplied no samples; its frame ends silent");
            break;
        }
    }

    const float advanced = state.rate_multiplier * static_cast<float>(position);
    state.current_sample_number += Math::TruncToU32(advanced);

    state.filters.ProcessFrame(current_frame);
}

SourceStatus::Status Source::GetCurrentStatus() {
    SourceStatus::Status status{};
    status.is_enabled = state.enabled ? 1 : 0;
    status.current_buffer_id_dirty = state.buffer_update ? 1 : 0;
    status.sync_count = state.sync_count;
    status.current_buffer_position = DspU32::From(state.current_sample_number);
    status.current_buffer_id = state.current_buffer_id;
    status.last_buffer_id = state.last_buffer_id;
    state.buffer_update = false;
    return status;
}

void Source::MixInto(QuadBuffer32& mix, std::size_t index) const {
    if (index > 2) {
        throw std::out_of_range("intermediate mix index");
    }
    if (!state.enabled) {
        return;
    }
    const std::array<float, 4>& gain = state.gain[index];
    if (AllZero(gain)) {
        return;  // every product is 0
    }
    if (PlainRange(gain)) {
        AddPlainProducts(current_frame, gain, mix);
        return;
    }
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        const float left = static_cast<float>(current_frame[i][0]);
        const float right = static_cast<float>(current_frame[i][1]);
        mix[i][0] = Math::WrappingAdd(mix[i][0], Math::TruncToS32(left * gain[0]));
        mix[i][1] = Math::WrappingAdd(mix[i][1], Math::TruncToS32(right * gain[1]));
        mix[i][2] = Math::WrappingAdd(mix[i][2], Math::TruncToS32(left * gain[2]));
        mix[i][3] = Math::WrappingAdd(mix[i][3], Math::TruncToS32(right * gain[3]));
    }
}

void Source::MixIntoAll(std::array<QuadBuffer32, 3>& mixes) const {
    if (!state.enabled) {
        return;
    }
    if (!PlainRange(state.gain[0]) || !PlainRange(state.gain[1]) || !PlainRange(state.gain[2])) {
        for (std::size_t index = 0; index < 3; ++index) {
            MixInto(mixes[index], index);
        }
        return;
    }
    // The three mixes in one pass over the frame.
    const Floats g0 = Lanes(state.gain[0]);
    const Floats g1 = Lanes(state.gain[1]);
    const Floats g2 = Lanes(state.gain[2]);
    // Two frames per step: their four values are converted together, then spread to (L, R, L, R) lanes.
    static_assert(kSamplesPerFrame % 2 == 0);
    for (std::size_t i = 0; i < kSamplesPerFrame; i += 2) {
        const Floats both = PairLanes(current_frame, i);  // L0, R0, L1, R1
        const Floats first = __builtin_shufflevector(both, both, 0, 1, 0, 1);
        const Floats second = __builtin_shufflevector(both, both, 2, 3, 2, 3);
        AddProducts(first, g0, mixes[0][i]);
        AddProducts(first, g1, mixes[1][i]);
        AddProducts(first, g2, mixes[2][i]);
        AddProducts(second, g0, mixes[0][i + 1]);
        AddProducts(second, g1, mixes[1][i + 1]);
        AddProducts(second, g2, mixes[2][i + 1]);
    }
}

void MixAllSources(std::span<const Source> sources, std::array<QuadBuffer32, 3>& mixes) {
    // The voices whose gains are all in the plain range are mixed frame by frame, all of them at once,
    // with the six sums of two frames held in registers; the others each take their own pass. The sums
    // wrap, so the order in which the voices are added does not matter.
    struct PlainVoice {
        const StereoBuffer16* frame;
        std::array<Floats, 3> gain;
    };
    std::array<PlainVoice, kDspSourceCount> plain;
    std::size_t plain_count = 0;
    for (const Source& source : sources) {
        const Source::SourceState& state = source.State();
        if (!state.enabled) {
            continue;
        }
        if (plain_count == plain.size() || !PlainRange(state.gain[0]) || !PlainRange(state.gain[1]) ||
            !PlainRange(state.gain[2])) {
            source.MixIntoAll(mixes);
            continue;
        }
        plain[plain_count++] = {&source.CurrentFrame(),
                                {Lanes(state.gain[0]), Lanes(state.gain[1]), Lanes(state.gain[2])}};
    }
    if (plain_count == 0) {
        return;
    }
    const auto load = [](const QuadFrame32& channels) {
        Ints sums;
        std::memcpy(&sums, channels.data(), sizeof sums);
        return sums;
    };
    const auto store = [](QuadFrame32& channels, const Ints& sums) {
        std::memcpy(channels.data(), &sums, sizeof sums);
    };
    const auto add = [](Ints& sums, const Floats& samples, const Floats& gain) {
        sums = reinterpret_cast<Ints>(reinterpret_cast<Words>(sums) +
                                      reinterpret_cast<Words>(__builtin_convertvector(samples * gain, Ints)));
    };
    static_assert(kSamplesPerFrame % 2 == 0);
    for (std::size_t i = 0; i < kSamplesPerFrame; i += 2) {
        Ints a0 = load(mixes[0][i]);
        Ints a1 = load(mixes[1][i]);
        Ints a2 = load(mixes[2][i]);
        Ints b0 = load(mixes[0][i + 1]);
        Ints b1 = load(mixes[1][i + 1]);
        Ints b2 = load(mixes[2][i + 1]);
        for (std::size_t v = 0; v < plain_count; ++v) {
            const PlainVoice& voice = plain[v];
            const Floats both = PairLanes(*voice.frame, i);  // L0, R0, L1, R1
            const Floats first = __builtin_shufflevector(both, both, 0, 1, 0, 1);
            const Floats second = __builtin_shufflevector(both, both, 2, 3, 2, 3);
            add(a0, first, voice.gain[0]);
            add(a1, first, voice.gain[1]);
            add(a2, first, voice.gain[2]);
            add(b0, second, voice.gain[0]);
            add(b1, second, voice.gain[1]);
            add(b2, second, voice.gain[2]);
        }
        store(mixes[0][i], a0);
        store(mixes[1][i], a1);
        store(mixes[2][i], a2);
        store(mixes[0][i + 1], b0);
        store(mixes[1][i + 1], b1);
        store(mixes[2][i + 1], b2);
    }
}

void Source::Reset() {
    current_frame = {};
    state = SourceState{};
}

void Source::Sleep() {
    backup_frame = current_frame;
    backup_state = CopyFromReadPosition(state);
}

void Source::Wakeup() {
    current_frame = backup_frame;
    state = CopyFromReadPosition(backup_state);
    backup_frame = {};
    backup_state = SourceState{};
}

}  // namespace AudioCore::HLE
