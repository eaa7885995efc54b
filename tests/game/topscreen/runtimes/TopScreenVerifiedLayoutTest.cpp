// The verified layout over the game's synthetic image: every shipped word becomes its patched word in one
// application and a second one finds nothing left to change; a word holding neither value, or one that
// cannot be read, refuses the image before a single byte is written.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"
#include "game/topscreen/runtimes/TopScreenVerifiedLayout.h"

namespace {

using WexorNativeGame::TopScreenLayoutApplyStats;
using WexorNativeGame::TopScreenLayoutPatch;
using WexorTestSupport::GuestImageBuilder;

// Every row's shipped words at their addresses; the code image's literals through host writes.
void WriteShippedWords(GuestImageBuilder& image) {
    for (const TopScreenLayoutPatch& patch : WexorNativeGame::TopScreenVerifiedLayoutPatches()) {
        for (std::uint32_t i = 0; i < patch.word_count; ++i) {
            image.WriteCodeWord(patch.address + 4 * i, patch.shipped[i]);
        }
    }
}

// The code image and the globals, byte for byte.
std::vector<std::uint8_t> Snapshot(GuestImageBuilder& image) {
    std::vector<std::uint8_t> bytes(GuestImageBuilder::kGlobalsEnd - GuestImageBuilder::kCodeBase);
    EXPECT_TRUE(
        image.Memory().ReadBytes(GuestImageBuilder::kCodeBase,
                                 std::span(bytes).first(GuestImageBuilder::kCodeEnd - GuestImageBuilder::kCodeBase)));
    EXPECT_TRUE(
        image.Memory().ReadBytes(GuestImageBuilder::kGlobalsBase,
                                 std::span(bytes).subspan(GuestImageBuilder::kCodeEnd - GuestImageBuilder::kCodeBase)));
    return bytes;
}

TEST(TopScreenVerifiedLayout, TheFirstApplicationPatchesEveryShippedWordAndTheSecondFindsNothingToChange) {
    ASSERT_EQ(WexorNativeGame::TopScreenVerifiedLayoutPatches().size(), 102u);
    GuestImageBuilder image;
    WriteShippedWords(image);
    TopScreenLayoutApplyStats stats;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenVerifiedLayout(image.Memory(), &stats, &error)) << error;
    // 141 words in 102 rows; two of them (the second words of the items page's origin and extent) ship
    // the value the single screen keeps.
    EXPECT_EQ(stats.contracts, 102u);
    EXPECT_EQ(stats.words, 141u);
    EXPECT_EQ(stats.changed_words, 139u);
    EXPECT_EQ(stats.written_words, 141u);

    // A few rows from the game's documented layout, read back: floats, a filter code, a two-word row.
    struct Word {
        std::uint32_t address;
        std::uint32_t value;
    };
    for (const Word& word : {Word{0x00506B30, 0xBF800000}, Word{0x00506B34, 0x00000000}, Word{0x004673BC, 0x00002600},
                             Word{0x00467688, 0x00002600}, Word{0x002F0410, 0xC2000000}, Word{0x0050B09C, 0x41300000},
                             Word{0x004D3ECC, 0x431F0000}, Word{0x00507C40, 0x00000000}}) {
        EXPECT_EQ(image.Read32(word.address), word.value) << std::hex << word.address;
    }

    const std::vector<std::uint8_t> patched = Snapshot(image);
    TopScreenLayoutApplyStats again;
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenVerifiedLayout(image.Memory(), &again, nullptr));
    EXPECT_EQ(again.contracts, 102u);
    EXPECT_EQ(again.words, 141u);
    EXPECT_EQ(again.changed_words, 0u);
    EXPECT_EQ(again.written_words, 141u);
    EXPECT_TRUE(Snapshot(image) == patched);
    EXPECT_TRUE(WexorNativeGame::ApplyTopScreenVerifiedLayout(image.Memory(), nullptr, nullptr)) << "no stats asked";
}

TEST(TopScreenVerifiedLayout, AWordHoldingNeitherValueRefusesTheImageWithoutWritingAnything) {
    struct Case {
        std::uint32_t address;
        std::uint32_t value;
        const char* message;
    };
    const Case cases[] = {
        {0x0042D9F0, 0x12345678,
         "TopScreen layout contract mismatch for dungeon_map_count_x at 0x42d9f0: expected 0x41a00000 but found "
         "0x12345678"},
        // The last word of the table: every earlier row matched and still nothing is written.
        {0x00507C40, 0x00000001,
         "TopScreen layout contract mismatch for name_entry_anchor_4 at 0x507c40: expected 0x42100000 but found 0x1"},
        {0x004673BC, 0x00002602,
         "TopScreen layout contract mismatch for gear_main_texture_filter at 0x4673bc: expected 0x2601 but found "
         "0x2602"},
    };
    for (const Case& c : cases) {
        GuestImageBuilder image;
        WriteShippedWords(image);
        image.WriteCodeWord(c.address, c.value);
        const std::vector<std::uint8_t> before = Snapshot(image);
        TopScreenLayoutApplyStats stats;
        stats.words = 77;
        std::string error;
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenVerifiedLayout(image.Memory(), &stats, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(Snapshot(image) == before) << c.message;
        EXPECT_EQ(stats.words, 77u) << "the stats are left alone on a failure";
        EXPECT_FALSE(WexorNativeGame::ApplyTopScreenVerifiedLayout(image.Memory(), nullptr, nullptr));
    }
}

TEST(TopScreenVerifiedLayout, AnUnreadableWordNamesItsRowAndAddress) {
    // The page of dungeon_map_current_floor_x and dungeon_map_boss_floor_x is not mapped.
    GuestImageBuilder image(GuestImageBuilder::Regions{}, {0x00442000});
    for (const TopScreenLayoutPatch& patch : WexorNativeGame::TopScreenVerifiedLayoutPatches()) {
        if ((patch.address & ~0xFFFu) != 0x00442000) {
            for (std::uint32_t i = 0; i < patch.word_count; ++i) {
                image.WriteCodeWord(patch.address + 4 * i, patch.shipped[i]);
            }
        }
    }
    std::string error;
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenVerifiedLayout(image.Memory(), nullptr, &error));
    EXPECT_EQ(error, "cannot read TopScreen layout contract dungeon_map_current_floor_x at 0x44262c");
    EXPECT_EQ(image.Read32(0x00506B30), 0x00000000u) << "the first row is still as shipped";
    EXPECT_EQ(image.Read32(0x0042D9F0), 0x41A00000u);
}

}  // namespace
