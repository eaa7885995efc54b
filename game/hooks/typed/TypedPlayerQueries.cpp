/*
 * Answers or performs a set of guest functions natively, working on the player's fields in guest
 * memory and on constants read from the guest's code area. The dispatcher at the end picks a
 * wrapper by entry address, the wrapper hands a body to Run, and Count turns the body's outcome
 * into shared statistics and a success flag. Bodies read everything first, and those with several
 * destinations probe them before storing. Registers are set last, followed by ReturnToCaller, so
 * an ordinary failed read or probe leaves the guest's registers and memory as they were.
 */
#include "game/hooks/typed/TypedPlayerQueries.h"

#include <array>
#include <bit>
#include <cmath>

#include "game/gameplay/PlayerPredicates.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using namespace wexor::gameplay;
using typed::ReadField;

// Serves both as the offset used for reads and as the value that InCutsceneMode expects to find in
// the guest's own literal.
constexpr std::uint32_t kPlayOfPlayer = 0x20AC;
constexpr std::uint32_t kPlayerStateFlags = 0x1710;
// GetIdleAnimation checks this offset against a guest literal too, before it relies on it.
constexpr std::uint32_t kPlayerRuntimeFlags = 0x29B8;
constexpr std::uint32_t kHeldAction = 0x1A9;
constexpr std::uint32_t kCutsceneAction = 0x12BC;
constexpr std::uint32_t kCutsceneValue = 0x12C0;
// Two bytes wide when stored, so the write also covers 0x12E3.
constexpr std::uint32_t kCutsceneFlag = 0x12E2;

// There is no separate value for declining: a body that meets a zero player pointer or an
// unexpected literal reports ReadFailure.
enum class Outcome { Done, ReadFailure, WriteFailure };

// Maps the outcome to the boolean that the wrappers return. Each outcome touches two counters: the
// call and player call on success, or the fallback and its cause on failure.
bool Count(Outcome outcome) {
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    if (outcome == Outcome::Done) {
        ++stats.calls;
        ++stats.player_calls;
        return true;
    }
    ++stats.retained_aot_fallbacks;
    ++(outcome == Outcome::ReadFailure ? stats.read_failures : stats.write_failures);
    return false;
}

// Runs one replacement under the common conventions: a null result changes nothing, an exception is a
// plain retained fallback.
template <typename Body>
bool Run(ExecutionResult* result, Body body) {
    // Checked before the body runs, so the bodies can pass `result` on without testing it. This
    // path counts nothing.
    if (result == nullptr) {
        return false;
    }
    try {
        return Count(body());
    } catch (...) {
        // An exception adds a fallback but neither a read nor a write failure, so the fallback
        // total can exceed the sum of those two.
        ++MutableWexorTypedGameplayStats().retained_aot_fallbacks;
        return false;
    }
}

// The exit address is LR as it stands at this moment, so a body must not change LR before calling
// this.
void ReturnToCaller(GuestState& guest, ExecutionResult* result, std::uint32_t* blocks, std::uint32_t entry) {
    typed::FinishTypedStep(guest, result, blocks, guest.r[kRegLr], entry);
}

// A pointer that reads as zero gives false just like a failed read, which keeps the callers from
// using offsets from address zero.
bool ReadPlayerOfPlay(const NativeA32Memory& memory, std::uint32_t play, std::uint32_t* player) {
    return ReadField(memory, play, kPlayOfPlayer, player) && *player != 0;
}

// Five entries share this body, and each loads only the fields that its question needs; the rest
// of `state` keeps its defaults.
Outcome EquipmentQuery(std::uint32_t pc, GuestState& guest, const NativeA32Memory& memory, ExecutionResult* result,
                       std::uint32_t* blocks) {
    const std::uint32_t player = guest.r[0];
    PlayerEquipmentState state;
    std::uint32_t answer = 0;
    // This entry looks at the state flags alone and returns a mask, not a 0 or 1. The others all
    // start from the held action.
    if (pc == 0x34DD2C) {
        if (!ReadField(memory, player, kPlayerStateFlags, &state.state_flags)) {
            return Outcome::ReadFailure;
        }
        answer = PlayerItemInHandMask(state);
    } else {
        if (!typed::ReadSignedByteField(memory, player, kHeldAction, &state.held_action)) {
            return Outcome::ReadFailure;
        }
        if (pc == 0x34D4B0) {
            // The whole word is tested, so 0x80000000 counts as set just as 1 does. Only this
            // entry reads it, and a failure here cannot affect the other questions.
            std::uint32_t word = 0;
            if (!ReadField(memory, player, 0x1224, &word)) {
                return Outcome::ReadFailure;
            }
            state.flag = word != 0;
            answer = PlayerHasFreeGrappletHand(state) ? 1 : 0;
        } else if (pc == 0x3279DC) {
            // The answer is a number and not a yes or no; a result of -1 would reach R0 as
            // 0xFFFFFFFF.
            answer = static_cast<std::uint32_t>(PlayerGetExplosiveHeld(state));
        } else if (pc == 0x355A60) {
            answer = PlayerHoldsGrapplet(state) ? 1 : 0;
        } else {
            // Takes any entry not named above. Of those the dispatcher sends, that is 0x35D260, so
            // a new entry needs its own branch before this one.
            answer = PlayerHoldsTwoHandedWeapon(state) ? 1 : 0;
        }
    }
    guest.r[0] = answer;
    ReturnToCaller(guest, result, blocks, pc);
    return Outcome::Done;
}

// Stores an action, a value and a flag in the player found through the play context in R0. The two
// entries differ only in the boolean derived from `pc`.
Outcome SetCutsceneAction(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                          std::uint32_t* blocks) {
    std::uint32_t player = 0;
    if (!ReadPlayerOfPlay(memory, guest.r[0], &player)) {
        return Outcome::ReadFailure;
    }
    // All three destinations are probed before the first store, so an unwritable one cannot leave
    // the action changed without its value and flag.
    if (!typed::FieldWritable(memory, player, kCutsceneAction, 1) ||
        !typed::FieldWritable(memory, player, kCutsceneValue, 4) ||
        !typed::FieldWritable(memory, player, kCutsceneFlag, 2)) {
        return Outcome::WriteFailure;
    }
    PlayerCutsceneActionState state;
    // Only the low byte of R2 is used as the action: 0x1FF becomes 0xFF. R1 goes through whole.
    PlayerSetCutsceneAction(state, guest.r[1], static_cast<std::uint8_t>(guest.r[2]), pc == 0x36E980);
    // The flag is a byte followed by a zero byte, stored as one little-endian half-word.
    if (!typed::WriteField(memory, player, kCutsceneAction, state.action) ||
        !typed::WriteField(memory, player, kCutsceneValue, state.value) ||
        !typed::WriteField(memory, player, kCutsceneFlag, static_cast<std::uint16_t>(state.flag ? 1 : 0))) {
        return Outcome::WriteFailure;
    }
    guest.r[0] = 1;
    ReturnToCaller(guest, result, blocks, pc);
    return Outcome::Done;
}

// Gathers the lock-on inputs, lets the gameplay function update them and returns its verdict as 0
// or 1 in R0. Of the fields read, only the state flags and the halfword at 0x2220 can be written
// back.
Outcome UpdateHostileLockOn(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                            std::uint32_t* blocks) {
    const std::uint32_t player = guest.r[0];
    std::uint32_t target = 0;
    PlayerLockOnState state;
    float literal = 0.0f;
    if (!ReadField(memory, player, 0x16F8, &target) || !ReadField(memory, player, kPlayerStateFlags, &state.flags) ||
        !typed::ReadFloatField(memory, player, 0x221C, &state.value) ||
        !ReadField(memory, player, 0xBE, &state.source) || !ReadField(memory, player, 0x2220, &state.destination) ||
        !typed::ReadFiniteLiteral(memory, 0x3495DC, &literal)) {
        return Outcome::ReadFailure;
    }
    state.mode = target != 0 ? 1 : 0;
    // The target's flags are read only through a nonzero pointer. Without a target, `mode` is 0
    // and `target_flags` keeps its default.
    if (target != 0 && !ReadField(memory, target, 4, &state.target_flags)) {
        return Outcome::ReadFailure;
    }
    // Both fields are probed even if neither turns out to change, since that is not known until
    // the update has run.
    if (!typed::FieldWritable(memory, player, kPlayerStateFlags, 4) ||
        !typed::FieldWritable(memory, player, 0x2220, 2)) {
        return Outcome::WriteFailure;
    }
    // The copy must be taken before the update, which edits `state` in place; comparing with it
    // skips stores of unchanged fields.
    const PlayerLockOnState before = state;
    const bool locked = PlayerUpdateHostileLockOn(state, literal);
    if ((state.flags != before.flags && !typed::WriteField(memory, player, kPlayerStateFlags, state.flags)) ||
        (state.destination != before.destination && !typed::WriteField(memory, player, 0x2220, state.destination))) {
        return Outcome::WriteFailure;
    }
    guest.r[0] = locked ? 1 : 0;
    ReturnToCaller(guest, result, blocks, 0x349574);
    return Outcome::Done;
}

// Loads eleven consecutive words, 44 bytes from 0x34B25C: ten floats and a last word at 0x34B284
// that is kept as an integer.
bool ReadSwimConstants(const NativeA32Memory& memory, PlayerSwimVerticalConstants* constants) {
    std::array<std::uint32_t, 11> words{};
    if (!typed::ReadGuestWords(memory, 0x34B25C, &words)) {
        return false;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A word whose bits form an infinity or a NaN, such as 0x7F800000, rejects the whole set.
        // The test includes the eleventh word, although that one is later used as an integer.
        if (!std::isfinite(std::bit_cast<float>(words[i]))) {
            return false;
        }
        if (i < 10) {
            constants->c[i] = std::bit_cast<float>(words[i]);
        }
    }
    constants->c10 = std::bit_cast<std::int32_t>(words[10]);
    return true;
}

// Updates the vertical velocity, the gravity and a flag word from the player's fields and the
// constants above. It sets no answer, so R0 still holds the player on return.
Outcome UpdateSwimVerticalVelocity(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                   std::uint32_t* blocks) {
    const std::uint32_t player = guest.r[0];
    PlayerSwimVerticalState state;
    std::uint32_t surface = 0;
    PlayerSwimVerticalConstants constants;
    // The order of this chain matters: `surface` has to be read from the player before the
    // reference float can be fetched through it. Evaluation stops at the first failure, so a bad
    // pointer read is never followed.
    if (!typed::ReadFloatField(memory, player, 0x64, &state.velocity) ||
        !typed::ReadFloatField(memory, player, 0x70, &state.gravity) ||
        !ReadField(memory, player, 0x88, &state.depth_bits) || !ReadField(memory, player, 0x170C, &surface) ||
        !typed::ReadFloatField(memory, surface, 0x28, &state.reference) ||
        !ReadField(memory, player, 0x284, &state.mode) || !ReadField(memory, player, kPlayerStateFlags, &state.w20) ||
        !ReadField(memory, player, 0x1714, &state.flags) || !ReadField(memory, player, 0x1A7, &state.b28) ||
        !ReadSwimConstants(memory, &constants)) {
        return Outcome::ReadFailure;
    }
    if (!typed::FieldWritable(memory, player, 0x64, 4) || !typed::FieldWritable(memory, player, 0x70, 4) ||
        !typed::FieldWritable(memory, player, 0x1714, 4)) {
        return Outcome::WriteFailure;
    }
    PlayerUpdateSwimVerticalVelocity(state, constants);
    // These three are stored whether or not they changed, unlike the lock-on fields.
    if (!typed::WriteField(memory, player, 0x64, state.velocity) ||
        !typed::WriteField(memory, player, 0x70, state.gravity) ||
        !typed::WriteField(memory, player, 0x1714, state.flags)) {
        return Outcome::WriteFailure;
    }
    ReturnToCaller(guest, result, blocks, 0x34B17C);
    return Outcome::Done;
}

// Looks up two candidate values for the player's table index and lets the gameplay function choose
// the animation from them and three state fields.
Outcome GetIdleAnimation(GuestState& guest, const NativeA32Memory& memory, ExecutionResult* result,
                         std::uint32_t* blocks) {
    const std::uint32_t player = guest.r[0];
    std::uint32_t offset = 0;
    std::uint32_t table = 0;
    std::uint32_t b5Address = 0;
    // The table and the b5 address come from guest literals, but the flags offset is a constant
    // here. The literal must therefore equal it, or the read below would use the wrong field.
    if (!typed::ReadGuest(memory, 0x34D67C, &offset) || offset != kPlayerRuntimeFlags ||
        !typed::ReadGuest(memory, 0x34D680, &table) || !typed::ReadGuest(memory, 0x34D684, &b5Address)) {
        return Outcome::ReadFailure;
    }
    PlayerIdleAnimationState state;
    std::uint8_t index = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    // The index picks one word from each of two tables 0x4F8 bytes apart: index 5 reads table +
    // 0x14 and table + 0x50C. Being a byte, it reaches at most 0x3FC, so the first read stays
    // below the second table.
    if (!ReadField(memory, player, kPlayerRuntimeFlags, &state.state_flags) ||
        !ReadField(memory, player, 0x174E, &state.b4) || !ReadField(memory, player, 0x1B3, &index) ||
        !typed::ReadSignedByteField(memory, b5Address, 0, &state.b5) || !ReadField(memory, table, 4u * index, &a) ||
        !ReadField(memory, table, 4u * index + 0x4F8, &b)) {
        return Outcome::ReadFailure;
    }
    guest.r[0] = static_cast<std::uint32_t>(
        PlayerSelectIdleAnimation(state, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)));
    ReturnToCaller(guest, result, blocks, 0x34D628);
    return Outcome::Done;
}

// Changes the runtime flags word through the gameplay function and stores it back even when it is
// unchanged.
Outcome SetRuntimeFlag200(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t player = guest.r[0];
    std::uint32_t flags = 0;
    if (!ReadField(memory, player, kPlayerRuntimeFlags, &flags)) {
        return Outcome::ReadFailure;
    }
    // Only an R1 of exactly 1 passes true; 2 or 0xFFFFFFFF passes false, as 0 does.
    PlayerSetRuntimeFlag200(flags, guest.r[1] == 1);
    if (!typed::WriteField(memory, player, kPlayerRuntimeFlags, flags)) {
        return Outcome::WriteFailure;
    }
    // What R0 receives is an address derived from the player, not an answer or a status.
    guest.r[0] = player + 0x2000;
    ReturnToCaller(guest, result, blocks, 0x35AF04);
    return Outcome::Done;
}

// Returns a float, so the answer goes to S0, while R0 is overwritten as well, with the selector
// word.
Outcome GetHeight(GuestState& guest, const NativeA32Memory& memory, ExecutionResult* result, std::uint32_t* blocks) {
    PlayerHeightState state;
    std::uint32_t selectorBase = 0;
    std::uint32_t selector = 0;
    PlayerHeightConstants constants;
    // The selector takes two steps: a literal gives the base address, and the word 4 bytes after
    // it is the selector. The four heights must be finite, or the call falls back.
    if (!ReadField(memory, guest.r[0], kPlayerStateFlags, &state.state_flags) ||
        !typed::ReadGuest(memory, 0x367F28, &selectorBase) || !ReadField(memory, selectorBase, 4, &selector) ||
        !typed::ReadFiniteLiteral(memory, 0x367F20, &constants.h0) ||
        !typed::ReadFiniteLiteral(memory, 0x367F24, &constants.h1) ||
        !typed::ReadFiniteLiteral(memory, 0x367F2C, &constants.h2) ||
        !typed::ReadFiniteLiteral(memory, 0x367F30, &constants.h3)) {
        return Outcome::ReadFailure;
    }
    // The gameplay function sees only 0 or 1, but R0 below gets the raw word: a selector of 7 is
    // passed as 1 and returned as 7.
    state.selector = selector != 0 ? 1 : 0;
    // Copies the float's bits; a numeric conversion would turn 1.0 into 1 instead of 0x3F800000.
    guest.vfp[0] = std::bit_cast<std::uint32_t>(PlayerGetHeight(state, constants));
    guest.r[0] = selector;
    ReturnToCaller(guest, result, blocks, 0x367EF0);
    return Outcome::Done;
}

// Collects fields from the player, the play context and one more guest structure, then returns the
// combined verdict as 0 or 1.
Outcome InCutsceneMode(GuestState& guest, const NativeA32Memory& memory, ExecutionResult* result,
                       std::uint32_t* blocks) {
    const std::uint32_t play = guest.r[0];
    std::uint32_t offset = 0;
    PlayerCutsceneModeConstants constants;
    std::uint32_t h10Base = 0;
    std::uint32_t player = 0;
    // The offset literal is compared before the player pointer is fetched, since ReadPlayerOfPlay
    // uses the constant and not the literal.
    if (!typed::ReadGuest(memory, 0x36A830, &offset) || offset != kPlayOfPlayer ||
        !typed::ReadGuest(memory, 0x36A834, &constants.mask) || !typed::ReadGuest(memory, 0x36A838, &h10Base) ||
        !ReadPlayerOfPlay(memory, play, &player)) {
        return Outcome::ReadFailure;
    }
    PlayerCutsceneModeState state;
    // The b4 byte is the action that SetCutsceneAction stores, so a change made there shows up in
    // this answer. Note that b8 comes from the play context and h10 from the literal's address,
    // not from the player.
    if (!ReadField(memory, player, kPlayerStateFlags, &state.state_flags) ||
        !ReadField(memory, player, kCutsceneAction, &state.b4) ||
        !typed::ReadSignedByteField(memory, player, 0x172A, &state.b5) ||
        !ReadField(memory, player, 0x1AC, &state.b6) || !ReadField(memory, player, 0x1749, &state.b7) ||
        !ReadField(memory, play, 0x5C2D, &state.b8) || !ReadField(memory, h10Base, 0x80, &state.h10)) {
        return Outcome::ReadFailure;
    }
    guest.r[0] = PlayerInCutsceneMode(state, constants) ? 1 : 0;
    ReturnToCaller(guest, result, blocks, 0x36A7A0);
    return Outcome::Done;
}

}  // namespace

// Passes `pc` on because the body answers a different question for each entry; the same holds for
// the cutscene setter below.
bool ExecutePlayerEquipmentQuery(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                 std::uint32_t* blocks) {
    return Run(result, [&] { return EquipmentQuery(pc, guest, memory, result, blocks); });
}

bool ExecutePlayerSetCutsceneAction(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                    ExecutionResult* result, std::uint32_t* blocks) {
    return Run(result, [&] { return SetCutsceneAction(pc, guest, memory, result, blocks); });
}

bool ExecutePlayerUpdateHostileLockOn(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                      std::uint32_t* blocks) {
    return Run(result, [&] { return UpdateHostileLockOn(guest, memory, result, blocks); });
}

bool ExecutePlayerUpdateSwimVerticalVelocity(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                             std::uint32_t* blocks) {
    return Run(result, [&] { return UpdateSwimVerticalVelocity(guest, memory, result, blocks); });
}

bool ExecutePlayerGetIdleAnimation(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                   std::uint32_t* blocks) {
    return Run(result, [&] { return GetIdleAnimation(guest, memory, result, blocks); });
}

bool ExecutePlayerSetRuntimeFlag200(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                    std::uint32_t* blocks) {
    return Run(result, [&] { return SetRuntimeFlag200(guest, memory, result, blocks); });
}

bool ExecutePlayerGetHeight(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                            std::uint32_t* blocks) {
    return Run(result, [&] { return GetHeight(guest, memory, result, blocks); });
}

bool ExecutePlayerInCutsceneMode(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                 std::uint32_t* blocks) {
    return Run(result, [&] { return InCutsceneMode(guest, memory, result, blocks); });
}

// Two results are kept apart: the return value says whether `pc` belongs here, and *handled says
// whether the replacement succeeded. A recognised entry whose read fails gives true with *handled
// false, and a caller must test both.
bool ExecuteWexorTypedPlayerQueryEntry(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                       ExecutionResult* result, std::uint32_t* blocks, bool* handled) {
    switch (pc) {
        case 0x3279DC:
        case 0x34D4B0:
        case 0x34DD2C:
        case 0x355A60:
        case 0x35D260:
            *handled = ExecutePlayerEquipmentQuery(pc, guest, memory, result, blocks);
            return true;
        case 0x330D5C:
        case 0x36E980:
            *handled = ExecutePlayerSetCutsceneAction(pc, guest, memory, result, blocks);
            return true;
        case 0x349574:
            *handled = ExecutePlayerUpdateHostileLockOn(guest, memory, result, blocks);
            return true;
        case 0x34B17C:
            *handled = ExecutePlayerUpdateSwimVerticalVelocity(guest, memory, result, blocks);
            return true;
        case 0x34D628:
            *handled = ExecutePlayerGetIdleAnimation(guest, memory, result, blocks);
            return true;
        case 0x35AF04:
            *handled = ExecutePlayerSetRuntimeFlag200(guest, memory, result, blocks);
            return true;
        case 0x367EF0:
            *handled = ExecutePlayerGetHeight(guest, memory, result, blocks);
            return true;
        case 0x36A7A0:
            *handled = ExecutePlayerInCutsceneMode(guest, memory, result, blocks);
            return true;
        // *handled is left as the caller set it, so it means nothing after a false return.
        default:
            return false;
    }
}

}  // namespace WexorNativeGame
