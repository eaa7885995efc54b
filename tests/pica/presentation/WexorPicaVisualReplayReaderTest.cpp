// The replay reader's three reads that draw plans depend on, at their edges: a length-prefixed block, a
// float taken as its bit pattern, and a texture state in its basic and extended forms.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/presentation/WexorPicaVisualReplayStream.h"

namespace {

using WexorNativeGame::WexorPicaTextureState;
using WexorNativeGame::VisualReplay::kMaxDataBytes;
using WexorNativeGame::VisualReplay::Reader;
using WexorNativeGame::VisualReplay::ReadTextureState;

// Builds a stored block: a 32-bit length, low byte first, then `following` filler bytes. The two
// numbers are independent, so a case can claim more bytes than it supplies; length 10 with 9
// following gives 13 bytes in which the claim is one too high.
std::vector<std::uint8_t> LengthPrefixed(std::uint32_t length, std::size_t following) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length >> 16),
                                       static_cast<std::uint8_t>(length >> 24)};
    // Growing the vector keeps the four length bytes and writes 0xA5 only into the new ones, so
    // `following` 0 leaves the bare length.
    bytes.resize(4 + following, 0xA5);
    return bytes;
}

TEST(WexorPicaVisualReplayReader, BytesNeverTrustALengthBeyondTheLimitOrTheBytesLeft) {
    struct Case {
        const char* name;
        std::uint32_t length;
        std::size_t following;
        bool read;
    };
    // The limit is inclusive, so the two 64 MiB cases supply exactly the bytes they claim. The
    // last one can therefore be refused only because of the limit, not because bytes are missing.
    const std::vector<Case> cases = {
        {"a length equal to the bytes left", 9, 9, true},
        {"an empty block", 0, 0, true},
        {"a length one above the bytes left", 10, 9, false},
        {"the largest length with nothing after it", 0xFFFFFFFFu, 0, false},
        {"64 MiB", kMaxDataBytes, kMaxDataBytes, true},
        {"one byte above 64 MiB, all of it present", kMaxDataBytes + 1, kMaxDataBytes + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> stream = LengthPrefixed(c.length, c.following);
        Reader reader(stream);
        // The block starts with three old bytes. In the empty case its size must then become 0,
        // which shows that the read replaces the contents and does not append to them.
        std::vector<std::uint8_t> block = {1, 2, 3};
        EXPECT_EQ(reader.Bytes(block, kMaxDataBytes), c.read);
        // After a refusal only the result is checked; the block and the read position are left
        // open here.
        if (c.read) {
            EXPECT_EQ(block.size(), c.length);
            EXPECT_EQ(reader.Remaining(), 0u);
        }
    }
    // Three length bytes are not a length.
    const std::vector<std::uint8_t> truncated = {0, 0, 0};
    Reader reader(truncated);
    std::vector<std::uint8_t> block;
    EXPECT_FALSE(reader.Bytes(block, kMaxDataBytes));
}

TEST(WexorPicaVisualReplayReader, FloatIsFourLittleEndianBytesKeptAsTheirBitPattern) {
    // Low byte first, these four bytes form 0x7FC00001, a quiet NaN with its lowest payload bit
    // set.
    const std::vector<std::uint8_t> nan = {0x01, 0x00, 0xC0, 0x7F};
    Reader reader(nan);
    float value = 0.0f;
    ASSERT_TRUE(reader.Float(value));
    // A NaN compares unequal even to itself, so the bits are compared. A conversion that
    // normalised the NaN would lose the final 1 and show up here.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), 0x7FC00001u);
    EXPECT_EQ(reader.Remaining(), 0u);

    const std::vector<std::uint8_t> three = {0x00, 0x00, 0x80};
    Reader shorter(three);
    EXPECT_FALSE(shorter.Float(value));
}

// A texture state as stored: enabled, 64 x 32 at 0x18123400, format 12, type 2, wraps 2 and 3, min and
// mag filters linear; extended: mip filter linear, LOD bias -32, mip levels 1 to 4.
std::vector<std::uint8_t> StoredTextureState(bool extended) {
    // By offset: 0 enabled, 1 and 2 width, 3 and 4 height, 5 to 8 address, 9 format, 10 type, 11
    // and 12 wraps, 13 and 14 filters. That makes 15 bytes, and the refusal cases below rely on
    // these offsets.
    std::vector<std::uint8_t> bytes = {1, 64, 0, 32, 0, 0x00, 0x34, 0x12, 0x18, 12, 2, 2, 3, 1, 1};
    if (extended) {
        // 0xE0, 0xFF is 0xFFE0 low byte first, which is -32 as a signed 16-bit number. These five
        // bytes bring the extended form to 20.
        bytes.insert(bytes.end(), {1, 0xE0, 0xFF, 1, 4});
    }
    return bytes;
}

// The address, mip filter, LOD bias and mip levels set here differ from the stored ones, so a
// field that was read can be told from one that was left alone.
WexorPicaTextureState GivenState() {
    WexorPicaTextureState state;
    state.physical_address = 0xDEADBEEF;
    state.mip_linear = false;
    state.lod_bias_raw = 77;
    state.min_mip_level = 6;
    state.max_mip_level = 7;
    return state;
}

TEST(WexorPicaVisualReplayReader, TextureStateReadsExactlyItsFormAndKeepsWhatTheBasicFormLacks) {
    // With bytes left behind the state, a read that goes too far would still succeed; the count of
    // remaining bytes is what exposes it.
    const std::vector<std::uint8_t> trailer = {0xEE, 0xEE, 0xEE};
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended" : "basic");
        std::vector<std::uint8_t> stream = StoredTextureState(extended);
        stream.insert(stream.end(), trailer.begin(), trailer.end());
        Reader reader(stream);
        WexorPicaTextureState state = GivenState();
        ASSERT_TRUE(ReadTextureState(reader, state, extended));
        EXPECT_EQ(reader.Remaining(), trailer.size());
        EXPECT_EQ(stream.size() - reader.Remaining(), extended ? 20u : 15u);
        EXPECT_TRUE(state.enabled);
        EXPECT_EQ(state.width, 64u);
        EXPECT_EQ(state.height, 32u);
        EXPECT_EQ(state.physical_address, 0x18123400u);
        EXPECT_EQ(static_cast<unsigned>(state.format), 12u);
        EXPECT_EQ(static_cast<unsigned>(state.type), 2u);
        EXPECT_EQ(state.wrap_s, 2u);
        EXPECT_EQ(state.wrap_t, 3u);
        EXPECT_TRUE(state.min_linear);
        EXPECT_TRUE(state.mag_linear);
        // The basic form has no mip fields, so the caller's values must survive: the bias stays 77
        // there and becomes -32 in the extended form.
        const WexorPicaTextureState given = GivenState();
        EXPECT_EQ(state.mip_linear, extended ? true : given.mip_linear);
        EXPECT_EQ(state.lod_bias_raw, extended ? -32 : given.lod_bias_raw);
        EXPECT_EQ(state.min_mip_level, extended ? 1u : given.min_mip_level);
        EXPECT_EQ(state.max_mip_level, extended ? 4u : given.max_mip_level);
    }
}

TEST(WexorPicaVisualReplayReader, TextureStateRefusals) {
    struct Case {
        const char* name;
        std::size_t offset;  // of the byte set to `value`; SIZE_MAX: none
        std::uint8_t value;
        std::size_t length;  // bytes offered of the extended form
        bool extended;
    };
    // The flag cases offer all 20 bytes, even for the basic form, so they are refused for the
    // flag's value and not for a shortage. The last two leave the bytes valid and cut one off the
    // end.
    const std::vector<Case> cases = {
        {"enabled byte 2", 0, 2, 20, false},
        {"min filter byte 2", 13, 2, 20, false},
        {"mag filter byte 255", 14, 255, 20, true},
        {"mip filter byte 2", 15, 2, 20, true},
        {"one byte short of the basic form", SIZE_MAX, 0, 14, false},
        {"one byte short of the extended form", SIZE_MAX, 0, 19, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extended form serves the basic cases too, because its first 15 bytes are the basic
        // form.
        std::vector<std::uint8_t> stream = StoredTextureState(true);
        // SIZE_MAX marks a case without a changed byte and must not be used as an index.
        if (c.offset != SIZE_MAX) {
            stream[c.offset] = c.value;
        }
        stream.resize(c.length);
        Reader reader(stream);
        WexorPicaTextureState state = GivenState();
        EXPECT_FALSE(ReadTextureState(reader, state, c.extended));
    }
    // A read that ends inside the address leaves it cleared, not as it was given.
    std::vector<std::uint8_t> stream = StoredTextureState(false);
    // Seven bytes hold the enabled flag, width and height, which take five, and two of the four
    // address bytes.
    stream.resize(7);
    Reader reader(stream);
    WexorPicaTextureState state = GivenState();
    EXPECT_FALSE(ReadTextureState(reader, state, false));
    EXPECT_EQ(state.physical_address, 0u);
}

}  // namespace
