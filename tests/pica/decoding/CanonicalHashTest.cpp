#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace {

using namespace WexorNativeGame;

constexpr std::uint64_t kPrime = 0x100000001b3ull;

// The stream definition taken literally: one multiplication per byte.
std::uint64_t ByteLoop(std::uint64_t state, const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t b : bytes) {
        state = (state ^ b) * kPrime;
    }
    return state;
}

void PushLittleEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Mostly zeros, as register files and tables are, so the shortcuts run often.
TEST(PicaCanonicalHashBuilder, ShortcutsEqualTheByteLoopOnRandomStreams) {
    std::mt19937_64 random(0x5eed);
    for (int round = 0; round < 200; ++round) {
        const std::uint64_t seed = random();
        CanonicalHashBuilder builder{seed};
        std::vector<std::uint8_t> bytes;
        for (int item = 0; item < 64; ++item) {
            const std::uint64_t value = random() % 3 == 0 ? random() : 0;
            switch (random() % 6) {
                case 0:
                    builder.Append8(static_cast<std::uint8_t>(value));
                    PushLittleEndian(bytes, value, 1);
                    break;
                case 1:
                    builder.Append16(static_cast<std::uint16_t>(value));
                    PushLittleEndian(bytes, value, 2);
                    break;
                case 2:
                    builder.Append32(static_cast<std::uint32_t>(value));
                    PushLittleEndian(bytes, value, 4);
                    break;
                case 3:
                    builder.Append64(value);
                    PushLittleEndian(bytes, value, 8);
                    break;
                default: {
                    std::vector<std::uint8_t> run(random() % 40);
                    for (auto& b : run) {
                        b = random() % 4 == 0 ? static_cast<std::uint8_t>(random()) : 0;
                    }
                    builder.AppendBytes(run);
                    bytes.insert(bytes.end(), run.begin(), run.end());
                    break;
                }
            }
        }
        ASSERT_EQ(builder.state, ByteLoop(seed, bytes)) << "round " << round;
        ASSERT_EQ(HashWexorPicaCanonicalBytes(bytes),
                  FinishWexorPicaCanonicalHash(ByteLoop(0x14650fb0739d0383ull, bytes)));
    }
}

// Long, mostly-zero runs as the lighting tables are: whole zero blocks of 64 bytes, a block with one
// nonzero byte at its first, last or a middle position, a run ending part-way through a block, and a run
// starting off an 8-byte boundary.
TEST(PicaCanonicalHashBuilder, ZeroBlocksOfLongRunsEqualTheByteLoop) {
    struct Case {
        std::size_t size;
        std::size_t offset;  // where the run starts in its buffer
        std::vector<std::size_t> nonzero;
    };
    const Case cases[] = {
        {0, 0, {}},     {63, 0, {}},     {64, 0, {}},        {64, 0, {0}},   {64, 0, {63}},      {65, 0, {64}},
        {128, 0, {70}}, {129, 3, {128}}, {200, 5, {7, 190}}, {24576, 0, {}}, {24576, 0, {3072}}, {24576, 1, {0, 24575}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buffer(c.offset + c.size);
        for (const std::size_t at : c.nonzero) {
            buffer[c.offset + at] = static_cast<std::uint8_t>(0x5A + at);
        }
        const std::vector<std::uint8_t> run(buffer.begin() + static_cast<std::ptrdiff_t>(c.offset), buffer.end());
        CanonicalHashBuilder builder;
        builder.AppendBytes(std::span<const std::uint8_t>(buffer).subspan(c.offset));
        EXPECT_EQ(builder.state, ByteLoop(kWexorPicaCanonicalHashBasis, run)) << c.size << " at " << c.offset;
    }
}

// The inverse of the prime modulo 2^64 (Newton's iteration), to steer a stream onto a chosen state.
std::uint64_t InversePrime() {
    std::uint64_t inverse = kPrime;
    for (int i = 0; i < 6; ++i) {
        inverse *= 2 - kPrime * inverse;
    }
    return inverse;
}

TEST(PicaCanonicalHashBuilder, FinishNeverYieldsZero) {
    ASSERT_EQ(InversePrime() * kPrime, 1u);
    struct Case {
        std::uint64_t target;  // the stream state after one byte
        std::uint64_t id;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{0xffffffffffffffffull, 0xffffffffffffffffull}}) {
        // A seed whose stream reaches `target` with the byte 0x5A.
        CanonicalHashBuilder builder{(c.target * InversePrime()) ^ 0x5A};
        builder.Append8(0x5A);
        EXPECT_EQ(builder.state, c.target);
        EXPECT_EQ(builder.Finish(), c.id) << c.target;
    }
}

TEST(PicaCanonicalId, TextIsZeroPaddedLowerCaseHex) {
    EXPECT_EQ(FormatWexorPicaCanonicalId(1), "0x0000000000000001");
    EXPECT_EQ(FormatWexorPicaCanonicalId(0xffffffffffffffffull), "0xffffffffffffffff");
    EXPECT_EQ(FormatWexorPicaCanonicalId(0x14650fb0739d0383ull), "0x14650fb0739d0383");
    EXPECT_EQ(FormatWexorPicaCanonicalId(0xABCDEF0000000000ull), "0xabcdef0000000000");
}

}  // namespace
