#pragma once

// The guest addresses the UI state capture reads from: the live save record, which the caller names, and
// fifteen records at fixed places of the game's image.

#include <cstdint>

namespace wexor::ui {

// The live save record's usual place; the file-slot records share its layout.
inline constexpr std::uint32_t kWexorLiveSaveRecordAddress = 0x587958;
inline constexpr std::uint32_t kWexorSaveRecordSize = 0x15C4;
inline constexpr std::uint32_t kWexorFileSlotCount = 6;

struct WexorUiGuestRoots {
    std::uint32_t save_record = 0;
    std::uint32_t pause_shell = 0;
    std::uint32_t items_page = 0;
    std::uint32_t pause_record_3 = 0;
    std::uint32_t pause_record_4 = 0;
    std::uint32_t pause_record_5 = 0;
    std::uint32_t pause_record_6 = 0;
    std::uint32_t pause_record_7 = 0;
    std::uint32_t pause_record_8 = 0;
    std::uint32_t pause_record_9 = 0;
    std::uint32_t pause_record_10 = 0;
    std::uint32_t file_select = 0;
    // Six 32-bit words, one per file slot.
    std::uint32_t file_slot_presence = 0;
    // Six save records, slot i at file_slots + kWexorSaveRecordSize * i.
    std::uint32_t file_slots = 0;
    std::uint32_t name_entry = 0;
    // Eight 16-bit character codes.
    std::uint32_t name_entry_text = 0;
};

WexorUiGuestRoots BuildVerifiedWexorUiGuestRoots(std::uint32_t save_record);

}  // namespace wexor::ui
