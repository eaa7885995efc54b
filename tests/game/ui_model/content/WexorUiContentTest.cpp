// The HUD, frontend menu and inventory content built from hand-made UI states: each case sets the few
// captured values a rule reads and checks what the screen would show, with its status.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "game/ui_model/content/ResolveWexorInventorySlotForItem.h"
#include "game/ui_model/content/UiFrontendMenuContent.h"
#include "game/ui_model/content/UiHudContent.h"
#include "game/ui_model/content/UiInventoryContent.h"

namespace {

using wexor::ui::BuildWexorUiFrontendMenuContent;
using wexor::ui::BuildWexorUiHudContent;
using wexor::ui::BuildWexorUiInventoryContent;
using wexor::ui::InventorySlot;
using wexor::ui::ItemId;
using wexor::ui::ResolveWexorInventorySlotForItem;
using wexor::ui::SemanticStatus;
using wexor::ui::SemanticValue;
using wexor::ui::UiContentStatus;
using wexor::ui::UiContentValue;
using wexor::ui::WexorUiSemanticState;

// Absent means that a source the rule needs was not read, Invalid that the rule yields no value
// from what it was given. In both cases the content still carries a filler value, so the status
// has to be checked before the value is used.
constexpr auto kAbsent = UiContentStatus::Absent;
constexpr auto kInvalid = UiContentStatus::Invalid;
constexpr auto kValid = UiContentStatus::Valid;

// Callers name T explicitly where the literal's own type differs from the field's, as in
// Read<std::uint32_t>(2).
template <typename T>
SemanticValue<T> Read(T value) {
    return {value, SemanticStatus::Read};
}

// An optional source: empty means the capture could not read it.
template <typename T>
SemanticValue<T> Source(std::optional<T> value) {
    // A default-made SemanticValue counts as not read, so a field that a test never sets behaves
    // like an empty source.
    return value ? Read(*value) : SemanticValue<T>{};
}

// U is separate from T so that plain integer literals can be compared with narrow integers, enums
// and bools. The cast to T can narrow, so an expected value has to fit the field's type. Both
// checks are non-fatal, so a wrong status does not hide a wrong value.
template <typename T, typename U>
void ExpectContent(const UiContentValue<T>& content, U value, UiContentStatus status, const char* what) {
    EXPECT_EQ(content.status, status) << what;
    EXPECT_EQ(content.value, static_cast<T>(value)) << what;
}

// Sixteen units of health make one heart, and the rest is the remainder: 0x0035 is 53, which is 3
// * 16 + 5, so 3 hearts and 5 over. The highest accepted health is 0x7FFF, with 0x7FF hearts and
// 15 over. From 0x8000 on, both results are zero and Invalid.
TEST(WexorUiContentTest, HeartsFromHealthAlikeInTheHudAndTheFileSlots) {
    struct Case {
        std::optional<std::uint16_t> health;
        std::uint16_t hearts;
        std::uint8_t remainder;
        UiContentStatus status;
    };
    const Case cases[] = {
        {0x0035, 3, 5, kValid},   {0x0000, 0, 0, kValid},   {0x7FFF, 0x7FF, 15, kValid},
        {0x8000, 0, 0, kInvalid}, {0xFFFF, 0, 0, kInvalid}, {std::nullopt, 0, 0, kAbsent},
    };
    for (const Case& c : cases) {
        WexorUiSemanticState state;
        state.hud.health = Source(c.health);
        // The same reading goes to the HUD and to one file slot, so a rule changed in only one of
        // the two builders fails here.
        state.file_slots[4].health = Source(c.health);
        const auto hud = BuildWexorUiHudContent(state);
        const auto slot = BuildWexorUiFrontendMenuContent(state).file_slots[4];
        const std::uint32_t health = c.health.value_or(0);
        SCOPED_TRACE(testing::Message() << "health 0x" << std::hex << health);
        ExpectContent(hud.hearts, c.hearts, c.status, "HUD hearts");
        ExpectContent(hud.heart_remainder, c.remainder, c.status, "HUD remainder");
        ExpectContent(slot.hearts, c.hearts, c.status, "slot hearts");
        ExpectContent(slot.heart_remainder, c.remainder, c.status, "slot remainder");
        // The raw health is passed on even when no hearts can be made from it. For 0x8000 the
        // health stays Valid while the hearts are Invalid.
        ExpectContent(hud.health, health, c.health ? kValid : kAbsent, "HUD health copied");
        ExpectContent(slot.health, health, c.health ? kValid : kAbsent, "slot health copied");
    }
}

// Both screens divide the capacity by 16 and refuse one that is not a whole number of hearts, such
// as 0x0031. They part at the top bit: for 0x8030 the HUD gives 0x803 hearts, while the file slot
// gives zero and Invalid.
TEST(WexorUiContentTest, HeartCapacityIsStricterInTheFileSlotSummaryThanInTheHud) {
    struct Case {
        std::optional<std::uint16_t> capacity;
        std::uint16_t hud_hearts;
        UiContentStatus hud_status;
        std::uint16_t slot_hearts;
        UiContentStatus slot_status;
    };
    const Case cases[] = {
        {0x8030, 0x803, kValid, 0, kInvalid},
        {0x0030, 3, kValid, 3, kValid},
        {0x0031, 0, kInvalid, 0, kInvalid},
        {std::nullopt, 0, kAbsent, 0, kAbsent},
    };
    for (const Case& c : cases) {
        WexorUiSemanticState state;
        state.hud.health_capacity = Source(c.capacity);
        state.file_slots[0].health_capacity = Source(c.capacity);
        SCOPED_TRACE(testing::Message() << "capacity 0x" << std::hex << c.capacity.value_or(0));
        ExpectContent(BuildWexorUiHudContent(state).heart_capacity, c.hud_hearts, c.hud_status, "HUD");
        ExpectContent(BuildWexorUiFrontendMenuContent(state).file_slots[0].heart_capacity, c.slot_hearts, c.slot_status,
                      "file slot");
    }
}

// The scene index picks one entry of the key counts. Index 18 is still accepted and 19 is the
// first one refused. An unread index gives Absent even though the counts are there, and so does a
// good index, here 3, whose count was not read.
TEST(WexorUiContentTest, SmallKeysAreThoseOfTheKeySceneDungeon) {
    struct Case {
        std::optional<std::uint16_t> key_scene_index;
        bool keys_read;
        std::uint8_t keys;
        UiContentStatus status;
    };
    const Case cases[] = {
        {5, true, 105, kValid},      {18, true, 118, kValid},          {19, true, 0, kInvalid},
        {0xFFFF, true, 0, kInvalid}, {std::nullopt, true, 0, kAbsent}, {3, false, 0, kAbsent},
    };
    for (const Case& c : cases) {
        WexorUiSemanticState state;
        state.save_hud.key_scene_index = Source(c.key_scene_index);
        if (c.keys_read) {
            for (std::size_t d = 0; d < state.save.small_keys.size(); ++d) {
                // Each dungeon's count tells where it came from: index 5 must show 105, and a
                // neighbour's count would show 104 or 106.
                state.save.small_keys[d] = Read(static_cast<std::uint8_t>(100 + d));
            }
        }
        SCOPED_TRACE(testing::Message() << "index " << c.key_scene_index.value_or(0) << " read " << c.keys_read);
        ExpectContent(BuildWexorUiHudContent(state).small_keys, c.keys, c.status, "small keys");
    }
}

// The slot is settled first and then indexes the ammunition. Without a usable slot, the ammunition
// takes over the slot's status, Invalid or Absent.
TEST(WexorUiContentTest, ButtonsTakeTheirSlotAndTheAmmunitionOfThatSlot) {
    WexorUiSemanticState state;
    for (std::size_t slot = 0; slot < state.save.ammo.size(); ++slot) {
        // Slot n holds 200 + n, so the number shown reveals the slot it was read from.
        state.save.ammo[slot] = Read(static_cast<std::uint8_t>(200 + slot));
    }
    // The cases share one state through this reference. Each case rewrites the inputs of the
    // button it checks, including back to unread, so nothing left by an earlier case affects it.
    auto& buttons = state.save.buttons;
    // Button 0's slot follows its item; buttons 1 to 4 name theirs.
    struct Case {
        std::size_t button;
        std::optional<std::uint8_t> item;
        std::optional<std::uint8_t> named_slot;
        std::uint8_t slot;
        UiContentStatus slot_status;
        std::uint8_t ammo;
        UiContentStatus ammo_status;
    };
    // Item 9 on button 0 resolves to slot 8 and shows 208, whereas item 56 resolves to no slot.
    // Button 1 holds item 60, which has no slot either, yet it shows 215 because its named slot 15
    // is used without asking the item. Button 3 has a resolvable item but an unread slot and stays
    // Absent, so there is no falling back on the item. Slots 16 and 23 are valid slots without
    // ammunition.
    const Case cases[] = {
        {0, 56, std::nullopt, 0, kInvalid, 0, kInvalid},
        {0, 9, std::nullopt, 8, kValid, 208, kValid},
        {0, 33, std::nullopt, 23, kValid, 0, kInvalid},
        {0, std::nullopt, std::nullopt, 0, kAbsent, 0, kAbsent},
        {1, 60, 15, 15, kValid, 215, kValid},
        {2, 3, 16, 16, kValid, 0, kInvalid},
        {3, 3, std::nullopt, 0, kAbsent, 0, kAbsent},
    };
    for (const Case& c : cases) {
        buttons.items[c.button] = Source<ItemId>(c.item ? std::optional<ItemId>(ItemId{*c.item}) : std::nullopt);
        // Button 0 has no named slot, so the slot array starts at button 1 and is indexed one
        // lower.
        if (c.button > 0) {
            buttons.slots[c.button - 1] =
                Source<InventorySlot>(c.named_slot ? std::optional(InventorySlot{*c.named_slot}) : std::nullopt);
        }
        const auto entry = BuildWexorUiHudContent(state).buttons[c.button];
        SCOPED_TRACE(testing::Message() << "button " << c.button << " item " << int(c.item.value_or(0)));
        // The entry carries its own button number whatever was read.
        EXPECT_EQ(entry.index, c.button);
        ExpectContent(entry.item, c.item.value_or(0), c.item ? kValid : kAbsent, "item");
        ExpectContent(entry.slot, c.slot, c.slot_status, "slot");
        ExpectContent(entry.ammo, c.ammo, c.ammo_status, "ammo");
    }
}

// The ranges join without a gap from 0 to 55, so each id in between is checked. Several ids can
// share a slot: 7 and 8 both give slot 7, and 10 and 11 both give slot 9.
TEST(WexorUiContentTest, EveryItemResolvesToItsInventorySlot) {
    // (first id, last id, slot of the first, whether the slot climbs with the id)
    struct Range {
        int first;
        int last;
        int slot;
        bool climbs;
    };
    const Range ranges[] = {{0, 7, 0, true},    {8, 8, 7, false},    {9, 10, 8, true},    {11, 11, 9, false},
                            {12, 20, 10, true}, {21, 32, 18, false}, {33, 44, 23, false}, {45, 55, 22, false}};
    for (const Range& range : ranges) {
        for (int id = range.first; id <= range.last; ++id) {
            // In a climbing range the slot moves with the id: id 15 gives 10 + (15 - 12) = 13. In
            // a flat range all ids land on one slot, so 33 and 44 both give 23.
            const int slot = range.climbs ? range.slot + (id - range.first) : range.slot;
            ExpectContent(ResolveWexorInventorySlotForItem(ItemId(id)), slot, kValid, "item");
        }
    }
    // The slot returned here is 0, which is also item 0's real slot, so only the status tells the
    // two apart.
    for (int id = 56; id <= 255; ++id) {
        ExpectContent(ResolveWexorInventorySlotForItem(ItemId(id)), 0, kInvalid, "past the last item");
    }
}

// Lengths 0 to 8 are accepted. With length 3 the first three characters are shown and the other
// five are Invalid zeros. A length of 9 is refused as a whole and shows no characters, rather than
// being cut to 8.
TEST(WexorUiContentTest, TheShownNameFollowsTheEnteredLength) {
    struct Case {
        std::optional<std::uint32_t> length;
        UiContentStatus length_status;
        std::size_t shown;  // characters shown; the rest invalid (all absent when the length is)
    };
    const Case cases[] = {
        {3, kValid, 3}, {8, kValid, 8}, {0, kValid, 0}, {9, kInvalid, 0}, {std::nullopt, kAbsent, 0},
    };
    for (const Case& c : cases) {
        WexorUiSemanticState state;
        state.name_entry.length = Source(c.length);
        // All eight characters are read in each case, so a hidden one can only be due to the
        // length.
        for (std::size_t k = 0; k < 8; ++k) {
            state.name_entry_text.characters[k] = Read(static_cast<std::uint16_t>(0x41 + k));
        }
        const auto content = BuildWexorUiFrontendMenuContent(state);
        SCOPED_TRACE(testing::Message() << "length " << c.length.value_or(0));
        ExpectContent(content.shown_name.length, c.length_status == kValid ? *c.length : 0, c.length_status, "length");
        for (std::size_t k = 0; k < 8; ++k) {
            // The unread length is tested first because it makes all characters Absent. For length
            // 9 the case has shown = 0, so each k falls through to Invalid.
            const UiContentStatus status = !c.length ? kAbsent : k < c.shown ? kValid : kInvalid;
            ExpectContent(content.shown_name.characters[k], status == kValid ? 0x41 + k : 0, status, "character");
            // The raw entry does not depend on the length: all eight characters stay Valid there
            // even when none is shown.
            ExpectContent(content.name_entry.characters[k], 0x41 + k, kValid, "entered character");
        }
        // The ninth raw word is the length as read. With 9 it holds 9 and is Valid, while the
        // shown name's length is 0 and Invalid.
        ExpectContent(content.name_entry.words[8], c.length.value_or(0), c.length ? kValid : kAbsent,
                      "length among the eighteen words");
    }
}

// The first three slot choices come from selected_slot, word_1c and word_20, in that order. A used
// slot is one whose presence word is not zero.
TEST(WexorUiContentTest, SlotChoicesAndPresenceOfTheFileSelectScreen) {
    WexorUiSemanticState state;
    state.file_select.selected_slot = Read<std::uint32_t>(2);
    state.file_select.word_1c = Read<std::uint32_t>(3);
    state.file_select.word_20 = Read<std::uint32_t>(0);
    state.file_slot_presence.slot_present[0] = Read<std::uint32_t>(0);
    // Only the top bit is set, so a presence test on the low bit, or on the word cut to fewer
    // bits, would wrongly call the slot empty.
    state.file_slot_presence.slot_present[1] = Read<std::uint32_t>(0x80000000);
    const auto content = BuildWexorUiFrontendMenuContent(state);

    ExpectContent(content.slot_choices[0], 2, kValid, "selected slot");
    // Slot 0 is a real choice, so 255 is the filler both for a word that names no slot and for one
    // not read. The status tells which of the two it was.
    ExpectContent(content.slot_choices[1], 255, kInvalid, "a command, not a slot");
    ExpectContent(content.slot_choices[2], 0, kValid, "slot 0");
    ExpectContent(content.slot_choices[3], 255, kAbsent, "not read");
    // The copied field keeps the word as read, next to the choice derived from it.
    ExpectContent(content.file_select.selected_slot, 2, kValid, "copied");

    ExpectContent(content.file_slots[0].present, false, kValid, "empty slot");
    ExpectContent(content.file_slots[1].present, true, kValid, "used slot");
    ExpectContent(content.file_slots[1].presence_word, 0x80000000u, kValid, "presence word");
    // An unread presence word also gives false, so an unknown slot differs from an empty one by
    // its status alone.
    ExpectContent(content.file_slots[2].present, false, kAbsent, "unknown slot");
    // The index is filled in for all slots, including those of which nothing was read.
    for (std::size_t slot = 0; slot < content.file_slots.size(); ++slot) {
        EXPECT_EQ(content.file_slots[slot].slot_index, slot);
    }
}

// Quest item n is owned when bit n of the word is set. Bit 24 is set on purpose: item 24 must stay
// Invalid all the same, and also when the word is unread, so its result does not depend on the
// word.
TEST(WexorUiContentTest, QuestItemsAreBitsOfTheQuestWordExceptTheLast) {
    for (const bool read : {true, false}) {
        WexorUiSemanticState state;
        if (read) state.save.quest_items = Read<std::uint32_t>((1u << 24) | (1u << 3) | 1u);
        const auto content = BuildWexorUiInventoryContent(state);
        SCOPED_TRACE(read ? "read" : "not read");
        ExpectContent(content.quest_items[0].owned, read ? 1 : 0, read ? kValid : kAbsent, "item 0");
        ExpectContent(content.quest_items[3].owned, read ? 1 : 0, read ? kValid : kAbsent, "item 3");
        ExpectContent(content.quest_items[4].owned, 0, read ? kValid : kAbsent, "item 4");
        ExpectContent(content.quest_items[24].owned, 0, kInvalid, "item 24");
        // The entry still names its item although its ownership is Invalid.
        EXPECT_EQ(content.quest_items[24].item, 24);
    }
}

// The lookup goes in steps: the select word picks a grid, the position picks a slot in it, and the
// slot indexes both the items and the ammunition. Select 1 at position 0 gives slot 5, item 105
// and ammunition 205.
TEST(WexorUiContentTest, TheItemGridShowsTheSelectedGridsSlotsWithTheirItemsAndAmmunition) {
    WexorUiSemanticState state;
    for (std::size_t slot = 0; slot < state.save.items.size(); ++slot) {
        state.save.items[slot] = Read(ItemId(100 + slot));
    }
    for (std::size_t slot = 0; slot < state.save.ammo.size(); ++slot) {
        state.save.ammo[slot] = Read(static_cast<std::uint8_t>(200 + slot));
    }
    // The entries cover the limits of both tables. Slot 16 has an item but no ammunition, 25 still
    // has an item, and 26 has neither, though the slot itself is shown as Valid.
    state.pause.item_grid_a[0] = Read(InventorySlot{5});
    state.pause.item_grid_a[1] = Read(InventorySlot{16});
    state.pause.item_grid_a[2] = Read(InventorySlot{26});
    state.pause.item_grid_a[3] = Read(InventorySlot{25});
    // This differs from the first entry of the other grid, so position 0 shows which grid was
    // picked: select 0 gives slot 7, select 1 gives slot 5.
    state.pause.item_grid_b[0] = Read(InventorySlot{7});

    struct Case {
        std::optional<std::uint32_t> select;
        std::size_t position;
        std::uint8_t slot;
        UiContentStatus slot_status;
        std::uint8_t item;
        UiContentStatus item_status;
        std::uint8_t ammo;
        UiContentStatus ammo_status;
    };
    const Case cases[] = {
        {1, 0, 5, kValid, 105, kValid, 205, kValid},
        {1, 1, 16, kValid, 116, kValid, 0, kInvalid},
        {1, 2, 26, kValid, 0, kInvalid, 0, kInvalid},
        {1, 3, 25, kValid, 125, kValid, 0, kInvalid},
        {1, 4, 0, kAbsent, 0, kAbsent, 0, kAbsent},  // grid entry not read
        {0, 0, 7, kValid, 107, kValid, 207, kValid},
        {2, 0, 0, kAbsent, 0, kAbsent, 0, kAbsent},  // selects neither grid
        {std::nullopt, 0, 0, kAbsent, 0, kAbsent, 0, kAbsent},
    };
    for (const Case& c : cases) {
        state.save.inventory_grid_select = Source(c.select);
        const auto entry = BuildWexorUiInventoryContent(state).grid[c.position];
        // The message prints 99 for an unread select, because 0 is a real choice.
        SCOPED_TRACE(testing::Message() << "select " << c.select.value_or(99) << " position " << c.position);
        EXPECT_EQ(entry.position, c.position);
        ExpectContent(entry.slot, c.slot, c.slot_status, "slot");
        ExpectContent(entry.item, c.item, c.item_status, "item");
        ExpectContent(entry.ammo, c.ammo, c.ammo_status, "ammo");
    }
}

// One word packs the levels of all eight types. The fields are three bits wide, except type 4's,
// which has only bits 12 and 13 before the next field starts at 14. Level 3 fits both widths, so
// the fields do not overlap.
TEST(WexorUiContentTest, UpgradeLevelsGiveTheirCapacities) {
    // Every type at level 3 at once: its field is 3 << shift.
    const std::array<std::uint32_t, 8> shifts = {0, 3, 6, 9, 12, 14, 17, 20};
    // The zeros of types 2 and 3 are real capacities and must come out Valid, not Invalid.
    const std::array<std::uint16_t, 8> level_3 = {50, 40, 0, 0, 500, 50, 30, 40};
    std::uint32_t all_level_3 = 0;
    for (const std::uint32_t shift : shifts)
        all_level_3 |= 3u << shift;

    WexorUiSemanticState state;
    state.save.upgrades = Read(all_level_3);
    auto content = BuildWexorUiInventoryContent(state);
    for (std::size_t t = 0; t < 8; ++t) {
        SCOPED_TRACE(testing::Message() << "type " << t);
        EXPECT_EQ(content.upgrades[t].type, t);
        ExpectContent(content.upgrades[t].level, 3, kValid, "level");
        ExpectContent(content.upgrades[t].capacity, level_3[t], kValid, "capacity");
    }

    // Level 4 is past the table; level 1 of type 4 (the two-bit field) and level 2 of type 6 are inside.
    state.save.upgrades = Read((4u << 0) | (1u << 12) | (2u << 17) | (7u << 20));
    // The builder has to run again after each change of the word, as the earlier content keeps its
    // old values.
    content = BuildWexorUiInventoryContent(state);
    ExpectContent(content.upgrades[0].level, 4, kValid, "type 0 level");
    // The level is reported as stored even when no capacity belongs to it, so level 4 is Valid
    // beside an Invalid capacity.
    ExpectContent(content.upgrades[0].capacity, 0, kInvalid, "type 0 capacity");
    ExpectContent(content.upgrades[4].capacity, 200, kValid, "type 4 capacity");
    ExpectContent(content.upgrades[6].capacity, 20, kValid, "type 6 capacity");
    ExpectContent(content.upgrades[7].level, 7, kValid, "type 7 level");
    ExpectContent(content.upgrades[7].capacity, 0, kInvalid, "type 7 capacity");
    // Bits 3 to 5 are clear, so type 1 is at level 0. Its capacity is a Valid zero, unlike the
    // Invalid zero of type 0 above.
    ExpectContent(content.upgrades[1].capacity, 0, kValid, "type 1 at level 0");

    // An empty value puts the word back to unread, which makes level and capacity both Absent.
    state.save.upgrades = {};
    content = BuildWexorUiInventoryContent(state);
    ExpectContent(content.upgrades[0].level, 0, kAbsent, "unread level");
    ExpectContent(content.upgrades[0].capacity, 0, kAbsent, "unread capacity");
}

// Each category owns four bits, counted from the low end. 0x4321 gives category 0 the value 1 and
// category 3 the value 4, and 0xF0A5 gives 5, 0xA, 0 and 0xF. Owning nothing, as in category 2, is
// a Valid zero.
TEST(WexorUiContentTest, EquipmentAndDungeonFlagsAreFieldsOfTheirWords) {
    WexorUiSemanticState state;
    state.save.buttons.equipment = Read<std::uint16_t>(0x4321);
    state.save.equipment_owned = Read<std::uint16_t>(0xF0A5);
    // Bits 0, 1 and 2 are the flags checked below: 1, 0 and 1. Bit 3 is set as well, so it must
    // not leak into them.
    state.save.dungeon_items[19] = Read<std::uint8_t>(0b1101);
    const auto content = BuildWexorUiInventoryContent(state);

    const std::array<int, 4> equipped = {1, 2, 3, 4};
    const std::array<int, 4> owned = {5, 0xA, 0, 0xF};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(content.equipment[k].category, k);
        ExpectContent(content.equipment[k].equipped, equipped[k], kValid, "equipped");
        ExpectContent(content.equipment[k].owned, owned[k], kValid, "owned");
    }
    const std::array<int, 3> flags = {1, 0, 1};
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(content.dungeon_items[19].flags[f].flag, f);
        ExpectContent(content.dungeon_items[19].flags[f].set, flags[f], kValid, "dungeon 19 flag");
        ExpectContent(content.dungeon_items[0].flags[f].set, 0, kAbsent, "unread dungeon");
    }
}

// Values that need no rule keep what was read, and only the status is translated. The neighbours
// left unset show that one reading does not make the fields beside it Valid.
TEST(WexorUiContentTest, CopiedValuesAreValidWhenReadAndAbsentOtherwise) {
    WexorUiSemanticState state;
    state.hud.currency = Read<std::uint16_t>(250);
    state.save.magic_acquired = Read(true);
    state.save_hud.half_1566[1] = Read<std::uint16_t>(0x1234);
    state.save_hud.button_extra[4] = Read<std::uint8_t>(9);
    state.file_select.real_4c = Read(1.5f);
    const auto hud = BuildWexorUiHudContent(state);
    const auto menu = BuildWexorUiFrontendMenuContent(state);

    ExpectContent(hud.currency, 250, kValid, "currency");
    ExpectContent(hud.magic.acquired, 1, kValid, "magic acquired");
    ExpectContent(hud.magic.extended, 0, kAbsent, "magic extended");
    // The index of half_1566 chooses the pair, and within each pair it is value 2.
    ExpectContent(hud.pairs[1].values[2], 0x1234, kValid, "second half_1566 in pair 1");
    ExpectContent(hud.pairs[0].values[2], 0, kAbsent, "first half_1566 in pair 0");
    EXPECT_EQ(hud.pairs[1].index, 1);
    ExpectContent(hud.buttons[4].extra, 9, kValid, "button 4 extra");
    ExpectContent(hud.health, 0, kAbsent, "health");
    // 1.5 has an exact binary form, so plain equality works for this float.
    ExpectContent(menu.file_select.real_4c, 1.5f, kValid, "real_4c");
    ExpectContent(menu.file_select.real_48, 0.0f, kAbsent, "real_48");
}

}  // namespace
