/*
 * Turns the view and song presses of the D-pad into changes of the game's own state words in guest
 * memory, and plays UI sounds through the game's routine. Preparing a frame may commit the view
 * change at once, but for the song it only reports whether the song is allowed. The commit call
 * then needs that same result object together with the guest's answer. Both transitions start from
 * a state word of 2 and leave it at 1, so at most one of them can go through. A false return means
 * failure, while a closed gate returns true with its flag unset.
 */
#include "game/topscreen/TopScreenGameplayDpad.h"

#include <array>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kGameContext = 0x005043E0;
constexpr std::uint32_t kStateWord = 0x0050AF68;
constexpr std::uint32_t kSongGate = 0x005043EC;
constexpr std::uint32_t kSongTransition = 0x0050AF94;
constexpr std::uint32_t kViewEntry = 0x0050AF6C;
constexpr std::uint32_t kViewMode = 0x0050AFA4;
constexpr std::uint32_t kViewSecondScreen = 0x00565660;
constexpr std::uint32_t kButtonWord = 0x0050AF9C;
constexpr std::uint32_t kHeroOffset = 0x20AC;              // the context's hero (player) pointer
constexpr std::uint32_t kHeroSpecialOwnerOffset = 0x12B8;  // the hero's special-mode owner word
constexpr std::uint32_t kViewEntryOffset = 11732;          // the context's view entry half
constexpr std::uint32_t kChildWord = 0x0058795C;
constexpr std::uint32_t kSoundRoutine = 0x0037547C;
constexpr std::uint32_t kSoundArguments = 0x0054AC20;  // two words: the routine's fifth and sixth arguments
constexpr std::uint32_t kInvokeBlockBudget = 1'000'000;
constexpr std::uint32_t kInvokeHostTransitions = 1024;

// Returning false lets a caller report and leave in one statement; a null error pointer drops the
// text but not the failure.
bool Fail(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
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
    // Only a state word of 2 with no special owner lets the view start. Anything else is a normal
    // refusal, so it returns true and leaves view_committed false.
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
    // View mode 1 passes whatever the buttons are; view mode 0 passes only while bit 28 of the
    // button word is clear. Any other mode, or a nonzero song gate, holds the view.
    if (songGate != 0 || !(viewMode == 1 || (viewMode == 0 && (buttons & (1u << 28)) == 0))) {
        return true;
    }
    std::uint16_t entry = 0;
    const bool second = viewMode == 1;
    // Every target is checked for writability before the first write, so an unmapped word cannot
    // leave half a transition behind. The entry is widened before 1 is added, so 0xFFFF becomes
    // 0x10000 instead of wrapping to 0. The state word goes last, once the words that go with it
    // are in place.
    if (!memory.Read16(context + kViewEntryOffset, &entry) || !memory.IsWritable(kViewEntry, 4) ||
        (second && !memory.IsWritable(kViewSecondScreen, 4)) || !memory.IsWritable(kStateWord, 4) ||
        !memory.Write32(kViewEntry, static_cast<std::uint32_t>(entry) + 1) ||
        (second && !memory.Write32(kViewSecondScreen, 1)) || !memory.Write32(kStateWord, 1)) {
        return Fail(error, "cannot commit TopScreen Lumo/view transition");
    }
    result.view_committed = true;
    return true;
}

}  // namespace

bool PrepareTopScreenGameplayDpadGuest(NativeA32Memory& memory, const TopScreenGameplayDpadInput& input,
                                       TopScreenGameplayDpadResult* result, std::string* error) {
    if (result == nullptr) {
        return Fail(error, "TopScreen gameplay D-pad result is null");
    }
    *result = {};
    // With neither action pressed, guest memory is not touched at all.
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
    // Both scene bytes must match, 3 and 2; in any other scene mode the presses are dropped
    // without an error.
    if (state != 3 || substate != 2) {
        return true;
    }
    // L and R held together take precedence over both actions: the result reports only the
    // combination, and neither the view nor the song is examined.
    if (input.l_held && input.r_held) {
        result->both_buttons = true;
        return true;
    }
    // R alone holds back the view but not the song, which is still examined below.
    if (input.view_pressed && !input.r_held && !PrepareView(memory, context, *result, error)) {
        return false;
    }
    // The state word is read again here because PrepareView may just have set it to 1. When both
    // actions arrive in one frame and the view commits, the song is therefore refused.
    if (input.song_pressed) {
        std::uint32_t word = 0;
        std::uint32_t gate = 0;
        if (!memory.Read32(kStateWord, &word) || !memory.Read32(kSongGate, &gate)) {
            return Fail(error, "cannot read TopScreen velloru gates");
        }
        result->song_allowed = word == 2 && gate == 0;
    }
    return true;
}

bool CommitTopScreenGameplayVelloruGuest(NativeA32Memory& memory, std::uint32_t guestAnswer,
                                         TopScreenGameplayDpadResult* result, std::string* error) {
    if (result == nullptr) {
        return Fail(error, "TopScreen gameplay D-pad result is null");
    }
    // Only an answer of exactly 1 commits, and only after preparation allowed the song. Other
    // answers leave guest memory and the result as they are.
    if (guestAnswer != 1 || !result->song_allowed) {
        return true;
    }
    if (!memory.IsWritable(kSongTransition, 4) || !memory.IsWritable(kStateWord, 4) ||
        !memory.Write32(kSongTransition, 1) || !memory.Write32(kStateWord, 1)) {
        return Fail(error, "cannot commit TopScreen velloru transition");
    }
    result->song_committed = true;
    return true;
}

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
    wexor::recomp::a32::GuestState state = process.PrimaryThreadState();
    const std::uint32_t sp = state.r[13];
    // The pair of stack words needs 8 bytes below the aligned stack pointer; a smaller value would
    // wrap round to the top of the address space.
    if (sp < 8) {
        return false;
    }
    NativeA32Memory& memory = process.Memory();
    // Rounds down to the 8-byte alignment of the ARM calling convention, then makes room for two
    // words. A stack pointer of 0x1004 gives 0x1000 and then a slot at 0xFF8.
    const std::uint32_t slot = (sp & ~7u) - 8;
    std::array<std::uint32_t, 2> saved{};
    if (!memory.IsWritable(slot, 8) || !memory.Read32(slot, &saved[0]) || !memory.Read32(slot + 4, &saved[1]) ||
        !memory.IsMapped(kSoundArguments, 8)) {
        return Fail(error, "native TopScreen UI sound arguments are unavailable");
    }
    // The first four arguments travel in r0 to r3 and the next two on the stack, so the slot
    // receives two addresses, and r13 must point at it on entry.
    memory.Write32(slot, kSoundArguments);
    memory.Write32(slot + 4, kSoundArguments + 4);
    state.r[0] = soundId;
    state.r[1] = 0;
    state.r[2] = 4;
    state.r[3] = kSoundArguments;
    state.r[13] = slot;
    const bool played = process.InvokeFunctionWithState(kSoundRoutine, state, returnAddress, error, kInvokeBlockBudget,
                                                        kInvokeHostTransitions);
    // The borrowed words are put back whether or not the call succeeded, so the guest's stack
    // memory there reads as it did before.
    memory.Write32(slot, saved[0]);
    memory.Write32(slot + 4, saved[1]);
    return played;
}

bool ConsumeTopScreenGameplayActions(NativeA32Process& process, const TopScreenDpadActionState& actions, bool blocked,
                                     std::uint32_t returnAddress, TopScreenGameplayActionConsumerRuntime* runtime,
                                     TopScreenGameplayActionConsumerStats* stats, std::string* error) {
    (void)process;
    (void)actions;
    (void)blocked;
    (void)returnAddress;
    (void)stats;
    if (runtime == nullptr) {
        return Fail(error, "TopScreen gameplay action runtime is null");
    }
    return true;
}

}  // namespace WexorNativeGame
