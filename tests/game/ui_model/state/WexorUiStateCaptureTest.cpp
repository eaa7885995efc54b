// The UI state capture against a reader whose every byte is a function of its address: each captured value
// must equal the bytes at the offset and width the game's record layout gives it (a table of literals,
// root by root), every read is attempted and counted, a failed read leaves its values unread, and each run
// of values is one read.

#include "game/ui_model/state/WexorUiStateCapture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/ui/support/AddressPatternReader.h"

namespace {

using wexor::ui::BuildVerifiedWexorUiGuestRoots;
using wexor::ui::CaptureWexorUiState;
using wexor::ui::FileSelectSlotSummaryState;
using wexor::ui::SemanticRun;
using wexor::ui::SemanticStatus;
using wexor::ui::SemanticValue;
using wexor::ui::UiStateCaptureResult;
using wexor::ui::WexorUiGuestRoots;
using wexor::ui::WexorUiSemanticState;
using wexor::ui::test::AddressPatternReader;
using wexor::ui::test::PatternValue;

// The sixteen roots, index order, as the game's image places them (root 0 is the live save record).
constexpr std::array<std::uint32_t, 16> kRoots = {0x587958, 0x5043D4, 0x5066F8, 0x50446C, 0x4FC648, 0x5093E4,
                                                  0x506CB0, 0x50A508, 0x50AF0C, 0x50AF34, 0x50BB38, 0x504FA0,
                                                  0x55BEA8, 0x55BEC0, 0x5077F0, 0x55BE4C};
// The save address is handed to the capture by the caller, so the tests name it on its own; the
// other roots are built in.
constexpr std::uint32_t kSave = kRoots[0];
// This is the distance between two file-slot records, and it also bounds the reads of the live
// save record, which must stay within this many bytes of its start.
constexpr std::uint32_t kSlotRecordSize = 0x15C4;

// A captured value reduced to one common form, so that fields of different types can be compared
// by one loop. The defaults match what an unread value must look like: 0 and NotRead.
struct Observed {
    std::uint64_t value = 0;
    SemanticStatus status = SemanticStatus::NotRead;
};

// Turns a captured value into the raw number its bytes would give, so it can be compared with the
// bytes the reader made up. The status is passed on unchanged.
template <typename T>
Observed One(const SemanticValue<T>& captured) {
    std::uint64_t raw = 0;
    // A float is compared by its bit pattern. A numeric cast would drop the fraction, and the
    // result could no longer be matched to the four bytes that were read.
    if constexpr (std::is_same_v<T, float>) {
        raw = std::bit_cast<std::uint32_t>(captured.value);
    } else if constexpr (std::is_enum_v<T>) {
        // A scoped enum does not convert to an integer implicitly, so it goes through its
        // underlying type.
        raw = static_cast<std::underlying_type_t<T>>(captured.value);
    } else {
        // A flag held as bool becomes 0 or 1 here, the same two numbers Expected gives for a Flag
        // row.
        raw = static_cast<std::uint64_t>(captured.value);
    }
    return {raw, captured.status};
}

// A single value and a run both come out as a vector, which lets one table row type describe
// either. Overload resolution picks the right form from the field's type.
template <typename T>
std::vector<Observed> Observe(const SemanticValue<T>& captured) {
    return {One(captured)};
}

// Elements keep their order, because ExpectRows works out the address of element i from its
// position.
template <typename T, std::size_t N>
std::vector<Observed> Observe(const SemanticRun<T, N>& captured) {
    std::vector<Observed> observed;
    for (const auto& value : captured)
        observed.push_back(One(value));
    return observed;
}

// Tells Expected how to turn the bytes at an address into the captured value. A flag loses the
// number itself, so only zero or non-zero can be compared.
enum class Kind {
    Value,  // width bytes, little-endian
    Flag,   // whether the width bytes are non-zero
};

// One row of the layout table: where a field is in guest memory and how to get it out of the
// captured state. The location is written as literals, independent of the capture code, so a wrong
// offset there shows up as a mismatch.
struct FieldRow {
    const char* name;
    // An index into kRoots, not an address. Index 0 selects the save record, which the counts and
    // the test of the save-only capture filter on.
    std::size_t root;
    // Counted in bytes from the root; for a run it is the offset of the first element.
    std::uint32_t offset;
    // The size of one element in bytes, which is also the step from one element to the next.
    std::size_t width;
    // The number of elements, 1 for a single value. It must equal the length of the captured
    // field, or ExpectRows stops.
    std::size_t count;
    Kind kind;
    // A plain function pointer is enough, because the lambdas that fill it capture nothing. It
    // hides the field's type from the table.
    std::vector<Observed> (*observe)(const WexorUiSemanticState&);
    // Derived from another row's read: not a read of its own.
    bool derived = false;
};

// The argument may be a nested path such as save.buttons.items, since it is pasted after the state
// object. Both this macro and SLOT are undefined again once the tables are built.
#define AT(field) [](const WexorUiSemanticState& s) { return Observe(s.field); }
// Short names that keep the table rows on one line.
constexpr Kind V = Kind::Value;
constexpr Kind F = Kind::Flag;

// clang-format off
const std::vector<FieldRow> kFields = {
    // Save section.
    {"word_00", 0, 0x00, 4, 1, V, AT(save.word_00)},
    {"word_08", 0, 0x08, 4, 1, V, AT(save.word_08)},
    {"half_0c", 0, 0x0C, 2, 1, V, AT(save.half_0c)},
    {"word_10", 0, 0x10, 4, 1, V, AT(save.word_10)},
    {"half_1c", 0, 0x1C, 2, 8, V, AT(save.half_1c)},
    {"byte_2c", 0, 0x2C, 1, 1, V, AT(save.byte_2c)},
    {"byte_2d", 0, 0x2D, 1, 1, V, AT(save.byte_2d)},
    {"half_14d8", 0, 0x14D8, 2, 1, V, AT(save.half_14d8)},
    {"word_14dc", 0, 0x14DC, 4, 1, V, AT(save.word_14dc)},
    {"word_14e4", 0, 0x14E4, 4, 1, V, AT(save.word_14e4)},
    {"inventory_grid_select", 0, 0x04, 4, 1, V, AT(save.inventory_grid_select)},
    {"flag_0e", 0, 0x0E, 1, 1, F, AT(save.flag_0e)},
    {"half_7e", 0, 0x7E, 2, 1, V, AT(save.half_7e)},
    {"byte_46", 0, 0x46, 1, 1, V, AT(save.byte_46)},
    {"half_4a", 0, 0x4A, 2, 1, V, AT(save.half_4a)},
    {"half_4c", 0, 0x4C, 2, 1, V, AT(save.half_4c)},
    {"magic_acquired", 0, 0x4E, 1, 1, F, AT(save.magic_acquired)},
    {"magic_extended", 0, 0x50, 1, 1, F, AT(save.magic_extended)},
    {"hearts_alternate", 0, 0x51, 1, 1, F, AT(save.hearts_alternate)},
    {"byte_52", 0, 0x52, 1, 1, V, AT(save.byte_52)},
    {"button_set_a items", 0, 0x54, 1, 5, V, AT(save.button_set_a.items)},
    {"button_set_a slots", 0, 0x59, 1, 4, V, AT(save.button_set_a.slots)},
    {"button_set_a equipment", 0, 0x5E, 2, 1, V, AT(save.button_set_a.equipment)},
    {"button_set_b items", 0, 0x60, 1, 5, V, AT(save.button_set_b.items)},
    {"button_set_b slots", 0, 0x65, 1, 4, V, AT(save.button_set_b.slots)},
    {"button_set_b equipment", 0, 0x6A, 2, 1, V, AT(save.button_set_b.equipment)},
    {"buttons items", 0, 0x80, 1, 5, V, AT(save.buttons.items)},
    {"buttons slots", 0, 0x85, 1, 4, V, AT(save.buttons.slots)},
    {"buttons equipment", 0, 0x8A, 2, 1, V, AT(save.buttons.equipment)},
    {"items", 0, 0x8C, 1, 26, V, AT(save.items)},
    {"ammo", 0, 0xA6, 1, 16, V, AT(save.ammo)},
    {"equipment_owned", 0, 0xB6, 2, 1, V, AT(save.equipment_owned)},
    {"upgrades", 0, 0xB8, 4, 1, V, AT(save.upgrades)},
    {"quest_items", 0, 0xBC, 4, 1, V, AT(save.quest_items)},
    {"dungeon_items", 0, 0xC0, 1, 20, V, AT(save.dungeon_items)},
    {"small_keys", 0, 0xD4, 1, 19, V, AT(save.small_keys)},
    {"byte_e7", 0, 0xE7, 1, 1, V, AT(save.byte_e7)},
    {"half_e8", 0, 0xE8, 2, 1, V, AT(save.half_e8)},
    {"byte_1370", 0, 0x1370, 1, 26, V, AT(save.byte_1370)},
    // Quest progress.
    {"byte_eb4", 0, 0xEB4, 1, 22, V, AT(quest.byte_eb4)},
    {"half_eec", 0, 0xEEC, 2, 14, V, AT(quest.half_eec)},
    {"half_f08", 0, 0xF08, 2, 4, V, AT(quest.half_f08)},
    {"half_f10", 0, 0xF10, 2, 30, V, AT(quest.half_f10)},
    {"word_f50", 0, 0xF50, 4, 1, V, AT(quest.word_f50)},
    {"word_1450", 0, 0x1450, 4, 9, V, AT(quest.word_1450)},
    {"word_1474", 0, 0x1474, 4, 9, V, AT(quest.word_1474)},
    // HUD section.
    {"health", 0, 0x44, 2, 1, V, AT(hud.health)},
    {"health_capacity", 0, 0x42, 2, 1, V, AT(hud.health_capacity)},
    {"magic", 0, 0x47, 1, 1, V, AT(hud.magic)},
    {"magic_capacity", 0, 0x1584, 2, 1, V, AT(hud.magic_capacity)},
    {"currency", 0, 0x48, 2, 1, V, AT(hud.currency)},
    {"half_1578", 0, 0x1578, 2, 1, V, AT(hud.half_1578)},
    {"hud_visibility_mode", 0, 0x157A, 2, 1, V, AT(hud.hud_visibility_mode)},
    {"half_157c", 0, 0x157C, 2, 1, V, AT(hud.half_157c)},
    {"half_1580", 0, 0x1580, 2, 1, V, AT(hud.half_1580)},
    {"half_1586", 0, 0x1586, 2, 1, V, AT(hud.half_1586)},
    {"half_1588", 0, 0x1588, 2, 1, V, AT(hud.half_1588)},
    {"half_1594", 0, 0x1594, 2, 1, V, AT(hud.half_1594)},
    {"half_1596", 0, 0x1596, 2, 1, V, AT(hud.half_1596)},
    // Pause: the derived values, the item grids of the save record, then the records.
    {"open", 1, 0x14, 4, 1, F, AT(pause.open), true},
    {"copied_word_a", 2, 0x64, 4, 1, V, AT(pause.copied_word_a), true},
    {"copied_word_b", 3, 0x20, 4, 1, V, AT(pause.copied_word_b), true},
    {"item_grid_a", 0, 0x138A, 1, 24, V, AT(pause.item_grid_a)},
    {"item_grid_b", 0, 0x13A2, 1, 24, V, AT(pause.item_grid_b)},
    {"shell word_14", 1, 0x14, 4, 1, V, AT(pause.shell.word_14)},
    {"shell word_18", 1, 0x18, 4, 1, V, AT(pause.shell.word_18)},
    {"shell word_1c", 1, 0x1C, 4, 1, V, AT(pause.shell.word_1c)},
    {"shell flag_24", 1, 0x24, 4, 1, F, AT(pause.shell.flag_24)},
    {"shell flag_20", 1, 0x20, 4, 1, F, AT(pause.shell.flag_20)},
    {"shell flag_00", 1, 0x00, 1, 1, F, AT(pause.shell.flag_00)},
    {"shell half_02", 1, 0x02, 2, 1, V, AT(pause.shell.half_02)},
    {"shell half_04", 1, 0x04, 2, 1, V, AT(pause.shell.half_04)},
    {"items_page word_34", 2, 0x34, 4, 1, V, AT(pause.items_page.word_34)},
    {"items_page word_38", 2, 0x38, 4, 1, V, AT(pause.items_page.word_38)},
    {"items_page word_60", 2, 0x60, 4, 1, V, AT(pause.items_page.word_60)},
    {"items_page word_50", 2, 0x50, 4, 1, V, AT(pause.items_page.word_50)},
    {"items_page word_54", 2, 0x54, 4, 1, V, AT(pause.items_page.word_54)},
    {"items_page word_64", 2, 0x64, 4, 1, V, AT(pause.items_page.word_64)},
    {"items_page word_68", 2, 0x68, 4, 1, V, AT(pause.items_page.word_68)},
    {"items_page word_6c", 2, 0x6C, 4, 1, V, AT(pause.items_page.word_6c)},
    {"items_page word_70", 2, 0x70, 4, 1, V, AT(pause.items_page.word_70)},
    {"items_page word_78", 2, 0x78, 4, 1, V, AT(pause.items_page.word_78)},
    {"items_page word_7c", 2, 0x7C, 4, 1, V, AT(pause.items_page.word_7c)},
    {"items_page word_84", 2, 0x84, 4, 1, V, AT(pause.items_page.word_84)},
    {"items_page word_80", 2, 0x80, 4, 1, V, AT(pause.items_page.word_80)},
    {"items_page word_88", 2, 0x88, 4, 1, V, AT(pause.items_page.word_88)},
    {"items_page word_8c", 2, 0x8C, 4, 1, V, AT(pause.items_page.word_8c)},
    {"items_page word_90", 2, 0x90, 4, 1, V, AT(pause.items_page.word_90)},
    {"items_page word_94", 2, 0x94, 4, 1, V, AT(pause.items_page.word_94)},
    {"items_page word_98", 2, 0x98, 4, 1, V, AT(pause.items_page.word_98)},
    {"items_page word_9c", 2, 0x9C, 4, 1, V, AT(pause.items_page.word_9c)},
    {"items_page word_a0", 2, 0xA0, 4, 1, V, AT(pause.items_page.word_a0)},
    {"items_page word_a4", 2, 0xA4, 4, 1, V, AT(pause.items_page.word_a4)},
    {"items_page word_a8", 2, 0xA8, 4, 1, V, AT(pause.items_page.word_a8)},
    {"items_page flag_ac", 2, 0xAC, 4, 1, F, AT(pause.items_page.flag_ac)},
    {"record_3 word_18", 3, 0x18, 4, 1, V, AT(pause.record_3.word_18)},
    {"record_3 word_1c", 3, 0x1C, 4, 1, V, AT(pause.record_3.word_1c)},
    {"record_3 word_20", 3, 0x20, 4, 1, V, AT(pause.record_3.word_20)},
    {"record_3 word_24", 3, 0x24, 4, 1, V, AT(pause.record_3.word_24)},
    {"record_3 word_28", 3, 0x28, 4, 1, V, AT(pause.record_3.word_28)},
    {"record_3 flag_30", 3, 0x30, 4, 1, F, AT(pause.record_3.flag_30)},
    {"record_3 flag_34", 3, 0x34, 4, 1, F, AT(pause.record_3.flag_34)},
    {"record_3 word_38", 3, 0x38, 4, 1, V, AT(pause.record_3.word_38)},
    {"record_3 word_40", 3, 0x40, 4, 1, V, AT(pause.record_3.word_40)},
    {"record_3 word_44", 3, 0x44, 4, 1, V, AT(pause.record_3.word_44)},
    {"record_3 word_48", 3, 0x48, 4, 1, V, AT(pause.record_3.word_48)},
    {"record_3 word_4c", 3, 0x4C, 4, 1, V, AT(pause.record_3.word_4c)},
    {"record_3 flag_50", 3, 0x50, 4, 1, F, AT(pause.record_3.flag_50)},
    {"record_4 word_44", 4, 0x44, 4, 1, V, AT(pause.record_4.word_44)},
    {"record_4 word_48", 4, 0x48, 4, 1, V, AT(pause.record_4.word_48)},
    {"record_4 word_4c", 4, 0x4C, 4, 1, V, AT(pause.record_4.word_4c)},
    {"record_4 word_50", 4, 0x50, 4, 1, V, AT(pause.record_4.word_50)},
    {"record_4 word_54", 4, 0x54, 4, 1, V, AT(pause.record_4.word_54)},
    {"record_4 word_58", 4, 0x58, 4, 1, V, AT(pause.record_4.word_58)},
    {"record_4 word_64", 4, 0x64, 4, 1, V, AT(pause.record_4.word_64)},
    {"record_4 flag_68", 4, 0x68, 4, 1, F, AT(pause.record_4.flag_68)},
    {"record_5 word_14", 5, 0x14, 4, 1, V, AT(pause.record_5.word_14)},
    {"record_5 word_18", 5, 0x18, 4, 1, V, AT(pause.record_5.word_18)},
    {"record_5 word_1c", 5, 0x1C, 4, 1, V, AT(pause.record_5.word_1c)},
    {"record_5 word_20", 5, 0x20, 4, 1, V, AT(pause.record_5.word_20)},
    {"record_5 word_24", 5, 0x24, 4, 1, V, AT(pause.record_5.word_24)},
    {"record_5 flag_28", 5, 0x28, 4, 1, F, AT(pause.record_5.flag_28)},
    {"record_5 word_2c", 5, 0x2C, 4, 1, V, AT(pause.record_5.word_2c)},
    {"record_5 word_30", 5, 0x30, 4, 1, V, AT(pause.record_5.word_30)},
    {"record_5 word_34", 5, 0x34, 4, 1, V, AT(pause.record_5.word_34)},
    {"record_5 word_38", 5, 0x38, 4, 1, V, AT(pause.record_5.word_38)},
    {"record_5 flag_3c", 5, 0x3C, 4, 1, F, AT(pause.record_5.flag_3c)},
    {"record_5 flag_40", 5, 0x40, 4, 1, F, AT(pause.record_5.flag_40)},
    {"record_5 flag_44", 5, 0x44, 4, 1, F, AT(pause.record_5.flag_44)},
    {"record_5 word_48", 5, 0x48, 4, 1, V, AT(pause.record_5.word_48)},
    {"record_5 flag_4c", 5, 0x4C, 4, 1, F, AT(pause.record_5.flag_4c)},
    {"record_6 word_30", 6, 0x30, 4, 1, V, AT(pause.record_6.word_30)},
    {"record_6 word_38", 6, 0x38, 4, 1, V, AT(pause.record_6.word_38)},
    {"record_6 word_44", 6, 0x44, 4, 1, V, AT(pause.record_6.word_44)},
    {"record_6 word_48", 6, 0x48, 4, 1, V, AT(pause.record_6.word_48)},
    {"record_6 word_54", 6, 0x54, 4, 1, V, AT(pause.record_6.word_54)},
    {"record_6 word_58", 6, 0x58, 4, 1, V, AT(pause.record_6.word_58)},
    {"record_6 word_5c", 6, 0x5C, 4, 1, V, AT(pause.record_6.word_5c)},
    {"record_6 byte_60", 6, 0x60, 1, 8, V, AT(pause.record_6.byte_60)},
    {"record_7 word_24", 7, 0x24, 4, 1, V, AT(pause.record_7.word_24)},
    {"record_7 word_28", 7, 0x28, 4, 1, V, AT(pause.record_7.word_28)},
    {"record_7 word_2c", 7, 0x2C, 4, 1, V, AT(pause.record_7.word_2c)},
    {"record_7 word_30", 7, 0x30, 4, 1, V, AT(pause.record_7.word_30)},
    {"record_7 word_34", 7, 0x34, 4, 1, V, AT(pause.record_7.word_34)},
    {"record_7 word_38", 7, 0x38, 4, 1, V, AT(pause.record_7.word_38)},
    {"record_7 word_3c", 7, 0x3C, 4, 1, V, AT(pause.record_7.word_3c)},
    {"record_7 word_40", 7, 0x40, 4, 1, V, AT(pause.record_7.word_40)},
    {"record_8 word_00", 8, 0x00, 4, 1, V, AT(pause.record_8.word_00)},
    {"record_8 word_04", 8, 0x04, 4, 1, V, AT(pause.record_8.word_04)},
    {"record_8 word_08", 8, 0x08, 4, 1, V, AT(pause.record_8.word_08)},
    {"record_8 word_0c", 8, 0x0C, 4, 1, V, AT(pause.record_8.word_0c)},
    {"record_8 word_10", 8, 0x10, 4, 1, V, AT(pause.record_8.word_10)},
    {"record_8 word_14", 8, 0x14, 4, 1, V, AT(pause.record_8.word_14)},
    {"record_8 word_18", 8, 0x18, 4, 1, V, AT(pause.record_8.word_18)},
    {"record_8 word_1c", 8, 0x1C, 4, 1, V, AT(pause.record_8.word_1c)},
    {"record_8 word_20", 8, 0x20, 4, 1, V, AT(pause.record_8.word_20)},
    {"record_8 word_24", 8, 0x24, 4, 1, V, AT(pause.record_8.word_24)},
    {"record_9 word_34", 9, 0x34, 4, 1, V, AT(pause.record_9.word_34)},
    {"record_9 word_54", 9, 0x54, 4, 1, V, AT(pause.record_9.word_54)},
    {"record_9 word_58", 9, 0x58, 4, 1, V, AT(pause.record_9.word_58)},
    {"record_9 word_5c", 9, 0x5C, 4, 1, V, AT(pause.record_9.word_5c)},
    {"record_9 word_60", 9, 0x60, 4, 1, V, AT(pause.record_9.word_60)},
    {"record_9 word_68", 9, 0x68, 4, 1, V, AT(pause.record_9.word_68)},
    {"record_9 word_6c", 9, 0x6C, 4, 1, V, AT(pause.record_9.word_6c)},
    {"record_9 byte_70", 9, 0x70, 1, 6, V, AT(pause.record_9.byte_70)},
    {"record_9 word_78", 9, 0x78, 4, 1, V, AT(pause.record_9.word_78)},
    {"record_9 flag_80", 9, 0x80, 4, 1, F, AT(pause.record_9.flag_80)},
    {"record_10 flag_00", 10, 0x00, 1, 1, F, AT(pause.record_10.flag_00)},
    {"record_10 half_02", 10, 0x02, 2, 1, V, AT(pause.record_10.half_02)},
    {"record_10 half_04", 10, 0x04, 2, 1, V, AT(pause.record_10.half_04)},
    {"record_10 half_06", 10, 0x06, 2, 1, V, AT(pause.record_10.half_06)},
    {"record_10 half_08", 10, 0x08, 2, 1, V, AT(pause.record_10.half_08)},
    {"record_10 half_0a", 10, 0x0A, 2, 1, V, AT(pause.record_10.half_0a)},
    {"record_10 half_0c", 10, 0x0C, 2, 1, V, AT(pause.record_10.half_0c)},
    {"record_10 half_0e", 10, 0x0E, 2, 1, V, AT(pause.record_10.half_0e)},
    {"record_10 half_10", 10, 0x10, 2, 1, V, AT(pause.record_10.half_10)},
    // Save HUD section.
    {"half_155c", 0, 0x155C, 2, 1, V, AT(save_hud.half_155c)},
    {"half_155e", 0, 0x155E, 2, 1, V, AT(save_hud.half_155e)},
    {"half_1560", 0, 0x1560, 2, 1, V, AT(save_hud.half_1560)},
    {"half_1562", 0, 0x1562, 2, 1, V, AT(save_hud.half_1562)},
    {"half_1564", 0, 0x1564, 2, 1, V, AT(save_hud.half_1564)},
    {"half_1566", 0, 0x1566, 2, 2, V, AT(save_hud.half_1566)},
    {"half_156a", 0, 0x156A, 2, 2, V, AT(save_hud.half_156a)},
    {"button_extra", 0, 0x156F, 1, 5, V, AT(save_hud.button_extra)},
    {"byte_1576", 0, 0x1576, 1, 1, V, AT(save_hud.byte_1576)},
    {"half_157e", 0, 0x157E, 2, 1, V, AT(save_hud.half_157e)},
    {"half_1582", 0, 0x1582, 2, 1, V, AT(save_hud.half_1582)},
    {"half_158a", 0, 0x158A, 2, 4, V, AT(save_hud.half_158a)},
    {"key_scene_index", 0, 0x1592, 2, 1, V, AT(save_hud.key_scene_index)},
    {"half_15a0", 0, 0x15A0, 2, 1, V, AT(save_hud.half_15a0)},
    {"byte_15a2", 0, 0x15A2, 1, 1, V, AT(save_hud.byte_15a2)},
    {"half_15b2", 0, 0x15B2, 2, 1, V, AT(save_hud.half_15b2)},
    // File select, presence table, name entry and its text.
    {"controller_state", 11, 0x10, 4, 1, V, AT(file_select.controller_state)},
    {"selected_slot", 11, 0x14, 4, 1, V, AT(file_select.selected_slot)},
    {"file_select word_18", 11, 0x18, 4, 1, V, AT(file_select.word_18)},
    {"file_select word_1c", 11, 0x1C, 4, 1, V, AT(file_select.word_1c)},
    {"file_select word_20", 11, 0x20, 4, 1, V, AT(file_select.word_20)},
    {"file_select word_24", 11, 0x24, 4, 1, V, AT(file_select.word_24)},
    {"real_48", 11, 0x48, 4, 1, V, AT(file_select.real_48)},
    {"real_4c", 11, 0x4C, 4, 1, V, AT(file_select.real_4c)},
    {"real_50", 11, 0x50, 4, 1, V, AT(file_select.real_50)},
    {"slot_present", 12, 0x00, 4, 6, V, AT(file_slot_presence.slot_present)},
    {"name controller_state", 14, 0x04, 4, 1, V, AT(name_entry.controller_state)},
    {"keyboard_page", 14, 0x08, 4, 1, V, AT(name_entry.keyboard_page)},
    {"name word_0c", 14, 0x0C, 4, 1, V, AT(name_entry.word_0c)},
    {"cursor_column", 14, 0x10, 4, 1, V, AT(name_entry.cursor_column)},
    {"cursor_row", 14, 0x14, 4, 1, V, AT(name_entry.cursor_row)},
    {"name word_18", 14, 0x18, 4, 1, V, AT(name_entry.word_18)},
    {"name word_1c", 14, 0x1C, 4, 1, V, AT(name_entry.word_1c)},
    {"alphabet", 14, 0x20, 4, 1, V, AT(name_entry.alphabet)},
    {"length", 14, 0x24, 4, 1, V, AT(name_entry.length)},
    {"action_choice", 14, 0x28, 4, 1, V, AT(name_entry.action_choice)},
    {"confirmation_choice", 14, 0x2C, 4, 1, V, AT(name_entry.confirmation_choice)},
    {"name word_30", 14, 0x30, 4, 1, V, AT(name_entry.word_30)},
    {"name word_34", 14, 0x34, 4, 1, V, AT(name_entry.word_34)},
    {"name word_38", 14, 0x38, 4, 1, V, AT(name_entry.word_38)},
    {"save_commit_timer", 14, 0x3C, 4, 1, V, AT(name_entry.save_commit_timer)},
    {"name word_40", 14, 0x40, 4, 1, V, AT(name_entry.word_40)},
    {"name word_44", 14, 0x44, 4, 1, V, AT(name_entry.word_44)},
    {"name word_48", 14, 0x48, 4, 1, V, AT(name_entry.word_48)},
    {"characters", 15, 0x00, 2, 8, V, AT(name_entry_text.characters)},
};

// A field of a file-slot record. It has no root, since the same offsets apply to six records, and
// no count or kind, since these fields are all single plain values.
struct SlotFieldRow {
    const char* name;
    std::uint32_t offset;
    std::size_t width;
    std::vector<Observed> (*observe)(const FileSelectSlotSummaryState&);
};

// Does the same as AT, but starts from one slot's summary instead of the whole state.
#define SLOT(field) [](const FileSelectSlotSummaryState& s) { return Observe(s.field); }
const std::vector<SlotFieldRow> kSlotFields = {
    {"byte_2e", 0x2E, 1, SLOT(byte_2e)},          {"byte_2f", 0x2F, 1, SLOT(byte_2f)},
    {"half_36", 0x36, 2, SLOT(half_36)},          {"health_capacity", 0x42, 2, SLOT(health_capacity)},
    {"health", 0x44, 2, SLOT(health)},            {"quest_items", 0xBC, 4, SLOT(quest_items)},
    {"word_13bc", 0x13BC, 4, SLOT(word_13bc)},    {"word_13c0", 0x13C0, 4, SLOT(word_13c0)},
    {"word_13c4", 0x13C4, 4, SLOT(word_13c4)},    {"word_13c8", 0x13C8, 4, SLOT(word_13c8)},
    {"word_13cc", 0x13CC, 4, SLOT(word_13cc)},    {"half_14d8", 0x14D8, 2, SLOT(half_14d8)},
};
// clang-format on
#undef AT
#undef SLOT

// Six slots of twelve fields each make 72 values. They are not part of kFields, so they have to be
// added to its total separately.
constexpr std::uint64_t kSlotValues = 6 * 12;

// Slots follow each other at a fixed distance from root 13. Slot 5 starts at 0x55BEC0 + 5 * 0x15C4
// = 0x562B94.
std::uint32_t SlotRecord(std::size_t slot) {
    return kRoots[13] + kSlotRecordSize * static_cast<std::uint32_t>(slot);
}

// Works out the value from the address alone, using the same pattern the fake reader serves. A
// field read from a wrong place or with a wrong width therefore gives a different number in
// general.
std::uint64_t Expected(std::uint32_t address, std::size_t width, Kind kind) {
    const std::uint64_t value = PatternValue(address, width);
    // The whole width counts for a flag: a four-byte flag holding 0x01000000 is 1, although its
    // lowest byte is zero.
    return kind == Kind::Flag ? (value != 0 ? 1 : 0) : value;
}

// Values of the rows whose roots `counted` accepts, derived values left out.
template <typename Accept>
std::uint64_t ValueCount(Accept counted) {
    std::uint64_t total = 0;
    for (const FieldRow& row : kFields) {
        // A run counts with all its elements. A derived row is skipped because the row it comes
        // from already counts that read; pause.open, for example, shares its word with shell
        // word_14.
        if (!row.derived && counted(row.root)) total += row.count;
    }
    return total;
}

// Computed from kFields while the program starts, so the table has to stay above this line:
// objects in one source file are initialized in the order they are defined. The total is 509 table
// values and 72 slot values, 581 in all.
const std::uint64_t kAllValues = ValueCount([](std::size_t) { return true; }) + kSlotValues;
// Comes to 344 values. The item grids are included although they belong to the pause state,
// because they are stored in the save record.
const std::uint64_t kSaveRecordValues = ValueCount([](std::size_t root) { return root == 0; });

// The set of roots most captures here use, with the live save address filled in.
WexorUiGuestRoots Roots() {
    return BuildVerifiedWexorUiGuestRoots(kSave);
}

// Every row read from its own bytes when `read(root)`, every row unread (and 0) otherwise.
template <typename Read>
void ExpectRows(const WexorUiSemanticState& state, Read read) {
    // Covers derived rows too, so a copied word must match the bytes of its source and turn unread
    // together with it.
    for (const FieldRow& row : kFields) {
        const std::vector<Observed> observed = row.observe(state);
        // A shorter vector would make the indexing below run past its end. Because this is an
        // ASSERT in a helper, a failure leaves only the helper and the calling test goes on.
        ASSERT_EQ(observed.size(), row.count) << row.name;
        for (std::size_t i = 0; i < row.count; ++i) {
            // Element i is i widths past the first. For half_1c, element 3 is at 0x587958 + 0x1C +
            // 2 * 3 = 0x58797A.
            const std::uint32_t address = kRoots[row.root] + row.offset + static_cast<std::uint32_t>(row.width * i);
            const bool was_read = read(row.root);
            EXPECT_EQ(observed[i].status, was_read ? SemanticStatus::Read : SemanticStatus::NotRead)
                << row.name << "[" << i << "]";
            // An unread value must also be 0, so that nothing half-read or made up is left behind
            // next to the NotRead status.
            EXPECT_EQ(observed[i].value, was_read ? Expected(address, row.width, row.kind) : 0)
                << row.name << "[" << i << "] at 0x" << std::hex << address;
        }
    }
}

// Ties the named members of the roots structure to the indices the layout table uses. If two
// members were swapped here, rows would be checked against the wrong record.
TEST(WexorUiStateCaptureTest, TheVerifiedRootsAreTheGamesRecords) {
    // An address unlike the real one shows that the argument is passed through as it is and that
    // the other fifteen roots do not move with it.
    const WexorUiGuestRoots roots = BuildVerifiedWexorUiGuestRoots(0x12345678);
    // The order must be that of kRoots, since both arrays are compared index by index below.
    const std::array<std::uint32_t, 16> built = {
        roots.save_record,        roots.pause_shell,    roots.items_page,      roots.pause_record_3,
        roots.pause_record_4,     roots.pause_record_5, roots.pause_record_6,  roots.pause_record_7,
        roots.pause_record_8,     roots.pause_record_9, roots.pause_record_10, roots.file_select,
        roots.file_slot_presence, roots.file_slots,     roots.name_entry,      roots.name_entry_text};
    EXPECT_EQ(built[0], 0x12345678u);
    for (std::size_t i = 1; i < built.size(); ++i)
        EXPECT_EQ(built[i], kRoots[i]) << "root " << i;
}

TEST(WexorUiStateCaptureTest, EveryValueComesFromItsOwnOffsetAndWidth) {
    AddressPatternReader reader;
    const UiStateCaptureResult result = CaptureWexorUiState(reader, Roots());

    // Accepts every root, so the rows of the table must all be read.
    ExpectRows(result.state, [](std::size_t) { return true; });
    for (std::size_t slot = 0; slot < 6; ++slot) {
        for (const SlotFieldRow& row : kSlotFields) {
            // Slot fields are single values, so the first element is the only one.
            const Observed observed = row.observe(result.state.file_slots[slot]).front();
            EXPECT_EQ(observed.status, SemanticStatus::Read) << "slot " << slot << " " << row.name;
            EXPECT_EQ(observed.value, PatternValue(SlotRecord(slot) + row.offset, row.width))
                << "slot " << slot << " " << row.name;
        }
    }
    // The totals catch what the rows cannot: a value read but not listed in the table, or one
    // counted twice.
    EXPECT_EQ(result.read_values, kAllValues);
    EXPECT_EQ(result.failed_values, 0u);
}

TEST(WexorUiStateCaptureTest, FailedReadsLeaveTheirValuesUnreadAndAreCountedWithoutStoppingTheCapture) {
    {
        AddressPatternReader reader;
        // With no read succeeding, the state must come out as if nothing had been captured, while
        // the counter of failed values reaches the full total.
        reader.FailEverything();
        const UiStateCaptureResult result = CaptureWexorUiState(reader, Roots());
        ExpectRows(result.state, [](std::size_t) { return false; });
        // ExpectRows does not know the file slots, so they are checked here separately.
        for (const auto& slot : result.state.file_slots) {
            for (const SlotFieldRow& row : kSlotFields) {
                EXPECT_EQ(row.observe(slot).front().status, SemanticStatus::NotRead) << row.name;
            }
        }
        EXPECT_EQ(result.read_values, 0u);
        EXPECT_EQ(result.failed_values, kAllValues);
        // The count is the same 276 as in a capture where everything succeeds, so a failure does
        // not cut the capture short or cause a second try. It is smaller than the 581 values
        // because a run takes one read.
        EXPECT_EQ(reader.Calls().size(), 276u) << "every read is attempted";
    }
    {
        // One unreadable byte inside the big block of the save record fails its 86 values, nothing else.
        AddressPatternReader reader;
        // Offset 0xD0 lies in dungeon_items. The block runs from items at 0x8C to the end of
        // half_e8 at 0xEA and is fetched at once, so fields far from the bad byte are lost as
        // well.
        reader.FailRange(kSave + 0xD0, 1);
        const UiStateCaptureResult result = CaptureWexorUiState(reader, Roots());
        // The block's fields add up to 26 + 16 + 1 + 1 + 1 + 20 + 19 + 1 + 1 = 86 values.
        EXPECT_EQ(result.failed_values, 86u);
        EXPECT_EQ(result.read_values, kAllValues - 86);
        EXPECT_EQ(result.state.save.items[0].status, SemanticStatus::NotRead);
        EXPECT_EQ(result.state.save.half_e8.status, SemanticStatus::NotRead);
        // The button equipment at 0x8A ends just where the block begins, but belongs to the read
        // of the button set and so survives.
        EXPECT_EQ(result.state.save.buttons.equipment.status, SemanticStatus::Read);
        EXPECT_EQ(result.state.save.byte_1370[0].status, SemanticStatus::Read);
    }
    {
        // A save record at address 0 is unmapped: its values are missing, the other roots are read.
        AddressPatternReader reader;
        // The range covers the whole save record when it starts at 0 and ends far below the lowest
        // of the other roots, 0x4FC648, so no other record is affected.
        reader.FailRange(0, 0x10000);
        const UiStateCaptureResult result = CaptureWexorUiState(reader, BuildVerifiedWexorUiGuestRoots(0));
        EXPECT_EQ(result.failed_values, kSaveRecordValues);
        EXPECT_EQ(result.read_values, kAllValues - kSaveRecordValues);
        EXPECT_EQ(result.state.hud.health.status, SemanticStatus::NotRead);
        // The item grids go missing with the save record even though they sit in the pause state,
        // whose shell is still read.
        EXPECT_EQ(result.state.pause.item_grid_a[0].status, SemanticStatus::NotRead);
        EXPECT_EQ(result.state.pause.shell.word_14.status, SemanticStatus::Read);
    }
}

// The open value is derived from the shell's word at 0x14. The tests keep a closed pause menu
// apart from an unknown one: both have the value false, and only the status tells them apart.
TEST(WexorUiStateCaptureTest, PauseIsOpenWhenTheShellWordIsNonZeroAndUnknownWhenItCannotBeRead) {
    struct Case {
        const char* name;
        std::uint32_t word_14;
        bool fail;
        bool open;
        SemanticStatus status;
    };
    // The second case would fail if only the lowest byte of the word were tested. The third puts a
    // non-zero word behind the failed read, so open must be false because nothing was read and not
    // because of the word.
    const Case cases[] = {
        {"zero word", 0, false, false, SemanticStatus::Read},
        {"only the top byte set", 0x01000000, false, true, SemanticStatus::Read},
        {"failed read", 1, true, false, SemanticStatus::NotRead},
    };
    for (const Case& c : cases) {
        AddressPatternReader reader;
        // Fixes the word explicitly, so the result does not depend on what the address pattern
        // gives there.
        reader.SetWord(kRoots[1] + 0x14, c.word_14);
        if (c.fail) reader.FailRange(kRoots[1] + 0x14, 4);
        const UiStateCaptureResult result = CaptureWexorUiState(reader, Roots());
        EXPECT_EQ(result.state.pause.open.value, c.open) << c.name;
        EXPECT_EQ(result.state.pause.open.status, c.status) << c.name;
        // The neighbouring word is a read of its own and must not be affected by the failure.
        EXPECT_EQ(result.state.pause.shell.word_18.status, SemanticStatus::Read) << c.name;
        // One failed read counts once, although two values, the word and the open flag derived
        // from it, stay unread.
        EXPECT_EQ(result.failed_values, c.fail ? 1u : 0u) << c.name;
    }
}

// Passing an address instead of a set of roots selects the save-only capture. The values of the
// other records must stay unread, and they count neither as read nor as failed, since no read is
// attempted for them.
TEST(WexorUiStateCaptureTest, TheSaveRecordOverloadReadsOnlyTheSaveRecordWithItsItemGrids) {
    AddressPatternReader reader;
    const UiStateCaptureResult result = CaptureWexorUiState(reader, kSave);

    // Selecting by root and not by section is what includes the item grids and leaves the rest of
    // the pause state unread, derived values included.
    ExpectRows(result.state, [](std::size_t root) { return root == 0; });
    for (const auto& slot : result.state.file_slots) {
        EXPECT_EQ(slot.health.status, SemanticStatus::NotRead);
    }
    EXPECT_EQ(result.read_values, kSaveRecordValues);
    EXPECT_EQ(result.failed_values, 0u);
    // The 63 reads bring in 344 values; the bounds check below then shows that none of them
    // reaches outside the record.
    ASSERT_EQ(reader.Calls().size(), 63u);
    for (const auto& call : reader.Calls()) {
        EXPECT_TRUE(call.address >= kSave && call.address + call.length <= kSave + kSlotRecordSize)
            << std::hex << call.address;
    }
}

TEST(WexorUiStateCaptureTest, EachFileSlotIsReadFromItsOwnRecordUpToTheLast) {
    AddressPatternReader reader;
    // Fails the whole last record. An error in the distance between slots would move some reads of
    // slot 5 or of its neighbours, and the wrong slot would turn up as unread.
    reader.FailRange(SlotRecord(5), kSlotRecordSize);
    const UiStateCaptureResult result = CaptureWexorUiState(reader, Roots());

    // Exactly the twelve fields of one slot.
    EXPECT_EQ(result.failed_values, 12u);
    for (std::size_t slot = 0; slot < 6; ++slot) {
        for (const SlotFieldRow& row : kSlotFields) {
            EXPECT_EQ(row.observe(result.state.file_slots[slot]).front().status,
                      slot == 5 ? SemanticStatus::NotRead : SemanticStatus::Read)
                << "slot " << slot << " " << row.name;
        }
    }
    // Slot 5's last field is the last byte range the file slots occupy.
    const auto& calls = reader.Calls();
    // The address is 0x56406C. A failed read is still recorded, so the call can be found although
    // slot 5 is unreadable here.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const AddressPatternReader::Call& call) {
        return call.address == 0x55BEC0 + 5 * 0x15C4 + 0x14D8 && call.length == 2;
    }));
}

// Checks the grouping of reads, which the value tests cannot see: they would pass just as well if
// a run were read one element at a time.
TEST(WexorUiStateCaptureTest, AFullCaptureReadsEachRunInOneRead) {
    AddressPatternReader reader;
    (void)CaptureWexorUiState(reader, Roots());
    const auto& calls = reader.Calls();
    ASSERT_EQ(calls.size(), 276u);

    // Collects the length of each read that starts exactly at the address. A run split into parts
    // would show a shorter first length, and a repeated read would show a second entry.
    const auto reads_of = [&calls](std::uint32_t address) {
        std::vector<std::size_t> lengths;
        for (const auto& call : calls) {
            if (call.address == address) lengths.push_back(call.length);
        }
        return lengths;
    };
    using Lengths = std::vector<std::size_t>;
    // The braces make a list with the single entry 94, not 94 entries. The length is 0xEA - 0x8C,
    // from items to the end of half_e8.
    EXPECT_EQ(reads_of(kSave + 0x8C), Lengths{94});
    // A button set takes 12 bytes in one read: five items, four slots, one byte that no field
    // uses, and the two-byte equipment.
    for (const std::uint32_t set : {0x54u, 0x60u, 0x80u})
        EXPECT_EQ(reads_of(kSave + set), Lengths{12}) << set;
    // The two runs of nine words touch, as 0x1450 + 36 is 0x1474, but are still expected as two
    // reads.
    EXPECT_EQ(reads_of(kSave + 0x1450), Lengths{36});
    EXPECT_EQ(reads_of(kSave + 0x1474), Lengths{36});
    // Six presence words of four bytes each.
    EXPECT_EQ(reads_of(kRoots[12]), Lengths{24});
    // Eight name characters of two bytes each.
    EXPECT_EQ(reads_of(kRoots[15]), Lengths{16});
    // These flags are one byte wide in the game's record. A wider read would take in the bytes
    // after them and could turn a zero flag on.
    for (const std::uint32_t flag : {kSave + 0x0E, kSave + 0x4E, kSave + 0x50, kSave + 0x51, kRoots[1], kRoots[10]}) {
        EXPECT_EQ(reads_of(flag), Lengths{1}) << std::hex << flag;
    }
    // This flag is a full word, in contrast to those above, so all four bytes have to be fetched
    // to decide it.
    EXPECT_EQ(reads_of(kRoots[1] + 0x24), Lengths{4});
}

}  // namespace
