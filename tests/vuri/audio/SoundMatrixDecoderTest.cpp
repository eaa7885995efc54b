// Stereo to 5.1 matrix decoding: filter designs, channel levels, delays and the all-pass sweep.

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/audio/SoundMatrixDecoder.h"

namespace {

using Vuri::SoundMatrixDecoder;
using Coefficients = SoundMatrixDecoder::FilterCoefficients;

constexpr std::size_t kChannels = 6;
// The order is the position of each channel within an output frame. The enum is unscoped so that
// its values can be added straight to a frame offset.
enum Channel : std::size_t { kFrontLeft, kFrontRight, kCentre, kLfe, kSurroundLeft, kSurroundRight };

std::vector<std::uint8_t> Stereo(const std::vector<std::int16_t>& interleaved) {
    std::vector<std::uint8_t> bytes(interleaved.size() * 2);
    std::memcpy(bytes.data(), interleaved.data(), bytes.size());
    return bytes;
}

std::vector<std::int16_t> Decode(SoundMatrixDecoder& decoder, const std::vector<std::int16_t>& interleaved) {
    const std::vector<std::uint8_t> bytes = Stereo(interleaved);
    // The size returned is in bytes, hence size / 2 samples. Copying them out keeps the result
    // independent of the decoder, so tests can decode again or compare two decoders.
    const auto [samples, size] = decoder.Process(bytes.data(), bytes.size());
    return std::vector<std::int16_t>(samples, samples + size / 2);
}

// Both channels get the same value, so left and right are fully correlated. The amplitude has to
// stay within the 16-bit range, because the narrowing cast does not clamp.
std::vector<std::int16_t> Sine(double frequency, double amplitude, std::int32_t sampleRate, std::size_t frames) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::int16_t>(std::lround(
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate)));
        out.push_back(value);
        out.push_back(value);
    }
    return out;
}

std::complex<double> Response(const Coefficients& c, double frequency, double sampleRate) {
    // This is the filter's transfer function evaluated on the unit circle, where z1 stands for a
    // delay of one sample. The denominator starts with 1.0, so the coefficients are taken as
    // already normalised, with the a terms on the left side of the difference equation.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1, z3 = z2 * z1, z4 = z3 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2 + c.b3 * z3 + c.b4 * z4) /
           (1.0 + c.a1 * z1 + c.a2 * z2 + c.a3 * z3 + c.a4 * z4);
}

// Magnitudes of a squared second-order Butterworth section after a bilinear transform pre-warped at
// the cutoff, from filter theory rather than from the coefficient formulas.
double SquaredButterworthHighPass(double f, double fc, double fs) {
    // A second-order Butterworth has the magnitude 1 / sqrt(1 + r^4), and squaring it removes the
    // root. The tangents carry the frequency warping of the bilinear transform. At the cutoff the
    // ratio is 1 and the gain 0.5. The frequency must be above zero and below half the rate.
    const double ratio = std::tan(std::numbers::pi * fc / fs) / std::tan(std::numbers::pi * f / fs);
    return 1.0 / (1.0 + std::pow(ratio, 4.0));
}
double SquaredButterworthLowPass(double f, double fc, double fs) {
    // The ratio is the inverse of the high-pass one, so the two gains add up to 1 at any
    // frequency. Well below half the rate, one octave above the cutoff gives a ratio near 2 and a
    // gain near 1 / 17.
    const double ratio = std::tan(std::numbers::pi * f / fs) / std::tan(std::numbers::pi * fc / fs);
    return 1.0 / (1.0 + std::pow(ratio, 4.0));
}

// Starting at a later frame keeps the filters' settling time out of the measurement.
double PeakOfChannel(const std::vector<std::int16_t>& out, std::size_t channel, std::size_t fromFrame) {
    double peak = 0.0;
    for (std::size_t frame = fromFrame; frame < out.size() / kChannels; ++frame) {
        peak = std::max(peak, std::abs(static_cast<double>(out[frame * kChannels + channel])));
    }
    return peak;
}

TEST(SoundMatrixDecoderTest, FilterDesignsMatchTheSquaredButterworthResponse) {
    struct Case {
        bool highPass;
        double cutoff;      // as asked
        double usedCutoff;  // after the low-pass limit of 0.475 times the rate
        double sampleRate;
    };
    // The low-pass limit matters in one row: 0.475 x 32000 = 15200, below the 20000 asked for. At
    // 48000 the limit is 22800, so the same request goes through unchanged.
    const Case cases[] = {
        {true, 70.0, 70.0, 48000.0},        {true, 100.0, 100.0, 44100.0},      {false, 120.0, 120.0, 48000.0},
        {false, 20000.0, 20000.0, 48000.0}, {false, 20000.0, 15200.0, 32000.0}, {false, 120.0, 120.0, 8000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.highPass ? "high" : "low") << "-pass " << c.cutoff << " Hz at "
                                        << c.sampleRate);
        const Coefficients coefficients = c.highPass ? SoundMatrixDecoder::DesignHighPass(c.cutoff, c.sampleRate)
                                                     : SoundMatrixDecoder::DesignLowPass(c.cutoff, c.sampleRate);
        // The opposite filter is designed at the limited cutoff, not the requested one. The pair
        // sums to an all-pass only if both halves share the same cutoff.
        const Coefficients other = c.highPass ? SoundMatrixDecoder::DesignLowPass(c.usedCutoff, c.sampleRate)
                                              : SoundMatrixDecoder::DesignHighPass(c.usedCutoff, c.sampleRate);
        // 6 dB down at the cutoff.
        EXPECT_NEAR(std::abs(Response(coefficients, c.usedCutoff, c.sampleRate)), 0.5, 1e-6);
        for (const double ratio : {0.05, 0.3, 0.7, 1.0, 1.5, 3.0, 10.0}) {
            const double f = c.usedCutoff * ratio;
            // Half the sample rate is the end of the usable band, and the tangent in the reference
            // formula has its pole there. 1.5 x 20000 Hz at a rate of 48000 is one of the points
            // skipped.
            if (f >= c.sampleRate / 2.0) {
                continue;
            }
            const double expected = c.highPass ? SquaredButterworthHighPass(f, c.usedCutoff, c.sampleRate)
                                               : SquaredButterworthLowPass(f, c.usedCutoff, c.sampleRate);
            EXPECT_NEAR(std::abs(Response(coefficients, f, c.sampleRate)), expected, 1e-6) << "at " << f << " Hz";
            // The two halves of the crossover sum to an all-pass.
            EXPECT_NEAR(std::abs(Response(coefficients, f, c.sampleRate) + Response(other, f, c.sampleRate)), 1.0, 1e-6)
                << "at " << f << " Hz";
        }
    }
}

// The response test checks the coefficients alone; this one runs them through the recursive
// filter, so a mistake in the state handling shows here.
TEST(SoundMatrixDecoderTest, ProcessFilterSettlesToTheDesignedGainForASine) {
    struct Case {
        bool highPass;
        double cutoff;
        double frequency;
    };
    const Case cases[] = {
        {true, 100.0, 1000.0}, {true, 100.0, 100.0}, {true, 70.0, 40.0}, {false, 120.0, 60.0}, {false, 120.0, 240.0}};
    constexpr double kRate = 48000.0;
    constexpr double kAmplitude = 10000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << " Hz filter, " << c.frequency << " Hz sine");
        const Coefficients coefficients = c.highPass ? SoundMatrixDecoder::DesignHighPass(c.cutoff, kRate)
                                                     : SoundMatrixDecoder::DesignLowPass(c.cutoff, kRate);
        SoundMatrixDecoder::BiquadCascade state;
        double peak = 0.0;
        const auto frames = static_cast<std::size_t>(kRate * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            const auto x = static_cast<float>(kAmplitude * std::sin(2.0 * std::numbers::pi * c.frequency * i / kRate));
            const float y = SoundMatrixDecoder::ProcessFilter(x, state, coefficients);
            // The first of the two seconds lets the start-up transient die away, so the peak is
            // taken from the steady sine.
            if (i >= frames / 2) {
                peak = std::max(peak, static_cast<double>(std::abs(y)));
            }
        }
        const double expected = kAmplitude * (c.highPass ? SquaredButterworthHighPass(c.frequency, c.cutoff, kRate)
                                                         : SquaredButterworthLowPass(c.frequency, c.cutoff, kRate));
        // The relative part of the tolerance covers float rounding and samples that miss the
        // crest; the constant keeps it from vanishing for small gains. For 40 Hz through the 70 Hz
        // high-pass the expected peak is about 964, with about 1.9 allowed.
        EXPECT_NEAR(peak, expected, expected * 0.002 + 0.01);
    }
}

TEST(SoundMatrixDecoderTest, SilenceGivesSilenceOnEveryChannel) {
    SoundMatrixDecoder decoder(48000);
    // 700 frames is longer than the 480-frame surround delay at this rate, so samples that have
    // passed through the delay lines are checked from the first block on.
    for (int block = 0; block < 3; ++block) {
        const std::vector<std::int16_t> out = Decode(decoder, std::vector<std::int16_t>(2 * 700, 0));
        ASSERT_EQ(out.size(), 700 * kChannels);
        for (const std::int16_t sample : out) {
            ASSERT_EQ(sample, 0);
        }
    }
}

TEST(SoundMatrixDecoderTest, FrontChannelsAreTheInputHalvedTowardZero) {
    const std::int16_t values[] = {0, 1, -1, 3, -3, 255, -255, 32767, -32768, 12345, -12345};
    std::vector<std::int16_t> input;
    for (const std::int16_t v : values) {
        input.push_back(v);
        // Using -v - 1 instead of -v keeps both extremes in range: -32768 pairs with 32767, while
        // its plain negation would not fit in 16 bits.
        input.push_back(static_cast<std::int16_t>(-v - 1));
    }
    SoundMatrixDecoder decoder(44100);
    const std::vector<std::int16_t> out = Decode(decoder, input);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const int left = values[i];
        const int right = -left - 1;
        // Integer division truncates toward zero, so -3 must give -1; an arithmetic shift would
        // give -2.
        EXPECT_EQ(out[i * kChannels + kFrontLeft], left / 2) << left;
        EXPECT_EQ(out[i * kChannels + kFrontRight], right / 2) << right;
    }
}

TEST(SoundMatrixDecoderTest, SurroundsArriveExactlyOneDelayLengthLate) {
    struct Case {
        std::int32_t sampleRate;
        std::int32_t delay;
    };
    // The delay is a hundredth of a second in whole frames, at most 1024: 32728 gives 327, and
    // 192000 would give 1920 but is held at 1024.
    const Case cases[] = {{48000, 480}, {44100, 441}, {8000, 80}, {192000, 1024}, {32728, 327}};
    constexpr std::size_t kLead = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        SoundMatrixDecoder decoder(c.sampleRate);
        EXPECT_EQ(decoder.GetDelayLength(), c.delay);
        // Silence, then a burst with identical left and right: the surround paths still differ,
        // because the direct and cross paths are scaled differently.
        std::vector<std::int16_t> input(2 * kLead, 0);
        // The burst outlasts the delay, so the output still runs when the first delayed sample
        // arrives. Its sign flips on every frame, which is the highest frequency the rate can
        // carry.
        for (int i = 0; i < 2 * c.delay + 50; ++i) {
            const auto v = static_cast<std::int16_t>(i % 2 == 0 ? 12000 : -12000);
            input.push_back(v);
            input.push_back(v);
        }
        const std::vector<std::int16_t> out = Decode(decoder, input);
        // At 48000 this is frame 100 + 480 = 580. Silence is required up to frame 579 and sound at
        // 580, so a delay one frame too long or too short fails.
        const std::size_t arrival = kLead + static_cast<std::size_t>(c.delay);
        for (std::size_t frame = 0; frame < arrival; ++frame) {
            ASSERT_EQ(out[frame * kChannels + kSurroundLeft], 0) << "frame " << frame;
            ASSERT_EQ(out[frame * kChannels + kSurroundRight], 0) << "frame " << frame;
        }
        EXPECT_NE(out[arrival * kChannels + kSurroundLeft], 0);
        EXPECT_NE(out[arrival * kChannels + kSurroundRight], 0);
        // The centre reacts at once.
        EXPECT_NE(out[kLead * kChannels + kCentre], 0);
    }
}

TEST(SoundMatrixDecoderTest, SurroundSignsAndGainsFollowTheSideOfTheInput) {
    // A step on one side only: each surround carries that side through either its direct path
    // (0.4359) or its cross path (0.2449). The left surround is cross minus direct, the right one
    // direct minus cross, and all four paths start from the same filter and sweep state.
    constexpr std::int32_t kRate = 48000;
    // About 1.78, the direct gain over the cross gain. Everything else in the two paths is the
    // same, so it cancels out of the quotient.
    constexpr double kRatio = 0.4359 / 0.2449;
    const struct {
        bool leftSide;
        int leftSign;
        int rightSign;
        double leftOverRight;
    } cases[] = {
        {true, -1, -1, kRatio},
        {false, +1, +1, 1.0 / kRatio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftSide ? "left input" : "right input");
        SoundMatrixDecoder decoder(kRate);
        std::vector<std::int16_t> input;
        // 600 frames are enough for the step to come out of the 480-frame delay.
        for (int i = 0; i < 600; ++i) {
            input.push_back(c.leftSide ? 10000 : 0);
            input.push_back(c.leftSide ? 0 : 10000);
        }
        const std::vector<std::int16_t> out = Decode(decoder, input);
        // The step starts at frame 0 with no lead-in, so frame 480 holds its first delayed sample.
        const std::size_t arrival = 480 * kChannels;
        const int left = out[arrival + kSurroundLeft];
        const int right = out[arrival + kSurroundRight];
        EXPECT_EQ(left > 0 ? 1 : -1, c.leftSign) << left;
        EXPECT_EQ(right > 0 ? 1 : -1, c.rightSign) << right;
        // Both gains together allow about 6800 for a step of 10000. Requiring a large level keeps
        // the truncation to whole samples small against the tolerance of the ratio below.
        EXPECT_GT(std::abs(left) + std::abs(right), 3000);
        // With left input only the surrounds are minus direct and minus cross, a quotient of 1.78.
        // With right input they are plus cross and plus direct, about 0.56.
        EXPECT_NEAR(static_cast<double>(left) / right, c.leftOverRight, 0.005);
    }
}

TEST(SoundMatrixDecoderTest, CentreAndLfeFollowTheirBands) {
    constexpr std::int32_t kRate = 48000;
    constexpr double kAmplitude = 10000.0;
    // Equal left and right: the mono sum is 2 x 0.35355338 x the input.
    const double mono = kAmplitude * 2.0 * 0.35355338;
    // 50 Hz lies below the centre's high-pass and inside the LFE band; 1000 Hz is the reverse.
    for (const double frequency : {50.0, 1000.0}) {
        SCOPED_TRACE(frequency);
        SoundMatrixDecoder decoder(kRate);
        const std::vector<std::int16_t> out = Decode(decoder, Sine(frequency, kAmplitude, kRate, kRate * 2));
        // The centre passes a 70 Hz high-pass and then a 20 kHz low-pass, so the gains multiply.
        // At 50 Hz the high-pass leaves about 0.21 of 7071, near 1460.
        const double centre = mono * SquaredButterworthHighPass(frequency, 70.0, kRate) *
                              SquaredButterworthLowPass(frequency, 20000.0, kRate);
        // At 50 Hz this is about 6864, but at 1000 Hz only about 1.5, where the constant 2.0 in
        // the tolerance carries the check.
        const double lfe = mono * SquaredButterworthLowPass(frequency, 120.0, kRate);
        // The signal lasts two seconds and kRate is passed as a frame index, so just the second
        // one is measured.
        EXPECT_NEAR(PeakOfChannel(out, kCentre, kRate), centre, centre * 0.01 + 2.0);
        EXPECT_NEAR(PeakOfChannel(out, kLfe, kRate), lfe, lfe * 0.01 + 2.0);
    }
}

TEST(SoundMatrixDecoderTest, ResetClearsFiltersAndDelaysButKeepsTheSweep) {
    constexpr std::int32_t kRate = 48000;
    std::vector<std::int16_t> noise;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 2 * 4000; ++i) {
        // A linear congruential generator with a fixed seed gives the same noise in every run. The
        // unsigned overflow is well defined, and the top 16 bits minus 32768 cover the full sample
        // range.
        seed = seed * 1664525u + 1013904223u;
        noise.push_back(static_cast<std::int16_t>(static_cast<std::int32_t>(seed >> 16) - 32768));
    }
    SoundMatrixDecoder used(kRate);
    // This pass fills the filters and delay lines and moves the sweep on by 6000 samples. Its
    // output does not matter.
    Decode(used, Sine(440.0, 8000.0, kRate, 6000));
    used.ResetState();
    const std::vector<std::int16_t> afterReset = Decode(used, noise);

    SoundMatrixDecoder fresh(kRate);
    const std::vector<std::int16_t> expected = Decode(fresh, noise);

    ASSERT_EQ(afterReset.size(), expected.size());
    bool surroundDiffers = false;
    for (std::size_t frame = 0; frame < expected.size() / kChannels; ++frame) {
        // The sweep acts on the surround paths alone, so these four channels must equal a fresh
        // decoder's sample for sample. Any filter state left over from the sine would show here.
        for (const std::size_t channel : {kFrontLeft, kFrontRight, kCentre, kLfe}) {
            ASSERT_EQ(afterReset[frame * kChannels + channel], expected[frame * kChannels + channel])
                << "frame " << frame << " channel " << channel;
        }
        if (frame < 480) {
            // Both delay lines start from zeros.
            ASSERT_EQ(afterReset[frame * kChannels + kSurroundLeft], 0);
            ASSERT_EQ(afterReset[frame * kChannels + kSurroundRight], 0);
        }
        // The flag stays true once a difference is found. If the reset also rewound the sweep, the
        // surrounds would match the fresh decoder throughout and the check after the loop would
        // fail.
        surroundDiffers =
            surroundDiffers ||
            afterReset[frame * kChannels + kSurroundLeft] != expected[frame * kChannels + kSurroundLeft] ||
            afterReset[frame * kChannels + kSurroundRight] != expected[frame * kChannels + kSurroundRight];
    }
    EXPECT_TRUE(surroundDiffers);
}

TEST(SoundMatrixDecoderTest, StateCarriesAcrossCalls) {
    constexpr std::int32_t kRate = 44100;
    const std::vector<std::int16_t> signal = Sine(333.0, 9000.0, kRate, 3000);
    SoundMatrixDecoder whole(kRate);
    const std::vector<std::int16_t> expected = Decode(whole, signal);

    SoundMatrixDecoder split(kRate);
    std::vector<std::int16_t> pieces;
    std::size_t offset = 0;
    // The sizes add up to 3000 and are deliberately uneven: a single frame, pieces shorter and
    // longer than the 441-frame delay, and a long remainder.
    for (const std::size_t frames : {1ul, 159ul, 512ul, 7ul, 2321ul}) {
        // The offset counts frames, so it is doubled to index the interleaved stereo samples.
        const std::vector<std::int16_t> part(signal.begin() + offset * 2, signal.begin() + (offset + frames) * 2);
        const std::vector<std::int16_t> out = Decode(split, part);
        pieces.insert(pieces.end(), out.begin(), out.end());
        offset += frames;
    }
    ASSERT_EQ(offset, 3000u);
    // Exact equality is right here even with float filters, since the same operations run in the
    // same order however the input is cut.
    EXPECT_EQ(pieces, expected);
}

TEST(SoundMatrixDecoderTest, ByteCountsAndEmptyInput) {
    SoundMatrixDecoder decoder(48000);
    const std::uint8_t bytes[11] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6};
    // 11 bytes hold two four-byte stereo frames, and each becomes six 16-bit samples: 2 x 6 x 2 =
    // 24 bytes.
    EXPECT_EQ(decoder.Process(bytes, 11).second, 24u);  // two whole frames; the rest is ignored
    EXPECT_EQ(decoder.Process(bytes, 3).second, 0u);
    EXPECT_EQ(decoder.Process(nullptr, 0).second, 0u);
}

// Converting a float that does not fit the integer type is undefined in C++, so the limits must
// apply before the cast. Infinities end at the limits, while NaN has no order against them and
// needs its own result, 0. The rows at 32767.9 and -32768.9 sit just past the range.
TEST(SoundMatrixDecoderTest, SaturateClampsAndTruncates) {
    const struct {
        float in;
        std::int16_t out;
    } cases[] = {
        {0.0f, 0},
        {1.9f, 1},
        {-1.9f, -1},
        {32767.0f, 32767},
        {32767.9f, 32767},
        {40000.0f, 32767},
        {-32768.0f, -32768},
        {-32768.9f, -32768},
        {-1e9f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundMatrixDecoder::Saturate(c.in), c.out) << c.in;
    }
}

TEST(SoundMatrixDecoderTest, DelayLineReturnsItsInputLengthSamplesLater) {
    SoundMatrixDecoder::CircularDelay delay;
    // The length is set directly, without a decoder. The first three calls return the zeros of the
    // empty line, and the input 1 comes out on the fourth.
    delay.length = 3;
    std::vector<float> out;
    for (int i = 1; i <= 8; ++i) {
        out.push_back(SoundMatrixDecoder::ProcessDelay(static_cast<float>(i), delay));
    }
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));
}

TEST(SoundMatrixDecoderTest, AllPassSweepsBetween100And1600HzInFiveSeconds) {
    constexpr std::int32_t kRate = 8000;
    const SoundMatrixDecoder decoder(kRate);
    // This is a copy, so processing advances the local chain while the const decoder stays as it
    // was built.
    SoundMatrixDecoder::AllPassChain chain = decoder.GetAllPassChain(0);
    EXPECT_DOUBLE_EQ(chain.lower, std::numbers::pi * 100.0 / kRate);
    EXPECT_DOUBLE_EQ(chain.upper, std::numbers::pi * 1600.0 / kRate);
    EXPECT_DOUBLE_EQ(chain.w, chain.lower);
    // The factor raises the frequency by 0.8 octaves per second. From 100 to 1600 Hz is four
    // octaves, so one sweep takes 4 / 0.8 = 5 seconds.
    EXPECT_DOUBLE_EQ(chain.factor, std::pow(2.0, 0.8 / kRate));

    std::vector<std::size_t> turns;
    double previousFactor = chain.factor;
    // Twelve seconds are 96000 samples, enough for the turns expected near 40000 and 80000.
    for (std::size_t i = 0; i < 12 * kRate; ++i) {
        // The input is zero on purpose: the sweep advances with each call, whatever the signal.
        decoder.ProcessAllPass(0.0f, chain, false);
        // The position may pass a limit by one step before the direction changes, so the bounds
        // are widened by one sweep factor, plus a small margin for rounding.
        ASSERT_GE(chain.w, chain.lower / decoder.GetSweepBase() * (1 - 1e-12));
        ASSERT_LE(chain.w, chain.upper * decoder.GetSweepBase() * (1 + 1e-12));
        // The factor is constant between turns, so a change marks the call on which the sweep
        // reversed. Adding 1 turns the index into a count of processed samples.
        if (chain.factor != previousFactor) {
            turns.push_back(i + 1);
            previousFactor = chain.factor;
        }
    }
    // This has to be an ASSERT, because the lines below read the first two entries.
    ASSERT_GE(turns.size(), 2u);
    EXPECT_NEAR(static_cast<double>(turns[0]), 5.0 * kRate, 2.0);
    EXPECT_NEAR(static_cast<double>(turns[1] - turns[0]), 5.0 * kRate, 2.0);

    // Inverting only flips the sign of the same result.
    SoundMatrixDecoder::AllPassChain a = decoder.GetAllPassChain(1);
    // Both chains must start from the same state, and each is advanced once per step, so the two
    // calls below differ only in the inversion flag.
    SoundMatrixDecoder::AllPassChain b = a;
    for (int i = 0; i < 50; ++i) {
        // Stepping by 37 modulo 101 gives 50 different whole numbers between -50 and 50, a varied
        // and repeatable input.
        const auto x = static_cast<float>((i * 37) % 101 - 50);
        EXPECT_EQ(decoder.ProcessAllPass(x, a, true), -decoder.ProcessAllPass(x, b, false));
    }
}

}  // namespace
