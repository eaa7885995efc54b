/*
 * Fills a set of guest addresses from constants and the caller's save_record. It reads no guest
 * memory and checks no address.
 */
#include "game/ui_model/state/WexorUiGuestRoots.h"

namespace wexor::ui {

WexorUiGuestRoots BuildVerifiedWexorUiGuestRoots(std::uint32_t save_record) {
    WexorUiGuestRoots roots;
    roots.save_record = save_record;
    roots.pause_shell = 0x5043D4;
    roots.items_page = 0x5066F8;
    roots.pause_record_3 = 0x50446C;
    roots.pause_record_4 = 0x4FC648;
    roots.pause_record_5 = 0x5093E4;
    roots.pause_record_6 = 0x506CB0;
    roots.pause_record_7 = 0x50A508;
    roots.pause_record_8 = 0x50AF0C;
    roots.pause_record_9 = 0x50AF34;
    roots.pause_record_10 = 0x50BB38;
    roots.file_select = 0x504FA0;
    roots.file_slot_presence = 0x55BEA8;
    // The six 4-byte presence words end at 0x55BEBF, so the slot records start right behind them.
    roots.file_slots = 0x55BEC0;
    roots.name_entry = 0x5077F0;
    roots.name_entry_text = 0x55BE4C;
    return roots;
}

}  // namespace wexor::ui
