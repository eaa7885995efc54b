// Lookup-table entries, the write cursor, table ids and which tables each layer configuration reads.
#include "runtime/pica/lighting/PicaLightingLut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Frelk::Wexor;

// An entry is sign and magnitude, not two's complement: bits 0 to 11 hold the value over 4095,
// bits 12 to 22 the size of the difference over 2047, and bit 23 its sign. So 0x8027FF gives 2047
// / 4095 and -2 / 2047, and 0xFFF000 gives -2047 where two's complement would give -1.
TEST(PicaLightingLut, EntriesDecodeValueAndSignedDifference) {
    struct Case {
        std::uint32_t entry;
        float value;
        float difference;
        float raw;
    };
    const Case cases[] = {
        {0x800FFF, 1.0f, 0.0f, 0.0f},       // sign bit on a zero difference
        {0x7FF000, 0.0f, 1.0f, 2047.0f},    // largest positive difference
        {0xFFF000, 0.0f, -1.0f, -2047.0f},  // largest negative difference
        {0x001800, 2048.0f / 4095.0f, 1.0f / 2047.0f, 1.0f},
        {0x8027FF, 2047.0f / 4095.0f, -2.0f / 2047.0f, -2.0f},
        {0xFF000000, 0.0f, 0.0f, 0.0f},  // bits above 23 are not part of an entry
    };
    for (const Case& c : cases) {
        const PicaLightingLutEntry decoded = DecodePicaLightingLutEntry(c.entry);
        EXPECT_FLOAT_EQ(decoded.value, c.value) << std::hex << c.entry;
        EXPECT_FLOAT_EQ(decoded.difference, c.difference) << std::hex << c.entry;
        EXPECT_EQ(decoded.raw_difference, c.raw) << std::hex << c.entry;
    }
}

TEST(PicaLightingLut, WriteCursorKeepsEntryAndTable) {
    // Thirteen bits survive, eight of entry with five of table above them, so 0x2005 below loses
    // bit 13 and lands on table 0, entry 5.
    EXPECT_EQ(DecodePicaLightingLutWriteCursor(0xFFFFFFFFu), 0x1FFFu);
    EXPECT_EQ(DecodePicaLightingLutWriteCursor(0x17FFu) >> 8, 0x17u);    // table 23
    EXPECT_EQ(DecodePicaLightingLutWriteCursor(0x17FFu) & 0xFF, 0xFFu);  // entry 255
    EXPECT_EQ(DecodePicaLightingLutWriteCursor(0x2005u), 5u);
}

TEST(PicaLightingLut, TableIdsTwoAndSevenAndPastTwentyThreeNameNoTable) {
    // Covers the whole 8-bit range. Ids 24 to 31 still fit the cursor's five table bits, so they
    // have to be refused here.
    for (int id = 0; id < 256; ++id) {
        const bool expected = id <= 23 && id != 2 && id != 7;
        EXPECT_EQ(IsPicaLightingLutTableValid(static_cast<std::uint8_t>(id)), expected) << id;
    }
}

TEST(PicaLightingLut, EachConfigurationReadsItsOwnTables) {
    // Rows as the hardware's configuration table lists them: D0 D1 FR RB RG RR SP DA.
    const std::string rows[9] = {
        "10000111", "00100111", "11000101", "11100001", "11011111", "10111111", "11100111", "00000000", "11111111",
    };
    // The table id behind each of a row's first six characters. Id 2 is skipped, so the third
    // character, FR, is table 3; configuration 1, 00100111, reads tables 3 and 6 of these.
    const int columns[6] = {0, 1, 3, 4, 5, 6};
    for (int configuration = 0; configuration < 16; ++configuration) {
        // Configurations 9 to 15 have no row and must read nothing, as 7 does.
        const std::string row = configuration < 9 ? rows[configuration] : "00000000";
        const auto c = static_cast<std::uint8_t>(configuration);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(IsPicaLightingLutSamplerSupported(c, static_cast<std::uint8_t>(columns[k])), row[k] == '1')
                << "configuration " << configuration << " table " << columns[k];
        }
        for (int light = 0; light < 8; ++light) {
            EXPECT_EQ(IsPicaLightingLutSamplerSupported(c, static_cast<std::uint8_t>(8 + light)), row[6] == '1')
                << "configuration " << configuration << " spotlight " << light;
            EXPECT_EQ(IsPicaLightingLutSamplerSupported(c, static_cast<std::uint8_t>(16 + light)), row[7] == '1')
                << "configuration " << configuration << " distance " << light;
        }
        // These stay unread even in configuration 8, whose row is all ones.
        for (int id : {2, 7, 24, 255})
            EXPECT_FALSE(IsPicaLightingLutSamplerSupported(c, static_cast<std::uint8_t>(id))) << id;
    }
}

}  // namespace
