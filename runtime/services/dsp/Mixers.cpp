// The DSP's final mixing stage (Mixers.h), its dirty-bit configuration and its state document.

#include "runtime/services/dsp/Mixers.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "platform/SystemLog.h"

#include "runtime/services/dsp/AudioMath.h"
#include "runtime/services/dsp/StateJson.h"
#include "runtime/guest/common/ErrorText.h"

namespace AudioCore::HLE {

namespace {

using WexorNativeGame::Fail;

// Combines three four-channel mixes into one 16-bit stereo frame per tick. Tick applies changed
// settings, exchanges aux samples with the guest, then downmixes each mix at its own volume. A mix
// whose aux bus is enabled goes out to the guest, and what the guest returned is heard in its
// place; the others pass straight through. The settings and mixes in `state` persist between
// ticks, Sleep and Wakeup copy them to and from a backup, and CaptureState and RestoreState turn
// both sets into a JSON document and back.
constexpr const char* kSchema = "vavare_hle_mixers_v1";
constexpr std::uint16_t kOutputMono = 0;
constexpr std::uint16_t kOutputStereo = 1;
// The highest format with a downmix. The checks in ParseConfig and ReadMixerState compare against
// it, so it must stay the largest of the three values.
constexpr std::uint16_t kOutputSurround = 2;

void LogUnsupportedOutputFormatOnce(std::uint16_t format) {
    static std::atomic<bool> logged{false};
    // The atomic exchange lets just the first caller through, even with several threads. The flag
    // is shared by the whole process and all formats, so a second unsupported value is not logged.
    if (!logged.exchange(true)) {
        wexor::platform::SystemLog("DSP: output format " + std::to_string(format) +
                                   " has no downmix; the previous output format stays");
    }
}

// Thrown inside a restore for a value the reader accepted but the mixers cannot hold; reported as is.
struct InvalidValue {
    // A bare pointer, so the text must outlive the throw; a string literal does.
    const char* message;
};

// Writes the mixes as [mix][frame][channel]. Keys and nesting must stay in step with
// ReadMixerState, which reads them back.
nlohmann::json MixerStateToJson(const Mixers::MixerState& state) {
    nlohmann::json volumes = nlohmann::json::array();
    for (const float volume : state.intermediate_mixer_volume) {
        volumes.push_back(StateJson::FloatToJson(volume));
    }
    nlohmann::json mixes = nlohmann::json::array();
    for (const QuadBuffer32& mix : state.intermediate_mix_buffer) {
        nlohmann::json frames = nlohmann::json::array();
        // Reserves the array's storage up front, so adding the frames does not reallocate it.
        frames.get_ref<nlohmann::json::array_t&>().reserve(mix.size());
        for (const QuadFrame32& frame : mix) {
            frames.push_back(nlohmann::json::array({frame[0], frame[1], frame[2], frame[3]}));
        }
        mixes.push_back(std::move(frames));
    }
    return {
        {"intermediate_mixer_volume", std::move(volumes)},
        {"aux_bus_enable", nlohmann::json::array({state.aux_bus_enable[0], state.aux_bus_enable[1]})},
        {"intermediate_mix_buffer", std::move(mixes)},
        {"output_format", state.output_format},
    };
}

// Fills `state` as it goes and throws at the first bad value, which can leave it half filled.
// RestoreState therefore passes a scratch object rather than the live state.
void ReadMixerState(const nlohmann::json& document, Mixers::MixerState& state) {
    using StateJson::ArrayOfAtLeast;
    using StateJson::Member;

    const nlohmann::json& volumes =
        ArrayOfAtLeast(Member(document, "intermediate_mixer_volume"), 3, "intermediate_mixer_volume");
    for (std::size_t i = 0; i < 3; ++i) {
        state.intermediate_mixer_volume[i] = StateJson::ReadFloat(volumes[i], "intermediate_mixer_volume");
    }

    const nlohmann::json& aux = ArrayOfAtLeast(Member(document, "aux_bus_enable"), 2, "aux_bus_enable");
    for (std::size_t i = 0; i < 2; ++i) {
        state.aux_bus_enable[i] = StateJson::ReadBool(aux[i], "aux_bus_enable");
    }

    constexpr const char* kMixKey = "intermediate_mix_buffer";
    const nlohmann::json& mixes = ArrayOfAtLeast(Member(document, kMixKey), 3, kMixKey);
    for (std::size_t mix = 0; mix < 3; ++mix) {
        const nlohmann::json& frames = ArrayOfAtLeast(mixes[mix], kSamplesPerFrame, kMixKey);
        for (std::size_t frame = 0; frame < kSamplesPerFrame; ++frame) {
            const nlohmann::json& channels = ArrayOfAtLeast(frames[frame], 4, kMixKey);
            for (std::size_t channel = 0; channel < 4; ++channel) {
                state.intermediate_mix_buffer[mix][frame][channel] =
                    StateJson::ReadInteger<std::int32_t>(channels[channel], kMixKey);
            }
        }
    }

    // Read as 64 bits so that the range check sees the whole number: 65537 is refused here,
    // whereas narrowing first would have turned it into 1, a valid format.
    const auto output_format =
        StateJson::ReadInteger<std::uint64_t>(Member(document, "output_format"), "output_format");
    if (output_format > kOutputSurround) {
        throw InvalidValue{"invalid output format in HLE mixer state"};
    }
    state.output_format = static_cast<std::uint16_t>(output_format);
}

using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));

// Fills all four lanes with one value. The argument type picks the overload, so the float bounds
// need their f suffix.
Floats Splat(float value) {
    return Floats{value, value, value, value};
}

Ints Splat(std::int32_t value) {
    return Ints{value, value, value, value};
}

// ClampS16(TruncToS32(x)) in each lane: not-a-number gives 0, everything else is clamped to the 16-bit
// range before the truncation, which then cannot overflow.
Ints SaturateToS16(Floats x) {
    // NaN is the one value unequal to itself. It must be replaced first, because its comparisons
    // below are false and it would reach the integer conversion unclamped.
    x = x == x ? x : Splat(0.0f);
    x = x < Splat(-32768.0f) ? Splat(-32768.0f) : x;
    x = x > Splat(32767.0f) ? Splat(32767.0f) : x;
    return __builtin_convertvector(x, Ints);
}

// Integer counterpart of the clamp above, for the sum of two values already within 16 bits; such a
// sum lies between -65536 and 65534 and cannot overflow a lane.
Ints ClampLanesS16(Ints x) {
    x = x < Splat(-32768) ? Splat(-32768) : x;
    return x > Splat(32767) ? Splat(32767) : x;
}

}  // namespace

// Clears the live frame and state only. The backup and the count of unsupported formats are kept.
void Mixers::Reset() {
    current_frame = {};
    state = MixerState{};
}

// Copies just the settings whose dirty bit is set; the rest keep their earlier values, whatever
// the block contains.
void Mixers::ParseConfig(DspConfiguration& configuration) {
    const std::uint32_t dirty = configuration.dirty;
    if (dirty == 0) {
        return;
    }
    if ((dirty & DspDirty::kAuxBus0Enable) != 0) {
        state.aux_bus_enable[0] = configuration.aux_bus_enable[0] != 0;
    }
    if ((dirty & DspDirty::kAuxBus1Enable) != 0) {
        state.aux_bus_enable[1] = configuration.aux_bus_enable[1] != 0;
    }
    // Volumes are kept finite so that every state can be written to a document and read back.
    if ((dirty & DspDirty::kMixer0Volume) != 0) {
        state.intermediate_mixer_volume[0] = Math::FiniteGuestFloat(configuration.volume[0]);
    }
    if ((dirty & DspDirty::kMixer1Volume) != 0) {
        state.intermediate_mixer_volume[1] = Math::FiniteGuestFloat(configuration.volume[1]);
    }
    if ((dirty & DspDirty::kMixer2Volume) != 0) {
        state.intermediate_mixer_volume[2] = Math::FiniteGuestFloat(configuration.volume[2]);
    }
    if ((dirty & DspDirty::kOutputFormat) != 0) {
        // A format without a downmix is skipped: the previous format stays, as a restorable state.
        if (configuration.output_format <= kOutputSurround) {
            state.output_format = configuration.output_format;
        } else {
            // Counts each refused change, while the log line appears once.
            ++unsupported_output_formats;
            LogUnsupportedOutputFormatOnce(configuration.output_format);
        }
    }
    // Written back into the caller's block, so the same settings are not applied again next tick.
    // Bits with no handler here are cleared as well.
    configuration.dirty = 0;
}

void Mixers::AuxReturn(const IntermediateMixSamples& read_samples) {
    for (std::size_t bus = 0; bus < 2; ++bus) {
        if (!state.aux_bus_enable[bus]) {
            continue;
        }
        // Mix 0 has no aux bus, hence the offset of one.
        QuadBuffer32& target = state.intermediate_mix_buffer[bus + 1];
        for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
            for (std::size_t channel = 0; channel < 4; ++channel) {
                // The guest's block is ordered by channel and then sample, the internal buffer by
                // sample and then channel, so the indices swap. AuxSend makes the opposite swap.
                target[i][channel] = read_samples.aux[bus][channel][i];
            }
        }
    }
}

void Mixers::AuxSend(IntermediateMixSamples& write_samples, const std::array<QuadBuffer32, 3>& mixes) {
    state.intermediate_mix_buffer[0] = mixes[0];
    for (std::size_t bus = 0; bus < 2; ++bus) {
        const QuadBuffer32& source = mixes[bus + 1];
        if (!state.aux_bus_enable[bus]) {
            // With the bus disabled, this tick's mix is stored for direct playback and the guest's
            // block is left untouched. With it enabled, the stored mix stays as AuxReturn filled
            // it.
            state.intermediate_mix_buffer[bus + 1] = source;
            continue;
        }
        for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
            for (std::size_t channel = 0; channel < 4; ++channel) {
                write_samples.aux[bus][channel][i] = source[i][channel];
            }
        }
    }
}

void Mixers::MixCurrentFrame() {
    // Starts from silence, because each mix below adds to the frame.
    current_frame = {};
    for (std::size_t mix = 0; mix < 3; ++mix) {
        // Saturation follows every mix, so their order can be heard: 30000, then 10000, then -5000
        // gives 32767 and finally 27767, not the 32767 that clamping the full sum would give.
        DownmixAndMixIntoCurrentFrame(state.intermediate_mixer_volume[mix], state.intermediate_mix_buffer[mix]);
    }
}

// Adds one mix to current_frame. With volume 0.5, a frame of (1000, 2000, 3000, 4000) adds 2000
// left and 3000 right in stereo, or 2500 to both sides in mono.
void Mixers::DownmixAndMixIntoCurrentFrame(float volume, const QuadBuffer32& mix) {
    using Math::ClampS16;
    using Math::TruncToS32;
    const float g = volume;
    switch (state.output_format) {
        case kOutputStereo:
        // Surround shares the stereo downmix, so the two formats sound the same here.
        case kOutputSurround: {
            // Two frames at a time, four lanes: (left, right) of frame i, then of frame i + 1. Each lane
            // computes left = ClampS16(TruncToS32(g * s0 + g * s2)) (right from s1 and s3) and adds it to the
            // output with 16-bit saturation, exactly as one frame at a time would.
            static_assert(kSamplesPerFrame % 2 == 0);
            const Floats gain = Splat(g);
            for (std::size_t i = 0; i < kSamplesPerFrame; i += 2) {
                Ints first;
                Ints second;
                // Loads the four 32-bit channels of a frame without relying on the buffer's
                // alignment for vector access.
                std::memcpy(&first, mix[i].data(), sizeof first);
                std::memcpy(&second, mix[i + 1].data(), sizeof second);
                const Floats p0 = gain * __builtin_convertvector(first, Floats);
                const Floats p1 = gain * __builtin_convertvector(second, Floats);
                // Indices 0 to 3 pick lanes of p0 and 4 to 7 lanes of p1.
                const Floats front = __builtin_shufflevector(p0, p1, 0, 1, 4, 5);  // g*s0, g*s1 of both frames
                const Floats back = __builtin_shufflevector(p0, p1, 2, 3, 6, 7);   // g*s2, g*s3 of both frames
                const Ints added = SaturateToS16(front + back);
                // The samples are widened to 32 bits here, so the addition below can pass the
                // 16-bit range before it is clamped.
                const Ints current{current_frame[i][0], current_frame[i][1], current_frame[i + 1][0],
                                   current_frame[i + 1][1]};
                const Ints sums = ClampLanesS16(current + added);
                current_frame[i] = {static_cast<std::int16_t>(sums[0]), static_cast<std::int16_t>(sums[1])};
                current_frame[i + 1] = {static_cast<std::int16_t>(sums[2]), static_cast<std::int16_t>(sums[3])};
            }
            break;
        }
        case kOutputMono:
            for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
                const float s0 = static_cast<float>(mix[i][0]);
                const float s1 = static_cast<float>(mix[i][1]);
                const float s2 = static_cast<float>(mix[i][2]);
                const float s3 = static_cast<float>(mix[i][3]);
                // The grouping is part of the result: float addition rounds at each step, so
                // adding in another order could change the last bits.
                const float sum = ((g * s0 + g * s1) + g * s2) + g * s3;
                // Halved because four channels fold into one, against two per side in stereo.
                const std::int16_t mono = ClampS16(TruncToS32(0.5f * sum));
                current_frame[i][0] = ClampS16(std::int32_t{current_frame[i][0]} + mono);
                current_frame[i][1] = ClampS16(std::int32_t{current_frame[i][1]} + mono);
            }
            break;
        // Not reached through ParseConfig or a restore, as both refuse formats above surround; it
        // would add nothing to the frame.
        default:
            break;
    }
}

// The status is all zeros and does not depend on the mixer's state.
DspStatus Mixers::GetCurrentStatus() const {
    return DspStatus{};
}

DspStatus Mixers::Tick(DspConfiguration& configuration, const IntermediateMixSamples& read_samples,
                       IntermediateMixSamples& write_samples, const std::array<QuadBuffer32, 3>& mixes) {
    // Comes first so that AuxReturn and AuxSend see the same enable flags; between them they fill
    // mixes 1 and 2 exactly once. Mixing comes last because it reads what they stored.
    ParseConfig(configuration);
    AuxReturn(read_samples);
    AuxSend(write_samples, mixes);
    MixCurrentFrame();
    return GetCurrentStatus();
}

// Copies without clearing, so the live state remains usable. A second Sleep overwrites the first
// backup.
void Mixers::Sleep() {
    backup_state = state;
    backup_frame = current_frame;
}

void Mixers::Wakeup() {
    state = backup_state;
    current_frame = backup_frame;
    // The backup is used up: another Wakeup without a Sleep in between resets the live state and
    // frame to their defaults.
    backup_state = MixerState{};
    backup_frame = {};
}

// Includes the backup, so a capture taken between Sleep and Wakeup can still be woken after a
// restore. The unsupported format count is left out.
nlohmann::json Mixers::CaptureState() const {
    return {
        {"schema", kSchema},
        {"current_frame", StateJson::StereoBufferToJson(current_frame)},
        {"backup_frame", StateJson::StereoBufferToJson(backup_frame)},
        {"state", MixerStateToJson(state)},
        {"backup_state", MixerStateToJson(backup_state)},
    };
}

// Returns false with a message in `error` when the schema or any value is wrong, and leaves the
// mixer as it was.
bool Mixers::RestoreState(const nlohmann::json& document, std::string* error) {
    if (!StateJson::HasSchema(document, kSchema)) {
        Fail(error, "invalid HLE mixer state schema");
        return false;
    }
    try {
        // Built beside the live state and swapped in only when the whole document has been read.
        auto restored = std::make_unique<Mixers>();
        ReadMixerState(StateJson::Member(document, "state"), restored->state);
        ReadMixerState(StateJson::Member(document, "backup_state"), restored->backup_state);
        StateJson::ReadStereoBuffer(StateJson::Member(document, "current_frame"), restored->current_frame,
                                    "current_frame");
        StateJson::ReadStereoBuffer(StateJson::Member(document, "backup_frame"), restored->backup_frame,
                                    "backup_frame");
        // Copied member by member rather than as a whole object, which keeps the live count of
        // unsupported formats.
        current_frame = restored->current_frame;
        backup_frame = restored->backup_frame;
        state = restored->state;
        backup_state = restored->backup_state;
        return true;
    } catch (const InvalidValue& invalid) {
        Fail(error, invalid.message);
    } catch (const std::exception& e) {
        Fail(error, std::string("invalid HLE mixer state: ") + e.what());
    } catch (...) {
        Fail(error, "invalid HLE mixer state: unknown error");
    }
    return false;
}

}  // namespace AudioCore::HLE
