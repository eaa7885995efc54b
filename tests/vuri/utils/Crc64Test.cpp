// CRC-64 against a bit-at-a-time reference and known check values.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vuri/utils/Crc64.h"

namespace {

// Independent bit-at-a-time computation over the same polynomial (no table).
std::uint64_t BitwiseRegister(const std::string& bytes, std::uint64_t reg) {
    for (const unsigned char byte : bytes) {
        // The register shifts left, so each byte enters at the top eight bits and its highest bit
        // is handled first.
        reg ^= static_cast<std::uint64_t>(byte) << 56;
        for (int bit = 0; bit < 8; ++bit) {
            // The top bit is tested before the shift discards it. With byte 0x01 and a zero
            // register, seven shifts bring the bit to the top and the eighth drops it, leaving
            // just the polynomial, which is table entry 1.
            reg = (reg >> 63) != 0 ? (reg << 1) ^ 0x42F0E1EBA9EA3693ULL : reg << 1;
        }
    }
    return reg;
}

TEST(Crc64Test, TableMatchesThePolynomial) {
    EXPECT_EQ(CRC64_Table[0], 0u);
    EXPECT_EQ(CRC64_Table[1], 0x42F0E1EBA9EA3693ULL);
    EXPECT_EQ(CRC64_Table[255], 0x9AFCE626CE85B507ULL);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(CRC64_Table[i], BitwiseRegister(std::string(1, static_cast<char>(i)), 0)) << i;
    }
}

TEST(Crc64Test, KnownValues) {
    EXPECT_EQ(CRC64(""), 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(CRC64("123456789"), 0x9D13A61C0E5B0FF5ULL);
    EXPECT_EQ(CRC64("abc"), 0xFB747EC5060B68FDULL);
    // The lower-case function returns the complement of the upper-case one: 0xFB74... above
    // becomes 0x048B... here.
    EXPECT_EQ(crc64("abc", 3), 0x048B813AF9F49702ULL);
    EXPECT_EQ(crc64("123456789", 9), 0x62EC59E3F1A4F00AULL);  // CRC-64/WE check value
    EXPECT_EQ(crc64("", 0), 0u);
}

TEST(Crc64Test, AgreesWithBitwiseComputation) {
    const std::string samples[] = {"a", "textures/Link.png", "Sounds\\A.wav", "mods/../x", std::string(1000, '\xFF')};
    for (const std::string& sample : samples) {
        EXPECT_EQ(CRC64(sample.c_str()), BitwiseRegister(sample, ~0ULL)) << sample.substr(0, 20);
        // Both functions start from all ones; this one also inverts the final register.
        EXPECT_EQ(crc64(sample.data(), sample.size()), ~BitwiseRegister(sample, ~0ULL));
    }
    // update_crc64 continues a register without complementing it first.
    const std::uint64_t reg = BitwiseRegister("abc", ~0ULL);
    EXPECT_EQ(update_crc64("def", 3, reg), ~BitwiseRegister("abcdef", ~0ULL));
    // Even with no bytes to add, the result is inverted, so it cannot be passed straight back in
    // as a register.
    EXPECT_EQ(update_crc64("", 0, 0x1234), ~0x1234ULL);
}

TEST(Crc64Test, PathsAreHashedExactlyAsStored) {
    EXPECT_NE(CRC64("Textures/a.png"), CRC64("textures/a.png"));
    EXPECT_NE(CRC64("textures/a.png"), CRC64("textures\\a.png"));
}

}  // namespace
