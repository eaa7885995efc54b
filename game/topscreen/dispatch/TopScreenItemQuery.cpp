/*
 * Turns the frame's input flags and the game's own answers into a button answer, an item id or a
 * selection, with pure functions that keep no state. For a button, the flags become a request for
 * one of four lanes, and the lane rule weighs it against a forced override, the game's answer and
 * its button word. Flags 10 and 11 select a mode, and either one switches the slot overrides off.
 * A selection takes two calls: the caller keeps the id from the begin as pending and hands it to
 * the completion, which accepts it at cursor 11.
 */
#include "game/topscreen/dispatch/TopScreenItemQuery.h"

namespace WexorNativeGame {
namespace {

bool Flag(const TopScreenExtendedInputFrame& input, std::size_t index) {
    return input.flags[index] != 0;
}

bool FirstMode(const TopScreenExtendedInputFrame& input) {
    return Flag(input, 10);
}
bool SecondMode(const TopScreenExtendedInputFrame& input) {
    return Flag(input, 11);
}

// The extended input that asks query `q`; the first mode combines the pressed and held flags with its own
// four inputs.
bool LaneInput(std::size_t q, const TopScreenExtendedInputFrame& input) {
    if (!FirstMode(input)) {
        return Flag(input, q);
    }
    // Flags 1 and 3 are not consulted here: flags 2 and 8 together ask query 2, while flags 0 and
    // 8 together ask query 0.
    switch (q) {
        case 0:
            if (Flag(input, 2) && Flag(input, 6)) {
                return true;
            }
            return Flag(input, 0) && Flag(input, 8);
        case 1:
            if (Flag(input, 2) && Flag(input, 7)) {
                return true;
            }
            return Flag(input, 0) && Flag(input, 9);
        case 2:
            return Flag(input, 2) && Flag(input, 8);
        default:
            return Flag(input, 2) && Flag(input, 9);
    }
}

}  // namespace

std::span<const TopScreenItemQueryContract> TopScreenVerifiedItemQueryContracts() {
    return kTopScreenItemQueryContracts;
}

bool ResolveTopScreenItemQuery(TopScreenItemQuery query, const TopScreenItemQueryState& state) {
    const auto q = static_cast<std::size_t>(query);
    if (q >= kTopScreenItemQueryContracts.size()) {
        return false;
    }
    return ResolveTopScreenItemLane({state.native[q], LaneInput(q, state.input), state.forced[q], state.buttons,
                                     kTopScreenItemQueryContracts[q].button_mask});
}

bool ResolveTopScreenItemLane(const TopScreenItemLaneQuery& lane) {
    if (lane.forced) {
        return true;
    }
    if (lane.requested) {
        // With the button's bit already set, the game's own no stands: for mask 0x04000000,
        // buttons 0x04000000 and native false give false, while buttons 0 give true.
        return lane.native || (lane.buttons & lane.mask) == 0;
    }
    return lane.native;
}

std::array<bool, 4> BuildTopScreenItemCompatibilityOverrides(const TopScreenExtendedInputFrame& input,
                                                             std::uint8_t slotIItem, std::uint8_t slotIIItem) {
    if (FirstMode(input) || SecondMode(input)) {
        return {};
    }
    const bool x = Flag(input, 4) && slotIItem == kTopScreenSlotIOverrideItem;
    const bool y = Flag(input, 5) && slotIIItem == kTopScreenSlotIIOverrideItem;
    return {x, y, x, y};
}

bool HasTopScreenSlotItemOverrideInput(const TopScreenExtendedInputFrame& input) {
    if (FirstMode(input) || SecondMode(input)) {
        return false;
    }
    return Flag(input, 4) || Flag(input, 5);
}

bool HasTopScreenItemQueryOverrideInput(const TopScreenExtendedInputFrame& input) {
    const bool anyItem = Flag(input, 0) || Flag(input, 1) || Flag(input, 2) || Flag(input, 3);
    if (FirstMode(input)) {
        // These pairs are the union of what LaneInput accepts in this mode, so a pair added there
        // must be added here too, or this check misses it.
        if (Flag(input, 2) && (Flag(input, 6) || Flag(input, 7) || Flag(input, 8) || Flag(input, 9))) {
            return true;
        }
        return Flag(input, 0) && (Flag(input, 8) || Flag(input, 9));
    }
    if (SecondMode(input)) {
        return anyItem;
    }
    return Flag(input, 4) || Flag(input, 5) || anyItem;
}

std::uint8_t ResolveTopScreenSlotItemId(const TopScreenSlotItemQuery& query) {
    if (query.keep == 1) {
        return query.item_id;
    }
    if (query.slot == 3 && query.slot_i_override) {
        return kTopScreenSlotIOverrideItem;
    }
    if (query.slot == 4 && query.slot_ii_override) {
        return kTopScreenSlotIIOverrideItem;
    }
    return query.item_id;
}

TopScreenItemsSelectionBeginResult ResolveTopScreenItemsSelectionBegin(const TopScreenItemsSelectionBegin& begin) {
    if (begin.page_state != 2) {
        return {};
    }
    if (begin.item_i) {
        return {true, 5};
    }
    if (begin.item_ii) {
        return {true, 23};
    }
    return {};
}

bool CompleteTopScreenItemsSelection(std::uint32_t selection, std::uint32_t cursor, std::uint32_t* outSelection,
                                     std::uint16_t* outCode) {
    if (selection == 0 || cursor != 11) {
        return false;
    }
    if (outSelection != nullptr) {
        *outSelection = selection;
    }
    // Selection 5 yields code 7; another nonzero one, such as 23 from the begin, yields 191.
    if (outCode != nullptr) {
        *outCode = selection == 5 ? 7 : 191;
    }
    return true;
}

}  // namespace WexorNativeGame
