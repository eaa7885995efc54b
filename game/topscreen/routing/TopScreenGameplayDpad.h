#pragma once

// The single-screen D-pad's work inside the running game, each refresh of the single-screen profile: the
// view and song actions prepared in guest memory (the song only after the game's own song check agreed),
// the hero's age, UI sounds through the game's sound routine, and the equipment and direct-item actions.

#include <cstdint>
#include <string>

#include "game/topscreen/routing/TopScreenDpadActions.h"

namespace WexorNativeGame {

class NativeA32Memory;
class NativeA32Process;

// The game's song check, run by the caller when the song is allowed; its r0 goes to the commit.
inline constexpr std::uint32_t kTopScreenVelloruCheckPc = 0x002EFFF8;
// The sound the item description box makes when it is toggled.
inline constexpr std::uint32_t kTopScreenDescriptionSound = 0x1000498;

struct TopScreenGameplayDpadInput {
    bool view_pressed = false;  // D-pad action 1
    bool song_pressed = false;  // D-pad action 2
    bool l_held = false;
    bool r_held = false;
};

struct TopScreenGameplayDpadResult {
    bool gameplay_in_control = false;  // the context's scene bytes are (3, 2)
    bool both_buttons = false;         // L and R held together: neither action applies
    bool view_committed = false;
    bool song_allowed = false;  // the caller asks the game's song check
    bool song_committed = false;

    std::uint64_t Prepared() const { return view_committed ? 1 : 0; }
    std::uint64_t Committed() const { return song_committed ? 1 : 0; }
};

bool PrepareTopScreenGameplayDpadGuest(NativeA32Memory& memory, const TopScreenGameplayDpadInput& input,
                                       TopScreenGameplayDpadResult* result, std::string* error);
bool CommitTopScreenGameplayVelloruGuest(NativeA32Memory& memory, std::uint32_t guestAnswer,
                                         TopScreenGameplayDpadResult* result, std::string* error);

bool ReadTopScreenChildTavik(NativeA32Memory& memory, bool* isChild, std::string* error);

// Plays `soundId` through the game's sound routine on the primary thread's stack; false with a message
// when the stack cannot carry the routine's stacked arguments, or with the invocation's error.
bool PlayTopScreenUiSound(NativeA32Process& process, std::uint32_t soundId, std::uint32_t returnAddress,
                          std::string* error);

struct TopScreenGameplayActionConsumerStats {
    std::uint64_t attempts = 0;
    std::uint64_t eligible = 0;
    std::uint64_t equipment_changes = 0;
    std::uint64_t player_refreshes = 0;
    std::uint64_t direct_item_assignments = 0;
    std::uint64_t direct_item_triggers = 0;
    std::uint64_t direct_item_clears = 0;
};

struct TopScreenGameplayActionConsumerRuntime {
    TopScreenDirectItemRuntime direct_item;
};

// Carries out the refresh's D-pad actions: at most one equipment change through the game's equipment UI
// action (then the player's equipment refresh), and the direct-item actions: the held item goes onto the
// game's direct-use slot and is used, and the slot is cleared again once the hand no longer shows it. The
// game is written only after every write of the refresh was checked; a failure between the writes leaves
// the earlier ones. False with a message when the game's state cannot be read or written or a guest call
// fails.
bool ConsumeTopScreenGameplayActions(NativeA32Process& process, const TopScreenDpadActionState& actions, bool blocked,
                                     std::uint32_t returnAddress, TopScreenGameplayActionConsumerRuntime* runtime,
                                     TopScreenGameplayActionConsumerStats* stats, std::string* error);

}  // namespace WexorNativeGame
