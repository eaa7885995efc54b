/*
 * Turns the captured name-entry record into art and glyph primitives appended to the caller's
 * list. Record words pass through a validity check, so an unknown one becomes an empty optional
 * and leads to a default branch instead of being taken for a number. The entry function at the end
 * stops early on an inactive controller, appends the backdrop, title and name, then chooses
 * between confirmation and keyboard, and appends the commands last. It decodes the cursor once and
 * gives the same value to the keyboard and the commands, which each compare it with their own
 * cells to place a highlight.
 */
#include "game/ui/integrated/OrbinNameEntryScreen.h"

#include <array>
#include <cstdint>
#include <optional>

#include "game/ui/integrated/OrbinFrontendPrimitives.h"
#include "game/ui_model/resources/WexorNameEntryAlphabet.h"

namespace wexor::ui {
namespace {

constexpr UiSubsystem kScreen = UiSubsystem::NameEntry;

// The positions of the values the screen reads in the name-entry record's words.
constexpr std::size_t kControllerStateWord = 0;
constexpr std::size_t kKeyboardPageWord = 1;
constexpr std::size_t kCursorColumnWord = 3;
constexpr std::size_t kCursorRowWord = 4;
constexpr std::size_t kAlphabetWord = 7;
constexpr std::size_t kConfirmationChoiceWord = 10;

constexpr std::int32_t kConfirmationPage = 4;
constexpr std::int32_t kEuroPage = 3;

// The five keyboard rows: how many keys, the alphabet position of the first, the line, and what to add to
// a key's column to get the cursor column that highlights it.
struct KeyboardRow {
    std::uint32_t keys;
    std::uint32_t first;
    float y;
    // Cursor column minus key index. With -3 in the last row, key 0 lights at column -3 and key 8
    // at column 5.
    std::int32_t cursor_offset;
};
// Each `first` is the running sum of the key counts before it (12, 12 + 10 = 22, 22 + 9 = 31, 31 +
// 7 = 38), so the rows share out positions 0 to 46 without gap or overlap. Changing one count
// means shifting every later `first`.
constexpr std::array<KeyboardRow, 5> kKeyboardRows = {{
    {12, 0, 78.0f, 0},
    {10, 12, 99.0f, 0},
    {9, 22, 120.0f, 0},
    {7, 31, 141.0f, 0},
    {9, 38, 162.0f, -3},
}};
constexpr float kKeySize = 14.0f;
constexpr float kKeyPitch = 18.0f;

struct Cursor {
    std::int32_t column = 0;
    std::int32_t row = 0;
};

std::optional<std::int32_t> Known(const UiContentValue<std::uint32_t>& value) {
    if (!value.IsValid()) return std::nullopt;
    // The words are unsigned but the values may be negative: 0xFFFFFFFD becomes -3, the column of
    // the first key in the last row.
    return static_cast<std::int32_t>(value.value);
}

// Known only when both the column and the row are.
std::optional<Cursor> KnownCursor(const UiNameEntryContent& entry) {
    const auto column = Known(entry.words[kCursorColumnWord]);
    const auto row = Known(entry.words[kCursorRowWord]);
    if (!column || !row) return std::nullopt;
    return Cursor{*column, *row};
}

// The euro keyboard on its page; else the alphabet the record names when it is 1 or 2; else the first.
UiNameEntryLocalizedAlphabet KeyboardAlphabet(const UiNameEntryContent& entry) {
    // An empty optional equals no number, so an unknown page or alphabet word simply falls through
    // to the next test.
    if (Known(entry.words[kKeyboardPageWord]) == kEuroPage) return UiNameEntryLocalizedAlphabet::Euro;
    const auto alphabet = Known(entry.words[kAlphabetWord]);
    if (alphabet == 1) return UiNameEntryLocalizedAlphabet::Alpha1;
    if (alphabet == 2) return UiNameEntryLocalizedAlphabet::Alpha2;
    return UiNameEntryLocalizedAlphabet::Alpha0;
}

void AppendEnteredName(const UiShownNameContent& name, std::vector<UiPrimitive>& primitives) {
    for (std::uint32_t k = 0; k < name.characters.size(); ++k) {
        // An unknown character leaves a gap instead of pulling the later ones left, because the
        // position comes from the slot: slot 2 stays at 165.33 + 24 = 189.33.
        if (!name.characters[k].IsValid()) continue;
        AppendOrbinGlyph(name.characters[k].value, k, {165.33333f + 12.0f * static_cast<float>(k), 43.0f, 14.0f, 14.0f},
                         primitives);
    }
}

void AppendConfirmation(const UiNameEntryContent& entry, std::vector<UiPrimitive>& primitives) {
    AppendOrbinArt(kScreen,
                   {"orbin/name_entry/confirm/prompt",
                    kOrbinRoleNameEntryText,
                    20,
                    0,
                    {149.33333f, 90.0f, 128.0f, 16.0f},
                    kOrbinWhite},
                   primitives);
    const auto choice = Known(entry.words[kConfirmationChoiceWord]);
    // Quit is the default: an unknown choice, zero and negative values all light it, and only 1 or
    // more lights yes.
    const bool yes = choice && *choice >= 1;
    AppendOrbinArt(kScreen,
                   {"orbin/name_entry/confirm/yes",
                    kOrbinRoleCommand,
                    20,
                    0,
                    {117.33333f, 126.0f, 64.0f, 16.0f},
                    yes ? kOrbinBright : kOrbinDim},
                   primitives);
    AppendOrbinArt(kScreen,
                   {"orbin/name_entry/confirm/quit",
                    kOrbinRoleCommand,
                    20,
                    1,
                    {245.33333f, 126.0f, 64.0f, 16.0f},
                    yes ? kOrbinDim : kOrbinBright},
                   primitives);
    // The frame reaches 4 pixels beyond the chosen command on every side (113.33 against 117.33,
    // 72 wide against 64), so it must move together with the command rectangles above.
    AppendOrbinArt(kScreen,
                   {"orbin/file_select/highlight",
                    kOrbinRoleHighlight,
                    30,
                    yes ? 0u : 1u,
                    {yes ? 113.33333f : 241.33333f, 122.0f, 72.0f, 24.0f},
                    kOrbinBright},
                   primitives);
}

void AppendKeyboard(const UiNameEntryContent& entry, const std::optional<Cursor>& cursor,
                    std::vector<UiPrimitive>& primitives) {
    const std::u16string_view characters = WexorNameEntryLocalizedAlphabetResource(KeyboardAlphabet(entry)).characters;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(kKeyboardRows.size()); ++i) {
        const KeyboardRow& row = kKeyboardRows[static_cast<std::size_t>(i)];
        // Centres the row: n keys span (n - 1) * 18 + 14 pixels, as the last key has no gap after
        // it. Twelve keys take 212 pixels, seven take 122.
        const float left = (kOrbinCanvasWidth - (static_cast<float>(row.keys - 1) * kKeyPitch + kKeySize)) / 2.0f;
        for (std::uint32_t l = 0; l < row.keys; ++l) {
            const std::uint32_t position = row.first + l;
            // An alphabet with fewer characters than the table has positions loses its last keys,
            // and with them their highlight, instead of reading past its end.
            if (position >= characters.size()) continue;
            const float x = left + kKeyPitch * static_cast<float>(l);
            AppendOrbinGlyph(characters[position], position, {x, row.y, kKeySize, kKeySize}, primitives);
            // Row and column must both match, so at most one key is lit. The 24-pixel frame starts
            // 5 pixels before the 14-pixel key and so surrounds it evenly.
            if (cursor && cursor->row == i && cursor->column == static_cast<std::int32_t>(l) + row.cursor_offset) {
                AppendOrbinArt(kScreen,
                               {"orbin/name_entry/highlight/character",
                                kOrbinRoleHighlight,
                                30,
                                position,
                                {x - 5.0f, row.y - 5.0f, 24.0f, 24.0f},
                                kOrbinBright},
                               primitives);
            }
        }
    }
}

void AppendCommands(const std::optional<Cursor>& cursor, std::vector<UiPrimitive>& primitives) {
    AppendOrbinArt(
        kScreen,
        {"orbin/name_entry/backspace", kOrbinRoleCommand, 20, 0, {327.33333f, 103.0f, 28.0f, 16.0f}, kOrbinWhite},
        primitives);
    AppendOrbinArt(kScreen,
                   {"orbin/name_entry/end", kOrbinRoleCommand, 20, 0, {311.33333f, 188.0f, 44.0f, 16.0f}, kOrbinWhite},
                   primitives);
    // Without a known cursor both commands are still drawn, just without a highlight.
    if (!cursor) return;
    // Backspace sits past the end of rows 1 and 2, the end command below the last row.
    if ((cursor->row == 1 && cursor->column == 10) || (cursor->row == 2 && cursor->column == 9)) {
        AppendOrbinArt(kScreen,
                       {"orbin/name_entry/highlight/small",
                        kOrbinRoleHighlight,
                        30,
                        0,
                        {321.33333f, 99.0f, 40.0f, 24.0f},
                        kOrbinBright},
                       primitives);
    }
    // The keyboard rows are 0 to 4, so a row of 5 or more lights the end command whatever the
    // column is.
    if (cursor->row > 4) {
        AppendOrbinArt(kScreen,
                       {"orbin/name_entry/highlight/medium",
                        kOrbinRoleHighlight,
                        30,
                        0,
                        {305.33333f, 184.0f, 56.0f, 24.0f},
                        kOrbinBright},
                       primitives);
    }
}

}  // namespace

void AppendOrbinNameEntryScreen(const UiFrontendMenuContent& content, std::vector<UiPrimitive>& primitives) {
    const UiNameEntryContent& entry = content.name_entry;
    const auto controller = Known(entry.words[kControllerStateWord]);
    // Returns before the backdrop, so an unknown or zero controller state leaves the list
    // untouched.
    if (!controller || *controller == 0) return;
    AppendOrbinFrontendBackdrop(kScreen, primitives);
    AppendOrbinArt(
        kScreen,
        {"orbin/name_entry/title/name", kOrbinRoleNameEntryText, 10, 0, {185.33333f, 18.0f, 56.0f, 16.0f}, kOrbinWhite},
        primitives);
    AppendOrbinArt(kScreen,
                   {"orbin/file_select/name_box",
                    kOrbinRoleNameEntryText,
                    10,
                    0,
                    {159.33333f, 42.0f, 108.0f, 16.0f},
                    kOrbinBright},
                   primitives);
    AppendEnteredName(content.shown_name, primitives);
    const std::optional<Cursor> cursor = KnownCursor(entry);
    // An unknown page does not match and therefore shows the keyboard.
    if (Known(entry.words[kKeyboardPageWord]) == kConfirmationPage) {
        AppendConfirmation(entry, primitives);
    } else {
        AppendKeyboard(entry, cursor, primitives);
    }
    // Runs for both pages, so the commands, and a highlight if the cursor is on one, also appear
    // beside the confirmation prompt.
    AppendCommands(cursor, primitives);
}

}  // namespace wexor::ui
