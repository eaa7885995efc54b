#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaCanonicalStreamMemo.h"

namespace {

using namespace WexorNativeGame;

// The stream definition taken literally: one multiplication per byte.
std::uint64_t ByteLoop(std::uint64_t state, const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t b : bytes) {
        state = (state ^ b) * 0x100000001b3ull;
    }
    return state;
}

// Streams as the memo meets them: repeats, one byte changed in some chunk, growth and shrinking across
// chunk boundaries, a return to the stream before the last, a new seed, the empty stream.
TEST(PicaCanonicalStreamMemo, EveryStateEqualsTheByteLoop) {
    std::mt19937_64 random(0x3E3);
    CanonicalStreamMemo memo;
    std::vector<std::vector<std::uint8_t>> streams;
    std::vector<std::uint8_t> bytes(300);
    std::uint64_t seed = kWexorPicaCanonicalHashBasis;
    for (int step = 0; step < 2000; ++step) {
        switch (random() % 7) {
            case 0:
                break;
            case 1:
                if (!bytes.empty()) {
                    bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
                }
                break;
            case 2:
                bytes.resize(bytes.size() + random() % 130, static_cast<std::uint8_t>(random()));
                break;
            case 3:
                bytes.resize(bytes.size() - std::min<std::size_t>(bytes.size(), random() % 130));
                break;
            case 4:
                if (streams.size() >= 2) {
                    bytes = streams[streams.size() - 2];
                }
                break;
            case 5:
                seed = random() % 2 == 0 ? kWexorPicaCanonicalHashBasis : random();
                break;
            default:
                bytes.clear();
                break;
        }
        streams.push_back(bytes);
        ASSERT_EQ(memo.State(seed, bytes), ByteLoop(seed, bytes)) << "step " << step;
    }
}

// Frames of draws as a title sends them: each frame the same streams in the same order, a few of them
// changed, so most are met again a frame later, long after they were the last. Large frames outgrow one
// generation of the memo (moving its streams to the older one and dropping the oldest), many small
// streams outgrow its count; every state still equals the byte loop.
TEST(PicaCanonicalStreamMemo, StreamsOfEarlierFramesAreFoundWithTheirOwnStates) {
    struct Case {
        int draws;
        std::size_t bytes;
    };
    for (const Case c : {Case{40, 300}, Case{1200, 6000}, Case{9000, 24}}) {
        std::mt19937_64 random(0x3E5 + c.draws);
        CanonicalStreamMemo memo;
        std::vector<std::vector<std::uint8_t>> frame(static_cast<std::size_t>(c.draws));
        for (std::vector<std::uint8_t>& stream : frame) {
            stream.resize(c.bytes);
            for (std::uint8_t& b : stream) {
                b = static_cast<std::uint8_t>(random());
            }
        }
        const std::uint64_t seeds[] = {kWexorPicaCanonicalHashBasis, 0x5EEDull};
        for (int round = 0; round < 5; ++round) {
            for (std::size_t i = 0; i < frame.size(); ++i) {
                if (random() % 20 == 0) {
                    frame[i][random() % c.bytes] ^= static_cast<std::uint8_t>(1 + random() % 255);
                }
                // Two kinds share nothing: the same bytes under the other seed are another stream.
                const std::uint64_t seed = seeds[(i + (round == 3 ? 1 : 0)) % 2];
                ASSERT_EQ(memo.State(seed, frame[i]), ByteLoop(seed, frame[i]))
                    << c.draws << " draws, round " << round << ", draw " << i;
            }
        }
    }
}

// A stream and the same bytes with a zero byte added (alike to any hash that fills a short tail with
// zeros) keep their own states, however they alternate.
TEST(PicaCanonicalStreamMemo, AStreamAndItsZeroExtensionKeepTheirOwnStates) {
    const std::vector<std::uint8_t> shorter = {0x61, 0x62};
    const std::vector<std::uint8_t> longer = {0x61, 0x62, 0x00};
    const std::vector<std::uint8_t> other(100, 0x7F);
    CanonicalStreamMemo memo;
    for (const auto* stream : {&shorter, &other, &longer, &other, &shorter, &other, &longer, &shorter, &longer}) {
        ASSERT_EQ(memo.State(kWexorPicaCanonicalHashBasis, *stream), ByteLoop(kWexorPicaCanonicalHashBasis, *stream));
    }
}

// The recorder keeps what the builder hashes, append for append, and gives up past its room.
TEST(PicaCanonicalStreamMemo, RecorderHoldsTheBuildersStreamAndMarksAnOverflow) {
    std::mt19937_64 random(0x3E4);
    CanonicalStreamRecorder recorder;
    CanonicalHashBuilder builder;
    const std::array<float, 4> vector = {1.0f, -0.0f, 0.0f, 2.5f};
    const std::array<std::array<float, 4>, 2> vectors = {vector, vector};
    const std::uint32_t words[] = {0, 7, 0xFFFFFFFFu};
    const std::uint8_t raw[] = {0, 0, 0x53};
    for (int i = 0; i < 40; ++i) {
        const std::uint64_t value = random() % 3 == 0 ? 0 : random();
        recorder.Append8(static_cast<std::uint8_t>(value));
        builder.Append8(static_cast<std::uint8_t>(value));
        recorder.AppendBool(value % 2 == 0);
        builder.AppendBool(value % 2 == 0);
        recorder.Append16(static_cast<std::uint16_t>(value));
        builder.Append16(static_cast<std::uint16_t>(value));
        recorder.Append32(static_cast<std::uint32_t>(value));
        builder.Append32(static_cast<std::uint32_t>(value));
        recorder.Append64(value);
        builder.Append64(value);
        recorder.AppendFloat(static_cast<float>(value % 100) - 50.0f);
        builder.AppendFloat(static_cast<float>(value % 100) - 50.0f);
        recorder.AppendFloats(vector);
        builder.AppendFloats(vector);
        recorder.AppendFloatVectors(std::span<const std::array<float, 4>>(vectors));
        builder.AppendFloatVectors(std::span<const std::array<float, 4>>(vectors));
        recorder.AppendWords(words);
        builder.AppendWords(words);
        recorder.AppendBytes(raw);
        builder.AppendBytes(raw);
    }
    ASSERT_FALSE(recorder.Overflowed());
    CanonicalStreamMemo memo;
    EXPECT_EQ(memo.State(kWexorPicaCanonicalHashBasis, recorder.Bytes()), builder.state);

    const std::vector<std::uint8_t> block(CanonicalStreamRecorder::kCapacity - recorder.Bytes().size());
    recorder.AppendBytes(block);
    EXPECT_FALSE(recorder.Overflowed());
    recorder.Append8(1);
    EXPECT_TRUE(recorder.Overflowed());
    EXPECT_EQ(recorder.Bytes().size(), CanonicalStreamRecorder::kCapacity);
}

}  // namespace
