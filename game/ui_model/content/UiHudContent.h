#pragma once

// What the gameplay HUD shows, derived from the captured UI state: health as whole hearts and a remainder,
// the magic meter, the currency, the small keys of the current dungeon and the five buttons with the
// item, its inventory slot and its ammunition. Pure: reads nothing but the state.

#include <array>
#include <cstdint>

#include "game/ui_model/ItemId.h"
#include "game/ui_model/content/UiContentValue.h"
#include "game/ui_model/state/WexorUiSemanticState.h"

namespace wexor::ui {

struct UiHudMagicContent {
    UiContentValue<std::uint8_t> amount{};
    UiContentValue<std::uint16_t> capacity{};
    UiContentValue<std::uint8_t> byte_46{};
    UiContentValue<std::uint8_t> acquired{};
    UiContentValue<std::uint8_t> extended{};
};

struct UiHudButtonContent {
    std::uint8_t index = 0;
    UiContentValue<ItemId> item{};
    // The inventory slot behind the button.
    UiContentValue<InventorySlot> slot{};
    UiContentValue<std::uint8_t> extra{};
    // The ammunition of that slot; invalid for a slot without ammunition (above 15).
    UiContentValue<std::uint8_t> ammo{};
};

struct UiHudPairContent {
    std::uint8_t index = 0;
    std::array<UiContentValue<std::uint16_t>, 4> values{};
};

struct UiHudContentSnapshot {
    UiContentValue<std::uint16_t> health{};
    UiContentValue<std::uint16_t> health_capacity{};
    UiContentValue<std::uint16_t> hearts{};
    UiContentValue<std::uint8_t> heart_remainder{};
    // Valid only for a whole number of hearts.
    UiContentValue<std::uint16_t> heart_capacity{};
    UiContentValue<std::uint16_t> half_15b2{};
    UiContentValue<std::uint8_t> hearts_alternate{};
    UiHudMagicContent magic{};
    UiContentValue<std::uint16_t> half_1580{};
    UiContentValue<std::uint16_t> half_1582{};
    UiContentValue<std::uint16_t> half_1586{};
    UiContentValue<std::uint16_t> half_1588{};
    UiContentValue<std::uint16_t> currency{};
    UiContentValue<std::uint16_t> half_155c{};
    UiContentValue<std::uint16_t> half_e8{};
    // Of the dungeon `key_scene_index` names; invalid past the last dungeon with keys.
    UiContentValue<std::uint8_t> small_keys{};
    std::array<UiHudButtonContent, kWexorButtonCount> buttons{};
    std::array<UiHudPairContent, 2> pairs{};
    UiContentValue<std::uint16_t> hud_visibility_mode{};
    UiContentValue<std::uint16_t> half_1578{};
    UiContentValue<std::uint16_t> half_157e{};
    UiContentValue<std::uint16_t> half_157c{};
    UiContentValue<std::uint8_t> byte_1576{};
    UiContentValue<std::uint16_t> half_1594{};
    UiContentValue<std::uint16_t> half_1596{};
    UiContentValue<std::uint16_t> half_7e{};
    UiContentValue<std::uint16_t> key_scene_index{};
};

UiHudContentSnapshot BuildWexorUiHudContent(const WexorUiSemanticState& state);

}  // namespace wexor::ui
