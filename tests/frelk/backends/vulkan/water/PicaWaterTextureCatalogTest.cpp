// The water texture catalog's strict parser, row by row, and its lookup: CR LF and a last line without LF
// are accepted, a trailing space only once on a data line, only lower-case hex without prefix up to 16
// digits, sizes below 65536 and flags up to 255; a header-only file is an empty catalog; duplicates stay.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaWaterTextureCatalog.h"

namespace {

using Frelk::RendererDuomar::PicaWaterTextureCatalog;

// Two tests pass literal texts to the catalog's Parse. The first runs a table that checks only
// acceptance and the number of entries, and the second checks the stored values, their order and
// what Find returns. The table's texts are built on this header constant, except the empty text
// and the one with another version number, so a change of the header has to be made here and in
// that one row.
constexpr const char* kHeader = "kestrowe-water-textures 1";

// A count of 0 and no count are different results: the header alone gives a catalog with 0
// entries, while an empty text gives no catalog at all.
struct Row {
    const char* label;
    std::string text;
    std::optional<std::size_t> entries;  // none: the parse fails
};

TEST(PicaWaterTextureCatalogTest, ParsesOnlyTheStrictForm) {
    const std::string h = kHeader;
    const Row rows[] = {
        {"CR LF header, last line without LF", h + "\r\n1a2b 64 32 1", 1},
        {"CR at the end of the last line", h + "\n1a2b 64 32 1\r", 1},
        {"empty lines are skipped", h + "\n\n1a2b 64 32 1\n\r\n", 1},
        {"header only", h, 0},
        {"header only with LF", h + "\n", 0},
        {"one trailing space on a data line", h + "\n1a2b 64 32 1 ", 1},
        {"16 hex digits", h + "\nffffffffffffffff 65535 65535 255", 1},
        {"6 decimal digits with zeros", h + "\n0 000064 000032 000001", 1},
        {"empty text", "", std::nullopt},
        {"header followed by a space", h + " \n1a2b 64 32 1", std::nullopt},
        {"another version", "kestrowe-water-textures 2\n", std::nullopt},
        {"two trailing spaces fail the file", h + "\n1a2b 64 32 1  \n0 1 1 1", std::nullopt},
        {"upper-case hex", h + "\n1A2B 64 32 1", std::nullopt},
        {"0x prefix", h + "\n0x1a2b 64 32 1", std::nullopt},
        {"17 hex digits", h + "\n0ffffffffffffffff 64 32 1", std::nullopt},
        {"width 65536", h + "\n1a2b 65536 32 1", std::nullopt},
        {"height 65536", h + "\n1a2b 64 65536 1", std::nullopt},
        {"flag 256", h + "\n1a2b 64 32 256", std::nullopt},
        {"7 decimal digits", h + "\n1a2b 0000064 32 1", std::nullopt},
        {"two spaces between fields", h + "\n1a2b  64 32 1", std::nullopt},
        {"a leading space", h + "\n 1a2b 64 32 1", std::nullopt},
        {"a missing field", h + "\n1a2b 64 32", std::nullopt},
        {"a fifth field", h + "\n1a2b 64 32 1 7", std::nullopt},
        {"a sign", h + "\n1a2b +64 32 1", std::nullopt},
        {"a tab", h + "\n1a2b\t64 32 1", std::nullopt},
        {"a blank line of one space", h + "\n \n", std::nullopt},
        {"a bad line after good ones", h + "\n1a2b 64 32 1\nzz 1 1 1", std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<PicaWaterTextureCatalog> catalog = PicaWaterTextureCatalog::Parse(row.text);
        // This has to be an ASSERT: it leaves the test on a mismatch, so below it a parsed catalog
        // implies that row.entries holds a value and may be dereferenced.
        ASSERT_EQ(catalog.has_value(), row.entries.has_value()) << row.label;
        if (catalog) {
            EXPECT_EQ(catalog->entries.size(), *row.entries) << row.label;
        }
    }
}

// The text lists hash ff before the three entries of hash 10, so the expected order can only come
// from sorting, not from the order of the lines.
TEST(PicaWaterTextureCatalogTest, EntriesAreSortedKeepDuplicatesAndAreFoundByHashAndSize) {
    const std::optional<PicaWaterTextureCatalog> catalog = PicaWaterTextureCatalog::Parse(
        std::string(kHeader) + "\nff 8 8 4\n10 64 32 1\n10 32 64 2\n10 64 32 1\nffffffffffffffff 1 1 255\n");
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->entries.size(), 5u);
    using Entry = PicaWaterTextureCatalog::Entry;
    // The size key holds the first number in the upper 16 bits and the second in the lower. "10 32
    // 64 2" gives 0x200040 and "10 64 32 1" gives 0x400020, so the entry from the third line comes
    // before those from the second and fourth.
    EXPECT_EQ(catalog->entries[0], (Entry{0x10, 32u << 16 | 64, 2}));
    EXPECT_EQ(catalog->entries[1], (Entry{0x10, 64u << 16 | 32, 1}));
    EXPECT_EQ(catalog->entries[2], (Entry{0x10, 64u << 16 | 32, 1})) << "the duplicate is kept";
    EXPECT_EQ(catalog->entries[3], (Entry{0xff, 8u << 16 | 8, 4}));
    EXPECT_EQ(catalog->entries[4], (Entry{~0ull, 1u << 16 | 1, 255}));

    // Two entries match here, and both carry 1, so the result does not depend on which of them
    // Find meets.
    EXPECT_EQ(catalog->Find(0x10, 64u << 16 | 32), std::optional<std::uint8_t>(1));
    EXPECT_EQ(catalog->Find(0x10, 32u << 16 | 64), std::optional<std::uint8_t>(2)) << "the size is part of the key";
    EXPECT_EQ(catalog->Find(0xff, 8u << 16 | 8), std::optional<std::uint8_t>(4));
    EXPECT_EQ(catalog->Find(~0ull, 1u << 16 | 1), std::optional<std::uint8_t>(255));
    // Near misses: this key would sort right behind the duplicates and before hash ff, so Find
    // must compare hash and size exactly instead of taking the next greater entry. The key 0, 0
    // lies before the first entry, and the last call searches a catalog with no entries.
    EXPECT_FALSE(catalog->Find(0x10, 64u << 16 | 33));
    EXPECT_FALSE(catalog->Find(0x11, 64u << 16 | 32));
    EXPECT_FALSE(catalog->Find(0, 0));
    EXPECT_FALSE(PicaWaterTextureCatalog{}.Find(0x10, 64u << 16 | 32));
}

}  // namespace
