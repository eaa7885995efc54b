// CityHash64 against a reference table of CityHash 1.1 made by an independent implementation (see
// make-city-hash-table.sh beside this file): every length from 0 to 130 bytes, so each length class
// (0, 1..3, 4..7, 8..16, 17..32, 33..64, one block and the tail, two blocks) is met, long inputs of many
// blocks, runs of the pattern that start off its 8-byte boundaries, and the span form.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/texture_packs/VavareCityHash.h"

namespace {

// make-city-hash-table.sh: CityHash64 of the first N pattern bytes, row N.
constexpr std::array<std::uint64_t, 131> kReference = {
    0x9ae16a3b2f90404fULL,  // 0
    0x8aa334f91c5bc106ULL,  // 1
    0xddcf873d024ed0c5ULL,  // 2
    0xf9b7aa01c03550eaULL,  // 3
    0xd8d503003c461469ULL,  // 4
    0x16ff9538420ed51fULL,  // 5
    0x8024d1e71dfb4cf1ULL,  // 6
    0x09152394440cacf1ULL,  // 7
    0xddbab18b55be8b4cULL,  // 8
    0xfe326ef139382fc3ULL,  // 9
    0x8b59c3857143a761ULL,  // 10
    0x3bc4cc9ce66dd6a6ULL,  // 11
    0xbc577c5248046a15ULL,  // 12
    0xa6924f769a8a570eULL,  // 13
    0xe229f4f4f96745b3ULL,  // 14
    0xad3335605252f371ULL,  // 15
    0x4324066fc066958aULL,  // 16
    0x420fcc07532fff82ULL,  // 17
    0xccc63955b43f0ddfULL,  // 18
    0x0aa8a176e2e39dcaULL,  // 19
    0x4a416c942bf13457ULL,  // 20
    0x8c4282ad23252ab3ULL,  // 21
    0x6d0282202a9d98dbULL,  // 22
    0xcca9010704456b16ULL,  // 23
    0xf23380094952df45ULL,  // 24
    0x02f51fb97435dfc3ULL,  // 25
    0x051a3420caeba489ULL,  // 26
    0x19b55fb9d1dc61daULL,  // 27
    0x5d1cc7fb060a7e36ULL,  // 28
    0x82e0447283022808ULL,  // 29
    0xcf34a991d8976d22ULL,  // 30
    0xba034dd97c2d8a80ULL,  // 31
    0xdbed531991fec30fULL,  // 32
    0xef6681fd6db64305ULL,  // 33
    0x68c26e4143d1fb36ULL,  // 34
    0x5c456759a44935c5ULL,  // 35
    0xdc78c6620274feb5ULL,  // 36
    0xd106a1110242390bULL,  // 37
    0xb42d9536006a68aaULL,  // 38
    0xf56bf5b333adba58ULL,  // 39
    0x28518570f5270240ULL,  // 40
    0xbbf53224c552efdbULL,  // 41
    0x5687e4ea062c40a1ULL,  // 42
    0x86613bd09186ce99ULL,  // 43
    0xacdc87a7d8927e25ULL,  // 44
    0xb965b5d1ed83ca5bULL,  // 45
    0xfc6f7209680f908eULL,  // 46
    0xbb1feb992e8ac8dcULL,  // 47
    0x198ad6be1eb77b5dULL,  // 48
    0x83f10f36c4e9d0beULL,  // 49
    0xb634fa91d3e51361ULL,  // 50
    0xb39f4d05af9b242dULL,  // 51
    0xbdb7d1ce9b480e43ULL,  // 52
    0x10840e4e581da359ULL,  // 53
    0x377e0e8a185cbaebULL,  // 54
    0xebb46a445d903a46ULL,  // 55
    0xd6300ca4d84def4eULL,  // 56
    0xaced03df18dfa346ULL,  // 57
    0xfd45fc7bcbf4d738ULL,  // 58
    0x54559b67e0677b1aULL,  // 59
    0x4fa5547b6841c6b9ULL,  // 60
    0x600ce684091846d6ULL,  // 61
    0xdcd0ccb79f435239ULL,  // 62
    0x9d5b440b4e0512d2ULL,  // 63
    0xc1668251ccfeb6adULL,  // 64
    0x95fa9a515aa626a0ULL,  // 65
    0x2e5951d547125f8bULL,  // 66
    0xfdec9417d42c0947ULL,  // 67
    0x31566a3dcd6d6260ULL,  // 68
    0x373d760d05d87d2dULL,  // 69
    0xc65861a64d7b88a8ULL,  // 70
    0x5e2c9a9f54ca76a4ULL,  // 71
    0x20be0841e64c502dULL,  // 72
    0x82ef913890527398ULL,  // 73
    0xced4ecd10a95265cULL,  // 74
    0x643620f8deefe8fcULL,  // 75
    0x15b48ed58541eee3ULL,  // 76
    0xa19506e46baa98ffULL,  // 77
    0x0ccdbc50e6d74f7eULL,  // 78
    0xf0ffbe4fe52c2704ULL,  // 79
    0x34d20553dec5fa4fULL,  // 80
    0x78b59262bff75b1dULL,  // 81
    0x0afc0a84c97c9672ULL,  // 82
    0xa4b27bfe2fc95290ULL,  // 83
    0x02571d1ccb3735b3ULL,  // 84
    0x3f3560f235c366beULL,  // 85
    0x4e37cbfaa0eabf99ULL,  // 86
    0x1639de7007fafe65ULL,  // 87
    0xa2510e15426214ccULL,  // 88
    0x94fe202509c92d5bULL,  // 89
    0x9967c58994552b28ULL,  // 90
    0xaa0bc7d597a831f0ULL,  // 91
    0xe128c5b5655f13b2ULL,  // 92
    0x83818d99eac17982ULL,  // 93
    0x539b1c0c8f936929ULL,  // 94
    0x1e336bb2f4f3add5ULL,  // 95
    0x013879743d87e66aULL,  // 96
    0x94e90b1fb67bb062ULL,  // 97
    0x80eec656239e5b17ULL,  // 98
    0x2130ef2dd7d2310dULL,  // 99
    0xc3e8dc7263abed79ULL,  // 100
    0xd513b2f96b5eb9b5ULL,  // 101
    0xe48b59d80adc968dULL,  // 102
    0x4099482ac0706cafULL,  // 103
    0x9aeaffb623f9a804ULL,  // 104
    0x09ec95c756557959ULL,  // 105
    0x77d38ec55c33ee10ULL,  // 106
    0x16d0a52aceb96b86ULL,  // 107
    0xc5313a591e63ba71ULL,  // 108
    0xf6fae93b99da602cULL,  // 109
    0x28ceaa3a0aeeb742ULL,  // 110
    0x507eb95750bc4ff8ULL,  // 111
    0xc60935e9c24c68b5ULL,  // 112
    0x67a09111c958a8d2ULL,  // 113
    0x912c3bd8821e460cULL,  // 114
    0xc002825b872b5929ULL,  // 115
    0x2eb8e1ecc3e1f11bULL,  // 116
    0x765db8e2e248d0e9ULL,  // 117
    0x0c99e8f66c2f9dd7ULL,  // 118
    0xb3bcbda1b26c4b2dULL,  // 119
    0xc17f9621a2578e05ULL,  // 120
    0xa0cd41533dd757aaULL,  // 121
    0x47b074b6fc6f4c33ULL,  // 122
    0xea592ae84eb44796ULL,  // 123
    0x005aa2bc777de8bbULL,  // 124
    0x1e4f478621e0ca91ULL,  // 125
    0x7f5dfd70861d385eULL,  // 126
    0x4808959804a69558ULL,  // 127
    0x7bd923949706f676ULL,  // 128
    0xad38bff700f26c4dULL,  // 129
    0xdfcc88f31593b72cULL,  // 130
};

// make-city-hash-table.sh, second table: {start, length, CityHash64 of pattern bytes [start, start + length)}.
struct LongRow {
    // Offset into the shared pattern. The bytes are not generated anew from 0, so a row with start
    // 3 begins with the pattern's fourth byte.
    std::size_t start;
    // Start plus length must stay within the 65544 bytes the test generates, because taking a
    // subspan past the end is undefined.
    std::size_t length;
    std::uint64_t hash;
};
constexpr LongRow kLongReference[] = {
    {0, 256, 0x84a149df6ee134daULL},   {0, 1000, 0x82f6bde0c4c68d34ULL}, {0, 4096, 0x7f248697f4cc0470ULL},
    {0, 65536, 0x3b9d213a31f01ae2ULL}, {1, 100, 0x4e4d4d92489bb5bdULL},  {3, 33, 0xb4b7986cc33323bcULL},
    {7, 1000, 0x4db8af6533442944ULL},
};

// Both reference tables were computed from exactly these bytes, so changing the formula
// invalidates every row. A longer pattern begins with the shorter one, which lets one buffer serve
// all lengths.
std::vector<std::uint8_t> Pattern(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The factor is odd, so the low byte takes all 256 values before it repeats: 13, 180, 91
        // and so on. Neighbouring 64-byte blocks therefore differ, and a hash that mixed up their
        // order would not go unnoticed.
        bytes[i] = static_cast<std::uint8_t>((i * 167 + 13) & 0xFF);
    }
    return bytes;
}

TEST(VavareCityHashTest, EveryLengthUpTo130MatchesTheReference) {
    // Row 0 is the empty input, so 131 rows need only 130 bytes.
    const std::vector<std::uint8_t> bytes = Pattern(kReference.size() - 1);
    // The length is also the row index. Going through every length covers both sides of each
    // change of method, such as 16 and 17, 64 and 65, or 128 and 129, where a wrong comparison
    // would send an input down the wrong path.
    for (std::size_t length = 0; length < kReference.size(); ++length) {
        EXPECT_EQ(Frelk::Renderer::ContentHashDetail::CityHash64(bytes.data(), length), kReference[length])
            << "length " << length;
    }
}

// Many 64-byte blocks, and pattern runs that start off any 8-byte boundary of the pattern itself.
TEST(VavareCityHashTest, LongInputsAndUnalignedStartsMatchTheReference) {
    // The longest row ends at 65536 and the rows with an offset end far earlier, so the extra 8
    // bytes leave room for starts up to 8 at full length.
    const std::vector<std::uint8_t> bytes = Pattern(65536 + 8);
    for (const LongRow& row : kLongReference) {
        // The subspan shares the buffer, so the start also moves the address that is read: {3, 33}
        // hashes bytes 3 to 35 in place, without copying them to an aligned buffer.
        EXPECT_EQ(Wexor::Renderer::VavareCityHash64(std::span(bytes).subspan(row.start, row.length)), row.hash)
            << "start " << row.start << " length " << row.length;
    }
}

TEST(VavareCityHashTest, SpanFormAndUnalignedLoadsAgree) {
    // The same bytes one byte into a buffer: loads at odd addresses must read little-endian values.
    const std::vector<std::uint8_t> bytes = Pattern(kReference.size() - 1);
    // One byte longer, so the full 130 bytes still fit after the shift.
    std::vector<std::uint8_t> shifted(bytes.size() + 1);
    // Byte 0 keeps its zero and lies outside the view; reading from the buffer's start instead
    // would change the hash of every length above 0.
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
    // One length each from the empty, 4..7, 17..32 and 33..64 classes, and one long enough for two
    // blocks.
    for (std::size_t length : {std::size_t{0}, std::size_t{7}, std::size_t{31}, std::size_t{64}, std::size_t{130}}) {
        const std::span<const std::uint8_t> view(shifted.data() + 1, length);
        // The content equals the first bytes of the unshifted pattern, so the table for the
        // pointer form holds for the span form too, and a result that depended on the address
        // would differ from it.
        EXPECT_EQ(Wexor::Renderer::VavareCityHash64(view), kReference[length]) << "length " << length;
    }
    // A null pointer is accepted with length 0 and gives the same value as row 0, so the empty
    // case must return before reading any byte.
    EXPECT_EQ(Frelk::Renderer::ContentHashDetail::CityHash64(nullptr, 0), 0x9ae16a3b2f90404fULL);
}

}  // namespace
