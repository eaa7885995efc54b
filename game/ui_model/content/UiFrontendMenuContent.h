#pragma once

// What the file select and name entry screens show, derived from the captured UI state: the file select
// record with the slots its choices point at, a summary of each of the six file slots, the name entry
// record and the name as entered so far. Pure: reads nothing but the state.

#include <array>
#include <cstdint>

#include "game/ui_model/content/UiContentValue.h"
#include "game/ui_model/state/WexorUiSemanticState.h"

namespace wexor::ui {

// The file select screen's three save slots.
inline constexpr std::uint8_t kWexorFileSelectSlotChoices = 3;
// What a slot choice holds when it names no slot (invalid or absent).
inline constexpr std::uint8_t kWexorNoSlotChoice = 255;

struct UiFileSelectContent {
    UiContentValue<std::uint32_t> controller_state{};
    UiContentValue<std::uint32_t> selected_slot{};
    UiContentValue<std::uint32_t> word_18{};
    UiContentValue<std::uint32_t> word_1c{};
    UiContentValue<std::uint32_t> word_20{};
    UiContentValue<std::uint32_t> word_24{};
    UiContentValue<float> real_48{};
    UiContentValue<float> real_4c{};
    UiContentValue<float> real_50{};
};

struct UiFileSelectSlotSummaryContent {
    std::uint8_t slot_index = 0;
    UiContentValue<std::uint32_t> presence_word{};
    // Valid whenever the presence word was read.
    UiContentValue<bool> present{};
    UiContentValue<std::uint8_t> byte_2e{};
    UiContentValue<std::uint8_t> byte_2f{};
    UiContentValue<std::uint16_t> half_36{};
    UiContentValue<std::uint16_t> health_capacity{};
    UiContentValue<std::uint16_t> health{};
    UiContentValue<std::uint16_t> hearts{};
    UiContentValue<std::uint8_t> heart_remainder{};
    // Stricter than the HUD's: a capacity with bit 15 set is invalid too.
    UiContentValue<std::uint16_t> heart_capacity{};
    UiContentValue<std::uint32_t> quest_items{};
    UiContentValue<std::uint32_t> word_13bc{};
    UiContentValue<std::uint32_t> word_13c0{};
    UiContentValue<std::uint32_t> word_13c4{};
    UiContentValue<std::uint32_t> word_13c8{};
    UiContentValue<std::uint32_t> word_13cc{};
    UiContentValue<std::uint16_t> half_14d8{};
};

struct UiNameEntryContent {
    // The eighteen words of the name entry record, in record order.
    std::array<UiContentValue<std::uint32_t>, 18> words{};
    std::array<UiContentValue<std::uint16_t>, kWexorNameLength> characters{};
};

// The name as shown: characters past the entered length are invalid; a length past eight makes the
// length and every character invalid; an unread length leaves all of it absent.
struct UiShownNameContent {
    UiContentValue<std::uint8_t> length{};
    std::array<UiContentValue<std::uint16_t>, kWexorNameLength> characters{};
};

struct UiFrontendMenuContent {
    UiFileSelectContent file_select{};
    // From selected_slot, word_1c, word_20 and word_24: the slot each names (0 to 2).
    std::array<UiContentValue<std::uint8_t>, 4> slot_choices{};
    std::array<UiFileSelectSlotSummaryContent, kWexorFileSlotCount> file_slots{};
    UiNameEntryContent name_entry{};
    UiShownNameContent shown_name{};
};

UiFrontendMenuContent BuildWexorUiFrontendMenuContent(const WexorUiSemanticState& state);

}  // namespace wexor::ui
