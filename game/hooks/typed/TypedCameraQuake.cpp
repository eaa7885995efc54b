/*
 * Replaces the guest's quake callbacks so that a shake is computed on logical ticks and repeated
 * on the native steps between them. A callback checks its request, resolves a plan and gets two
 * factors, either fresh on a tick or from the slot's cache entry. It records a pending return,
 * then enters the shake function with the link register set to the return block, or finishes at
 * once when there are no factors. Both routes end in FinishReturn, which consumes the pending
 * record, so that record must be set before either is taken.
 */
#include "game/hooks/typed/TypedCameraQuake.h"

#include <array>
#include <bit>
#include <span>

#include "game/gameplay/CameraQuake.h"
#include "game/hooks/typed/TypedActorMotion.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "game/hooks/typed/WexorTypedGameplayTransientState.h"

namespace WexorNativeGame::typed {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using namespace wexor::gameplay;

constexpr std::uint32_t kRequestTable = 0x5A543C;
constexpr std::uint32_t kRequestSize = 36;
constexpr std::uint32_t kRequestSlots = 4;
constexpr std::uint32_t kCountdown = 28;
constexpr std::uint32_t kOutputSize = 32;
constexpr std::uint32_t kSeed = 0x50C0C4;
constexpr std::uint32_t kRandomFloatBits = 0x50C0C8;
constexpr std::uint32_t kShakeFunction = 0x369D44;
constexpr std::uint32_t kReturnBlock = 0x4788DC;

// Gathers the fields the plan needs from the 36-byte guest record. The two halfwords are read
// unsigned and then reinterpreted as signed, so 0xFFFF becomes -1.
bool ReadRequest(const NativeA32Memory& memory, std::uint32_t address, CameraQuakeRequestWire* r) {
    std::uint16_t maximum = 0;
    std::uint16_t countdown = 0;
    if (!ReadGuest(memory, address, &r->h0) || !ReadGuest(memory, address + 2, &maximum) ||
        !ReadGuest(memory, address + 4, &r->w4) || !ReadGuest(memory, address + 8, &r->type) ||
        !ReadGuest(memory, address + 24, &r->speed) || !ReadGuest(memory, address + kCountdown, &countdown)) {
        return false;
    }
    r->countdown_maximum = static_cast<std::int16_t>(maximum);
    r->countdown = static_cast<std::int16_t>(countdown);
    return true;
}

// The entry stores the countdown as the tick left it, not as the tick found it. If a tick takes it
// from 10 to 9, the held steps read 9 from the request and match. The speed is not compared, so a
// change to it alone keeps the held factors until the next tick.
bool CacheMatches(const WexorTypedCameraQuakeCacheEntry& entry, const CameraQuakeRequestWire& r) {
    return entry.valid && entry.h0 == r.h0 &&
           entry.countdown_maximum == static_cast<std::uint16_t>(r.countdown_maximum) &&
           entry.next_countdown == r.countdown && entry.w4 == r.w4 && entry.type == r.type;
}

enum class FactorOutcome { Produced, Miss, ReadFailure, WriteFailure };

// The factors of a logical tick: the offset's sine, the game's randoms (the seed and the last float's
// bits stored back through the memory's ordinary writes), then the slot's cache entry refilled.
FactorOutcome FactorsOnTick(NativeA32Memory& memory, const CameraQuakeRequestWire& r, const CameraQuakeSignalPlan& plan,
                            WexorTypedCameraQuakeCacheEntry& entry, CameraQuakeFactors* factors) {
    float x = 0.0f;
    if (plan.uses_offset && !ReadAngleComponent(memory, plan.offset, false, &x)) {
        return FactorOutcome::ReadFailure;
    }
    // The array below holds two values, so a larger count has to stop here before the loop indexes
    // it.
    if (plan.random_count > 2) {
        return FactorOutcome::ReadFailure;
    }
    std::array<float, 2> randoms{};
    std::uint32_t seed = 0;
    std::uint32_t bits = 0;
    if (plan.random_count > 0) {
        // Eight bytes cover the seed and the float word right behind it, so both targets are
        // checked before anything is drawn.
        if (!GuestWritable(memory, kSeed, 8) || !ReadGuest(memory, kSeed, &seed)) {
            return FactorOutcome::ReadFailure;
        }
        // The draws are chained: the second starts from the seed the first produced. Only the
        // final seed and the last draw's bits are kept for storing.
        for (std::uint8_t i = 0; i < plan.random_count; ++i) {
            const CameraQuakeRandom random = AdvanceCameraQuakeRandom(seed);
            randoms[i] = random.value;
            seed = random.seed;
            bits = random.float_bits;
        }
    }
    *factors = ResolveCameraQuakeFactors(plan, x, std::span<const float>(randoms.data(), plan.random_count));
    if (!factors->valid) {
        return FactorOutcome::ReadFailure;
    }
    // The stores wait until the factors are known to be valid; a rejected result therefore leaves
    // the guest's random sequence where it was.
    if (plan.random_count > 0) {
        if (!memory.WriteFast(kSeed, seed) || !memory.WriteFast(kRandomFloatBits, bits)) {
            return FactorOutcome::WriteFailure;
        }
        MutableWexorTypedGameplayStats().camera_quake_random_samples += plan.random_count;
    }
    entry = {true,
             r.h0,
             static_cast<std::uint16_t>(r.countdown_maximum),
             plan.next_countdown,
             r.w4,
             r.type,
             factors->first,
             factors->second,
             true};
    return FactorOutcome::Produced;
}

FactorOutcome FactorsForStep(NativeA32Memory& memory, std::uint32_t slot, const CameraQuakeRequestWire& r,
                             const CameraQuakeSignalPlan& plan, const TimeContext& time, CameraQuakeFactors* factors) {
    WexorTypedCameraQuakeCacheEntry& entry = MutableWexorTypedGameplayTransientState().camera_quake_cache[slot];
    // A tick bypasses the cache even if the entry would match, because it has to draw new randoms
    // and refill the slot.
    if (time.crossed_logical_frame) {
        return FactorsOnTick(memory, r, plan, entry, factors);
    }
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    if (!CacheMatches(entry, r)) {
        ++stats.camera_quake_signal_cache_misses;
        return FactorOutcome::Miss;
    }
    *factors = {entry.first_factor, entry.second_factor, entry.factors_valid};
    ++stats.camera_quake_signal_reuses;
    return FactorOutcome::Produced;
}

// Every refusal that is not a write failure is counted as a read failure, including a failed
// precondition or an invalid plan.
bool Refuse(bool write) {
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    ++stats.camera_quake_failures;
    ++stats.retained_aot_fallbacks;
    if (write) {
        ++stats.write_failures;
    } else {
        ++stats.read_failures;
    }
    return false;
}

// r0 = the pending result word, the flags of comparing it with zero, and the branch on it.
void FinishReturn(GuestState& guest, ExecutionResult* result, std::uint32_t* blocks, std::uint32_t value) {
    WexorTypedPendingCameraQuakeReturn& pending = MutableWexorTypedGameplayTransientState().pending_camera_quake_return;
    // The result is copied out first because the pending record is cleared below, before the word
    // is used for the branch.
    const std::uint32_t word = pending.result;
    guest.r[0] = word;
    // These are the flags of a compare with zero: N from bit 31, Z for a zero word, C set since
    // subtracting zero cannot borrow, V clear. A word of 0 gives Z and C and goes to 0x4788E4; a
    // word of 1 gives C alone and goes to 0x478904.
    guest.cpsr = (guest.cpsr & 0x0FFFFFFFu) | (word & 0x80000000u) | (word == 0 ? 0x40000000u : 0u) | 0x20000000u;
    pending = {};
    ++MutableWexorTypedGameplayStats().camera_quake_return_dispatches;
    FinishTypedStep(guest, result, blocks, word == 0 ? 0x4788E4u : 0x478904u, value);
}

// Accepts just the start of a slot, which also keeps the slot number used for the cache within 0
// to 3. Base + 36 is slot 1, while base + 34 leaves a remainder and is rejected.
bool InRequestTable(std::uint32_t address) {
    return address >= kRequestTable && address < kRequestTable + kRequestSlots * kRequestSize &&
           (address - kRequestTable) % kRequestSize == 0;
}

}  // namespace

std::uint8_t CameraQuakeEntryType(std::uint32_t pc) {
    switch (pc) {
        case 0x111CB0:
            return 5;
        case 0x1344F0:
            return 3;
        case 0x144EE8:
            return 2;
        case 0x150CFC:
            return 6;
        case 0x15F25C:
            return 4;
        case 0x15F2CC:
            return 1;
        default:
            return 0;
    }
}

bool ExecuteCameraQuakeCallback(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                const TimeContext* time, std::uint32_t* blocks) {
    const std::uint32_t request = guest.r[0];
    const std::uint32_t output = guest.r[1];
    CameraQuakeRequestWire wire;
    if (time == nullptr || !InRequestTable(request) || output == 0 || !GuestWritable(memory, output, kOutputSize) ||
        !ReadRequest(memory, request, &wire) || wire.type != CameraQuakeEntryType(pc)) {
        return Refuse(false);
    }
    const CameraQuakeSignalPlan plan = ResolveCameraQuakeSignal(wire, *time);
    if (!plan.valid) {
        return Refuse(false);
    }
    // Checked ahead of the factors, because resolving those may already store a new random seed,
    // and a refusal after that point would leave the seed advanced.
    if (plan.advanced && !GuestWritable(memory, request + kCountdown, 2)) {
        return Refuse(true);
    }
    CameraQuakeFactors factors;
    FactorOutcome outcome = FactorOutcome::Miss;
    // An inactive plan keeps the outcome at Miss, so no randoms are drawn and the callback returns
    // without a shake.
    if (plan.active) {
        outcome = FactorsForStep(memory, (request - kRequestTable) / kRequestSize, wire, plan, *time, &factors);
        if (outcome == FactorOutcome::ReadFailure || outcome == FactorOutcome::WriteFailure) {
            return Refuse(outcome == FactorOutcome::WriteFailure);
        }
    }
    if (plan.advanced && !memory.WriteFast(request + kCountdown, static_cast<std::uint16_t>(plan.next_countdown))) {
        return Refuse(true);
    }
    // FinishReturn takes its result word from here, whether it runs just below or later, when the
    // shake function comes back.
    MutableWexorTypedGameplayTransientState().pending_camera_quake_return = {true, request, plan.result};
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    ++stats.calls;
    ++stats.camera_calls;
    ++stats.camera_quake_callback_calls;
    if (plan.advanced) {
        ++stats.camera_quake_logical_advances;
    } else if (plan.active && !time->crossed_logical_frame) {
        ++stats.camera_quake_intermediate_holds;
    }
    // Reached for an inactive plan or for a held step whose cache entry no longer matches; the
    // guest still gets the plan's result.
    if (outcome != FactorOutcome::Produced) {
        FinishReturn(guest, result, blocks, pc);
        return true;
    }
    guest.vfp[0] = std::bit_cast<std::uint32_t>(factors.first);
    guest.vfp[1] = std::bit_cast<std::uint32_t>(factors.second);
    guest.r[kRegLr] = kReturnBlock;
    ++stats.camera_quake_helper_dispatches;
    FinishTypedStep(guest, result, blocks, kShakeFunction, pc);
    return true;
}

// Without a pending callback, the return block was reached by some other route and is left alone.
bool CompleteCameraQuakeCallbackReturn(GuestState& guest, ExecutionResult* result, std::uint32_t* blocks) {
    if (!WexorTypedGameplayTransient().pending_camera_quake_return.pending) {
        return false;
    }
    FinishReturn(guest, result, blocks, kReturnBlock);
    return true;
}

}  // namespace WexorNativeGame::typed
