/*
 * Turns resolved D-pad actions into reads and writes of guest memory and calls of the game's own
 * functions. View and song start in PrepareTopScreenGameplayDpadGuest, which commits the view
 * itself; the song waits until the caller has run the game's check and hands its answer, with the
 * same result, to CommitTopScreenGameplayVelloruGuest. Equipment and direct items go through
 * ConsumeTopScreenGameplayActions, which reads the gates, lets two resolvers decide, checks the
 * write targets and only then changes the game. The paths share the state word: it has to be 2 for
 * an action to be allowed, and the view and song commits set it to 1.
 */
#include "game/topscreen/routing/TopScreenGameplayDpad.h"

#include <array>

#include "game/ui_model/contracts/UiActionContract.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kGameContext = 0x005043E0;
constexpr std::uint32_t kStateWord = 0x0050AF68;
// The view and the song both need this word to be zero.
constexpr std::uint32_t kSongGate = 0x005043EC;
constexpr std::uint32_t kSongTransition = 0x0050AF94;
constexpr std::uint32_t kActionGate = 0x0058799C;
constexpr std::uint32_t kOwnedEquipment = 0x00587A0E;
constexpr std::uint32_t kCurrentEquipment = 0x005879E2;
constexpr std::uint32_t kDirectItemSlot = 0x005879E1;
constexpr std::uint32_t kInventory = 0x005879E4;            // by slot, 0..23
constexpr std::uint32_t kInventorySlotLookup = 0x0053CC00;  // + lookup key: the item's slot
constexpr std::uint32_t kDirectItemValues = 0x004DBD9A;     // + item id: the direct-use slot's value
// One past the busy byte at 0x12BC, the furthest byte read under this check. The flags,
// transaction and trigger words at 0x1714, 0x172C and 0x29E4 lie beyond it, so they need their own
// writable checks.
constexpr std::uint32_t kPlayerExtent = 0x12BD;
constexpr std::uint32_t kTriggerOffset = 0x29E4;  // two words: 3 and 1 use the direct-use item
constexpr std::uint32_t kViewEntry = 0x0050AF6C;
constexpr std::uint32_t kViewMode = 0x0050AFA4;
constexpr std::uint32_t kViewSecondScreen = 0x00565660;
constexpr std::uint32_t kButtonWord = 0x0050AF9C;
constexpr std::uint32_t kHeroOffset = 0x20AC;              // the context's hero (player) pointer
constexpr std::uint32_t kHeroSpecialOwnerOffset = 0x12B8;  // the hero's special-mode owner word
// 0x2DD4 in hexadecimal; read as 16 bits.
constexpr std::uint32_t kViewEntryOffset = 11732;          // the context's view entry half
constexpr std::uint32_t kChildWord = 0x0058795C;
constexpr std::uint32_t kSoundRoutine = 0x0037547C;
constexpr std::uint32_t kSoundArguments = 0x0054AC20;  // two words: the routine's fifth and sixth arguments
constexpr std::uint32_t kSwordButtonItem = 0x005879D8;
constexpr std::uint32_t kEquipmentTransactionOffset = 0x172C;   // the player's equipment transaction word
constexpr std::uint32_t kPlayerFlagsOffset = 0x1714;            // bit 3: the equipment was refreshed
constexpr std::uint32_t kPlayerEquipmentRefresh = 0x0034913C;   // (context, player)
constexpr std::uint32_t kPlayerEquipmentFollowUp = 0x0036F59C;  // (player, kEquipmentFollowUpArgument)
constexpr std::uint32_t kEquipmentFollowUpArgument = 0x01000036;
// Both limits go to the sound routine as well as to the equipment calls, so a change here affects
// them all.
constexpr std::uint32_t kInvokeBlockBudget = 1'000'000;
constexpr std::uint32_t kInvokeHostTransitions = 1024;

// Whether the item is in the inventory slot the lookup key names, and the value the direct-use slot takes
// for it; false only when a read fails.
bool ReadDirectItemAvailability(NativeA32Memory& memory, std::uint32_t lookupKey, std::uint32_t item, bool* available,
                                std::uint8_t* value) {
    *available = false;
    *value = 0;
    // Two table reads: the byte at the lookup key is a slot number, and the byte at the item id is
    // the value. Key 0x52 with item 14 reads the slot from 0x0053CC52 and the value from
    // 0x004DBDA8.
    std::uint8_t slot = 0;
    if (!memory.Read8(kInventorySlotLookup + lookupKey, &slot) || !memory.Read8(kDirectItemValues + item, value)) {
        return false;
    }
    // A number past 23 names no inventory slot. That is an answer, not a failure: the item counts
    // as unavailable, and `value` is already filled.
    if (slot > 23) {
        return true;
    }
    std::uint8_t held = 0;
    if (!memory.Read8(kInventory + slot, &held)) {
        return false;
    }
    *available = held == item;
    return true;
}

// The view action hands the camera to the game's view mode, unless the hero is in a special mode or
// the game's gates hold it.
bool PrepareView(NativeA32Memory& memory, std::uint32_t context, TopScreenGameplayDpadResult& result,
                 std::string* error) {
    std::uint32_t word = 0;
    std::uint32_t hero = 0;
    if (!memory.Read32(kStateWord, &word) || !memory.Read32(context + kHeroOffset, &hero)) {
        return Fail(error, "cannot read TopScreen Lumo/view state");
    }
    // Without a hero there is no special mode to respect.
    std::uint32_t owner = 0;
    if (hero != 0 && !memory.Read32(hero + kHeroSpecialOwnerOffset, &owner)) {
        return Fail(error, "cannot read TopScreen Lumo special owner");
    }
    // A held-back view returns true with view_committed still false; false is kept for memory that
    // cannot be read or written.
    if (word != 2 || owner != 0) {
        return true;
    }
    std::uint32_t songGate = 0;
    std::uint32_t viewMode = 0;
    std::uint32_t buttons = 0;
    if (!memory.Read32(kSongGate, &songGate) || !memory.Read32(kViewMode, &viewMode) ||
        !memory.Read32(kButtonWord, &buttons)) {
        return Fail(error, "cannot read TopScreen Lumo/view gates");
    }
    // View mode 1 passes whatever the buttons are, mode 0 passes only while bit 28 of the button
    // word is clear, and other modes are refused. Mode 0 with buttons 0x10000000 therefore changes
    // nothing.
    if (songGate != 0 || !(viewMode == 1 || (viewMode == 0 && (buttons & (1u << 28)) == 0))) {
        return true;
    }
    std::uint16_t entry = 0;
    const bool second = viewMode == 1;
    // The order of the chain matters: each target is checked before the first write, so an
    // unwritable one leaves all the words as they were. The second-screen word takes part only in
    // view mode 1. The entry is widened before 1 is added, so 0xFFFF becomes 0x10000 instead of
    // wrapping to 0.
    if (!memory.Read16(context + kViewEntryOffset, &entry) || !memory.IsWritable(kViewEntry, 4) ||
        (second && !memory.IsWritable(kViewSecondScreen, 4)) || !memory.IsWritable(kStateWord, 4) ||
        !memory.Write32(kViewEntry, static_cast<std::uint32_t>(entry) + 1) ||
        (second && !memory.Write32(kViewSecondScreen, 1)) || !memory.Write32(kStateWord, 1)) {
        return Fail(error, "cannot commit TopScreen Lumo/view transition");
    }
    result.view_committed = true;
    return true;
}

// Everything the equipment change writes was checked writable beforehand; the game's equipment action
// runs first, then the player is refreshed as the game's own equipment menu does.
bool ApplyEquipmentChange(NativeA32Process& process, const TopScreenEquipmentChange& change, std::uint32_t context,
                          std::uint32_t player, std::uint32_t oldFlags, std::uint32_t returnAddress,
                          std::string* error) {
    using wexor::ui::UiNativeActionKind;
    // The contract supplies the guest address of the equipment function. It is looked up before
    // anything is written, so a missing or unrequestable contract leaves the game unchanged.
    const wexor::ui::UiActionContract* contract =
        wexor::ui::FindWexorNativeUiActionContract(UiNativeActionKind::ChangeEquipment);
    if (contract == nullptr || !wexor::ui::IsUiNativeActionRequestableByBackend(UiNativeActionKind::ChangeEquipment)) {
        return Fail(error, "native ChangeEquipment UI action contract is unavailable");
    }
    NativeA32Memory& memory = process.Memory();
    const std::array<std::uint32_t, 2> changeArguments = {change.slot, change.value};
    // The arguments are slot, then value: {3, 2} asks for boots with value 2. The call receives
    // `error` itself, so a failure returns without replacing its message.
    if (!process.InvokeFunction(contract->guest_pc, changeArguments, returnAddress, error, kInvokeBlockBudget,
                                kInvokeHostTransitions)) {
        return false;
    }
    // Comes after the change and before the refresh, so the refresh runs with the new button item
    // in place.
    if (change.set_sword_button_item && !memory.Write8(kSwordButtonItem, change.sword_button_item)) {
        return Fail(error, "cannot update native sword button item");
    }
    if (!memory.Write32(player + kEquipmentTransactionOffset, 0)) {
        return Fail(error, "cannot reset native Player equipment state");
    }
    // The two routines take the player in different positions: second for the refresh, first for
    // the follow-up. The follow-up runs only if the refresh succeeded.
    const std::array<std::uint32_t, 2> refreshArguments = {context, player};
    const std::array<std::uint32_t, 2> followUpArguments = {player, kEquipmentFollowUpArgument};
    if (!process.InvokeFunction(kPlayerEquipmentRefresh, refreshArguments, returnAddress, error, kInvokeBlockBudget,
                                kInvokeHostTransitions) ||
        !process.InvokeFunction(kPlayerEquipmentFollowUp, followUpArguments, returnAddress, error, kInvokeBlockBudget,
                                kInvokeHostTransitions)) {
        return false;
    }
    // Built from the flags read before the guest calls, not from the word as those calls left it,
    // with bit 3 added: 0x21 is written back as 0x29.
    if (!memory.Write32(player + kPlayerFlagsOffset, oldFlags | 0x8u)) {
        return Fail(error, "cannot complete native TopScreen equipment refresh");
    }
    return true;
}

}  // namespace

// A press that does not apply still returns true, with its flags left false. The result is reset
// first, so nothing carries over from an earlier refresh.
bool PrepareTopScreenGameplayDpadGuest(NativeA32Memory& memory, const TopScreenGameplayDpadInput& input,
                                       TopScreenGameplayDpadResult* result, std::string* error) {
    if (result == nullptr) {
        return Fail(error, "TopScreen gameplay D-pad result is null");
    }
    *result = {};
    // Without a press the scene is not even read, so gameplay_in_control stays false and says
    // nothing about the scene on such a refresh.
    if (!input.view_pressed && !input.song_pressed) {
        return true;
    }
    std::uint32_t context = 0;
    if (!memory.Read32(kGameContext, &context)) {
        return Fail(error, "cannot read TopScreen gameplay scene owner");
    }
    if (context == 0) {
        return true;
    }
    std::uint8_t state = 0;
    std::uint8_t substate = 0;
    if (!memory.Read8(context + 0x100, &state) || !memory.Read8(context + 0x101, &substate)) {
        return Fail(error, "cannot read TopScreen gameplay scene mode");
    }
    if (state != 3 || substate != 2) {
        return true;
    }
    result->gameplay_in_control = true;
    if (input.l_held && input.r_held) {
        result->both_buttons = true;
        return true;
    }
    // R alone drops the view press but leaves the song press; L alone affects neither.
    if (input.view_pressed && !input.r_held && !PrepareView(memory, context, *result, error)) {
        return false;
    }
    if (input.song_pressed) {
        // Read after PrepareView on purpose of order: if both actions are pressed and the view was
        // committed, the state word is already 1 and the song is refused, so the view wins.
        std::uint32_t word = 0;
        std::uint32_t gate = 0;
        if (!memory.Read32(kStateWord, &word) || !memory.Read32(kSongGate, &gate)) {
            return Fail(error, "cannot read TopScreen velloru gates");
        }
        result->song_allowed = word == 2 && gate == 0;
    }
    return true;
}

// Needs the result that the prepare step filled, because the gates are not read again here. Only
// an answer of exactly 1 commits; 0 or 2 returns true with song_committed unchanged.
bool CommitTopScreenGameplayVelloruGuest(NativeA32Memory& memory, std::uint32_t guestAnswer,
                                         TopScreenGameplayDpadResult* result, std::string* error) {
    if (result == nullptr) {
        return Fail(error, "TopScreen gameplay D-pad result is null");
    }
    if (guestAnswer != 1 || !result->song_allowed) {
        return true;
    }
    // Both words are checked before either is written, so an unwritable one cannot leave the
    // transition half set.
    if (!memory.IsWritable(kSongTransition, 4) || !memory.IsWritable(kStateWord, 4) ||
        !memory.Write32(kSongTransition, 1) || !memory.Write32(kStateWord, 1)) {
        return Fail(error, "cannot commit TopScreen velloru transition");
    }
    result->song_committed = true;
    return true;
}

// A nonzero word means child. On failure the output keeps its earlier value.
bool ReadTopScreenChildTavik(NativeA32Memory& memory, bool* isChild, std::string* error) {
    if (isChild == nullptr) {
        return Fail(error, "TopScreen Tavik age output is null");
    }
    std::uint32_t word = 0;
    if (!memory.Read32(kChildWord, &word)) {
        return Fail(error, "cannot read native TopScreen Tavik age");
    }
    *isChild = word != 0;
    return true;
}

bool PlayTopScreenUiSound(NativeA32Process& process, std::uint32_t soundId, std::uint32_t returnAddress,
                          std::string* error) {
    // A copy: the registers set below do not alter the thread's own state.
    wexor::recomp::a32::GuestState state = process.PrimaryThreadState();
    const std::uint32_t sp = state.r[13];
    // Keeps the subtraction below from wrapping: an SP of 4 would round down to 0 and give
    // 0xFFFFFFF8.
    if (sp < 8) {
        return false;
    }
    NativeA32Memory& memory = process.Memory();
    // The ARM calling convention wants SP aligned to 8 bytes at a call, so SP is rounded down
    // before two words are reserved: 0x0FFFFF1C gives 0x0FFFFF18, then 0x0FFFFF10. The slot ends
    // at or below the old SP, so the words in use above it are not overwritten.
    const std::uint32_t slot = (sp & ~7u) - 8;
    std::array<std::uint32_t, 2> saved{};
    if (!memory.IsWritable(slot, 8) || !memory.Read32(slot, &saved[0]) || !memory.Read32(slot + 4, &saved[1]) ||
        !memory.IsMapped(kSoundArguments, 8)) {
        return Fail(error, "native TopScreen UI sound arguments are unavailable");
    }
    // Four arguments travel in r0 to r3, the fifth at SP and the sixth at SP + 4. The stacked ones
    // are addresses: the fifth, like r3, points to the first argument word and the sixth to the
    // second.
    memory.Write32(slot, kSoundArguments);
    memory.Write32(slot + 4, kSoundArguments + 4);
    state.r[0] = soundId;
    state.r[1] = 0;
    state.r[2] = 4;
    state.r[3] = kSoundArguments;
    state.r[13] = slot;
    const bool played = process.InvokeFunctionWithState(kSoundRoutine, state, returnAddress, error, kInvokeBlockBudget,
                                                        kInvokeHostTransitions);
    // Done whether or not the call succeeded, so the two borrowed words get their contents back.
    memory.Write32(slot, saved[0]);
    memory.Write32(slot + 4, saved[1]);
    return played;
}

bool ConsumeTopScreenGameplayActions(NativeA32Process& process, const TopScreenDpadActionState& actions, bool blocked,
                                     std::uint32_t returnAddress, TopScreenGameplayActionConsumerRuntime* runtime,
                                     TopScreenGameplayActionConsumerStats* stats, std::string* error) {
    if (runtime == nullptr) {
        return Fail(error, "TopScreen gameplay action runtime is null");
    }
    // Counting happens in a copy that is stored only at the very end. A failure on the way leaves
    // the caller's stats as they were, even if the equipment change had already been made. Null
    // stats are accepted.
    TopScreenGameplayActionConsumerStats counters = stats != nullptr ? *stats : TopScreenGameplayActionConsumerStats{};
    NativeA32Memory& memory = process.Memory();
    std::uint32_t context = 0;
    std::uint32_t mode = 0;
    std::uint32_t child = 0;
    std::uint16_t gate = 0;
    std::uint16_t owned = 0;
    std::uint16_t current = 0;
    if (!memory.Read32(kGameContext, &context) || !memory.Read32(kStateWord, &mode) ||
        !memory.Read32(kChildWord, &child) || !memory.Read16(kActionGate, &gate) ||
        !memory.Read16(kOwnedEquipment, &owned) || !memory.Read16(kCurrentEquipment, &current)) {
        return Fail(error, "cannot read native TopScreen gameplay action state");
    }
    // The defaults refuse: without a context or a usable player, `allowed` stays false and the
    // slot reads as empty, while both resolvers still run.
    TopScreenDirectItemActionState direct;
    direct.blocked = blocked;
    bool equipmentAllowed = false;
    std::uint32_t player = 0;
    if (context != 0) {
        std::uint8_t state = 0;
        std::uint8_t substate = 0;
        if (!memory.Read8(context + 0x100, &state) || !memory.Read8(context + 0x101, &substate) ||
            !memory.Read32(context + kHeroOffset, &player)) {
            return Fail(error, "cannot read native TopScreen gameplay owner");
        }
        if (player != 0 && memory.IsMapped(player, kPlayerExtent)) {
            std::uint32_t transaction = 0;
            std::uint8_t busy = 0;
            std::uint8_t action = 0;
            std::uint8_t secondAction = 0;
            if (!memory.Read32(player + 0x1224, &transaction) || !memory.Read8(player + 0x12BC, &busy) ||
                !memory.Read8(player + 0x1A9, &action) || !memory.Read8(player + 0x1AC, &secondAction) ||
                !memory.Read8(kDirectItemSlot, &direct.direct_item)) {
                return Fail(error, "cannot read native TopScreen Player action gates");
            }
            const bool field = state == 3 && substate == 2;
            // Equipment needs the child word to be zero and direct items need it nonzero, so at
            // most one of the two is allowed in a refresh. Equipment also waits until the
            // transaction word and busy byte are zero and the two action bytes agree.
            equipmentAllowed = mode == 2 && child == 0 && gate != 0 && field && transaction == 0 && busy == 0 &&
                               action == secondAction;
            direct.allowed = gate != 0 && child != 0 && mode == 2 && field;
            direct.item_in_hand = action;
            // The _a fields belong to the boomerang (item 14), the _b fields to the slingshot
            // (item 6). An item the hero lacks only leaves its flag false; a failed read ends the
            // refresh.
            if (!ReadDirectItemAvailability(memory, 0x52, 14, &direct.available_a, &direct.value_a) ||
                !ReadDirectItemAvailability(memory, 0x4A, 6, &direct.available_b, &direct.value_b)) {
                return Fail(error, "cannot decode native TopScreen direct-item ownership");
            }
        } else {
            // An unmapped player is treated as no player, not as an error. Zero is what the checks
            // before the writes test for.
            player = 0;
        }
    }

    const bool equipmentPressed =
        actions.WasPressed(TopScreenDpadAction::DrummetBoots) ||
        actions.WasPressed(TopScreenDpadAction::SkiffelBoots) || actions.WasPressed(TopScreenDpadAction::SwordToggle) ||
        actions.WasPressed(TopScreenDpadAction::AllBootsToggle) ||
        actions.WasPressed(TopScreenDpadAction::TunicToggle) || actions.WasPressed(TopScreenDpadAction::ShieldToggle);
    const bool directHeld =
        actions.IsHeld(TopScreenDpadAction::Boomerang) || actions.IsHeld(TopScreenDpadAction::Slingshot);
    // A refresh with no button down counts too while an action is latched or the slot is filled,
    // since the slot may still have to be cleared.
    if (equipmentPressed || directHeld || runtime->direct_item.latched_action != 0 || direct.direct_item != 0) {
        ++counters.attempts;
    }
    // `blocked` has no say here; it reaches only the direct-item decision.
    const TopScreenEquipmentChange change =
        ResolveTopScreenEquipmentAction(actions, TopScreenEquipmentActionState{equipmentAllowed, owned, current});
    // Called without a held direction as well, because the release is what leads to clearing the
    // slot. The latch in `runtime` is passed by reference and can move on before the checks below.
    const std::uint32_t request = ResolveTopScreenDirectItemAction(actions, direct, runtime->direct_item);
    const bool write = (request & kTopScreenDirectItemWrite) != 0;
    const bool trigger = (request & kTopScreenDirectItemUse) != 0;
    // Nothing is written before every write of this refresh is known to land.
    std::uint32_t oldFlags = 0;
    // The zero test comes first, so no address is formed from a missing player. The old flags are
    // fetched here, ahead of the guest calls.
    if (change.apply &&
        (player == 0 || !memory.IsWritable(player + kEquipmentTransactionOffset, 4) ||
         !memory.IsWritable(player + kPlayerFlagsOffset, 4) || !memory.Read32(player + kPlayerFlagsOffset, &oldFlags) ||
         (change.set_sword_button_item && !memory.IsWritable(kSwordButtonItem, 1)))) {
        return Fail(error, "cannot preflight native TopScreen equipment transaction");
    }
    if ((write && !memory.IsWritable(kDirectItemSlot, 1)) ||
        (trigger && (player == 0 || !memory.IsWritable(player + kTriggerOffset, 8)))) {
        return Fail(error, "cannot preflight native TopScreen direct-item action");
    }
    if (change.apply) {
        if (!ApplyEquipmentChange(process, change, context, player, oldFlags, returnAddress, error)) {
            return false;
        }
        ++counters.equipment_changes;
        ++counters.player_refreshes;
    }
    if (write) {
        // The slot value sits in bits 8 to 15 and the cast drops what is above: 0x00010E00 shifts
        // to 0x010E and leaves 0x0E.
        const auto value = static_cast<std::uint8_t>(request >> 8);
        if (!memory.Write8(kDirectItemSlot, value)) {
            return Fail(error, "cannot update native TopScreen direct-item action");
        }
        // Writing zero empties the slot, so it counts as a clear.
        ++(value != 0 ? counters.direct_item_assignments : counters.direct_item_clears);
    }
    // Follows the slot write, so the item is in place before the trigger words are set. The
    // earlier check covered all 8 bytes.
    if (trigger) {
        if (!memory.Write32(player + kTriggerOffset, 3) || !memory.Write32(player + kTriggerOffset + 4, 1)) {
            return Fail(error, "cannot trigger native TopScreen direct-item action");
        }
        ++counters.direct_item_triggers;
    }
    // Counts refreshes in which an action was permitted, whether or not one was pressed.
    if (equipmentAllowed || direct.allowed) {
        ++counters.eligible;
    }
    if (stats != nullptr) {
        *stats = counters;
    }
    return true;
}

}  // namespace WexorNativeGame
