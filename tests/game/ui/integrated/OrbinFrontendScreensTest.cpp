// The integrated file-select and name-entry screens and their glyphs, from hand-made frontend menu
// content: which art each screen draws, where, in which colour, and where its highlights go.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/integrated/OrbinFileSelectScreen.h"
#include "game/ui/integrated/OrbinFrontendPrimitives.h"
#include "game/ui/integrated/OrbinNameEntryScreen.h"
#include "game/ui_model/content/UiFrontendMenuContent.h"

namespace {

using wexor::ui::AppendOrbinFileSelectScreen;
using wexor::ui::AppendOrbinNameEntryScreen;
using wexor::ui::OrbinGlyphTextureKey;
using wexor::ui::UiColor;
using wexor::ui::UiContentStatus;
using wexor::ui::UiContentValue;
using wexor::ui::UiFrontendMenuContent;
using wexor::ui::UiPrimitive;
using wexor::ui::UiRect;
using wexor::ui::UiSubsystem;
using wexor::ui::ValidContent;

// The tint expected on entries that are not selected. The highlight tests rely on it differing
// from the bright one in its blue channel.
constexpr UiColor kDim{100.0f / 255.0f, 100.0f / 255.0f, 100.0f / 255.0f, 1.0f};
// The tint of the selected entry and of the highlights. Its full blue with a red below one is what
// the bright-entry count further down looks for.
constexpr UiColor kBright{100.0f / 255.0f, 150.0f / 255.0f, 1.0f, 1.0f};
// Takes the member defaults of UiColor, so the checks against it mean that art is drawn with the
// default colour.
constexpr UiColor kWhite{};

// Compares with the float tolerance of GoogleTest, since many positions are thirds such as
// 426.66666 and would not match bit for bit. The checks are not fatal, so one call reports each
// side that is wrong.
void ExpectRect(const UiRect& rect, float x, float y, float width, float height, const std::string& what) {
    EXPECT_FLOAT_EQ(rect.x, x) << what;
    EXPECT_FLOAT_EQ(rect.y, y) << what;
    EXPECT_FLOAT_EQ(rect.width, width) << what;
    EXPECT_FLOAT_EQ(rect.height, height) << what;
}

void ExpectColor(const UiColor& color, const UiColor& expected, const std::string& what) {
    EXPECT_FLOAT_EQ(color.r, expected.r) << what;
    EXPECT_FLOAT_EQ(color.g, expected.g) << what;
    EXPECT_FLOAT_EQ(color.b, expected.b) << what;
    EXPECT_FLOAT_EQ(color.a, expected.a) << what;
}

// Returns pointers into the caller's vector, in drawing order. They hold as long as that vector
// lives and is not grown, so don't pass a temporary.
std::vector<const UiPrimitive*> WithKey(const std::vector<UiPrimitive>& primitives, const std::string& key) {
    std::vector<const UiPrimitive*> found;
    for (const UiPrimitive& primitive : primitives)
        if (primitive.texture.key == key) found.push_back(&primitive);
    return found;
}

// Fails the test unless exactly one primitive has the key, which also catches art drawn twice. It
// still returns something, so the caller's further checks can run.
const UiPrimitive& Only(const std::vector<UiPrimitive>& primitives, const std::string& key) {
    const auto found = WithKey(primitives, key);
    EXPECT_EQ(found.size(), 1u) << key;
    // Static, so the reference returned for a missing key stays valid after the call.
    static const UiPrimitive kNone;
    return found.empty() ? kNone : *found.front();
}

// Counts name characters and keyboard keys alike, as both use the same glyph textures.
std::size_t CountGlyphs(const std::vector<UiPrimitive>& primitives) {
    std::size_t count = 0;
    for (const UiPrimitive& primitive : primitives)
        count += primitive.texture.key.starts_with("orbin/glyph/") ? 1 : 0;
    return count;
}

// Full-width forms lie 0xFEE0 above their ASCII partners, so 0xFF21 becomes 0x41. The ideographic
// space 0x3000 becomes 0x20, and both single curly quotes become the apostrophe 0x27.
TEST(OrbinFrontendScreensTest, GlyphsAreNamedByTheirDisplayCodeAndOnlyPrintableAsciiHasOne) {
    struct Case {
        std::uint16_t character;
        const char* key;  // empty: no glyph
    };
    // Both ranges are tested at their edges: 0x20 and 0x7E have a glyph while 0x1F and 0x7F have
    // none, and 0xFF01 and 0xFF5E have one while 0xFF00 and 0xFF5F have none.
    const Case cases[] = {
        {0x0041, "orbin/glyph/41"},
        {0x0020, "orbin/glyph/20"},
        {0x007E, "orbin/glyph/7E"},
        {0x007F, ""},
        {0x001F, ""},
        {0x0000, ""},
        {0xFF21, "orbin/glyph/41"},
        {0xFF01, "orbin/glyph/21"},
        {0xFF5E, "orbin/glyph/7E"},
        {0xFF5F, ""},
        {0xFF00, ""},
        {0x3000, "orbin/glyph/20"},
        {0x2018, "orbin/glyph/27"},
        {0x2019, "orbin/glyph/27"},
        {0x201C, ""},
        {0x00E9, ""},
        {0x00A0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "character 0x" << std::hex << c.character);
        EXPECT_EQ(OrbinGlyphTextureKey(c.character), c.key);
        std::vector<UiPrimitive> primitives;
        wexor::ui::AppendOrbinGlyph(c.character, 5, {1, 2, 14, 14}, primitives);
        // A character without a glyph must append nothing at all, not an empty primitive. Being
        // fatal, this check also protects the index below, and a failure ends the whole test, not
        // just this case.
        ASSERT_EQ(primitives.size(), std::string(c.key).empty() ? 0u : 1u);
        if (primitives.empty()) continue;
        EXPECT_EQ(primitives[0].subsystem, UiSubsystem::NameEntry);
        EXPECT_EQ(primitives[0].role, 21);
        EXPECT_EQ(primitives[0].layer, 20u);
        // The 5 is the index passed to the call above and must come through unchanged. Later tests
        // use it to tell which character or key a glyph stands for.
        EXPECT_EQ(primitives[0].source_quad, 5u);
        // A glyph uses its whole texture, as it has a texture to itself and no atlas region.
        ExpectRect(primitives[0].uv, 0, 0, 1, 1, "uv");
        ExpectColor(primitives[0].color, kWhite, "glyph colour");
    }
}

// The least content that draws the screen: the controller word defaults to a non-zero value, and a
// test passes 0 to switch the screen off. The file slots stay unknown, so no name box appears
// unless a test sets one.
UiFrontendMenuContent FileSelect(UiContentValue<std::uint32_t> selected_slot, std::uint32_t controller = 1) {
    UiFrontendMenuContent content;
    content.file_select.controller_state = ValidContent(controller);
    content.file_select.selected_slot = selected_slot;
    return content;
}

// With slot 1 selected and slot 0 present, selection and presence fall on different rows, so a
// mix-up of the two would show.
TEST(OrbinFrontendScreensTest, FileSelectDrawsTheRowsCommandsAndANameBoxForEachPresentSlot) {
    UiFrontendMenuContent content = FileSelect(ValidContent<std::uint32_t>(1));
    content.file_slots[0].present = ValidContent(true);
    content.file_slots[1].present = ValidContent(false);
    content.file_slots[3].present = ValidContent(true);  // not one of the three rows
    // One primitive is there beforehand to prove that the call appends and does not clear. The
    // screen's own output therefore starts at index 1.
    std::vector<UiPrimitive> primitives(1);
    AppendOrbinFileSelectScreen(content, primitives);
    // Backdrop 2, title, 3 rows, 1 name box, 3 commands, highlight; after what was there.
    ASSERT_EQ(primitives.size(), 1u + 11u);
    for (std::size_t i = 1; i < primitives.size(); ++i)
        EXPECT_EQ(primitives[i].subsystem, UiSubsystem::FileSelect) << i;

    const UiPrimitive& canvas = primitives[1];
    // An empty key means a plain coloured rectangle without art.
    EXPECT_TRUE(canvas.texture.key.empty());
    EXPECT_EQ(canvas.role, 13);
    EXPECT_EQ(canvas.layer, 0u);
    // The canvas is 240 high at 16:9, so its width is 240 × 16 / 9 = 426.66666. Centred items
    // follow from it: the panel starts at (426.66666 − 296) / 2 = 65.33333.
    ExpectRect(canvas.destination, 0, 0, 426.66666f, 240, "canvas");
    ExpectColor(canvas.color, {0.015f, 0.018f, 0.045f, 1}, "canvas");
    const UiPrimitive& panel = primitives[2];
    EXPECT_EQ(panel.layer, 1u);
    ExpectRect(panel.destination, 65.33333f, 10, 296, 220, "panel");
    ExpectColor(panel.color, {0.025f, 0.055f, 0.11f, 0.96f}, "panel");

    const UiPrimitive& title = Only(primitives, "orbin/file_select/title/select_file");
    EXPECT_EQ(title.role, 20);
    EXPECT_EQ(title.layer, 10u);
    ExpectRect(title.destination, 149.33333f, 20, 128, 16, "title");
    ExpectRect(title.uv, 0, 0, 1, 1, "title uv");

    // The rows are 36 apart.
    const float row_y[] = {55, 91, 127};
    for (int r = 0; r < 3; ++r) {
        const std::string what = "file " + std::to_string(r + 1);
        // The texture names count files from 1 while source_quad counts from 0, so "file_1" goes
        // with quad 0.
        const UiPrimitive& row = Only(primitives, "orbin/file_select/file_" + std::to_string(r + 1));
        EXPECT_EQ(row.source_quad, static_cast<std::uint32_t>(r)) << what;
        EXPECT_EQ(row.layer, 20u) << what;
        ExpectRect(row.destination, 91.33333f, row_y[r], 64, 16, what);
        ExpectColor(row.color, r == 1 ? kBright : kDim, what);
    }
    // Finding exactly one box shows that neither slot 1, known to be absent, nor slot 3 got one.
    // It begins where the row's label ends: 91.33333 + 64 = 155.33333.
    const UiPrimitive& name_box = Only(primitives, "orbin/file_select/name_box");
    EXPECT_EQ(name_box.source_quad, 0u);
    ExpectRect(name_box.destination, 155.33333f, 55, 108, 16, "name box");
    ExpectColor(name_box.color, kDim, "name box of an unselected row");

    struct Command {
        const char* key;
        std::uint32_t quad;
        UiRect destination;
    };
    // The commands continue the numbering after rows 0 to 2. Copy and erase lie 62 to either side
    // of the canvas centre, and options is centred on it.
    const Command commands[] = {{"orbin/file_select/copy", 3, {119.33333f, 172, 64, 16}},
                                {"orbin/file_select/erase", 4, {243.33333f, 172, 64, 16}},
                                {"orbin/file_select/options", 5, {181.33333f, 202, 64, 16}}};
    for (const Command& c : commands) {
        const UiPrimitive& command = Only(primitives, c.key);
        EXPECT_EQ(command.role, 7) << c.key;
        EXPECT_EQ(command.source_quad, c.quad) << c.key;
        ExpectRect(command.destination, c.destination.x, c.destination.y, c.destination.width, c.destination.height,
                   c.key);
        ExpectColor(command.color, kDim, c.key);
    }
}

// The slot is read as a signed number and clamped to 0 to 5. Its entry gets the highlight and is
// the one drawn bright.
TEST(OrbinFrontendScreensTest, FileSelectHighlightFollowsTheSelectedSlotKeptToTheSixEntries) {
    struct Case {
        const char* name;
        UiContentValue<std::uint32_t> slot;
        std::uint32_t entry;
        float x, y;
        const char* bright;
    };
    // 0xFFFFFFFE is −2 when signed and clamps to row 0; read as unsigned it would clamp to options
    // instead. At the other end, 9 clamps to 5.
    const Case cases[] = {
        {"slot -2 is row 0", ValidContent<std::uint32_t>(0xFFFFFFFE), 0, 87.33333f, 51, "orbin/file_select/file_1"},
        {"unknown slot is row 0", {}, 0, 87.33333f, 51, "orbin/file_select/file_1"},
        {"row 2", ValidContent<std::uint32_t>(2), 2, 87.33333f, 123, "orbin/file_select/file_3"},
        {"copy", ValidContent<std::uint32_t>(3), 3, 115.33333f, 168, "orbin/file_select/copy"},
        {"erase", ValidContent<std::uint32_t>(4), 4, 239.33333f, 168, "orbin/file_select/erase"},
        {"slot 9 is options", ValidContent<std::uint32_t>(9), 5, 177.33333f, 198, "orbin/file_select/options"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UiPrimitive> primitives;
        AppendOrbinFileSelectScreen(FileSelect(c.slot), primitives);
        const UiPrimitive& highlight = Only(primitives, "orbin/file_select/highlight");
        EXPECT_EQ(highlight.role, 14);
        EXPECT_EQ(highlight.layer, 30u);
        EXPECT_EQ(highlight.source_quad, c.entry);
        // The frame reaches 4 past the 64 × 16 entry on each side: row 0 at (91.33333, 55) gives
        // (87.33333, 51), and the size becomes 72 × 24.
        ExpectRect(highlight.destination, c.x, c.y, 72, 24, "highlight");
        ExpectColor(highlight.color, kBright, "highlight");
        std::size_t bright = 0;
        for (const UiPrimitive& primitive : primitives) {
            // The highlight has the bright tint itself and would be counted as a second entry. The
            // backdrop is no entry either.
            if (primitive.role == 14 || primitive.role == 13) continue;
            // Full blue with a red below one matches the bright tint but neither the dim one nor
            // pure white, so the test need not compare whole colours.
            if (primitive.color.b == 1.0f && primitive.color.r < 1.0f) {
                ++bright;
                EXPECT_EQ(primitive.texture.key, c.bright);
            }
        }
        EXPECT_EQ(bright, 1u);
    }
}

// One vector serves the three calls, as it must still be empty after each.
TEST(OrbinFrontendScreensTest, FileSelectIsDrawnOnlyWhileItsControllerStateIsKnownAndNonZero) {
    std::vector<UiPrimitive> primitives;
    AppendOrbinFileSelectScreen(FileSelect(ValidContent<std::uint32_t>(1), 0), primitives);
    EXPECT_TRUE(primitives.empty());
    UiFrontendMenuContent unknown = FileSelect(ValidContent<std::uint32_t>(1));
    // The value 7 is non-zero on purpose, so that the invalid status alone has to stop the
    // drawing.
    unknown.file_select.controller_state = {7, UiContentStatus::Invalid};
    AppendOrbinFileSelectScreen(unknown, primitives);
    EXPECT_TRUE(primitives.empty());
    // The name-entry screen does not draw the file select, nor the other way round.
    AppendOrbinNameEntryScreen(FileSelect(ValidContent<std::uint32_t>(1)), primitives);
    EXPECT_TRUE(primitives.empty());
}

// The name-entry record's words: 0 controller, 1 keyboard page, 3 cursor column, 4 cursor row,
// 7 alphabet, 10 confirmation choice.
struct NameEntry {
    // A field left empty makes its word unknown, which differs from a word known to be 0. Column,
    // row and confirmation are signed because some cases go below zero.
    std::optional<std::uint32_t> page = std::nullopt;
    std::optional<std::uint32_t> alphabet = std::nullopt;
    std::optional<std::int32_t> column = std::nullopt;
    std::optional<std::int32_t> row = std::nullopt;
    std::optional<std::int32_t> confirmation = std::nullopt;
};

UiFrontendMenuContent NameEntryContent(const NameEntry& entry, std::uint32_t controller = 2) {
    // An empty optional becomes a default content value. Negative numbers wrap to the unsigned
    // word, so a column of −3 is stored as 0xFFFFFFFD and the screen has to read it back as
    // signed.
    const auto set = [](auto value) -> UiContentValue<std::uint32_t> {
        if (!value) return {};
        return ValidContent(static_cast<std::uint32_t>(*value));
    };
    UiFrontendMenuContent content;
    auto& words = content.name_entry.words;
    words[0] = ValidContent(controller);
    words[1] = set(entry.page);
    words[3] = set(entry.column);
    words[4] = set(entry.row);
    words[7] = set(entry.alphabet);
    words[10] = set(entry.confirmation);
    return content;
}

// Checks the subsystem on each primitive, which matters because this screen also draws art under
// "orbin/file_select/" keys.
std::vector<UiPrimitive> DrawNameEntry(const UiFrontendMenuContent& content) {
    std::vector<UiPrimitive> primitives;
    AppendOrbinNameEntryScreen(content, primitives);
    for (const UiPrimitive& primitive : primitives)
        EXPECT_EQ(primitive.subsystem, UiSubsystem::NameEntry) << primitive.texture.key;
    return primitives;
}

TEST(OrbinFrontendScreensTest, NameEntryShowsTheTitleNameBoxEnteredNameAndCommands) {
    UiFrontendMenuContent content = NameEntryContent({});
    // The length decides how much of the name is drawn. Of the three characters, 0xFF42 maps to
    // 0x62 and 0x00E9 has no glyph, so two glyphs are expected.
    content.shown_name.length = ValidContent<std::uint8_t>(3);
    content.shown_name.characters[0] = ValidContent<std::uint16_t>(u'A');
    content.shown_name.characters[1] = ValidContent<std::uint16_t>(0xFF42);  // full-width b
    content.shown_name.characters[2] = ValidContent<std::uint16_t>(0x00E9);  // no glyph
    content.shown_name.characters[3] = {0, UiContentStatus::Invalid};
    // The raw record's characters past the length are not the name.
    content.name_entry.characters[4] = ValidContent<std::uint16_t>(u'Z');
    const auto primitives = DrawNameEntry(content);
    // Fatal, because the two backdrop primitives are indexed next.
    ASSERT_GE(primitives.size(), 2u);
    EXPECT_EQ(primitives[0].role, 13);
    EXPECT_EQ(primitives[1].role, 13);
    const UiPrimitive& title = Only(primitives, "orbin/name_entry/title/name");
    EXPECT_EQ(title.role, 21);
    EXPECT_EQ(title.layer, 10u);
    ExpectRect(title.destination, 185.33333f, 18, 56, 16, "title");
    const UiPrimitive& box = Only(primitives, "orbin/file_select/name_box");
    EXPECT_EQ(box.role, 21);
    EXPECT_EQ(box.layer, 10u);
    // The box has the same texture and size as on the file select but its own place on this
    // screen.
    ExpectRect(box.destination, 159.33333f, 42, 108, 16, "name box");
    ExpectColor(box.color, kBright, "name box");
    // The name's glyphs lie on line 43; keyboard keys lie below.
    std::vector<const UiPrimitive*> name;
    for (const UiPrimitive& primitive : primitives)
        if (primitive.texture.key.starts_with("orbin/glyph/") && primitive.destination.y == 43.0f)
            name.push_back(&primitive);
    // Two glyphs, not three or four: the character without a glyph is skipped, and the raw
    // record's Z does not leak in.
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(name[0]->texture.key, "orbin/glyph/41");
    EXPECT_EQ(name[0]->source_quad, 0u);
    // The first character starts 6 inside the box, 159.33333 + 6, and the next follows 12 further
    // on, although a glyph is 14 wide.
    ExpectRect(name[0]->destination, 165.33333f, 43, 14, 14, "first character");
    EXPECT_EQ(name[1]->texture.key, "orbin/glyph/62");
    EXPECT_EQ(name[1]->source_quad, 1u);
    ExpectRect(name[1]->destination, 177.33333f, 43, 14, 14, "second character");

    const UiPrimitive& backspace = Only(primitives, "orbin/name_entry/backspace");
    EXPECT_EQ(backspace.role, 7);
    ExpectRect(backspace.destination, 327.33333f, 103, 28, 16, "backspace");
    // With no cursor known, the command keeps the default colour and is not dimmed like the file
    // select's entries.
    ExpectColor(backspace.color, kWhite, "backspace");
    const UiPrimitive& end = Only(primitives, "orbin/name_entry/end");
    ExpectRect(end.destination, 311.33333f, 188, 44, 16, "end");

    EXPECT_TRUE(DrawNameEntry(NameEntryContent({}, 0)).empty());
}

// Page 4 replaces the keyboard. A choice above zero means yes; zero, a negative or an unknown
// choice falls back to quit.
TEST(OrbinFrontendScreensTest, TheConfirmationPageAsksYesOrQuitInsteadOfTheKeyboard) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> confirmation;
        bool yes;
    };
    // The −1 is stored as 0xFFFFFFFF, so this case fails if the word is compared as unsigned.
    const Case cases[] = {
        {"choice 1 is yes", 1, true},    {"choice 2 is yes", 2, true},
        {"choice 0 is quit", 0, false},  {"unknown is quit", std::nullopt, false},
        {"negative is quit", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto primitives = DrawNameEntry(NameEntryContent({.page = 4, .confirmation = c.confirmation}));
        // The content holds no name, so a glyph found here could come from the keyboard alone.
        EXPECT_EQ(CountGlyphs(primitives), 0u) << "no keyboard";
        const UiPrimitive& prompt = Only(primitives, "orbin/name_entry/confirm/prompt");
        EXPECT_EQ(prompt.role, 21);
        ExpectRect(prompt.destination, 149.33333f, 90, 128, 16, "prompt");
        const UiPrimitive& yes = Only(primitives, "orbin/name_entry/confirm/yes");
        const UiPrimitive& quit = Only(primitives, "orbin/name_entry/confirm/quit");
        EXPECT_EQ(yes.role, 7);
        EXPECT_EQ(yes.source_quad, 0u);
        EXPECT_EQ(quit.source_quad, 1u);
        ExpectRect(yes.destination, 117.33333f, 126, 64, 16, "yes");
        ExpectRect(quit.destination, 245.33333f, 126, 64, 16, "quit");
        // The two tints swap with the choice, and the highlight must move along with them.
        ExpectColor(yes.color, c.yes ? kBright : kDim, "yes");
        ExpectColor(quit.color, c.yes ? kDim : kBright, "quit");
        const UiPrimitive& highlight = Only(primitives, "orbin/file_select/highlight");
        EXPECT_EQ(highlight.source_quad, c.yes ? 0u : 1u);
        EXPECT_EQ(highlight.layer, 30u);
        // As on the file select, the frame starts 4 left of and 4 above its entry: 117.33333 − 4
        // for yes, 245.33333 − 4 for quit.
        ExpectRect(highlight.destination, c.yes ? 113.33333f : 241.33333f, 122, 72, 24, "highlight");
        // The commands stay on this page.
        EXPECT_EQ(WithKey(primitives, "orbin/name_entry/backspace").size(), 1u);
    }
}

// The keyboard's glyph keys in drawing order (the name is empty here, so every glyph is a key).
std::vector<const UiPrimitive*> Keys(const std::vector<UiPrimitive>& primitives) {
    // The pointers refer to the given vector. An index here equals the alphabet position as long
    // as no earlier key lacks a glyph, which the cursor test relies on.
    std::vector<const UiPrimitive*> keys;
    for (const UiPrimitive& primitive : primitives)
        if (primitive.texture.key.starts_with("orbin/glyph/")) keys.push_back(&primitive);
    return keys;
}

// The keyboard page decides first and the record's alphabet second. Alphabets that the record may
// not name, 3 and 7 here, give the same keys as alphabet 0.
TEST(OrbinFrontendScreensTest, TheKeyboardIsTheAlphabetOfThePageOrOfTheRecord) {
    struct Case {
        const char* name;
        NameEntry entry;
        std::size_t keys;
        const char* first;     // key of position 0
        const char* row_two;   // key of position 12
        const char* last_row;  // key of position 38
    };
    // Position 12 tells the alphabets apart: 0x71 is a small q and 0x51 a capital Q. Position 38
    // starts the fifth row, which has 47 − 38 = 9 keys, or 8 in alphabet 2.
    const Case cases[] = {
        {"alphabet 0 when none is known", {}, 47, "orbin/glyph/31", "orbin/glyph/71", "orbin/glyph/2C"},
        {"alphabet 1", {.alphabet = 1}, 47, "orbin/glyph/31", "orbin/glyph/51", "orbin/glyph/2C"},
        {"alphabet 2 has 8 keys in its last row",
         {.alphabet = 2},
         46,
         "orbin/glyph/21",
         "orbin/glyph/51",
         "orbin/glyph/3C"},
        {"alphabet 3 only on its page", {.alphabet = 3}, 47, "orbin/glyph/31", "orbin/glyph/71", "orbin/glyph/2C"},
        {"alphabet 7 is alphabet 0", {.alphabet = 7}, 47, "orbin/glyph/31", "orbin/glyph/71", "orbin/glyph/2C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto primitives = DrawNameEntry(NameEntryContent(c.entry));
        const auto keys = Keys(primitives);
        // Fatal, so that the fixed positions up to 38 exist before they are read.
        ASSERT_EQ(keys.size(), c.keys);
        EXPECT_EQ(keys[0]->texture.key, c.first);
        EXPECT_EQ(keys[0]->source_quad, 0u);
        EXPECT_EQ(keys[12]->texture.key, c.row_two);
        EXPECT_EQ(keys[12]->source_quad, 12u);
        EXPECT_EQ(keys[38]->texture.key, c.last_row);
        EXPECT_EQ(keys[38]->source_quad, 38u);
        // Row 1 (12 keys) is centred on the canvas, 18 apart; row 2 (10 keys) on the next line.
        ExpectRect(keys[0]->destination, 107.33333f, 78, 14, 14, "first key");
        // Twelve keys 18 apart and 14 wide span 11 × 18 + 14 = 212, and (426.66666 − 212) / 2
        // gives the 107.33333 where the row starts.
        ExpectRect(keys[11]->destination, 107.33333f + 18 * 11, 78, 14, 14, "row 1 last key");
        // Ten keys span 176 and so start at 125.33333; the lines are 21 apart.
        ExpectRect(keys[12]->destination, 125.33333f, 99, 14, 14, "row 2 first key");
        // The fifth row starts where nine keys would be centred, in alphabet 2 as well. Centring
        // its eight keys would move the start to 143.33333.
        ExpectRect(keys[38]->destination, 134.33333f, 162, 14, 14, "row 5 first key");
    }
    // The euro keyboard's characters lie outside printable ASCII: none has a glyph, whichever alphabet the
    // record names.
    const auto euro = DrawNameEntry(NameEntryContent({.page = 3, .alphabet = 1}));
    // Alphabet 1 would give 47 keys, so an empty result shows that the page wins over the record.
    EXPECT_TRUE(Keys(euro).empty());
}

// Row and column pick a key, or one of the two commands when they point outside the keys. Both
// words must be known, or nothing is highlighted.
TEST(OrbinFrontendScreensTest, TheCursorHighlightsItsKeyOrTheBackspaceOrEndCommand) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> column;
        std::optional<std::int32_t> row;
        std::optional<std::uint32_t> character;  // alphabet position of the highlighted key
        bool small;
        bool medium;
    };
    // Row 2 starts at position 12, so column 3 is 12 + 3 = 15. The fifth row starts at 38 with
    // column −3, so column 5 is 38 + 5 + 3 = 46, and column 6 would be 47, one past the last key.
    const Case cases[] = {
        {"first key", 0, 0, 0, false, false},
        {"row 2, column 3", 3, 1, 15, false, false},
        {"row 5 counts columns from -3", -3, 4, 38, false, false},
        {"row 5 column 5 is its ninth key", 5, 4, 46, false, false},
        {"row 5 column 6 is past its keys", 6, 4, std::nullopt, false, false},
        {"past row 2's keys is backspace", 10, 1, std::nullopt, true, false},
        {"past row 3's keys is backspace", 9, 2, std::nullopt, true, false},
        {"row 1 column 10 is a key", 10, 0, 10, false, false},
        {"below the keyboard is end", 0, 5, std::nullopt, false, true},
        {"far below too", 3, 40, std::nullopt, false, true},
        {"column without row", 2, std::nullopt, std::nullopt, false, false},
        {"row without column", std::nullopt, 5, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto primitives = DrawNameEntry(NameEntryContent({.column = c.column, .row = c.row}));
        // Looks the key up without demanding one match, as no highlight is the right result in
        // several cases.
        const auto highlight = WithKey(primitives, "orbin/name_entry/highlight/character");
        // The three highlights are checked in each case, so a cursor that lights two of them at
        // once fails too.
        ASSERT_EQ(highlight.size(), c.character ? 1u : 0u);
        if (c.character) {
            EXPECT_EQ(highlight[0]->source_quad, *c.character);
            EXPECT_EQ(highlight[0]->role, 14);
            EXPECT_EQ(highlight[0]->layer, 30u);
            ExpectColor(highlight[0]->color, kBright, "highlight");
            // Works by position because alphabet 0, used here, has a glyph for each of its keys.
            const UiPrimitive* key = Keys(primitives)[*c.character];
            // The frame reaches 5 past the key on each side: 14 + 2 × 5 = 24.
            ExpectRect(highlight[0]->destination, key->destination.x - 5, key->destination.y - 5, 24, 24, "highlight");
        }
        const auto small = WithKey(primitives, "orbin/name_entry/highlight/small");
        ASSERT_EQ(small.size(), c.small ? 1u : 0u);
        // The frame goes 6 past the backspace at the sides and 4 above and below: 28 + 12 = 40
        // wide, 16 + 8 = 24 high.
        if (c.small) ExpectRect(small[0]->destination, 321.33333f, 99, 40, 24, "small");
        const auto medium = WithKey(primitives, "orbin/name_entry/highlight/medium");
        ASSERT_EQ(medium.size(), c.medium ? 1u : 0u);
        // The same margins around the end command: 44 + 12 = 56 wide, starting at 311.33333 − 6.
        if (c.medium) ExpectRect(medium[0]->destination, 305.33333f, 184, 56, 24, "medium");
    }
}

}  // namespace
