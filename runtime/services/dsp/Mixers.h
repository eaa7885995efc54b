#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "runtime/services/dsp/AudioTypes.h"
#include "runtime/services/dsp/DspSharedMemory.h"

namespace AudioCore::HLE {

// The DSP's final stage: routes intermediate mixes 1 and 2 through the guest's aux buses when they are
// on, then folds the three mixes down with their volumes into one stereo frame.
class Mixers {
public:
    struct MixerState {
        std::array<float, 3> intermediate_mixer_volume{};
        std::array<bool, 2> aux_bus_enable{};
        std::array<QuadBuffer32, 3> intermediate_mix_buffer{};  // [mix][frame][channel]
        std::uint16_t output_format = 1;                        // 0 mono, 1 stereo, 2 surround (folded as stereo)

        friend bool operator==(const MixerState&, const MixerState&) = default;
    };

    Mixers() = default;

    void Reset();
    // Applies the configuration's dirty bits and clears its dirty word.
    void ParseConfig(DspConfiguration& configuration);
    void AuxReturn(const IntermediateMixSamples& read_samples);
    void AuxSend(IntermediateMixSamples& write_samples, const std::array<QuadBuffer32, 3>& mixes);
    void MixCurrentFrame();
    void DownmixAndMixIntoCurrentFrame(float volume, const QuadBuffer32& mix);
    DspStatus GetCurrentStatus() const;
    DspStatus Tick(DspConfiguration& configuration, const IntermediateMixSamples& read_samples,
                   IntermediateMixSamples& write_samples, const std::array<QuadBuffer32, 3>& mixes);

    void Sleep();
    void Wakeup();

    nlohmann::json CaptureState() const;
    // Reads the whole document before anything changes; on failure the mixers stay as they were.
    bool RestoreState(const nlohmann::json& document, std::string* error);

    const StereoBuffer16& CurrentFrame() const noexcept { return current_frame; }
    const MixerState& State() const noexcept { return state; }
    // Output-format values the guest wrote that no downmix exists for; each was ignored.
    std::uint64_t UnsupportedOutputFormatCount() const noexcept { return unsupported_output_formats; }

private:
    StereoBuffer16 current_frame{};
    StereoBuffer16 backup_frame{};
    MixerState state{};
    MixerState backup_state{};
    std::uint64_t unsupported_output_formats = 0;
};

}  // namespace AudioCore::HLE
