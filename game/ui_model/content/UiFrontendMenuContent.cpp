/*
 * Converts the captured semantic state of the file-select and name-entry screens into content
 * values that carry their own status. Most fields are plain copies in which an unread source
 * becomes absent; slot choices, heart capacities and the shown name are also checked for range and
 * can become invalid. BuildWexorUiFrontendMenuContent runs the helpers over one state, and they
 * don't depend on each other's results.
 */
#include "game/ui_model/content/UiFrontendMenuContent.h"

#include "game/ui_model/content/UiHeartContent.h"

namespace wexor::ui {
namespace {

// The initialisers are positional, so their order must follow the member order of
// UiFileSelectContent.
UiFileSelectContent FileSelect(const UiFileSelectState& source) {
    return {CopyContent(source.controller_state), CopyContent(source.selected_slot), CopyContent(source.word_18),
            CopyContent(source.word_1c),          CopyContent(source.word_20),       CopyContent(source.word_24),
            CopyContent(source.real_48),          CopyContent(source.real_4c),       CopyContent(source.real_50)};
}

// Both failing cases carry kWexorNoSlotChoice instead of the usual 0, because 0 passes the range
// check and would read as a real choice.
UiContentValue<std::uint8_t> SlotChoice(const SemanticWord& word) {
    if (!word.IsRead()) return {kWexorNoSlotChoice, UiContentStatus::Absent};
    // Compared as the full word before narrowing: 256 cast to a byte would become 0 and pass for a
    // choice.
    if (word.value >= kWexorFileSelectSlotChoices) return {kWexorNoSlotChoice, UiContentStatus::Invalid};
    return ValidContent(static_cast<std::uint8_t>(word.value));
}

// A file slot's capacity counts only when it is a whole, non-negative number of hearts.
UiContentValue<std::uint16_t> SlotHeartCapacity(const SemanticHalf& capacity) {
    if (!capacity.IsRead()) return {};
    // The mask covers the sign bit and the low four bits, so what passes is a non-negative
    // multiple of 16. 0x0030 passes, 0x0034 fails on the low bits and 0x8030 on the sign; 0 passes
    // as a valid capacity of no hearts.
    if ((capacity.value & 0x800Fu) != 0) return InvalidContent<std::uint16_t>();
    return ValidContent(static_cast<std::uint16_t>(capacity.value / kWexorHealthUnitsPerHeart));
}

// The same index selects the slot's summary and its presence word, so the two arrays must stay
// parallel. The other fields are copied even when the presence word says the slot is empty.
UiFileSelectSlotSummaryContent SlotSummary(const WexorUiSemanticState& state, std::size_t slot) {
    const FileSelectSlotSummaryState& source = state.file_slots[slot];
    const SemanticWord& presence = state.file_slot_presence.slot_present[slot];
    UiFileSelectSlotSummaryContent summary;
    summary.slot_index = static_cast<std::uint8_t>(slot);
    summary.presence_word = CopyContent(presence);
    // A word that was read as 0 gives a valid false, while an unread one leaves `present` at its
    // default, which keeps an empty slot distinct from an unknown one. Any non-zero word counts as
    // present.
    if (presence.IsRead()) summary.present = ValidContent(presence.value != 0);
    summary.byte_2e = CopyContent(source.byte_2e);
    summary.byte_2f = CopyContent(source.byte_2f);
    summary.half_36 = CopyContent(source.half_36);
    summary.health_capacity = CopyContent(source.health_capacity);
    summary.health = CopyContent(source.health);
    // Whole hearts and remainder come from one count of the same health value, so they belong
    // together.
    const UiHeartCount hearts = CountWexorHearts(source.health);
    summary.hearts = hearts.hearts;
    summary.heart_remainder = hearts.remainder;
    summary.heart_capacity = SlotHeartCapacity(source.health_capacity);
    summary.quest_items = CopyContent(source.quest_items);
    summary.word_13bc = CopyContent(source.word_13bc);
    summary.word_13c0 = CopyContent(source.word_13c0);
    summary.word_13c4 = CopyContent(source.word_13c4);
    summary.word_13c8 = CopyContent(source.word_13c8);
    summary.word_13cc = CopyContent(source.word_13cc);
    summary.half_14d8 = CopyContent(source.half_14d8);
    return summary;
}

UiNameEntryContent NameEntry(const WexorUiSemanticState& state) {
    const UiNameEntryState& source = state.name_entry;
    // The order here fixes the meaning of content.words: index 3 is the cursor column, 8 the
    // length, 17 word_48. Readers of the content depend on these positions. The pointers refer
    // into `state` and are used within this call.
    const std::array<const SemanticWord*, 18> words = {&source.controller_state,
                                                       &source.keyboard_page,
                                                       &source.word_0c,
                                                       &source.cursor_column,
                                                       &source.cursor_row,
                                                       &source.word_18,
                                                       &source.word_1c,
                                                       &source.alphabet,
                                                       &source.length,
                                                       &source.action_choice,
                                                       &source.confirmation_choice,
                                                       &source.word_30,
                                                       &source.word_34,
                                                       &source.word_38,
                                                       &source.save_commit_timer,
                                                       &source.word_40,
                                                       &source.word_44,
                                                       &source.word_48};
    UiNameEntryContent content;
    for (std::size_t i = 0; i < words.size(); ++i)
        content.words[i] = CopyContent(*words[i]);
    // Copies the whole text buffer whatever the length says; ShownName is what cuts it to the
    // entered part.
    for (std::size_t i = 0; i < kWexorNameLength; ++i) {
        content.characters[i] = CopyContent(state.name_entry_text.characters[i]);
    }
    return content;
}

// Builds the name as far as its length reaches. With a length of 3, characters 0 to 2 are copied
// with their own read status and the later ones are invalid, so an absent character within the
// name means its source was not read.
UiShownNameContent ShownName(const WexorUiSemanticState& state) {
    const SemanticWord& length = state.name_entry.length;
    UiShownNameContent shown;
    // Without a length there is no telling which characters belong to the name, so the default
    // content is returned.
    if (!length.IsRead()) return shown;
    // An overlong length rejects the whole name instead of being clamped; a length equal to
    // kWexorNameLength is still accepted. Checking first also keeps the narrowing to a byte below
    // from hiding a large value.
    if (length.value > kWexorNameLength) {
        shown.length = InvalidContent<std::uint8_t>();
        shown.characters.fill(InvalidContent<std::uint16_t>());
        return shown;
    }
    shown.length = ValidContent(static_cast<std::uint8_t>(length.value));
    // Runs over the full buffer so that the unused tail is marked too; a length of 0 gives a valid
    // length and no valid character.
    for (std::size_t k = 0; k < kWexorNameLength; ++k) {
        shown.characters[k] =
            k < length.value ? CopyContent(state.name_entry_text.characters[k]) : InvalidContent<std::uint16_t>();
    }
    return shown;
}

}  // namespace

UiFrontendMenuContent BuildWexorUiFrontendMenuContent(const WexorUiSemanticState& state) {
    UiFrontendMenuContent content;
    content.file_select = FileSelect(state.file_select);
    const UiFileSelectState& file_select = state.file_select;
    // These four words also appear unchecked in content.file_select, so the raw value of a
    // rejected choice can still be read there. word_18 lies between the first two there but is not
    // treated as a slot choice.
    content.slot_choices = {SlotChoice(file_select.selected_slot), SlotChoice(file_select.word_1c),
                            SlotChoice(file_select.word_20), SlotChoice(file_select.word_24)};
    for (std::size_t slot = 0; slot < kWexorFileSlotCount; ++slot)
        content.file_slots[slot] = SlotSummary(state, slot);
    content.name_entry = NameEntry(state);
    content.shown_name = ShownName(state);
    return content;
}

}  // namespace wexor::ui
