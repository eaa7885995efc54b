#pragma once

// The game's UI state as read from guest memory: the live save record, the pause menu's records, the file
// select screen with its six save slots and the name entry screen, value by value. Every value carries
// whether it was read, so a consumer can tell a zero from a failed read. Names of the form half_7e or
// word_13bc give a value's width and offset in its record: the capture copies these without meaning; the
// content builders and the lifecycle bridge say what they are. Plain values only, so a capture allocates
// nothing.

#include <array>
#include <cstdint>

#include "game/ui_model/ItemId.h"
#include "game/ui_model/state/WexorUiGuestRoots.h"

namespace wexor::ui {

enum class SemanticStatus : std::uint8_t {
    NotRead = 0,
    Read = 1,
};

// A value that was not read holds 0 (false, 0.0).
template <typename T>
struct SemanticValue {
    T value{};
    SemanticStatus status = SemanticStatus::NotRead;

    bool IsRead() const { return status == SemanticStatus::Read; }
};

template <typename T, std::size_t N>
using SemanticRun = std::array<SemanticValue<T>, N>;

using SemanticByte = SemanticValue<std::uint8_t>;
using SemanticHalf = SemanticValue<std::uint16_t>;
using SemanticWord = SemanticValue<std::uint32_t>;
using SemanticReal = SemanticValue<float>;
// Whether the guest value (8 or 32 bits) was non-zero.
using SemanticFlag = SemanticValue<bool>;

inline constexpr std::size_t kWexorButtonCount = 5;
inline constexpr std::size_t kWexorAmmoSlotCount = 16;
inline constexpr std::size_t kWexorDungeonCount = 20;
inline constexpr std::size_t kWexorSmallKeyDungeonCount = 19;
inline constexpr std::size_t kWexorItemGridSize = 24;
inline constexpr std::size_t kWexorNameLength = 8;

// The items on the five buttons, the inventory slots behind buttons 1 to 4 and four 4-bit equipment fields.
struct UiButtonSetState {
    SemanticRun<ItemId, kWexorButtonCount> items{};
    SemanticRun<InventorySlot, kWexorButtonCount - 1> slots{};
    SemanticHalf equipment{};
};

struct UiSaveState {
    SemanticWord word_00{};
    SemanticWord word_08{};
    SemanticHalf half_0c{};
    SemanticWord word_10{};
    SemanticRun<std::uint16_t, 8> half_1c{};
    SemanticByte byte_2c{};
    SemanticByte byte_2d{};
    SemanticHalf half_14d8{};
    SemanticWord word_14dc{};
    SemanticWord word_14e4{};
    // 1 selects the first item grid of the pause items page, 0 the second, anything else neither.
    SemanticWord inventory_grid_select{};
    SemanticFlag flag_0e{};
    SemanticHalf half_7e{};
    SemanticByte byte_46{};
    SemanticHalf half_4a{};
    SemanticHalf half_4c{};
    SemanticFlag magic_acquired{};
    // The magic meter's frame variant.
    SemanticFlag magic_extended{};
    SemanticFlag hearts_alternate{};
    SemanticByte byte_52{};
    UiButtonSetState button_set_a{};
    UiButtonSetState button_set_b{};
    // The current button set.
    UiButtonSetState buttons{};
    SemanticRun<ItemId, kInventorySlotCount> items{};
    SemanticRun<std::uint8_t, kWexorAmmoSlotCount> ammo{};
    // Four 4-bit fields.
    SemanticHalf equipment_owned{};
    // Packed upgrade levels.
    SemanticWord upgrades{};
    // One bit per quest item.
    SemanticWord quest_items{};
    // Bits 0 to 2: three flags per dungeon.
    SemanticRun<std::uint8_t, kWexorDungeonCount> dungeon_items{};
    SemanticRun<std::uint8_t, kWexorSmallKeyDungeonCount> small_keys{};
    SemanticByte byte_e7{};
    SemanticHalf half_e8{};
    SemanticRun<std::uint8_t, kInventorySlotCount> byte_1370{};
};

struct QuestProgressState {
    SemanticRun<std::uint8_t, 22> byte_eb4{};
    SemanticRun<std::uint16_t, 14> half_eec{};
    SemanticRun<std::uint16_t, 4> half_f08{};
    SemanticRun<std::uint16_t, 30> half_f10{};
    SemanticWord word_f50{};
    SemanticRun<std::uint32_t, 9> word_1450{};
    SemanticRun<std::uint32_t, 9> word_1474{};
};

struct UiHudState {
    // 16 units per heart; a value with bit 15 set is invalid.
    SemanticHalf health{};
    SemanticHalf health_capacity{};
    SemanticByte magic{};
    SemanticHalf magic_capacity{};
    SemanticHalf currency{};
    SemanticHalf half_1578{};
    // The gameplay HUD is hidden while this is 1, 2 or 52.
    SemanticHalf hud_visibility_mode{};
    SemanticHalf half_157c{};
    SemanticHalf half_1580{};
    SemanticHalf half_1586{};
    SemanticHalf half_1588{};
    SemanticHalf half_1594{};
    SemanticHalf half_1596{};
};

struct PauseShellState {
    SemanticWord word_14{};
    SemanticWord word_18{};
    SemanticWord word_1c{};
    SemanticFlag flag_24{};
    SemanticFlag flag_20{};
    SemanticFlag flag_00{};
    SemanticHalf half_02{};
    SemanticHalf half_04{};
};

struct PauseItemsPageState {
    SemanticWord word_34{};
    SemanticWord word_38{};
    SemanticWord word_60{};
    SemanticWord word_50{};
    SemanticWord word_54{};
    SemanticWord word_64{};
    SemanticWord word_68{};
    SemanticWord word_6c{};
    SemanticWord word_70{};
    SemanticWord word_78{};
    SemanticWord word_7c{};
    SemanticWord word_84{};
    SemanticWord word_80{};
    SemanticWord word_88{};
    SemanticWord word_8c{};
    SemanticWord word_90{};
    SemanticWord word_94{};
    SemanticWord word_98{};
    SemanticWord word_9c{};
    SemanticWord word_a0{};
    SemanticWord word_a4{};
    SemanticWord word_a8{};
    SemanticFlag flag_ac{};
};

struct PauseRecord3State {
    SemanticWord word_18{};
    SemanticWord word_1c{};
    SemanticWord word_20{};
    SemanticWord word_24{};
    SemanticWord word_28{};
    SemanticFlag flag_30{};
    SemanticFlag flag_34{};
    SemanticWord word_38{};
    SemanticWord word_40{};
    SemanticWord word_44{};
    SemanticWord word_48{};
    SemanticWord word_4c{};
    SemanticFlag flag_50{};
};

struct PauseRecord4State {
    SemanticWord word_44{};
    SemanticWord word_48{};
    SemanticWord word_4c{};
    SemanticWord word_50{};
    SemanticWord word_54{};
    SemanticWord word_58{};
    SemanticWord word_64{};
    SemanticFlag flag_68{};
};

struct PauseRecord5State {
    SemanticWord word_14{};
    SemanticWord word_18{};
    SemanticWord word_1c{};
    SemanticWord word_20{};
    SemanticWord word_24{};
    SemanticFlag flag_28{};
    SemanticWord word_2c{};
    SemanticWord word_30{};
    SemanticWord word_34{};
    SemanticWord word_38{};
    SemanticFlag flag_3c{};
    SemanticFlag flag_40{};
    SemanticFlag flag_44{};
    SemanticWord word_48{};
    SemanticFlag flag_4c{};
};

struct PauseRecord6State {
    SemanticWord word_30{};
    SemanticWord word_38{};
    SemanticWord word_44{};
    SemanticWord word_48{};
    SemanticWord word_54{};
    SemanticWord word_58{};
    SemanticWord word_5c{};
    SemanticRun<std::uint8_t, 8> byte_60{};
};

struct PauseRecord7State {
    SemanticWord word_24{};
    SemanticWord word_28{};
    SemanticWord word_2c{};
    SemanticWord word_30{};
    SemanticWord word_34{};
    SemanticWord word_38{};
    SemanticWord word_3c{};
    SemanticWord word_40{};
};

struct PauseRecord8State {
    SemanticWord word_00{};
    SemanticWord word_04{};
    SemanticWord word_08{};
    SemanticWord word_0c{};
    SemanticWord word_10{};
    SemanticWord word_14{};
    SemanticWord word_18{};
    SemanticWord word_1c{};
    SemanticWord word_20{};
    SemanticWord word_24{};
};

struct PauseRecord9State {
    SemanticWord word_34{};
    SemanticWord word_54{};
    SemanticWord word_58{};
    SemanticWord word_5c{};
    SemanticWord word_60{};
    SemanticWord word_68{};
    SemanticWord word_6c{};
    SemanticRun<std::uint8_t, 6> byte_70{};
    SemanticWord word_78{};
    SemanticFlag flag_80{};
};

struct PauseRecord10State {
    SemanticFlag flag_00{};
    SemanticHalf half_02{};
    SemanticHalf half_04{};
    SemanticHalf half_06{};
    SemanticHalf half_08{};
    SemanticHalf half_0a{};
    SemanticHalf half_0c{};
    SemanticHalf half_0e{};
    SemanticHalf half_10{};
};

struct PauseState {
    // Whether the shell's word_14 is non-zero; not read when that word was not.
    SemanticFlag open{};
    // The items page's word_64 and record 3's word_20.
    SemanticWord copied_word_a{};
    SemanticWord copied_word_b{};
    PauseShellState shell{};
    // From the save record.
    SemanticRun<InventorySlot, kWexorItemGridSize> item_grid_a{};
    SemanticRun<InventorySlot, kWexorItemGridSize> item_grid_b{};
    PauseItemsPageState items_page{};
    PauseRecord3State record_3{};
    PauseRecord4State record_4{};
    PauseRecord5State record_5{};
    PauseRecord6State record_6{};
    PauseRecord7State record_7{};
    PauseRecord8State record_8{};
    PauseRecord9State record_9{};
    PauseRecord10State record_10{};
};

struct UiSaveHudState {
    SemanticHalf half_155c{};
    SemanticHalf half_155e{};
    SemanticHalf half_1560{};
    SemanticHalf half_1562{};
    SemanticHalf half_1564{};
    SemanticRun<std::uint16_t, 2> half_1566{};
    SemanticRun<std::uint16_t, 2> half_156a{};
    // One more byte per button, button 0 first.
    SemanticRun<std::uint8_t, kWexorButtonCount> button_extra{};
    SemanticByte byte_1576{};
    SemanticHalf half_157e{};
    SemanticHalf half_1582{};
    SemanticRun<std::uint16_t, 4> half_158a{};
    // The dungeon whose small keys the HUD shows; 0 to 18 are valid.
    SemanticHalf key_scene_index{};
    SemanticHalf half_15a0{};
    SemanticByte byte_15a2{};
    SemanticHalf half_15b2{};
};

struct UiFileSelectState {
    // The file select screen is drawn natively only while this is non-zero.
    SemanticWord controller_state{};
    // The highlighted entry: slots 0 to 2, then the commands.
    SemanticWord selected_slot{};
    SemanticWord word_18{};
    SemanticWord word_1c{};
    SemanticWord word_20{};
    SemanticWord word_24{};
    SemanticReal real_48{};
    SemanticReal real_4c{};
    SemanticReal real_50{};
};

struct UiFileSlotPresenceState {
    // Slot i is present when its word is non-zero.
    SemanticRun<std::uint32_t, kWexorFileSlotCount> slot_present{};
};

// A file slot's record has the save record's layout: these fields mean what the save fields of the same
// offset mean.
struct FileSelectSlotSummaryState {
    SemanticByte byte_2e{};
    SemanticByte byte_2f{};
    SemanticHalf half_36{};
    SemanticHalf health_capacity{};
    SemanticHalf health{};
    SemanticWord quest_items{};
    SemanticWord word_13bc{};
    SemanticWord word_13c0{};
    SemanticWord word_13c4{};
    SemanticWord word_13c8{};
    SemanticWord word_13cc{};
    SemanticHalf half_14d8{};
};

// Eighteen words at +0x04 .. +0x48 in record order.
struct UiNameEntryState {
    // The name entry screen is drawn natively only while this is non-zero.
    SemanticWord controller_state{};
    SemanticWord keyboard_page{};
    SemanticWord word_0c{};
    SemanticWord cursor_column{};
    SemanticWord cursor_row{};
    SemanticWord word_18{};
    SemanticWord word_1c{};
    SemanticWord alphabet{};
    // Characters entered; 0 to 8 are valid.
    SemanticWord length{};
    SemanticWord action_choice{};
    SemanticWord confirmation_choice{};
    SemanticWord word_30{};
    SemanticWord word_34{};
    SemanticWord word_38{};
    SemanticWord save_commit_timer{};
    SemanticWord word_40{};
    SemanticWord word_44{};
    SemanticWord word_48{};
};

struct UiNameEntryTextState {
    SemanticRun<std::uint16_t, kWexorNameLength> characters{};
};

struct WexorUiSemanticState {
    UiSaveState save{};
    QuestProgressState quest{};
    UiHudState hud{};
    PauseState pause{};
    UiSaveHudState save_hud{};
    UiFileSelectState file_select{};
    UiFileSlotPresenceState file_slot_presence{};
    std::array<FileSelectSlotSummaryState, kWexorFileSlotCount> file_slots{};
    UiNameEntryState name_entry{};
    UiNameEntryTextState name_entry_text{};
};

}  // namespace wexor::ui
