// The resamplers: their arithmetic, their history across calls and their end when the input runs out.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "runtime/services/dsp/AudioInterp.h"

using namespace AudioCore;

namespace {

// Feeds small hand-made queues to the two resamplers and checks the frames written, the input
// consumed and the state left behind. A call reads a stream made of xn2, then xn1, then the queue,
// so output lags the input by two frames. Between calls that history and a fraction in 24-bit
// fixed point carry the position, and kOne is one whole input frame. A call ends when the output
// frame is full or the queue is exhausted, so a caller has to handle both before calling again.
constexpr std::uint64_t kOne = std::uint64_t{1} << 24;

DecodedSampleQueue MonoQueue(const std::vector<std::int16_t>& values) {
    DecodedSampleQueue queue;
    for (const std::int16_t value : values) {
        queue.samples.push_back({value, value});
    }
    return queue;
}

using Resampler = void (*)(AudioInterp::State&, DecodedSampleQueue&, float, StereoBuffer16&, std::size_t&);

}  // namespace

TEST(AudioInterp, LinearAtHalfRateInterpolatesFromTheHistory) {
    AudioInterp::State state;
    DecodedSampleQueue queue = MonoQueue({0, 1000, 2000, 3000});
    StereoBuffer16 output{};
    std::size_t position = 0;
    // The stream read here is 0, 0 (the empty history), 0, 1000, 2000, 3000. Steps of 0.5 visit
    // positions 0 to 3.5, so output 7 lies halfway between 1000 and 2000, which is 1500.
    AudioInterp::Linear(state, queue, 0.5f, output, position);

    ASSERT_EQ(position, 8u);
    const std::int16_t expected[] = {0, 0, 0, 0, 0, 500, 1000, 1500};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(output[i], (StereoFrame16{expected[i], expected[i]})) << i;
    }
    EXPECT_TRUE(queue.Exhausted());
    // The last two inputs were taken from the queue but not yet played. They wait in the state,
    // and a following buffer continues from 2000.
    EXPECT_EQ(state.xn2, (StereoFrame16{2000, 2000}));
    EXPECT_EQ(state.xn1, (StereoFrame16{3000, 3000}));
    EXPECT_EQ(state.fractional_position, 0u);
}

TEST(AudioInterp, NoneAtRateOneIsTheInputDelayedByTheHistory) {
    // Opposite signs in the two channels make a left and right swap visible, and the distinct
    // values show that xn2 is played before xn1.
    AudioInterp::State state{.xn1 = {-2, 2}, .xn2 = {-1, 1}, .fractional_position = 0};
    std::vector<std::int16_t> input(200);
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<std::int16_t>(100 + i);
    }
    DecodedSampleQueue queue = MonoQueue(input);
    StereoBuffer16 output{};
    std::size_t position = 0;
    AudioInterp::None(state, queue, 1.0f, output, position);

    ASSERT_EQ(position, kSamplesPerFrame);
    EXPECT_EQ(output[0], (StereoFrame16{-1, 1}));
    EXPECT_EQ(output[1], (StereoFrame16{-2, 2}));
    for (std::size_t i = 2; i < kSamplesPerFrame; ++i) {
        EXPECT_EQ(output[i][0], input[i - 2]) << i;
    }
    // The last frame produced stays ahead of the cursor as history: the next call resumes after it.
    EXPECT_EQ(queue.cursor, 159u);
    EXPECT_EQ(state.xn2[0], input[157]);
    EXPECT_EQ(state.xn1[0], input[158]);
    // Output 159 was xn2. The step beyond it is left in the fraction instead of being applied, so
    // a stored fraction can be a whole frame, not just a value below kOne.
    EXPECT_EQ(state.fractional_position, kOne);
}

TEST(AudioInterp, StopsEarlyWhenTheQueueRunsOut) {
    for (const Resampler resample : {&AudioInterp::None, &AudioInterp::Linear}) {
        AudioInterp::State state;
        DecodedSampleQueue queue = MonoQueue({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        StereoBuffer16 output{};
        // Starting at 5 shows that output is appended after frames already in the buffer. Ten
        // inputs give ten outputs (0, 0, then 1 to 8), which end at position 15.
        std::size_t position = 5;
        resample(state, queue, 1.0f, output, position);
        EXPECT_EQ(position, 15u);
        EXPECT_TRUE(queue.Exhausted());
        EXPECT_EQ(state.xn2, (StereoFrame16{9, 9}));
        EXPECT_EQ(state.xn1, (StereoFrame16{10, 10}));
        EXPECT_EQ(state.fractional_position, 0u);
        EXPECT_EQ(output[14], (StereoFrame16{8, 8}));
    }
}

TEST(AudioInterp, LinearDifferenceClampsToSixteenBits) {
    // The result is a + ((b - a) * fraction >> 24), with b - a clamped first and the shift
    // rounding down. For -32768 to 32767 at one half: 32767 / 2 rounds down to 16383, giving
    // -16385. For -3 to -4 the half step of -0.5 rounds down to -1, giving -4.
    struct Case {
        StereoFrame16 a;
        StereoFrame16 b;
        std::uint64_t fraction;
        std::int16_t expected_left;
        std::int16_t expected_right;
    };
    const Case cases[] = {
        // Left rises from -32768 to 32767 (difference clamped to 32767); right falls (clamped to -32768).
        {{-32768, 32767}, {32767, -32768}, kOne - 1, -2, -1},
        {{-32768, 32767}, {32767, -32768}, kOne / 2, -16385, 16383},
        {{-32768, 32767}, {32767, -32768}, 0, -32768, 32767},
        {{-3, 3}, {-4, 4}, kOne / 2, -4, 3},
    };
    for (const Case& c : cases) {
        AudioInterp::State state{.xn1 = c.b, .xn2 = c.a, .fractional_position = c.fraction};
        // One queued frame is needed even though rate 0 never consumes it, because an exhausted
        // queue produces no output at all.
        DecodedSampleQueue queue = MonoQueue({0});
        StereoBuffer16 output{};
        std::size_t position = 0;
        AudioInterp::Linear(state, queue, 0.0f, output, position);
        EXPECT_EQ(output[0], (StereoFrame16{c.expected_left, c.expected_right}));
    }
}

TEST(AudioInterp, ChunkedBuffersResampleAsOneStream) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<StereoFrame16> stream(700);
    for (StereoFrame16& frame : stream) {
        frame = {static_cast<std::int16_t>(sample(random)), static_cast<std::int16_t>(sample(random))};
    }
    // Plays the stream in the given chunks, with a new queue for each but one state and one output
    // position throughout. A chunk may therefore end in the middle of an output frame, and the
    // next one fills the rest.
    const auto run = [&](Resampler resample, float rate, const std::vector<std::size_t>& chunk_sizes) {
        std::vector<StereoFrame16> produced;
        AudioInterp::State state;
        StereoBuffer16 output{};
        std::size_t position = 0;
        std::size_t offset = 0;
        for (const std::size_t size : chunk_sizes) {
            DecodedSampleQueue queue;
            queue.samples.assign(stream.begin() + offset, stream.begin() + offset + size);
            offset += size;
            while (!queue.Exhausted()) {
                resample(state, queue, rate, output, position);
                // A full buffer has to be emptied here: the resampler does nothing without room,
                // so the loop would never exhaust the queue.
                if (position == kSamplesPerFrame) {
                    produced.insert(produced.end(), output.begin(), output.end());
                    position = 0;
                }
            }
        }
        produced.insert(produced.end(), output.begin(), output.begin() + position);
        return produced;
    };
    for (const Resampler resample : {&AudioInterp::None, &AudioInterp::Linear}) {
        for (const float rate : {0.3f, 1.0f, 1.37f, 2.5f}) {
            const auto whole = run(resample, rate, {700});
            // The sizes add up to the same 700 frames. The first chunk of a single frame is
            // shorter than the two-frame history, so the state has to carry everything.
            const auto chunked = run(resample, rate, {1, 37, 262, 100, 300});
            EXPECT_GT(whole.size(), 200u);
            EXPECT_EQ(whole, chunked) << "rate " << rate;
        }
    }
}

TEST(AudioInterp, NothingChangesWithoutInputOrRoom) {
    const AudioInterp::State initial{.xn1 = {1, 2}, .xn2 = {3, 4}, .fractional_position = 12345};
    {
        AudioInterp::State state = initial;
        DecodedSampleQueue queue = MonoQueue({7, 8});
        // A cursor equal to the number of samples means exhausted. The non-zero fraction must
        // survive as well, or the stream would shift when input arrives.
        queue.cursor = 2;
        StereoBuffer16 output{};
        std::size_t position = 0;
        AudioInterp::Linear(state, queue, 1.0f, output, position);
        EXPECT_EQ(state, initial);
        EXPECT_EQ(position, 0u);
    }
    {
        AudioInterp::State state = initial;
        DecodedSampleQueue queue = MonoQueue({7, 8});
        StereoBuffer16 output{};
        std::size_t position = kSamplesPerFrame;
        AudioInterp::None(state, queue, 1.0f, output, position);
        EXPECT_EQ(state, initial);
        EXPECT_EQ(queue.cursor, 0u);
        EXPECT_EQ(position, kSamplesPerFrame);
    }
}

TEST(AudioInterp, RatesOutsideTheStepRangeSaturate) {
    struct Case {
        float rate;
        std::size_t produced;
        std::size_t consumed;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Not-a-number and negative rates act as step 0 and fill the frame from xn2 without taking
    // input. Huge rates act as a very large step: one output, and then the cursor stops at the end
    // of the queue, at 5.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 160, 0},  // step 0: the first frame repeats
        {-1.0f, 160, 0},
        {inf, 1, 5},  // one step jumps past the queue
        {std::numeric_limits<float>::max(), 1, 5},
    };
    for (const Case& c : cases) {
        for (const Resampler resample : {&AudioInterp::None, &AudioInterp::Linear}) {
            AudioInterp::State state{.xn1 = {1, 1}, .xn2 = {9, 9}, .fractional_position = 0};
            DecodedSampleQueue queue = MonoQueue({1, 2, 3, 4, 5});
            StereoBuffer16 output{};
            std::size_t position = 0;
            resample(state, queue, c.rate, output, position);
            EXPECT_EQ(position, c.produced) << c.rate;
            EXPECT_EQ(queue.cursor, c.consumed) << c.rate;
            EXPECT_EQ(output[0], (StereoFrame16{9, 9})) << c.rate;
        }
    }
}

TEST(DecodedSampleQueue, AdvancingPastTheEndIsAnOutOfRangeError) {
    DecodedSampleQueue queue = MonoQueue({1, 2, 3});
    queue.Advance(2);
    try {
        // The cursor is at 2 of 3, so another 2 would pass the end. The check comes before the
        // move, which is why the cursor is still 2 afterwards.
        queue.Advance(2);
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "decoded audio sample cursor");
    }
    EXPECT_EQ(queue.cursor, 2u);
}
