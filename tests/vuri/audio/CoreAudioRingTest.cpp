// The CoreAudio byte ring: capacity, whole-block queueing and silence padding.

#include <vector>

#include <gtest/gtest.h>

#include "vuri/audio/CoreAudioRing.h"

namespace {

using Vuri::CoreAudioRing;

std::vector<std::uint8_t> Pattern(std::size_t bytes, std::uint8_t seed) {
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return data;
}

TEST(CoreAudioRingTest, HoldsSixThousandFramesOfTheChannelCount) {
    CoreAudioRing ring;
    ring.Allocate(2);
    EXPECT_EQ(ring.Size(), 24000u);
    ring.Allocate(6);
    EXPECT_EQ(ring.Size(), 72000u);
    ring.Free();
    EXPECT_EQ(ring.Size(), 0u);
    EXPECT_FALSE(ring.Write(Pattern(4, 0).data(), 4));  // nothing fits a freed ring
    EXPECT_EQ(ring.BufferedFrames(), 0);
}

TEST(CoreAudioRingTest, QueuesBlocksSmallerThanTheFreeSpaceAndDropsTheRest) {
    CoreAudioRing ring;
    ring.Allocate(2);
    const std::vector<std::uint8_t> block = Pattern(640, 1);
    EXPECT_TRUE(ring.Write(block.data(), block.size()));
    EXPECT_EQ(ring.BufferedFrames(), 160);

    // The free space is now 23,360 bytes: a block that large is dropped whole, one byte less fits.
    const std::vector<std::uint8_t> exact = Pattern(23360, 2);
    EXPECT_FALSE(ring.Write(exact.data(), exact.size()));
    EXPECT_EQ(ring.QueuedBytes(), 640u);
    EXPECT_TRUE(ring.Write(exact.data(), exact.size() - 4));
    EXPECT_EQ(ring.QueuedBytes(), 23996u);

    std::vector<std::uint8_t> out(640);
    ring.Read(out.data(), out.size());
    EXPECT_EQ(out, block);
}

TEST(CoreAudioRingTest, ReadWrapsAndPadsWithSilence) {
    CoreAudioRing ring;
    ring.Allocate(2);
    std::vector<std::uint8_t> sink(20000);
    ASSERT_TRUE(ring.Write(Pattern(20000, 0).data(), 20000));
    ring.Read(sink.data(), sink.size());
    ASSERT_EQ(ring.QueuedBytes(), 0u);

    // An empty ring offers all of itself minus one byte; this block wraps past the end.
    const std::vector<std::uint8_t> wrapped = Pattern(23999, 9);
    EXPECT_FALSE(ring.Write(Pattern(24000, 9).data(), 24000));
    ASSERT_TRUE(ring.Write(wrapped.data(), wrapped.size()));
    std::vector<std::uint8_t> out(24100, 0xAA);
    ring.Read(out.data(), out.size());
    EXPECT_TRUE(std::equal(wrapped.begin(), wrapped.end(), out.begin()));
    for (std::size_t i = wrapped.size(); i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0) << i;
    }
    EXPECT_EQ(ring.QueuedBytes(), 0u);

    ASSERT_TRUE(ring.Write(Pattern(100, 3).data(), 100));
    ring.Clear();
    EXPECT_EQ(ring.QueuedBytes(), 0u);
    std::vector<std::uint8_t> silent(8, 0xAA);
    ring.Read(silent.data(), silent.size());
    EXPECT_EQ(silent, std::vector<std::uint8_t>(8, 0));
}

}  // namespace
