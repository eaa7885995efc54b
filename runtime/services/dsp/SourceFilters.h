#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "runtime/services/dsp/AudioTypes.h"
#include "runtime/services/dsp/DspSharedMemory.h"

namespace AudioCore::HLE {

// A voice's fixed-point filters: a first-order "simple" filter and a second-order biquad, run in that
// order over each resampled block. Each channel is filtered on its own in 32-bit arithmetic that wraps
// like the DSP's, and every output saturates to 16 bits.
class SourceFilters {
public:
    struct SimpleFilter {
        std::int32_t a1 = 0;
        std::int32_t b0 = 0x8000;  // 1.0 in 1.15, which no stored coefficient can carry
        StereoFrame16 y1{};

        void Reset();
        void Configure(const SimpleFilterCoefficients& coefficients);
        StereoFrame16 ProcessSample(const StereoFrame16& x0);

        friend bool operator==(const SimpleFilter&, const SimpleFilter&) = default;
    };

    struct BiquadFilter {
        std::int32_t a1 = 0;
        std::int32_t a2 = 0;
        std::int32_t b0 = 0x4000;  // 1.0 in 2.14
        std::int32_t b1 = 0;
        std::int32_t b2 = 0;
        StereoFrame16 x1{};
        StereoFrame16 x2{};
        StereoFrame16 y1{};
        StereoFrame16 y2{};

        void Reset();
        void Configure(const BiquadFilterCoefficients& coefficients);
        StereoFrame16 ProcessSample(const StereoFrame16& x0);

        friend bool operator==(const BiquadFilter&, const BiquadFilter&) = default;
    };

    SourceFilters() = default;

    void Reset();
    // A filter switched off (or left off) loses its coefficients and history; one that is on keeps them.
    void Enable(bool simple, bool biquad);
    void Configure(const SimpleFilterCoefficients& coefficients);
    void Configure(const BiquadFilterCoefficients& coefficients);
    void ProcessFrame(StereoBuffer16& frame);

    nlohmann::json CaptureState() const;
    // Reads the whole document before anything changes; on failure the filters stay as they were.
    bool RestoreState(const nlohmann::json& document, std::string* error);

    bool SimpleEnabled() const noexcept { return simple_enabled; }
    bool BiquadEnabled() const noexcept { return biquad_enabled; }
    const SimpleFilter& Simple() const noexcept { return simple; }
    const BiquadFilter& Biquad() const noexcept { return biquad; }

    friend bool operator==(const SourceFilters&, const SourceFilters&) = default;

private:
    bool simple_enabled = false;
    bool biquad_enabled = false;
    SimpleFilter simple;
    BiquadFilter biquad;
};

// Runs one filter's ProcessSample over the 160 frames in order.
template <typename Filter>
void FilterFrame(StereoBuffer16& frame, Filter& filter) {
    for (StereoFrame16& sample : frame) {
        sample = filter.ProcessSample(sample);
    }
}

}  // namespace AudioCore::HLE
