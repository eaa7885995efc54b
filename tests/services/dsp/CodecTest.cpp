// The sample decoders: ADPCM prediction and wrap-around, PCM layouts and short data.

#include <gtest/gtest.h>

#include <vector>

#include "runtime/services/dsp/Codec.h"
#include "tests/services/dsp/support/SampleBuffers.h"

using namespace AudioCore;
using namespace AudioCore::Codec;

namespace {

// Decodes hand-made ADPCM, PCM8 and PCM16 data and compares the stereo frames with values that can
// be worked out by hand. ADPCM comes in 8-byte blocks, a header and 14 nibbles, and predicts each
// sample from the two before it, kept in ADPCMState, so the same state has to follow a stream from
// call to call. PCM has no state. These zero coefficients switch the prediction off, which leaves
// a sample dependent on its nibble and the header's shift. The last test holds the decoders that
// reuse a vector to the results of those that return a new one.
constexpr HLE::AdpcmCoefficientSet kZeroCoefficients{};

// Reduces frames to one channel, and on the way checks that the right channel is the same, so
// comparing the result covers both.
std::vector<std::int16_t> Lefts(const std::vector<StereoFrame16>& frames) {
    std::vector<std::int16_t> values;
    for (const StereoFrame16& frame : frames) {
        EXPECT_EQ(frame[0], frame[1]) << "ADPCM and mono data fill both channels";
        values.push_back(frame[0]);
    }
    return values;
}

}  // namespace

TEST(AdpcmDecoder, SingleBytesWithZeroCoefficients) {
    struct Case {
        const char* name;
        std::uint8_t header;
        std::uint8_t byte;
        std::int16_t first;
        std::int16_t second;
    };
    // ((nibble << 11 << shift) + 0x400) >> 11, saturated.
    const Case cases[] = {
        {"7 and -1", 0x00, 0x7F, 7, -1},
        {"most negative nibble", 0x00, 0x80, -8, 0},
        {"shift 4", 0x04, 0x3D, 48, -48},
        {"shift 13 saturates high", 0x0D, 0x70, 32767, 0},
        {"shift 13 saturates low", 0x0D, 0x80, -32768, 0},
        {"shift 15 saturates", 0x0F, 0x11, 32767, 32767},
        {"predictor index ignored with zero pairs", 0x70, 0x21, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADPCMState state;
        const std::vector<std::uint8_t> data = {c.header, c.byte};
        const auto frames = DecodeADPCM(data, 2, kZeroCoefficients, state);
        EXPECT_EQ(Lefts(frames), (std::vector<std::int16_t>{c.first, c.second}));
        // The newest sample is yn1 and the one before it yn2, both stored after saturation.
        EXPECT_EQ(state.yn1, c.second);
        EXPECT_EQ(state.yn2, c.first);
    }
}

TEST(AdpcmDecoder, PredictsFromTheHistoryWithTheHeadersPair) {
    // Pair 1 is (2048, -1024): 1.0 and -0.5. History enters through the state.
    HLE::AdpcmCoefficientSet coefficients{};
    coefficients[2] = 2048;
    coefficients[3] = -1024;
    const auto block = DspTest::AdpcmBlock(1, 0, {1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ADPCMState state{.yn1 = 100, .yn2 = 40};
    // Just 4 of the block's 14 samples are requested, so the state must end at the fourth sample
    // and not at the end of the block.
    const auto frames = DecodeADPCM(DspTest::Bytes(block.begin(), block.end()), 4, coefficients, state);
    // v = (n * 2048 + 0x400 + 2048 * yn1 - 1024 * yn2) >> 11, worked by hand:
    //   n = 1,  history (100, 40):  166912 >> 11 = 81
    //   n = 0,  history (81, 100):   64512 >> 11 = 31
    //   n = -1, history (31, 81):   -20480 >> 11 = -10
    //   n = 0,  history (-10, 31):  -51200 >> 11 = -25
    EXPECT_EQ(Lefts(frames), (std::vector<std::int16_t>{81, 31, -10, -25}));
    EXPECT_EQ(state, (ADPCMState{.yn1 = -25, .yn2 = -10}));
}

TEST(AdpcmDecoder, SumsWrapAtThirtyTwoBitsBeforeSaturating) {
    // c1*yn1 + c2*yn2 = 2 * 2^30 = 2^31 does not fit: it wraps to -2^31 and saturates low.
    HLE::AdpcmCoefficientSet coefficients{};
    coefficients[0] = -32768;
    coefficients[1] = -32768;
    ADPCMState state{.yn1 = -32768, .yn2 = -32768};
    const std::vector<std::uint8_t> data = {0x00, 0x00};
    const auto frames = DecodeADPCM(data, 1, coefficients, state);
    ASSERT_EQ(frames.size(), 2u);
    // Without the wrap the sum would stay positive and saturate to 32767, so the sign tells the
    // two orders apart.
    EXPECT_EQ(frames[0][0], -32768);
}

TEST(AdpcmDecoder, OddCountsDecodeTheWholeLastPairAndBlocksRestartTheHeader) {
    std::array<std::int8_t, 14> ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // Gives -7 to 6, which fits a signed nibble, so at shift 0 the decoded samples equal the
        // ramp itself.
        ramp[i] = static_cast<std::int8_t>(static_cast<int>(i % 16) - 7);
    }
    const auto first = DspTest::AdpcmBlock(0, 0, ramp);
    const auto second = DspTest::AdpcmBlock(0, 1, {3, -3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    DspTest::Bytes data = DspTest::AdpcmStream({first, second});
    data.resize(SampleDataSize(2, 1, 15));  // header and one byte of the second block
    ASSERT_EQ(data.size(), 10u);

    ADPCMState state;
    const auto frames = DecodeADPCM(data, 15, kZeroCoefficients, state);
    // Nibbles come in pairs, so 15 samples decode as 16 frames. A caller that needs exactly the
    // requested number has to ignore the extra one.
    ASSERT_EQ(frames.size(), 16u);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(frames[i][0], ramp[i]) << i;
    }
    // Shift 1 from the second header: (n << 12) + 0x400 >> 11 = 2n.
    EXPECT_EQ(frames[14][0], 6);
    EXPECT_EQ(frames[15][0], -6);
    EXPECT_EQ(state, (ADPCMState{.yn1 = -6, .yn2 = 6}));
}

TEST(AdpcmDecoder, ShortDataDecodesAsSilenceAfterItsEnd) {
    ADPCMState state;
    // Holds one header and one pair for a request of 28 samples. The result keeps the full
    // requested length instead of stopping where the data does.
    const std::vector<std::uint8_t> data = {0x00, 0x77};
    const auto frames = DecodeADPCM(data, 28, kZeroCoefficients, state);
    ASSERT_EQ(frames.size(), 28u);
    EXPECT_EQ(frames[0][0], 7);
    EXPECT_EQ(frames[1][0], 7);
    for (std::size_t i = 2; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i][0], 0) << i;
    }
}

TEST(PcmDecoders, MonoAndStereoExtremes) {
    const auto pcm8_mono = DecodePCM8(1, DspTest::Pcm8Mono({-128, 127, 0, -1}), 4);
    // An 8-bit sample is scaled by 256, so 127 becomes 32512 and not 32767, while -128 reaches the
    // full -32768. Mono data is copied to both channels.
    EXPECT_EQ(pcm8_mono, (std::vector<StereoFrame16>{{-32768, -32768}, {32512, 32512}, {0, 0}, {-256, -256}}));

    const auto pcm8_stereo = DecodePCM8(2, DspTest::Pcm8Stereo({{-128, 127}, {1, -2}}), 2);
    EXPECT_EQ(pcm8_stereo, (std::vector<StereoFrame16>{{-32768, 32512}, {256, -512}}));

    const auto pcm16_mono = DecodePCM16(1, DspTest::Pcm16Mono({0x1234, -32768, 32767}), 3);
    EXPECT_EQ(pcm16_mono, (std::vector<StereoFrame16>{{0x1234, 0x1234}, {-32768, -32768}, {32767, 32767}}));

    const auto pcm16_stereo = DecodePCM16(2, DspTest::Pcm16Stereo({{1, -1}, {-32768, 32767}}), 2);
    EXPECT_EQ(pcm16_stereo, (std::vector<StereoFrame16>{{1, -1}, {-32768, 32767}}));

    // Any channel count other than 1 reads stereo data.
    EXPECT_EQ(DecodePCM16(0, DspTest::Pcm16Stereo({{5, 6}}), 1), (std::vector<StereoFrame16>{{5, 6}}));
}

TEST(PcmDecoders, ShortDataDecodesAsSilenceAfterItsEnd) {
    // One stereo frame is present and three are requested, so the missing two are filled with
    // zero.
    EXPECT_EQ(DecodePCM16(2, DspTest::Pcm16Stereo({{7, 8}}), 3), (std::vector<StereoFrame16>{{7, 8}, {0, 0}, {0, 0}}));
    EXPECT_EQ(DecodePCM8(1, DspTest::Pcm8Mono({1}), 2), (std::vector<StereoFrame16>{{256, 256}, {0, 0}}));
    EXPECT_TRUE(DecodePCM8(1, {}, 0).empty());
}

TEST(SampleDataSize, MatchesTheBytesEachFormatReads) {
    struct Case {
        std::uint16_t format;
        std::uint16_t layout;
        std::uint32_t samples;
        std::size_t bytes;
    };
    // Formats 0, 1 and 2 take PCM8, PCM16 and ADPCM sizes; an unknown format gives 0. ADPCM
    // ignores the layout and rounds a partial block up to whole bytes after its header: 27 samples
    // take 8 for the first block, then 1 + 7 for the other 13, which makes 16. The last row needs
    // a 64-bit product, as 0xFFFFFFFF * 4 would wrap in 32 bits.
    const Case cases[] = {
        {2, 1, 14, 8},
        {2, 2, 14, 8},
        {2, 1, 15, 10},
        {2, 1, 16, 10},
        {2, 1, 27, 16},
        {2, 1, 1, 2},
        {2, 1, 0, 0},
        {1, 1, 10, 20},
        {1, 2, 10, 40},
        {0, 1, 10, 10},
        {0, 2, 10, 20},
        {3, 2, 10, 0},
        {1, 2, 0xFFFFFFFFu, 0x3FFFFFFFCull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SampleDataSize(c.format, c.layout, c.samples), c.bytes)
            << "format " << c.format << " layout " << c.layout << " samples " << c.samples;
    }
}

TEST(Decoders, DecodingIntoUsedFramesMatchesFreshDecoding) {
    // Random bytes, cut short so that the last frames have no data and must come out silent.
    std::vector<std::uint8_t> data(301);
    std::uint32_t noise = 12345;
    for (std::uint8_t& byte : data) {
        // A fixed seed and wrapping unsigned arithmetic give the same bytes on every run. The byte
        // is taken from bits 16 to 23 because the low bits of such a generator repeat quickly.
        noise = noise * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(noise >> 16);
    }
    HLE::AdpcmCoefficientSet coefficients{};
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        // Keeps the coefficients between -2048 and 2047, a mix of signs, so that the history does
        // affect the ADPCM results.
        coefficients[i] = static_cast<std::int16_t>(static_cast<int>(i * 517 % 4096) - 2048);
    }
    // Earlier content: none, shorter, longer and much longer than the result, all of it non-zero.
    for (const std::size_t used : {std::size_t{0}, std::size_t{7}, std::size_t{700}, std::size_t{200000}}) {
        // With 301 bytes, 601 samples run short in every format: ADPCM has 37 full blocks and 8
        // more samples, 526 in all. Stereo PCM16 is already short at 150 frames, which need 600
        // bytes.
        for (const std::size_t count :
             {std::size_t{0}, std::size_t{1}, std::size_t{27}, std::size_t{150}, std::size_t{601}}) {
            SCOPED_TRACE(testing::Message() << "used " << used << ", count " << count);
            // Silence is {0, 0}, so an old frame that was not overwritten shows up in either
            // channel. Comparing whole vectors also catches a wrong length.
            std::vector<StereoFrame16> frames(used, StereoFrame16{-7, 99});
            ADPCMState fresh_state{123, -456};
            // Both decoders must start from equal history. Each call changes its own copy, and the
            // two are compared afterwards.
            ADPCMState reused_state = fresh_state;
            DecodeADPCMInto(frames, data, count, coefficients, reused_state);
            EXPECT_EQ(frames, DecodeADPCM(data, count, coefficients, fresh_state));
            EXPECT_EQ(reused_state, fresh_state);
            for (const unsigned channels : {1u, 2u}) {
                // The previous decode resized and overwrote the vector, so the old content is put
                // back before each decoder.
                frames.assign(used, StereoFrame16{-7, 99});
                DecodePCM8Into(frames, channels, data, count);
                EXPECT_EQ(frames, DecodePCM8(channels, data, count)) << channels;
                frames.assign(used, StereoFrame16{-7, 99});
                DecodePCM16Into(frames, channels, data, count);
                EXPECT_EQ(frames, DecodePCM16(channels, data, count)) << channels;
            }
        }
    }
}
