// The SDL player's frame ring: prebuffering, fades, underruns and overflow.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/audio/PcmBuffer.h"

namespace {

using Solvane::PcmBuffer;

// Stereo frames whose left sample is base + index and right sample its negation, so every frame is
// recognisable in the output.
std::vector<std::uint8_t> Ramp(int base, std::size_t frames) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        // The narrowing keeps values intact only while base + frames - 1 stays within 32767, so
        // pick the base with the frame count in mind.
        samples.push_back(static_cast<std::int16_t>(base + static_cast<int>(i)));
        samples.push_back(static_cast<std::int16_t>(-(base + static_cast<int>(i))));
    }
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<std::int16_t> Render(PcmBuffer& buffer, std::size_t frames) {
    // The filler 12345 makes a sample that Render leaves unwritten show up as a mismatch instead
    // of passing for silence.
    std::vector<std::int16_t> out(frames * buffer.Channels(), 12345);
    buffer.Render(out);
    return out;
}

void Write(PcmBuffer& buffer, const std::vector<std::uint8_t>& bytes) {
    buffer.Write(bytes.data(), bytes.size());
}

// The table follows three rules. Capacity is the larger of a quarter second and three prebuffers:
// 44100 / 4 = 11025 beats 3 x 2480 = 7440, but loses to 3 x 10000. The fade is rate / 200 rounded
// down, at least 1, so 32728 gives 163. A zero or negative rate leaves just the prebuffer rule and
// the minimum fade.
TEST(PcmBufferTest, ConfigureSizesRingAndFadeFromTheRate) {
    const struct {
        std::int32_t rate;
        std::uint32_t prebuffer;
        std::uint32_t expectedPrebuffer;
        std::uint32_t capacity;
        std::uint32_t fade;
    } cases[] = {
        {44100, 2480, 2480, 11025, 220},  // three prebuffers are less than 250 ms
        {44100, 10000, 10000, 30000, 220},
        {48000, 0, 1, 12000, 240},
        {32728, 160, 160, 8182, 163},
        {100, 1, 1, 25, 1},
        {0, 5, 5, 15, 1},
        {-8000, 2, 2, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        PcmBuffer buffer;
        buffer.Configure(c.rate, 2, c.prebuffer);
        EXPECT_EQ(buffer.Prebuffer(), c.expectedPrebuffer);
        EXPECT_EQ(buffer.Capacity(), c.capacity);
        EXPECT_EQ(buffer.FadeLength(), c.fade);
        EXPECT_TRUE(buffer.Waiting());
        EXPECT_EQ(buffer.Buffered(), 0u);
        EXPECT_EQ(buffer.Underruns(), 0u);
        // Starts silent: no fade-out tail of a previous frame.
        for (const std::int16_t sample : Render(buffer, 300)) {
            ASSERT_EQ(sample, 0);
        }
        // Silence given out while waiting for the first prebuffer does not count as an underrun.
        EXPECT_EQ(buffer.Underruns(), 0u);
    }
}

TEST(PcmBufferTest, PlaybackStartsAtThePrebufferWithAFadeIn) {
    PcmBuffer buffer;
    buffer.Configure(44100, 2, 2480);
    // One frame short of the prebuffer: the render below must give silence and consume nothing,
    // which the unchanged count of 2479 shows.
    Write(buffer, Ramp(10000, 2479));
    for (const std::int16_t sample : Render(buffer, 4096)) {
        ASSERT_EQ(sample, 0);
    }
    EXPECT_TRUE(buffer.Waiting());
    EXPECT_EQ(buffer.Buffered(), 2479u);

    // The missing frame continues the ramp, so the expected values below need no special case at
    // the join.
    Write(buffer, Ramp(10000 + 2479, 1));
    const std::vector<std::int16_t> out = Render(buffer, 512);
    EXPECT_FALSE(buffer.Waiting());
    for (int k = 0; k < 512; ++k) {
        const int value = 10000 + k;
        // The gain is k / 220, multiplied before dividing to match the integer rounding. Frame 0
        // is silent, frame 110 is 10110 x 110 / 220 = 5055, and frame 220 is the first at full
        // level.
        const int expected = k < 220 ? value * k / 220 : value;
        ASSERT_EQ(out[2 * k], expected) << "frame " << k;
        ASSERT_EQ(out[2 * k + 1], -expected) << "frame " << k;
    }
    EXPECT_EQ(buffer.Buffered(), 2480u - 512u);
    EXPECT_EQ(buffer.Underruns(), 0u);
}

TEST(PcmBufferTest, UnderrunFadesTheLastFrameOutAndWaitsForThePrebufferAgain) {
    PcmBuffer buffer;
    buffer.Configure(8000, 2, 100);  // fade 40 frames
    ASSERT_EQ(buffer.FadeLength(), 40u);
    std::vector<std::uint8_t> constant;
    for (int i = 0; i < 100; ++i) {
        const std::int16_t frame[2] = {1000, -1000};
        constant.insert(constant.end(), reinterpret_cast<const std::uint8_t*>(frame),
                        reinterpret_cast<const std::uint8_t*>(frame) + 4);
    }
    Write(buffer, constant);
    // 300 frames are asked of a buffer holding 100, so a single call covers the fade-in, the
    // steady part, the fade-out and the silence after it.
    const std::vector<std::int16_t> out = Render(buffer, 300);
    for (int k = 0; k < 100; ++k) {
        const int expected = k < 40 ? 1000 * k / 40 : 1000;
        ASSERT_EQ(out[2 * k], expected) << "frame " << k;
    }
    for (int k = 0; k < 200; ++k) {
        // The fade-out starts one step below full level and reaches zero on its last frame: 39 x
        // 1000 / 40 = 975, then 950, down to 0 at k = 39.
        const int expected = k < 40 ? (39 - k) * 1000 / 40 : 0;
        ASSERT_EQ(out[2 * (100 + k)], expected) << "fade-out frame " << k;
        ASSERT_EQ(out[2 * (100 + k) + 1], -expected) << "fade-out frame " << k;
    }
    EXPECT_EQ(buffer.Underruns(), 1u);  // one underrun, not one per silent frame
    EXPECT_TRUE(buffer.Waiting());

    // After an underrun the full prebuffer is required again, so 99 frames stay silent and the
    // single frame written next releases them.
    Write(buffer, Ramp(500, 99));
    for (const std::int16_t sample : Render(buffer, 64)) {
        ASSERT_EQ(sample, 0);
    }
    Write(buffer, Ramp(599, 1));
    const std::vector<std::int16_t> resumed = Render(buffer, 120);
    for (int k = 0; k < 100; ++k) {
        const int expected = k < 40 ? (500 + k) * k / 40 : 500 + k;
        ASSERT_EQ(resumed[2 * k], expected) << "frame " << k;
    }
    // 39 x 599 / 40 is 584 after truncation.
    EXPECT_EQ(resumed[2 * 100], (39 * 599) / 40);  // the next underrun fades from the last frame played
    EXPECT_EQ(buffer.Underruns(), 2u);
}

TEST(PcmBufferTest, OverflowDropsTheOldestFramesAndFadesBackIn) {
    PcmBuffer buffer;
    buffer.Configure(8000, 2, 100);  // capacity 2000, fade 40
    ASSERT_EQ(buffer.Capacity(), 2000u);
    Write(buffer, Ramp(0, 1900));
    // Playing 200 frames moves the read index off zero and ends the waiting state, so the checks
    // below can see the overflow change both.
    Render(buffer, 200);
    ASSERT_EQ(buffer.Buffered(), 1700u);
    ASSERT_EQ(buffer.ReadIndex(), 200u);

    // 1700 + 500 is 2200, 200 over the capacity. The read index skips those 200 oldest frames,
    // from 200 to 400.
    Write(buffer, Ramp(1900, 500));  // 200 frames too many
    EXPECT_EQ(buffer.Buffered(), 2000u);
    EXPECT_EQ(buffer.ReadIndex(), 400u);
    // The jump from frame 199 to frame 400 would be a step in the signal; going back to waiting
    // makes playback resume with a fade-in.
    EXPECT_TRUE(buffer.Waiting());

    const std::vector<std::int16_t> out = Render(buffer, 2000);
    for (int k = 0; k < 2000; ++k) {
        const int value = 400 + k;
        const int expected = k < 40 ? value * k / 40 : value;
        ASSERT_EQ(out[2 * k], expected) << "frame " << k;
    }
    // Neither dropping frames nor draining the ring exactly to empty counts as an underrun; it
    // takes a request for a frame that is not there.
    EXPECT_EQ(buffer.Underruns(), 0u);
}

TEST(PcmBufferTest, BlockLargerThanTheRingKeepsItsNewestFrames) {
    PcmBuffer buffer;
    buffer.Configure(8000, 2, 100);
    Write(buffer, Ramp(7, 3));
    // Of these 2050 frames the newest 2000 stay, values 50 to 2049, and the three written before
    // them go as well.
    Write(buffer, Ramp(0, 2050));
    EXPECT_EQ(buffer.Buffered(), 2000u);
    const std::vector<std::int16_t> out = Render(buffer, 2000);
    // Frame 40 is the first one past the fade-in, so it shows the raw value 90.
    EXPECT_EQ(out[2 * 40], 50 + 40);
    EXPECT_EQ(out[2 * 1999], 2049);
}

TEST(PcmBufferTest, PartialFramesAreIgnored) {
    PcmBuffer buffer;
    buffer.Configure(8000, 2, 1);
    std::vector<std::uint8_t> bytes = Ramp(100, 3);
    bytes.push_back(0x55);
    bytes.push_back(0x55);
    bytes.push_back(0x55);
    Write(buffer, bytes);
    EXPECT_EQ(buffer.Buffered(), 3u);
    // The three stray bytes of the previous write were not kept: joined with these three they
    // would have completed a four-byte frame and raised the count to 4.
    buffer.Write(bytes.data(), 3);
    EXPECT_EQ(buffer.Buffered(), 3u);

    // An output shorter than a frame gets zeros and consumes nothing; a trailing partial output frame
    // is left at zero.
    std::vector<std::int16_t> tiny(1, 99);
    buffer.Render(tiny);
    EXPECT_EQ(tiny[0], 0);
    EXPECT_EQ(buffer.Buffered(), 3u);
    // Five samples hold two stereo frames and one spare, so two of the three buffered frames are
    // consumed.
    std::vector<std::int16_t> odd(5, 99);
    buffer.Render(odd);
    EXPECT_EQ(buffer.Buffered(), 1u);
    EXPECT_EQ(odd[4], 0);
}

TEST(PcmBufferTest, SixChannelFramesStayTogether) {
    PcmBuffer buffer;
    buffer.Configure(48000, 6, 1);
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 6 * 300; ++i) {
        // Each sample holds its own index, so a swapped channel or a shifted frame changes the
        // output.
        samples.push_back(static_cast<std::int16_t>(i));
    }
    buffer.Write(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2);
    EXPECT_EQ(buffer.Buffered(), 300u);
    std::vector<std::int16_t> out(6 * 300);
    buffer.Render(out);
    for (int i = 6 * 240; i < 6 * 300; ++i) {  // after the 240-frame fade-in
        ASSERT_EQ(out[i], i);
    }
}

TEST(PcmBufferTest, FlushReturnsToSilenceAndKeepsTheUnderrunCount) {
    PcmBuffer buffer;
    buffer.Configure(8000, 2, 10);
    Write(buffer, Ramp(3000, 10));
    Render(buffer, 20);  // plays and underruns once
    Write(buffer, Ramp(3000, 50));
    // 50 frames pass the prebuffer of 10, and rendering 20 leaves 30 queued. The flush below
    // therefore interrupts active playback.
    Render(buffer, 20);
    ASSERT_EQ(buffer.Underruns(), 1u);
    ASSERT_FALSE(buffer.Waiting());

    buffer.Flush();
    EXPECT_EQ(buffer.Buffered(), 0u);
    EXPECT_EQ(buffer.ReadIndex(), 0u);
    EXPECT_TRUE(buffer.Waiting());
    EXPECT_EQ(buffer.Underruns(), 1u);
    // No fade-out of what was playing: silence straight away, and no new underrun.
    for (const std::int16_t sample : Render(buffer, 100)) {
        ASSERT_EQ(sample, 0);
    }
    EXPECT_EQ(buffer.Underruns(), 1u);
    Write(buffer, Ramp(200, 10));
    const std::vector<std::int16_t> out = Render(buffer, 10);
    EXPECT_EQ(out[0], 0);
    // Playback begins again with a fade-in from the first frame after the flush: 209 x 9 / 40 is
    // 47.
    EXPECT_EQ(out[2 * 9], 209 * 9 / 40);
}

}  // namespace
