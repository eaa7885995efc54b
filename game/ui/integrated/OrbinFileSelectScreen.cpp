/*
 * Builds the file-select screen by appending primitives in a fixed order: backdrop, title, file
 * rows, commands, then the highlight. One entry number from 0 to 5 links the parts: it is worked
 * out once from the selected slot, then decides which row or command gets the bright colour and
 * indexes the highlight position tables. The position tables and the texture keys run in that same
 * entry order, so a change to one has to be matched in the others.
 */
#include "game/ui/integrated/OrbinFileSelectScreen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "game/ui/integrated/OrbinFrontendPrimitives.h"

namespace wexor::ui {
namespace {

constexpr UiSubsystem kScreen = UiSubsystem::FileSelect;
// Entries 0 to 2 are the file rows, 3 to 5 the copy, erase and options commands.
constexpr std::int32_t kLastEntry = 5;
// One y per file row, shared by the row's text and its name box; the highlight table repeats these
// numbers less 4.
constexpr std::array<float, kWexorFileSelectSlotChoices> kRowY = {55.0f, 91.0f, 127.0f};
constexpr std::array<const char*, kWexorFileSelectSlotChoices> kRowKeys = {
    "orbin/file_select/file_1", "orbin/file_select/file_2", "orbin/file_select/file_3"};

struct Command {
    const char* key;
    UiRect destination;
};
// Position in this table sets the entry number: index 0 is entry 3, index 1 is entry 4 and index 2
// is entry 5. Reordering the commands without the highlight tables would frame the wrong one.
constexpr std::array<Command, 3> kCommands = {{
    {"orbin/file_select/copy", {119.33333f, 172.0f, 64.0f, 16.0f}},
    {"orbin/file_select/erase", {243.33333f, 172.0f, 64.0f, 16.0f}},
    {"orbin/file_select/options", {181.33333f, 202.0f, 64.0f, 16.0f}},
}};

// Where the 72 × 24 highlight frame sits for each entry.
constexpr std::array<float, kLastEntry + 1> kHighlightX = {87.33333f,  87.33333f,  87.33333f,
                                                           115.33333f, 239.33333f, 177.33333f};
// Each frame starts 4 units left of and above its 64 × 16 art, and 72 × 24 leaves 4 units on every
// side. For erase, x is 243.33333 - 4 = 239.33333 and y is 172 - 4 = 168.
constexpr std::array<float, kLastEntry + 1> kHighlightY = {55.0f - 4.0f, 91.0f - 4.0f, 127.0f - 4.0f,
                                                           168.0f,       168.0f,       198.0f};

// The highlighted entry: the selected slot read as a signed number and kept to the six entries; the first
// row when the slot is not known.
std::uint32_t HighlightedEntry(const UiContentValue<std::uint32_t>& selected_slot) {
    if (!selected_slot.IsValid()) return 0;
    // The clamp keeps the result a valid index into the highlight tables. A slot of 0xFFFFFFFF
    // reads as -1 and gives 0, while 9 gives 5.
    return static_cast<std::uint32_t>(std::clamp(static_cast<std::int32_t>(selected_slot.value), 0, kLastEntry));
}

bool SlotPresent(const UiFileSelectSlotSummaryContent& slot) {
    // Validity is tested first, so a slot whose presence is not known counts as absent and gets no
    // name box.
    return slot.present.IsValid() && slot.present.value;
}

void AppendRows(const UiFrontendMenuContent& content, std::uint32_t entry, std::vector<UiPrimitive>& primitives) {
    for (std::uint32_t r = 0; r < kWexorFileSelectSlotChoices; ++r) {
        const UiColor color = entry == r ? kOrbinBright : kOrbinDim;
        AppendOrbinArt(kScreen,
                       {kRowKeys[r], kOrbinRoleFileSelectText, 20, r, {91.33333f, kRowY[r], 64.0f, 16.0f}, color},
                       primitives);
        if (SlotPresent(content.file_slots[r])) {
            AppendOrbinArt(kScreen,
                           {"orbin/file_select/name_box",
                            kOrbinRoleFileSelectText,
                            20,
                            r,
                            {155.33333f, kRowY[r], 108.0f, 16.0f},
                            color},
                           primitives);
        }
    }
}

}  // namespace

void AppendOrbinFileSelectScreen(const UiFrontendMenuContent& content, std::vector<UiPrimitive>& primitives) {
    const UiContentValue<std::uint32_t>& controller = content.file_select.controller_state;
    // Leaves before anything is appended, so an inactive screen does not even add its backdrop.
    if (!controller.IsValid() || controller.value == 0) return;
    const std::uint32_t entry = HighlightedEntry(content.file_select.selected_slot);
    AppendOrbinFrontendBackdrop(kScreen, primitives);
    AppendOrbinArt(kScreen,
                   {"orbin/file_select/title/select_file",
                    kOrbinRoleFileSelectText,
                    10,
                    0,
                    {149.33333f, 20.0f, 128.0f, 16.0f},
                    kOrbinWhite},
                   primitives);
    AppendRows(content, entry, primitives);
    for (std::uint32_t c = 0; c < kCommands.size(); ++c) {
        // Commands continue the numbering after the three rows: erase has c = 1, so its quad is 4
        // and it is bright when entry is 4.
        const std::uint32_t quad = kWexorFileSelectSlotChoices + c;
        AppendOrbinArt(kScreen,
                       {kCommands[c].key, kOrbinRoleCommand, 20, quad, kCommands[c].destination,
                        entry == quad ? kOrbinBright : kOrbinDim},
                       primitives);
    }
    AppendOrbinArt(kScreen,
                   {"orbin/file_select/highlight",
                    kOrbinRoleHighlight,
                    30,
                    entry,
                    {kHighlightX[entry], kHighlightY[entry], 72.0f, 24.0f},
                    kOrbinBright},
                   primitives);
}

}  // namespace wexor::ui
