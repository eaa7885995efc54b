// The lookup payload compiled into the program and its decoding: the built-in text gives both textures in
// the channel layout the shaders read, and damaged texts (built here with zlib itself) give nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/SmaaLookupData.h"
#include "tests/frelk/wexor/passes/support/SmaaPayloadText.h"

namespace {

using Frelk::Wexor::DecodeSmaaLookupData;
using Frelk::Wexor::kSmaaLookupRgbaZlibBase64;
using Frelk::Wexor::SmaaLookupData;
using wexor::test::Base64;
using wexor::test::ZlibBase64;

// Texel `x`, `y` of a texture `width` texels wide, channel `c`.
std::uint8_t Texel(const std::vector<std::uint8_t>& texture, std::uint32_t width, std::uint32_t x, std::uint32_t y,
                   std::uint32_t c) {
    return texture[(std::size_t{y} * width + x) * 4 + c];
}

TEST(SmaaLookupData, TheBuiltInPayloadGivesBothTexturesInTheirChannelLayout) {
    const SmaaLookupData data = DecodeSmaaLookupData();
    ASSERT_TRUE(data.Valid());
    ASSERT_EQ(data.area.size(), 358400u);
    ASSERT_EQ(data.search.size(), 4096u);
    std::size_t areaValues = 0;
    for (std::size_t texel = 0; texel < data.area.size() / 4; ++texel) {
        ASSERT_EQ(data.area[texel * 4 + 2], 0u) << "area texel " << texel;
        ASSERT_EQ(data.area[texel * 4 + 3], 255u) << "area texel " << texel;
        areaValues += data.area[texel * 4] != 0 || data.area[texel * 4 + 1] != 0;
    }
    std::size_t searchValues = 0;
    for (std::size_t texel = 0; texel < data.search.size() / 4; ++texel) {
        ASSERT_EQ(data.search[texel * 4 + 1], 0u) << "search texel " << texel;
        ASSERT_EQ(data.search[texel * 4 + 2], 0u) << "search texel " << texel;
        ASSERT_EQ(data.search[texel * 4 + 3], 255u) << "search texel " << texel;
        searchValues += data.search[texel * 4] != 0;
    }
    // Not a texture of zeros: lines with crossing edges have area, and searches that overshoot correct.
    EXPECT_GT(areaValues, 1000u);
    EXPECT_GT(searchValues, 0u);
}

TEST(SmaaLookupData, LinesWithoutCrossingEdgesHaveNoArea) {
    const SmaaLookupData data = DecodeSmaaLookupData();
    ASSERT_TRUE(data.Valid());
    struct Cell {
        const char* name;
        std::uint32_t left, top, size;
    };
    // Every subsample block: the orthogonal cell of code 0 at both ends, and the diagonal one of bits 0.
    for (std::uint32_t block = 0; block < 7; ++block) {
        for (const Cell& cell : {Cell{"orthogonal", 0, block * 80, 16}, Cell{"diagonal", 80, block * 80, 20}}) {
            for (std::uint32_t y = cell.top; y < cell.top + cell.size; ++y) {
                for (std::uint32_t x = cell.left; x < cell.left + cell.size; ++x) {
                    ASSERT_EQ(Texel(data.area, 160, x, y, 0), 0u) << cell.name << " " << x << "," << y;
                    ASSERT_EQ(Texel(data.area, 160, x, y, 1), 0u) << cell.name << " " << x << "," << y;
                }
            }
        }
    }
    // A line ending in a crossing edge on one side covers area on that side right next to it.
    EXPECT_GT(Texel(data.area, 160, 3 * 16, 0, 0), 0u);
    EXPECT_EQ(Texel(data.area, 160, 3 * 16, 0, 1), 0u);
    EXPECT_GT(Texel(data.area, 160, 1 * 16, 0, 1), 0u);
    EXPECT_EQ(Texel(data.area, 160, 1 * 16, 0, 0), 0u);
}

TEST(SmaaLookupData, TheDecodingSkipsWhitespaceAndStopsAtPaddingOrAForeignCharacter) {
    const std::string payload(kSmaaLookupRgbaZlibBase64);
    std::string spaced;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        spaced += payload[i];
        if (i % 61 == 0) {
            spaced += i % 2 ? "\r\n" : " \t";
        }
    }
    const SmaaLookupData builtIn = DecodeSmaaLookupData();
    ASSERT_TRUE(builtIn.Valid());
    // Text after the end of the stream is never read: "=" or a foreign character ends the text first.
    for (const std::string& text : {spaced, payload + "=AAAA", payload + "*AAAA", payload + "\n"}) {
        const SmaaLookupData data = DecodeSmaaLookupData(text);
        ASSERT_TRUE(data.Valid());
        EXPECT_EQ(data.area, builtIn.area);
        EXPECT_EQ(data.search, builtIn.search);
    }
}

TEST(SmaaLookupData, DamagedPayloadsGiveNothing) {
    const std::string payload(kSmaaLookupRgbaZlibBase64);
    // Inserted at a group boundary, so a decoder that skipped the character would read the whole payload.
    const std::size_t middle = payload.size() / 8 * 4;
    const std::string foreign = payload.substr(0, middle) + "*" + payload.substr(middle);
    const std::string padding = payload.substr(0, middle) + "=" + payload.substr(middle);
    std::string flipped = payload;
    flipped[flipped.size() / 3] = flipped[flipped.size() / 3] == 'A' ? 'B' : 'A';
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"only whitespace", " \n\t\r"},
        {"cut short", payload.substr(0, payload.size() / 2)},
        {"last character missing", payload.substr(0, payload.size() - 1)},
        {"foreign character inside", foreign},
        {"padding inside", padding},
        {"padding first", "=" + payload},
        {"one character changed", flipped},
        {"not zlib", Base64(std::vector<std::uint8_t>(64, 0x5a))},
        {"inflates to less", ZlibBase64(std::vector<std::uint8_t>(362495, 0))},
        {"inflates to more", ZlibBase64(std::vector<std::uint8_t>(362497, 0))},
        {"inflates to 100 bytes", ZlibBase64(std::vector<std::uint8_t>(100, 0))},
    };
    for (const auto& c : cases) {
        const SmaaLookupData data = DecodeSmaaLookupData(c.text);
        EXPECT_FALSE(data.Valid()) << c.name;
        EXPECT_TRUE(data.area.empty()) << c.name;
        EXPECT_TRUE(data.search.empty()) << c.name;
    }
    // The control: the same construction at the right size decodes.
    EXPECT_TRUE(DecodeSmaaLookupData(ZlibBase64(std::vector<std::uint8_t>(362496, 7))).Valid());
}

}  // namespace
