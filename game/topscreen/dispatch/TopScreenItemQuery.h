#pragma once

// The item buttons' questions in the single-screen layout. The game asks at four fixed places whether
// item button I or II is pressed or held; the item dispatch answers them itself from the game's own answer
// and the frame's extended input. This header holds the verified table of those four sites and the pure
// rules the dispatch uses: the query rule, the compatibility overrides of two slot items, the slot item id
// and the begin and completion of an items-page selection. Nothing here touches guest memory: the
// dispatch reads the guest words and passes them in.

#include <array>
#include <cstdint>
#include <span>

#include "game/topscreen/TopScreenExtendedInputFrame.h"

namespace WexorNativeGame {

enum class TopScreenItemQuery : std::uint8_t { ItemIPressed = 0, ItemIIPressed = 1, ItemIHeld = 2, ItemIIHeld = 3 };

struct TopScreenItemQueryContract {
    TopScreenItemQuery query;
    std::uint32_t pc;             // where the game asks
    std::uint32_t native_offset;  // of the word holding the game's own answer, from 0x0050AF34
    std::uint32_t button_mask;    // the button's bit in the game's button word at 0x0050AF9C
    const char* name;
};

// The guest address the contracts' native offsets count from.
inline constexpr std::uint32_t kTopScreenItemQueryAnswerBase = 0x0050AF34;

inline constexpr std::array<TopScreenItemQueryContract, 4> kTopScreenItemQueryContracts = {{
    {TopScreenItemQuery::ItemIPressed, 0x00349504, 0x3C, 0x04000000, "item_i_pressed"},
    {TopScreenItemQuery::ItemIIPressed, 0x003494F4, 0x40, 0x02000000, "item_ii_pressed"},
    {TopScreenItemQuery::ItemIHeld, 0x002C3960, 0x44, 0x04000000, "item_i_held"},
    {TopScreenItemQuery::ItemIIHeld, 0x002C3950, 0x48, 0x02000000, "item_ii_held"},
}};

std::span<const TopScreenItemQueryContract> TopScreenVerifiedItemQueryContracts();

struct TopScreenItemQueryState {
    std::array<bool, 4> native{};  // the game's own answer, set for the query asked
    std::array<bool, 4> forced{};  // the compatibility overrides
    TopScreenExtendedInputFrame input;
    std::uint32_t buttons = 0;  // the game's button word
};

struct TopScreenItemLaneQuery {
    bool native = false;
    bool requested = false;
    bool forced = false;
    std::uint32_t buttons = 0;
    std::uint32_t mask = 0;
};

struct TopScreenSlotItemQuery {
    std::uint8_t slot = 0;       // 3 slot I, 4 slot II
    std::uint8_t item_id = 255;  // reported when nothing overrides
    bool slot_i_override = false;
    bool slot_ii_override = false;
    std::uint8_t keep = 0;  // 1 reports item_id unchanged
};

struct TopScreenItemsSelectionBegin {
    bool item_i = false;
    bool item_ii = false;
    std::uint32_t page_state = 0;  // the items page word
};

struct TopScreenItemsSelectionBeginResult {
    bool begin = false;
    std::uint32_t selection = 0;
};

// The items the compatibility overrides stand for on slot I and slot II.
inline constexpr std::uint8_t kTopScreenSlotIOverrideItem = 69;
inline constexpr std::uint8_t kTopScreenSlotIIOverrideItem = 70;

bool ResolveTopScreenItemQuery(TopScreenItemQuery query, const TopScreenItemQueryState& state);
bool ResolveTopScreenItemLane(const TopScreenItemLaneQuery& lane);
std::array<bool, 4> BuildTopScreenItemCompatibilityOverrides(const TopScreenExtendedInputFrame& input,
                                                             std::uint8_t slotIItem, std::uint8_t slotIIItem);
bool HasTopScreenSlotItemOverrideInput(const TopScreenExtendedInputFrame& input);
bool HasTopScreenItemQueryOverrideInput(const TopScreenExtendedInputFrame& input);
std::uint8_t ResolveTopScreenSlotItemId(const TopScreenSlotItemQuery& query);
TopScreenItemsSelectionBeginResult ResolveTopScreenItemsSelectionBegin(const TopScreenItemsSelectionBegin& begin);
// True only for a pending selection and cursor 11; the outputs (each optional) are untouched otherwise.
bool CompleteTopScreenItemsSelection(std::uint32_t selection, std::uint32_t cursor, std::uint32_t* outSelection,
                                     std::uint16_t* outCode);

}  // namespace WexorNativeGame
