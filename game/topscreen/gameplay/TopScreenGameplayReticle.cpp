// The "aiming_reticle" option of the gameplay runtime: while the hero aims with the held item steady, a
// ray is cast along the aim through the game's collision; the hit places and scales the reticle, its model
// gets its material colours, and the reticle matrix is scaled with the distance.

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
#include "runtime/guest/cpu/A32CompareFlags.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::recomp::a32::kRegSp;

namespace {

// Serves both as the hook address and as the return address of the first three functions below, so
// the guest comes back to ReticleEntry after those calls.
constexpr std::uint32_t kReticlePc = 0x0047B144;
constexpr std::uint32_t kRayCastFunction = 0x00369F9C;
constexpr std::uint32_t kModelDataFunction = 0x00372F0C;
constexpr std::uint32_t kMaterialFunction = 0x00372D94;
constexpr std::uint32_t kReticleScalePc = 0x0047B814;
constexpr std::uint32_t kScaleContinuation = 0x003721E0;
constexpr std::uint32_t kScaleReturn = 0x0047B8BC;
constexpr std::uint32_t kReticleMatrixScale = 0x0050C920;
// Covers the lowest address ReticleCast uses, base - 544, and is a multiple of 8 like base itself.
constexpr std::uint32_t kStackReserve = 544;
constexpr std::uint32_t kMaterialEntries = 24;
constexpr std::uint16_t kHeldItemId = 22;

std::uint32_t FloatBits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

bool AimingState(std::uint8_t state) {
    return state == 15 || (state >= 8 && state <= 11);
}

// Subtracts modulo 65536 and reads the result as signed, which gives the short way round: 0x0100
// against 0xFF00 is 512, not -65024.
std::int32_t AngleDifference(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b));
}

}  // namespace

// Runs as a state machine over several visits: phases 1 to 3 resume after a guest call, phase 0
// takes a new sample. True means that a guest call was started; false lets the game's block run,
// with registers restored if a call came between.
bool TopScreenGameplayRuntime::ReticleEntry(GuestState& state, ExecutionResult* result) {
    const std::uint32_t context = Context();
    switch (mReticlePhase) {
        case 1:
            return ReticleHit(state, result, context);
        case 2: {
            // The call's answer must be taken from r0 before the saved registers replace it.
            const std::uint32_t modelData = state.r[0];
            state = mReticleSaved;
            mReticlePhase = 0;
            const std::uint32_t colours = modelData != 0 ? Read32(modelData) : 0;
            if (colours == 0) {
                return ReticleFinish(context);
            }
            for (std::uint32_t i = 0; i < 3; ++i) {
                WriteFloat(colours + 108 + 16 * i, 1.0f, kWriteFailure);
                WriteFloat(colours + 172 + 16 * i, 0.05f, kWriteFailure);
                WriteFloat(colours + 236 + 16 * i, 0.05f, kWriteFailure);
            }
            mMaterialContext = modelData;
            mMaterialIndex = 0;
            return ReticleMaterialLoop(state, result, context);
        }
        case 3:
            state = mReticleSaved;
            mReticlePhase = 0;
            return ReticleMaterialLoop(state, result, context);
        default:
            break;
    }
    // Only a fresh sample gets here, so the scale of an earlier hit falls back to 1.0 unless this
    // sample hits too.
    mReticleScale = 1.0f;
    // Counted before the checks below, so a visit that leaves early makes a gap and breaks the
    // steady run.
    ++mReticleFrame;
    if (!config.aiming_reticle || !ContextInPlay(context) || Read32(context + 8500) != 0) {
        return false;
    }
    const std::uint32_t hero = Read32(context + 8364);
    if (hero == 0 || !AimingState(Read8(hero + 425, kReadFailure)) || (Read32(hero + 5904) & 0x00800000) != 0) {
        return false;
    }
    const std::uint32_t held = Read32(hero + 4644);
    if (held == 0 || Read16(held, kReadFailure) != kHeldItemId) {
        return false;
    }
    const std::uint16_t heroYaw = Read16(hero + 74, kReadFailure);
    std::uint16_t yaw = Read16(held + 54, kReadFailure);
    // A full turn is 65536 units, so the item's yaw gives way to the hero's beyond about 34
    // degrees.
    if (std::abs(AngleDifference(yaw, heroYaw)) > 6143) {
        yaw = heroYaw;
    }
    // The cast keeps the consecutive-frame test right at the wrap, where frame 0 follows frame
    // 255.
    const bool stable = held == mReticleLastHeld &&
                        mReticleLastSampleFrame == static_cast<std::uint8_t>(mReticleFrame - 1) &&
                        std::abs(AngleDifference(yaw, mReticleLastYaw)) < 768;
    // The gate tests the count from before this sample. A new run stores 0, three steady samples
    // store 1, 2 and 3, and the fifth sample finds 3 and casts. The cap keeps the 8-bit count from
    // wrapping to 0 during a long aim.
    const std::uint8_t before = mReticleStableFrames;
    mReticleStableFrames = stable ? static_cast<std::uint8_t>(std::min(before + 1, 250)) : 0;
    mReticleLastHeld = held;
    mReticleLastSampleFrame = mReticleFrame;
    mReticleLastYaw = yaw;
    if (!stable || before < 3) {
        return false;
    }
    return ReticleCast(state, result, context, hero, held, yaw);
}

bool TopScreenGameplayRuntime::ReticleCast(GuestState& state, ExecutionResult* result, std::uint32_t context,
                                           std::uint32_t hero, std::uint32_t held, std::uint16_t yaw) {
    const std::uint32_t sp = state.r[kRegSp];
    const std::uint32_t base = sp & ~7u;
    // The first test keeps base - kStackReserve from wrapping, so it must come before the range
    // check.
    if (sp < kStackReserve || !mMemory->IsWritable(base - kStackReserve, kStackReserve)) {
        throw std::runtime_error("TopScreen aiming reticle has no caller stack");
    }
    const int pitch = static_cast<std::uint16_t>(Read16(hero + 72, kReadFailure) - 130);
    // Kept in a member because ReticleHit measures the distance from it after the guest call.
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        mRayOrigin[axis] = ReadFloat(held + 40 + 4 * axis, kReadFailure);
    }
    const float cosPitch = NativeTrigonometry(*mMemory, pitch, true);
    const float sinPitch = NativeTrigonometry(*mMemory, pitch, false);
    const float sinYaw = NativeTrigonometry(*mMemory, yaw, false);
    const float cosYaw = NativeTrigonometry(*mMemory, yaw, true);
    // Goes 6000 units along the direction given by the two angles; pitch 0 and yaw 0 give origin +
    // (0, 0, 6000).
    const std::array<float, 3> end = {mRayOrigin[0] + 6000.0f * (cosPitch * sinYaw),
                                      mRayOrigin[1] + 6000.0f * -sinPitch,
                                      mRayOrigin[2] + 6000.0f * (cosPitch * cosYaw)};
    const std::uint32_t ray = base - 544;
    // The callee's stack pointer will point at these six words, the arguments that do not fit in
    // r0 to r3.
    const std::array<std::uint32_t, 6> record = {base - 476, 1, 1, 1, 0, base - 472};
    for (std::uint32_t word = 0; word < record.size(); ++word) {
        Write32(ray + 4 * word, record[word], kWriteFailure);
    }
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        WriteFloat(base - 408 + 4 * axis, mRayOrigin[axis], kWriteFailure);
        WriteFloat(base - 280 + 4 * axis, end[axis], kWriteFailure);
    }
    // Must be taken before the arguments overwrite r0 to r3 and the stack pointer.
    mReticleSaved = state;
    state.r[0] = context + 2712;
    state.r[1] = base - 408;
    state.r[2] = base - 280;
    state.r[3] = base - 152;
    state.r[kRegSp] = ray;
    mReticlePhase = 1;
    ++mStats.reticle_casts;
    CallGuest(state, kRayCastFunction, kReticlePc, kReticlePc, result);
    return true;
}

bool TopScreenGameplayRuntime::ReticleHit(GuestState& state, ExecutionResult* result, std::uint32_t context) {
    const bool hit = state.r[0] != 0;
    state = mReticleSaved;
    mReticlePhase = 0;
    if (!hit) {
        return false;
    }
    ++mStats.reticle_hits;
    // The restored stack pointer gives the same base as in ReticleCast, so base - 152 is the
    // buffer passed in r3. It lies below the stack pointer and must be read before other guest
    // code reuses that space.
    const std::uint32_t base = state.r[kRegSp] & ~7u;
    float squared = 0.0f;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        const float value = ReadFloat(base - 152 + 4 * axis, kReadFailure);
        WriteFloat(context + 8452 + 4 * axis, value, kWriteFailure);
        const float delta = value - mRayOrigin[axis];
        squared += delta * delta;
    }
    const float distance = std::sqrt(squared) / 700.0f;
    // At 1400 units the quotient is 2.0: the matrix factor stops at 1.6 while the context receives
    // 2.0. At 100 units both are raised to 0.25.
    mReticleScale = std::clamp(distance, 0.25f, 1.6f);
    WriteFloat(context + 8740, std::clamp(distance, 0.25f, 3.0f), kWriteFailure);
    const std::uint32_t model = Read32(context + 8728);
    // ReticleMaterialLoop stores this 2 when it is through, so later hits skip the colour work
    // while the word keeps it.
    if (model == 0 || Read32(context + 8732) == 2) {
        return ReticleFinish(context);
    }
    mReticleSaved = state;
    state.r[0] = model;
    state.r[1] = 41;
    mReticlePhase = 2;
    CallGuest(state, kModelDataFunction, kReticlePc, kReticlePc, result);
    return true;
}

bool TopScreenGameplayRuntime::ReticleMaterialLoop(GuestState& state, ExecutionResult* result, std::uint32_t context) {
    while (mMaterialIndex < kMaterialEntries) {
        // Advanced before the call, so the return visit goes on with the next entry.
        const std::uint32_t k = mMaterialIndex++;
        // Alternates between two tables of 12 words: k = 0, 1, 2, 3 reads context + 8620, 8672,
        // 8624 and 8676.
        const std::uint32_t slot = (k % 2 == 0) ? context + 8620 + 2 * k : context + 8672 + 2 * (k - 1);
        const std::uint32_t entry = Read32(slot);
        if (entry == 0) {
            continue;
        }
        mReticleSaved = state;
        state.r[0] = Read32(entry + 12);
        state.r[1] = mMaterialContext;
        mReticlePhase = 3;
        CallGuest(state, kMaterialFunction, kReticlePc, kReticlePc, result);
        return true;
    }
    Write8(context + 8518, 2, kWriteFailure);
    Write32(context + 8732, 2, kWriteFailure);
    return ReticleFinish(context);
}

// Returns false for its callers to pass on, so the game's block still runs after these writes. The
// counter loses its top bit when written: after 126 comes 0.
bool TopScreenGameplayRuntime::ReticleFinish(std::uint32_t context) {
    WriteFloat(context + 8508, 120.0f, kWriteFailure);
    Write16(context + 8516, 375, kWriteFailure);
    mReticleNotifications = static_cast<std::uint8_t>(mReticleNotifications + 2);
    Write8(context + 8521, mReticleNotifications & 0x7F, kWriteFailure);
    return false;
}

// The link register receives kScaleReturn instead of the hook address, so the call does not come
// back here and needs neither saved registers nor a phase.
bool TopScreenGameplayRuntime::ReticleScaleBlock(GuestState& state, ExecutionResult* result) {
    if (mReticleScale == 1.0f) {
        return false;
    }
    const std::uint32_t sp = state.r[kRegSp];
    const float a = ReadFloat(state.r[6] + 300, kReadFailure) * ReadFloat(state.r[4] + 80, kReadFailure);
    state.r[7] = state.r[6] + 4 * state.r[5];
    state.r[1] = sp + 144;
    state.r[0] = FloatBits(a);
    // Compares the bits as integers with those of 1.0f, which orders non-negative floats
    // correctly.
    wexor::recomp::a32::SetCompareFlags(state, state.r[0], 0x3F800000);
    const float k = (a >= 1.0f ? a : std::bit_cast<float>(state.vfp[20])) *
                    ReadFloat(kReticleMatrixScale, kReadFailure) * mReticleScale;
    // Read before the loop overwrites it: s1 must carry the unscaled value, s0 the scaled one.
    const float oldLast = ReadFloat(sp + 184, kReadFailure);
    // Three rows of four words; the fourth of each, at 156, 172 and 188, stays unscaled.
    for (const std::uint32_t offset : {144u, 148u, 152u, 160u, 164u, 168u, 176u, 180u, 184u}) {
        WriteFloat(sp + offset, ReadFloat(sp + offset, kReadFailure) * k, kWriteFailure);
    }
    state.vfp[0] = FloatBits(ReadFloat(sp + 184, kReadFailure));
    state.vfp[1] = FloatBits(oldLast);
    const std::uint32_t model = Read32(state.r[7] + 180);
    Write8(model + 172, static_cast<std::uint8_t>(state.r[10]), kWriteFailure);
    state.r[0] = model;
    CallGuest(state, kScaleContinuation, kScaleReturn, kReticleScalePc, result);
    return true;
}

}  // namespace WexorNativeGame
