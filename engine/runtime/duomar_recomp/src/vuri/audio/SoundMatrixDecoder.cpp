// Stereo to 5.1 matrix decoding: the filters and gains of each output channel.

#include "vuri/audio/SoundMatrixDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Vuri {

namespace {

// Turns interleaved 16-bit stereo into six interleaved channels, one frame at a time. The
// constructor designs the filter coefficients once for the sample rate; Process then runs each
// frame through filters, swept all-pass chains and delays whose state carries over between calls.
// Blocks of one stream must therefore arrive in order, and each filter slot, chain and delay must
// be used exactly once per frame.
constexpr float kMonoGain = 0.35355338f;  // 1 / (2 * sqrt(2))
constexpr float kDirectGain = 0.4359f;
constexpr float kCrossGain = 0.2449f;
constexpr float kFrontGain = 0.5f;

constexpr double kSweepLowHz = 100.0;
constexpr double kSweepHighHz = 1600.0;

// The square of a second-order Butterworth section through the bilinear transform, pre-warped at the
// cutoff: both the high-pass and the low-pass are 6 dB down there and sum to an all-pass.
SoundMatrixDecoder::FilterCoefficients Design(double cutoff, double sampleRate, bool highPass) {
    // All coefficients are divided by d, so the feedback term for the current output is 1 and
    // ProcessFilter needs no division. The numerator follows the binomial row 1, 4, 6, 4, 1;
    // alternating signs make it sum to zero for the high-pass, which blocks a constant input.
    const double sqrt2 = std::numbers::sqrt2;
    const double w = 2.0 * std::numbers::pi * cutoff;
    const double k = w / std::tan(std::numbers::pi * cutoff / sampleRate);
    const double w2 = w * w;
    const double w3 = w2 * w;
    const double w4 = w2 * w2;
    const double k2 = k * k;
    const double k3 = k2 * k;
    const double k4 = k2 * k2;
    const double d = k4 + 2.0 * sqrt2 * w * k3 + 4.0 * w2 * k2 + 2.0 * sqrt2 * w3 * k + w4;

    SoundMatrixDecoder::FilterCoefficients c;
    const double n = highPass ? k4 : w4;
    const double sign = highPass ? -1.0 : 1.0;
    c.b0 = n / d;
    c.b1 = sign * 4.0 * n / d;
    c.b2 = 6.0 * n / d;
    c.b3 = sign * 4.0 * n / d;
    c.b4 = n / d;
    c.a1 = 4.0 * (w4 + sqrt2 * w3 * k - sqrt2 * w * k3 - k4) / d;
    c.a2 = (6.0 * w4 - 8.0 * w2 * k2 + 6.0 * k4) / d;
    c.a3 = 4.0 * (w4 - sqrt2 * w3 * k + sqrt2 * w * k3 - k4) / d;
    c.a4 = (k4 - 2.0 * sqrt2 * w * k3 + 4.0 * w2 * k2 - 2.0 * sqrt2 * w3 * k + w4) / d;
    return c;
}

// The length must be at least 1, because ProcessDelay takes the index modulo it.
void ClearDelay(SoundMatrixDecoder::CircularDelay& delay, std::int32_t length) {
    delay.samples.fill(0.0f);
    delay.writeIndex = 0;
    delay.length = length;
}

}  // namespace

SoundMatrixDecoder::SoundMatrixDecoder(std::int32_t sampleRate)
    // Ten milliseconds, within the line's room; at least one sample so the index arithmetic holds
    // even for a nonsensical rate.
    : mDelayLength(std::clamp(sampleRate / 100, 1, kMaxDelay)),
      mSweepBase(std::pow(2.0, 0.8 / static_cast<double>(sampleRate))),
      mHighPass70(DesignHighPass(70.0, sampleRate)),
      mLowPassCentre(DesignLowPass(20000.0, sampleRate)),
      mHighPass100(DesignHighPass(100.0, sampleRate)),
      mLowPassLfe(DesignLowPass(120.0, sampleRate)) {
    // PrepareAllPass reads mSweepBase, which the initialiser list has already set.
    for (AllPassChain& chain : mAllPass) {
        chain = AllPassChain{};
        PrepareAllPass(chain, sampleRate);
    }
    for (CircularDelay& delay : mDelays) {
        ClearDelay(delay, mDelayLength);
    }
}

SoundMatrixDecoder::FilterCoefficients SoundMatrixDecoder::DesignHighPass(double cutoff, double sampleRate) {
    return Design(cutoff, sampleRate, true);
}

SoundMatrixDecoder::FilterCoefficients SoundMatrixDecoder::DesignLowPass(double cutoff, double sampleRate) {
    // The cap keeps the cutoff below half the sample rate, beyond which the tangent in Design
    // turns negative. At 32000 Hz a 20000 Hz cutoff becomes 15200; at 48000 Hz the cap is 22800
    // and 20000 stands.
    return Design(std::min(cutoff, 0.475 * sampleRate), sampleRate, false);
}

void SoundMatrixDecoder::PrepareAllPass(AllPassChain& chain, double sampleRate) const {
    // The bounds are in the units of w in ProcessAllPass. At 48000 Hz they are about 0.0065 and
    // 0.105, which moves the coefficient m between about 0.987 and 0.810.
    chain.lower = std::numbers::pi * kSweepLowHz / sampleRate;
    chain.upper = std::numbers::pi * kSweepHighHz / sampleRate;
    chain.w = chain.lower;
    chain.factor = mSweepBase;
}

// Runs a fourth-order section in direct form. Index 0 of the state holds the newest past sample
// and index 3 the oldest. History stays in double, since low cutoffs put the poles close to the
// unit circle, where rounding errors build up; only the result is narrowed.
float SoundMatrixDecoder::ProcessFilter(float x, BiquadCascade& state, const FilterCoefficients& c) {
    const double in = x;
    const double y = c.b0 * in + c.b1 * state.x[0] + c.b2 * state.x[1] + c.b3 * state.x[2] + c.b4 * state.x[3] -
                     c.a1 * state.y[0] - c.a2 * state.y[1] - c.a3 * state.y[2] - c.a4 * state.y[3];
    state.x = {in, state.x[0], state.x[1], state.x[2]};
    state.y = {y, state.y[0], state.y[1], state.y[2]};
    return static_cast<float>(y);
}

float SoundMatrixDecoder::ProcessAllPass(float x, AllPassChain& chain, bool invert) const {
    const double m = (1.0 - chain.w) / (1.0 + chain.w);
    double value = x;
    for (std::size_t stage = 0; stage < chain.previousInput.size(); ++stage) {
        // A first-order all-pass: it shifts phase by frequency but keeps the level. Each stage
        // feeds the next.
        const double y = m * (value + chain.previousOutput[stage]) - chain.previousInput[stage];
        chain.previousInput[stage] = value;
        chain.previousOutput[stage] = y;
        value = y;
    }

    // One step per sample multiplies w by 2^(0.8 / rate), or 0.8 octaves a second. The four
    // octaves from 100 to 1600 Hz thus take five seconds each way.
    chain.w *= chain.factor;
    // w may pass a bound by one step; the reversed factor brings it back on the next sample.
    if (chain.w > chain.upper) {
        chain.factor = 1.0 / mSweepBase;
    } else if (chain.w < chain.lower) {
        chain.factor = mSweepBase;
    }

    const float result = static_cast<float>(value);
    return invert ? -result : result;
}

float SoundMatrixDecoder::ProcessDelay(float x, CircularDelay& delay) {
    // The slot is read before it is overwritten, so it yields the sample stored delay.length calls
    // ago. With a length of 480, the first 480 outputs after clearing are silence.
    const float out = delay.samples[static_cast<std::size_t>(delay.writeIndex)];
    delay.samples[static_cast<std::size_t>(delay.writeIndex)] = x;
    delay.writeIndex = (delay.writeIndex + 1) % delay.length;
    return out;
}

std::int16_t SoundMatrixDecoder::Saturate(float x) {
    // NaN fails both range checks below, and converting it to an integer is undefined.
    if (std::isnan(x)) {
        return 0;
    }
    if (x > 32767.0f) {
        return 32767;
    }
    if (x < -32768.0f) {
        return -32768;
    }
    return static_cast<std::int16_t>(x);
}

std::pair<const std::int16_t*, std::size_t> SoundMatrixDecoder::Process(const std::uint8_t* data, std::size_t bytes) {
    // A stereo frame is 4 bytes; a trailing partial frame is dropped, so 10 bytes give 2 frames.
    const std::size_t frames = data != nullptr ? bytes / 4 : 0;
    if (frames == 0) {
        return {mOutput.data(), 0};
    }
    // The buffer grows but never shrinks, so the returned size, not the vector's, tells how much
    // is valid. The next call overwrites the data and may move it.
    if (mOutput.size() < frames * 6) {
        mOutput.resize(frames * 6);
    }

    std::int16_t* out = mOutput.data();
    for (std::size_t frame = 0; frame < frames; ++frame) {
        std::int16_t stereo[2];
        // Copied because the byte pointer need not be aligned for 16-bit reads.
        std::memcpy(stereo, data + frame * 4, sizeof(stereo));
        const float left = stereo[0];
        const float right = stereo[1];

        const float mono = (left + right) * kMonoGain;
        const float centre = ProcessFilter(ProcessFilter(mono, mFilters[kCentreHighPass], mHighPass70),
                                           mFilters[kCentreLowPass], mLowPassCentre);

        // The four surround paths share coefficients but need their own filter and all-pass state,
        // or their histories would mix.
        const float leftA = ProcessAllPass(ProcessFilter(left * kDirectGain, mFilters[kSurroundLeftA], mHighPass100),
                                           mAllPass[0], false);
        const float leftB = ProcessAllPass(ProcessFilter(right * kCrossGain, mFilters[kSurroundLeftB], mHighPass100),
                                           mAllPass[1], false);
        // The two surrounds subtract in opposite order. Before filtering, 1000 on both inputs
        // gives -191 here and 191 on the right, while 1000 and -1000 give about -681 on both, so
        // out-of-phase content dominates.
        const float surroundLeft = ProcessDelay(leftB - leftA, mDelays[0]);

        const float rightA = ProcessAllPass(ProcessFilter(right * kDirectGain, mFilters[kSurroundRightA], mHighPass100),
                                            mAllPass[2], false);
        const float rightB = ProcessAllPass(ProcessFilter(left * kCrossGain, mFilters[kSurroundRightB], mHighPass100),
                                            mAllPass[3], false);
        const float surroundRight = ProcessDelay(rightA - rightB, mDelays[1]);

        const float lfe = ProcessFilter(mono, mFilters[kLfeLowPass], mLowPassLfe);

        out[0] = Saturate(left * kFrontGain);
        out[1] = Saturate(right * kFrontGain);
        out[2] = Saturate(centre);
        out[3] = Saturate(lfe);
        out[4] = Saturate(surroundLeft);
        out[5] = Saturate(surroundRight);
        out += 6;
    }
    // The size is in bytes: six 2-byte samples a frame, so 1024 bytes in give 3072 out.
    return {mOutput.data(), frames * 12};
}

// Clears filter histories and delay lines so that earlier samples do not sound in what follows;
// the coefficients stay.
void SoundMatrixDecoder::ResetState() {
    for (BiquadCascade& state : mFilters) {
        state = BiquadCascade{};
    }
    for (CircularDelay& delay : mDelays) {
        ClearDelay(delay, mDelayLength);
    }
}

}  // namespace Vuri
