#pragma once
// Turns interleaved 16-bit stereo into interleaved 16-bit 5.1 (front left, front right, centre, LFE,
// surround left, surround right). The fronts are the input at half level, the centre a band-limited
// mono sum, the LFE the mono sum below 120 Hz, and the surrounds phase-swept, delayed differences of
// the two inputs. Filtering runs in double precision; every state carries over from one call to the
// next.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Vuri {

class SoundMatrixDecoder {
public:
    // A fourth-order recursive filter, a0 = 1.
    struct FilterCoefficients {
        double b0 = 0.0;
        double b1 = 0.0;
        double b2 = 0.0;
        double b3 = 0.0;
        double b4 = 0.0;
        double a1 = 0.0;
        double a2 = 0.0;
        double a3 = 0.0;
        double a4 = 0.0;
    };

    // Direct-form-I history of one filter: x[n-1]..x[n-4], then y[n-1]..y[n-4].
    struct BiquadCascade {
        std::array<double, 4> x{};
        std::array<double, 4> y{};
    };

    // Four first-order all-pass stages whose corner sweeps exponentially between two bounds.
    struct AllPassChain {
        double w = 0.0;      // current corner, radians per sample
        double lower = 0.0;  // bounds of the sweep
        double upper = 0.0;
        double factor = 1.0;  // multiplies w once per sample
        std::array<double, 4> previousInput{};
        std::array<double, 4> previousOutput{};
    };

    static constexpr std::int32_t kMaxDelay = 1024;

    struct CircularDelay {
        std::array<float, kMaxDelay> samples{};
        std::int32_t writeIndex = 0;
        std::int32_t length = 1;
    };

    explicit SoundMatrixDecoder(std::int32_t sampleRate);

    // Decodes bytes / 4 stereo frames into as many six-channel frames. The returned samples live in a
    // buffer the decoder reuses, valid until the next call; the size is in bytes (12 per frame).
    std::pair<const std::int16_t*, std::size_t> Process(const std::uint8_t* data, std::size_t bytes);

    // Clears the filters and the delay lines. The all-pass chains keep their state and sweep position.
    void ResetState();

    static FilterCoefficients DesignHighPass(double cutoff, double sampleRate);
    // The cutoff is first limited to 0.475 times the sample rate.
    static FilterCoefficients DesignLowPass(double cutoff, double sampleRate);
    // Sets the sweep range (100 Hz to 1,600 Hz equivalents) and starts it rising; the stage state is kept.
    void PrepareAllPass(AllPassChain& chain, double sampleRate) const;
    static float ProcessFilter(float x, BiquadCascade& state, const FilterCoefficients& coefficients);
    float ProcessAllPass(float x, AllPassChain& chain, bool invert) const;
    static float ProcessDelay(float x, CircularDelay& delay);
    // Clamps to the i16 range and truncates toward zero; a NaN becomes 0.
    static std::int16_t Saturate(float x);

    std::int32_t GetDelayLength() const { return mDelayLength; }
    double GetSweepBase() const { return mSweepBase; }
    const AllPassChain& GetAllPassChain(std::size_t index) const { return mAllPass[index]; }

private:
    enum FilterState : std::size_t {
        kCentreHighPass,
        kCentreLowPass,
        kSurroundLeftA,
        kSurroundLeftB,
        kSurroundRightA,
        kSurroundRightB,
        kLfeLowPass,
        kFilterStateCount
    };

    std::int32_t mDelayLength;
    double mSweepBase;
    FilterCoefficients mHighPass70;
    FilterCoefficients mLowPassCentre;
    FilterCoefficients mHighPass100;
    FilterCoefficients mLowPassLfe;
    std::array<BiquadCascade, kFilterStateCount> mFilters{};
    std::array<AllPassChain, 4> mAllPass{};
    std::array<CircularDelay, 2> mDelays{};
    std::vector<std::int16_t> mOutput;
};

}  // namespace Vuri
