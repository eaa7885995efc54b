// HD font coverage packs written at test time with libzip: the manifest's rules, style selection, entry
// and total bounds, the fit rule for native sources, and a failed load keeping the previous fonts.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/ui/render/NativeHdFontPack.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "tests/game/ui/support/HdFontPackFiles.h"
#include "tests/game/ui/support/VglTestFont.h"

namespace {

using wexor::test::TinyVglFont;
using wexor::test::VglTestFont;
using wexor::test::WriteVgl;
using WexorNativeGame::NativeHdFontRuntime;
using WexorNativeGame::NativeSourceHoldsFont;
using WexorNativeGame::ReadNativeHdFontPack;
using Bytes = std::vector<std::uint8_t>;
using Entries = wexor::test::PackEntries;

// Fixture that gives each test its own temporary directory, so packs from different tests or
// parallel runs do not meet.
class HdFontPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs the string's writable
        // buffer, and the string holds the real directory name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "wexor-hdfont-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Packs each list of entries under a new number, so a load cannot pick up the file of an
    // earlier case. The write is checked with EXPECT because ASSERT returns without a value, which
    // a function returning a path cannot do.
    std::filesystem::path Write(const Entries& entries) {
        const std::filesystem::path path = dir_ / ("pack" + std::to_string(++count_) + ".zip");
        EXPECT_TRUE(wexor::test::WriteHdFontPack(path, entries));
        return path;
    }
    Entries Fonts(const std::vector<const char*>& styles, const nlohmann::json& extra = nlohmann::json::object()) {
        return wexor::test::HdFontPackEntries(styles, extra);
    }

    std::filesystem::path dir_;
    int count_ = 0;
};

TEST_F(HdFontPackTest, ManifestRulesAndEntryBoundsGiveTheirMessages) {
    Entries missing = Fonts({"bold"});
    missing.erase(missing.begin());  // n0.vgl
    Entries oversized = Fonts({"bold"});
    // 32 MiB is 33,554,432 bytes, so this is the smallest size over the bound for one entry.
    oversized.front().second.assign(33'554'433, 0);
    Entries badFont = Fonts({"bold"});
    // The entry is still present and within its size, so the error has to come from reading the
    // font itself.
    badFont.front().second[12] = 8;
    Entries badJson = Fonts({"bold"});
    // The text stops inside a key, so parsing fails before any manifest rule can be applied.
    badJson.back().second = {'{', '"', 'f'};
    Entries noManifest = Fonts({"bold"});
    noManifest.pop_back();
    nlohmann::json nineSources = {{"native_sources", std::vector<std::string>(9, "n0.vgl")}};
    // Eight sources of 32 MiB each are within every entry's bound but not the pack's.
    Entries tooLarge = Fonts({"bold"}, {{"native_sources", std::vector<std::string>(8, "big.vgl")}});
    // One stored entry named eight times: 8 × 33,554,432 is 268,435,456 bytes, and the fonts come
    // on top. The pack's total therefore counts an entry again for each time it is named. Eight
    // names also stay within the limit on sources, which nine exceed.
    tooLarge.push_back({"big.vgl", Bytes(33'554'432, 0)});

    struct Case {
        const char* name;
        Entries entries;
        std::string message;  // empty: the parser's own message
    };
    const std::vector<Case> cases = {
        {"9 fonts", Fonts(std::vector<const char*>(9, "bold")), "invalid HD font manifest"},
        {"no fonts", Fonts({}), "empty HD font pack"},
        {"format", Fonts({"bold"}, {{"format", "wexor_vgl_coverage_v2"}}), "invalid HD font manifest"},
        {"fonts not an array", Fonts({}, {{"fonts", 3}}), "invalid HD font manifest"},
        {"missing entry", missing, "missing or oversized HD font entry: n0.vgl"},
        {"entry of 32 MiB + 1", oversized, "missing or oversized HD font entry: n0.vgl"},
        {"no manifest", noManifest, "missing or oversized HD font entry: manifest.json"},
        {"font file", badFont, "invalid or unsupported VGL coverage"},
        {"9 native sources", Fonts({"bold"}, nineSources), "too many native font sources"},
        {"256 MiB read", tooLarge, "HD font coverage pack is too large"},
        {"broken JSON", badJson, ""},
    };
    NativeHdFontRuntime runtime;
    std::string error;
    // A good pack goes in first. Its two fonts and its style choice are what each failed load
    // below must leave in place.
    ASSERT_TRUE(runtime.Load(Write(Fonts({"regular", "bold"})), &error, nullptr)) << error;
    for (const Case& c : cases) {
        // Clearing the text keeps the message of one case from passing for that of the next.
        error.clear();
        EXPECT_FALSE(runtime.Load(Write(c.entries), &error, nullptr)) << c.name;
        if (c.message.empty()) {
            EXPECT_FALSE(error.empty()) << c.name;
            // The JSON library words this message, so the test only asks that there is one and
            // that it is not the manifest rule's.
            EXPECT_NE(error, "invalid HD font manifest") << c.name;
        } else {
            EXPECT_EQ(error, c.message) << c.name;
        }
        EXPECT_EQ(runtime.Fonts().size(), 2u) << c.name << ": the previous fonts stay";
        EXPECT_TRUE(runtime.DialogueFontChoicesAvailable()) << c.name;
    }
    EXPECT_FALSE(runtime.Load(dir_ / "absent.zip", &error, nullptr));
    EXPECT_EQ(error, "cannot open HD font coverage pack");

    // Eight fonts is the largest accepted count, next to the nine refused above. It also shows
    // that a load after many failures still replaces the two old fonts.
    ASSERT_TRUE(runtime.Load(Write(Fonts(std::vector<const char*>(8, "bold"))), &error, nullptr)) << error;
    EXPECT_EQ(runtime.Fonts().size(), 8u);
}

TEST_F(HdFontPackTest, TheRequestedStyleSelectsTheLastFontOfItsWeight) {
    struct Case {
        std::vector<const char*> styles;
        const char* requested;  // nullptr: none given
        std::size_t selected;
        bool choice;
    };
    // Styles compare by exact case. "Regular" is not "regular", so it picks the last bold font,
    // index 2 of the four, just as no request does, while "regular" picks index 3. Where no font
    // has the wanted weight the selection is 0. A choice needs both "regular" and "bold", so
    // "Bold" beside "regular" offers none.
    const std::vector<Case> cases = {
        {{"regular"}, "regular", 0, false},
        {{"regular"}, "bold", 0, false},
        {{"bold", "regular", "bold", "regular"}, "Regular", 2, true},
        {{"bold", "regular", "bold", "regular"}, "regular", 3, true},
        {{"bold", "regular", "bold", "regular"}, nullptr, 2, true},
        {{nullptr, "italic", "regular"}, "bold", 0, false},
        {{"Bold", "regular"}, "bold", 0, false},
    };
    for (const Case& c : cases) {
        // The reader takes an empty string for no request where the runtime takes a null pointer,
        // so both forms are run for each case.
        auto pack = ReadNativeHdFontPack(Write(Fonts(c.styles)), c.requested ? c.requested : "", nullptr);
        ASSERT_TRUE(pack.has_value());
        NativeHdFontRuntime runtime;
        const std::string requested = c.requested ? c.requested : "";
        ASSERT_TRUE(runtime.Load(Write(Fonts(c.styles)), nullptr, c.requested ? &requested : nullptr));
        EXPECT_EQ(runtime.SelectedFont(), c.selected) << c.styles.size() << " fonts, " << requested;
        EXPECT_EQ(runtime.DialogueFontChoicesAvailable(), c.choice) << c.styles.size() << " fonts";
        // The remainder picks the second font, or the first when there is only one. A font written
        // without a style must read back with an empty one.
        EXPECT_EQ(runtime.Fonts()[1 % c.styles.size()].style,
                  c.styles[1 % c.styles.size()] ? c.styles[1 % c.styles.size()] : "");
    }
}

// The rule exists because a swap writes a font over the source's bytes in guest memory, so a
// source has to have room for each font that may be chosen.
TEST_F(HdFontPackTest, WithAStyleChoiceEverySourceMustHoldEveryFont) {
    VglTestFont moreGlyphs = TinyVglFont(8, 9);  // same codes over three glyphs: a longer source
    // Each code now has a glyph of its own, and the copied third glyph makes the file longer than
    // the font it must hold.
    moreGlyphs.glyph_indices = {0, 1, 2};
    moreGlyphs.glyphs.push_back(moreGlyphs.glyphs[0]);
    VglTestFont otherCodes = TinyVglFont(8);
    otherCodes.codes = {0x41, 0x42, 0x44};
    VglTestFont fewerGlyphs = TinyVglFont(8);
    // All codes point at glyph 0, so the last glyph can go without leaving an index past the end.
    // The file is then too short to hold the font.
    fewerGlyphs.glyph_indices = {0, 0, 0};
    fewerGlyphs.glyphs.pop_back();

    struct Case {
        const char* name;
        Bytes source;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"the font itself", WriteVgl(TinyVglFont(8, 4)), true},
        {"more glyphs, same codes", WriteVgl(moreGlyphs), true},
        {"other codes", WriteVgl(otherCodes), false},
        {"shorter than the font", WriteVgl(fewerGlyphs), false},
        {"not its own VGL size",
         [] {
             // One byte too many at the end, so the length no longer agrees with the size the
             // font's own data gives.
             Bytes b = WriteVgl(TinyVglFont(8));
             b.push_back(0);
             return b;
         }(),
         false},
        {"16 × 16 cells", WriteVgl(TinyVglFont(16)), false},
        {"no magic", Bytes(64, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NativeSourceHoldsFont(c.source, WriteVgl(TinyVglFont(8))), c.holds) << c.name;
        const nlohmann::json sources = {{"native_sources", {"n0.vgl", "game.vgl"}}};
        // Two styles make a choice, so the sources are checked. n0.vgl passes as a source, which
        // leaves game.vgl to decide, and one misfit refuses the whole pack.
        Entries choice = Fonts({"regular", "bold"}, sources);
        choice.push_back({"game.vgl", c.source});
        std::string error;
        EXPECT_EQ(ReadNativeHdFontPack(Write(choice), "bold", &error).has_value(), c.holds) << c.name;
        if (!c.holds) {
            EXPECT_EQ(error, "font choice cannot fit the native allocation") << c.name;
        }
        // With one style there is no swap, so even 64 zero bytes are accepted as a source and kept
        // unchanged, in the manifest's order.
        Entries single = Fonts({"bold"}, sources);
        single.push_back({"game.vgl", c.source});
        const auto pack = ReadNativeHdFontPack(Write(single), "bold", &error);
        ASSERT_TRUE(pack.has_value()) << c.name << ": without a choice nothing is written: " << error;
        EXPECT_EQ(pack->native_sources.size(), 2u);
        EXPECT_EQ(pack->native_sources[1], c.source);
    }
}

}  // namespace
