// The "roll_dash" option of the gameplay runtime: the dash state read after the game's dash query, the
// speed sites it scales, the dash animation swap, and the animation step with its cross-fade between the
// game's animation and the extra one.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "runtime/guest/cpu/A32CompareFlags.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;

namespace {

constexpr std::uint32_t kGameContext = 0x005043E0;
constexpr std::uint32_t kChildHero = 0x0058795C;
constexpr std::uint32_t kDashAllowed = 0x0058799C;
constexpr std::uint32_t kTimingRecord = 0x0051B2F4;
constexpr std::uint32_t kDashAnimationTable = 0x0053A7C0;
constexpr std::uint32_t kDashStopFlags = 0x08A02000;
constexpr std::uint16_t kDashSelector = 434;
constexpr std::uint16_t kDashSelectorSwapped = 457;

constexpr std::uint32_t kDashStatePc = 0x001E1B54;
constexpr std::uint32_t kDashQueryFunction = 0x0037577C;
constexpr std::uint32_t kDashSkipPc = 0x0012966C;
constexpr std::uint32_t kDashSkipResume = 0x00129680;
constexpr std::uint32_t kDashMovePc = 0x00251D34;
constexpr std::uint32_t kDashMoveFunction = 0x0035FB14;
constexpr std::uint32_t kDashMoveReturn = 0x00251D4C;
constexpr std::uint32_t kDashTurnPc = 0x00251B40;
constexpr std::uint32_t kDashTurnNear = 0x00251B80;
constexpr std::uint32_t kDashTurnFar = 0x00251B64;
constexpr std::uint32_t kDashRollPc = 0x002BE8B0;
constexpr std::uint32_t kDashRollResume = 0x002BE8BC;
constexpr std::uint32_t kAnimationStepFunction = 0x002DD8B0;
constexpr std::uint32_t kPoolFunction = 0x00324154;
constexpr std::uint32_t kFrameDecodeFunction = 0x002BD9EC;
constexpr std::uint32_t kPoseBlendFunction = 0x002C3814;

constexpr const char* kCannotReadPlayer = "TopScreen roll dash cannot read the player";

float Clamp(float value, float low, float high) {
    return std::min(std::max(value, low), high);
}

}  // namespace

// Runs twice per query: the first entry saves the registers and calls the guest's dash query with
// this same PC as the return address, and the second, told apart by mDashStateCallInFlight, takes
// the answer.
bool TopScreenGameplayRuntime::DashStateEntry(GuestState& state, ExecutionResult* result) {
    if (mDashStateCallInFlight) {
        // The answer must be taken from r0 before the saved registers overwrite it; zero means the
        // dash is allowed. Restoring them all hides the inserted call from the game's code.
        const bool allowed = state.r[0] == 0;
        state = mDashStateSaved;
        mDashStateCallInFlight = false;
        ++mStats.dash_queries;
        UpdateDashState(allowed);
        return false;
    }
    if (config.roll_dash) {
        const std::uint32_t context = Context();
        if (ContextInPlay(context) && Read32(context + 8364) != 0 && Read16(kDashAllowed, kReadFailure) != 0 &&
            (Read32(context + 20) & 1) != 0) {
            mDashStateSaved = state;
            mDashStateCallInFlight = true;
            state.r[0] = context;
            CallGuest(state, kDashQueryFunction, kDashStatePc, kDashStatePc, result);
            return true;
        }
    }
    // Without a query the update still runs, with the dash not allowed, so that the multipliers
    // return to 1 and an applied animation swap is undone.
    UpdateDashState(false);
    return false;
}

// Order matters here: the archive is settled before UpdateDashActivity, which picks the animation
// rate by it, and the activity before SwapDashAnimation and mTavikExtActive, which follow
// mDashActive.
void TopScreenGameplayRuntime::UpdateDashState(bool allowed) {
    mDashSpeedMultiplier = 1.0f;
    mDashAnimationRate = 1.0f;
    const std::uint32_t context = Read32(kGameContext);
    std::uint32_t hero = 0;
    if (context != 0 && Read8(context + 256, kReadFailure) == 3) {
        hero = Read32(context + 8364);
    }
    if (config.roll_dash) {
        EnsureTavikExtRegion();
    }
    bool child = false;
    mHeroArchive = 0;
    if (hero != 0) {
        child = Read32(kChildHero) != 0;
        const std::uint32_t archive = Read32(hero + 600);
        if (archive != 0 && IsHeroArchive(archive)) {
            mHeroArchive = archive;
            mTavikAgeSet = child ? 1 : 0;
        }
    }
    if (allowed && hero != 0) {
        UpdateDashActivity(hero, child);
    } else {
        mDashActive = false;
    }
    SwapDashAnimation();
    if (mTavikRestorePending) {
        RestoreTavikArchive(mHeroArchive);
    }
    const bool installed = mHeroArchive != 0 && mTavikRegionReady && mTavikImagePresent;
    mTavikArchive = installed ? mHeroArchive : 0;
    mTavikExtActive = installed && mDashActive;
}

// Step 3 of the dash state: whether the hero dashes this frame, and at what speed and animation rate.
void TopScreenGameplayRuntime::UpdateDashActivity(std::uint32_t hero, bool child) {
    bool firstFrame = false;
    const std::uint8_t kind = Read8(hero + 435, kCannotReadPlayer);
    // A dash starts when the word at hero + 644 equals the table entry of this kind; the bound on
    // kind keeps the lookup within six entries. Once active, the dash no longer depends on this
    // match.
    if (!mDashActive && kind <= 5 && Read32(hero + 644) == Read32(kDashAnimationTable + 4u * kind)) {
        mDashActive = true;
        mDashFrames = 0;
        firstFrame = true;
    }
    if (!mDashActive) {
        return;
    }
    if ((Read32(hero + 5904) & kDashStopFlags) != 0) {
        mDashActive = false;
        return;
    }
    const bool heavy = Read8(hero + 423, kReadFailure) == 1;
    const bool installed = mTavikRegionReady && mTavikImagePresent && mHeroArchive != 0;
    mDashAnimationRate = !installed ? 1.425f : child ? 1.0f : heavy ? 0.685f : 0.8f;
    const float boost = child ? 1.35f : heavy ? 1.25f : 1.425f;
    // The first frame keeps multiplier 1. The next two get the boost, as the count before the
    // increment is 0 and then 1, and later ones get 1.18: a child runs 1, 1.35, 1.35, 1.18. Bit 0
    // at hero + 144 gives the boost at once and restarts the count.
    if (!firstFrame) {
        if ((Read16(hero + 144, kReadFailure) & 1) != 0) {
            mDashFrames = 0;
            mDashSpeedMultiplier = boost;
        } else if (mDashFrames == 255) {
            // The count stays at 255, since one more step would wrap the byte to 0 and bring the
            // boost back.
            mDashSpeedMultiplier = 1.18f;
        } else {
            const std::uint8_t before = mDashFrames++;
            mDashSpeedMultiplier = before > 1 ? 1.18f : boost;
        }
    }
    ++mStats.dash_frames;
}

void TopScreenGameplayRuntime::SwapDashAnimation() {
    const std::uint32_t timing = Read32(kTimingRecord);
    // The applied mark survives a missing record, so the selector can still be put back when a
    // later call finds one.
    if (timing == 0) {
        return;
    }
    const std::uint16_t selector = Read16(timing + 96, kReadFailure);
    if (mDashActive) {
        if (selector == kDashSelector) {
            Write16(timing + 96, kDashSelectorSwapped, kWriteFailure);
            mAnimationSwapApplied = true;
        }
    } else if (mAnimationSwapApplied) {
        // The selector is restored only after a swap made here, and only if it is still 457, so a
        // value written by the game since then is kept.
        if (selector == kDashSelectorSwapped) {
            Write16(timing + 96, kDashSelector, kWriteFailure);
        }
        mAnimationSwapApplied = false;
    }
}

bool TopScreenGameplayRuntime::DashSpeedSkip(GuestState& state, ExecutionResult* result) {
    if (!mDashActive) {
        return false;
    }
    return Continue(state, kDashSkipResume, kDashSkipPc, result);
}

bool TopScreenGameplayRuntime::DashSpeedMove(GuestState& state, ExecutionResult* result) {
    if (mDashSpeedMultiplier == 1.0f) {
        return false;
    }
    constexpr const char* kCannotMove = "TopScreen roll dash cannot move the player";
    const std::uint32_t actor = state.r[4];
    const float speed = ReadFloat(state.r[6] + 540, kCannotMove) * mDashSpeedMultiplier;
    const std::uint16_t facing = Read16(state.r[7] + 32, kCannotMove);
    WriteFloat(actor + 108, speed, kCannotMove);
    Write16(actor + 54, facing, kCannotMove);
    state.vfp[0] = std::bit_cast<std::uint32_t>(speed);
    state.r[0] = actor;
    ++mStats.dash_speed_applications;
    CallGuest(state, kDashMoveFunction, kDashMoveReturn, kDashMovePc, result);
    return true;
}

bool TopScreenGameplayRuntime::DashSpeedTurn(GuestState& state, ExecutionResult* result) {
    if (mDashSpeedMultiplier == 1.0f) {
        return false;
    }
    constexpr const char* kCannotRead = "TopScreen roll dash cannot read the turn";
    const std::uint16_t target = Read16(state.r[7] + 32, kCannotRead);
    const std::uint16_t facing = Read16(state.r[4] + 54, kCannotRead);
    const float speed = ReadFloat(state.r[6] + 540, kCannotRead) * mDashSpeedMultiplier;
    state.r[9] = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(target)));
    state.vfp[23] = std::bit_cast<std::uint32_t>(speed);
    // The 16-bit wrap gives the shorter way round: facing 0x1000 and target 0xF000 differ by
    // 0x2000, not 0xE000. The result is widened to 32 bits, so that even -0x8000 can be negated.
    const std::int32_t difference = static_cast<std::int16_t>(static_cast<std::uint16_t>(facing - target));
    const std::uint32_t magnitude = static_cast<std::uint32_t>(difference < 0 ? -difference : difference);
    state.r[0] = magnitude;
    // The resumed code gets r0, r9, s23 and the compare flags as set here, and the branch below
    // must agree with those flags: 0x6000 itself still goes to the near path.
    wexor::recomp::a32::SetCompareFlags(state, magnitude, 0x6000);
    ++mStats.dash_speed_applications;
    return Continue(state, magnitude <= 0x6000 ? kDashTurnNear : kDashTurnFar, kDashTurnPc, result);
}

// Stands in for the animation step call at this site. Without a blend the guest function returns
// to kDashRollResume; with one, the calls return to this PC and mDashRollPhase tells DashRollStep
// which of them has just finished.
bool TopScreenGameplayRuntime::DashRollSite(GuestState& state, ExecutionResult* result) {
    if (mDashRollPhase != 0) {
        return DashRollStep(state, result);
    }
    const std::uint32_t actor = state.r[4];
    const std::int32_t index = static_cast<std::int32_t>(state.r[8]);
    const std::uint32_t context = state.r[9];
    float rate = std::bit_cast<float>(state.vfp[0]) * mDashAnimationRate;
    if (mDashAnimationRate != 1.0f) {
        ++mStats.dash_speed_applications;
    }
    const std::uint32_t archive = Read32(actor + 600);
    const std::uint32_t hero = Read32(context + 8364);
    mDashRollSaved = state;
    state.r[0] = actor;
    state.r[1] = context;
    if (actor != hero || archive == 0) {
        state.vfp[0] = std::bit_cast<std::uint32_t>(rate);
        CallGuest(state, kAnimationStepFunction, kDashRollResume, kDashRollPc, result);
        return true;
    }
    const std::int32_t frame = static_cast<std::int32_t>(Read32(context + 23540));
    std::uint32_t count = 0;
    std::uint32_t own = 0;
    const std::int32_t entry = static_cast<std::int32_t>(Read32(archive + 32));
    // A negative entry or an index beyond the count leaves own at 0, which makes phase 1 drop the
    // blend if the game's animation was to be its source.
    if (entry >= 0) {
        count = Read32(Read32(archive + 12) + 16u * static_cast<std::uint32_t>(entry));
        if (index >= 0 && static_cast<std::uint32_t>(index) < count) {
            own = Read32(archive + 80) + 4u * static_cast<std::uint32_t>(index);
        }
    }
    const std::uint32_t replacementAddress = ReplacementAddress(index);
    const bool replacement = mTavikExtActive && archive == mTavikArchive && count == 582 && replacementAddress != 0;
    UpdateDashBlend(frame, archive, index, replacement, rate);
    mBlendLastRate = rate;
    // The source is the animation being faded out, given as the address of the word that points to
    // it. mBlendLastRate above already includes the easing, so a reversed fade starts from the
    // rate last played.
    mBlendSource = mBlendSourceReplacement ? replacementAddress : own;
    state.vfp[0] = std::bit_cast<std::uint32_t>(rate);
    if (mBlendWeight > 0.0f) {
        mDashRollPhase = 1;
        CallGuest(state, kAnimationStepFunction, kDashRollPc, kDashRollPc, result);
    } else {
        CallGuest(state, kAnimationStepFunction, kDashRollResume, kDashRollPc, result);
    }
    return true;
}

// Step 4 of the dash roll site: a switch between the game's animation and the replacement on consecutive
// frames starts a cross-fade from the other one; while it lasts the playback rate eases between the two.
void TopScreenGameplayRuntime::UpdateDashBlend(std::int32_t frame, std::uint32_t archive, std::int32_t index,
                                               bool replacement, float& rate) {
    // The increment is done unsigned, because adding 1 to the largest signed frame number would be
    // undefined. A gap, or another archive or index, ends the fade at once.
    const bool consecutive = frame == static_cast<std::int32_t>(static_cast<std::uint32_t>(mBlendLastFrame) + 1u) &&
                             archive == mBlendLastArchive && index == mBlendLastIndex;
    if (!consecutive) {
        mBlendWeight = 0.0f;
        mBlendLastFrame = frame;
        mBlendLastArchive = archive;
        mBlendLastIndex = index;
        mBlendLastReplacement = replacement;
        return;
    }
    if (replacement != mBlendLastReplacement) {
        // A fresh switch turns weight 0 into 1, the old animation in full. A switch back in
        // mid-fade turns 0.25 into 0.75, so the mix carries on from where it was.
        mBlendWeight = 1.0f - mBlendWeight;
        mBlendSourceReplacement = mBlendLastReplacement;
        mBlendRateRatio = rate <= 0.0001f ? 1.0f : Clamp(mBlendLastRate / rate, 0.5f, 2.0f);
        ++mStats.dash_blends;
    }
    mBlendLastFrame = frame;
    mBlendLastArchive = archive;
    mBlendLastIndex = index;
    mBlendLastReplacement = replacement;
    if (mBlendWeight > 0.0f) {
        float step = 1.0f / 6.0f;
        const std::uint32_t timing = Read32(kTimingRecord);
        if (timing != 0) {
            const auto updateRate =
                static_cast<std::int16_t>(Read16(timing + 272, "TopScreen roll dash cannot read the update rate"));
            // An update rate of 2 gives a step of 1/6, about six frames for a full fade, and 3
            // gives 1/4.
            step = static_cast<float>(updateRate) * 0.5f * (1.0f / 6.0f);
        }
        mBlendWeight -= step;
        if (mBlendWeight > 0.0f) {
            // At weight 5/6 and ratio 1.5 the rate is multiplied by about 1.42, and the factor
            // moves towards 1 as the weight runs out.
            rate *= mBlendWeight * (mBlendRateRatio - 1.0f) + 1.0f;
        } else {
            // Held at 0, as a negative weight would make the next switch start above 1.
            mBlendWeight = 0.0f;
        }
    }
}

// Each arrival finishes one guest call and starts the next: animation step, pool, frame decode,
// pool again, pose blend. The last returns to kDashRollResume, so the site is not entered again
// for this roll.
bool TopScreenGameplayRuntime::DashRollStep(GuestState& state, ExecutionResult* result) {
    const std::uint32_t savedSp = mDashRollSaved.r[kRegSp];
    // Phase 3 is the return from the decode, whose stack arguments lowered sp by 32. Another
    // thread or a nested call reaching this PC would show a different thread pointer or sp, and
    // going on would mix two sequences.
    const std::uint32_t expectedSp = mDashRollPhase == 3 ? savedSp - 32 : savedSp;
    if (state.thread_pointer != mDashRollSaved.thread_pointer || state.r[kRegSp] != expectedSp) {
        throw std::runtime_error("TopScreen roll dash re-entry caller does not match");
    }
    const std::uint32_t actor = mDashRollSaved.r[4];
    const std::uint32_t context = mDashRollSaved.r[9];
    const std::uint8_t bones = Read8(actor + 712, "TopScreen roll dash cannot read Tavik's skeleton");
    switch (mDashRollPhase) {
        case 1:
            // The region is tried last, so it is mapped only when a blend can really use it. A
            // failed condition drops the rest of the fade, and the pose from the animation step
            // stands.
            if (mBlendSource != 0 && Read32(mBlendSource) != 0 && bones <= 25 && Read32(context + 13332) <= 40 &&
                EnsureDashBlendRegion()) {
                state.r[0] = context + 13328;
                state.r[1] = actor + 596;
                mDashRollPhase = 2;
                CallGuest(state, kPoolFunction, kDashRollPc, kDashRollPc, result);
                return true;
            }
            mBlendWeight = 0.0f;
            mDashRollPhase = 0;
            return Continue(state, kDashRollResume, kDashRollPc, result);
        case 2: {
            mBlendFirstResult = state.r[0];
            const std::uint32_t animation = Read32(mBlendSource);
            const auto lastFrame = static_cast<std::int32_t>(Read32(animation + Read32(animation + 20) + 16));
            const float duration = ReadFloat(actor + 8788, kReadFailure);
            constexpr const char* kCannotPass = "TopScreen roll dash cannot pass the frame decode";
            // The ARM calling convention passes the first four word arguments in r0 to r3 and
            // further ones on the stack from sp upwards. Lowering sp by 32 makes room for these
            // three and preserves its 8-byte alignment.
            Write32(savedSp - 32, kTopScreenDashBlendBase, kCannotPass);
            Write32(savedSp - 28, Read8(actor + 725, kCannotPass), kCannotPass);
            Write32(savedSp - 24, 0, kCannotPass);
            state.r[kRegSp] = savedSp - 32;
            state.r[0] = mBlendFirstResult;
            state.r[1] = Read32(actor + 636);
            state.r[2] = mBlendSource;
            state.r[3] = bones;
            const float framePosition =
                static_cast<float>(static_cast<std::int64_t>(lastFrame) + 1) * (1.0f / 29.0f) * duration;
            state.vfp[0] = std::bit_cast<std::uint32_t>(framePosition);
            mDashRollPhase = 3;
            CallGuest(state, kFrameDecodeFunction, kDashRollPc, kDashRollPc, result);
            return true;
        }
        case 3:
            state.r[kRegSp] = savedSp;
            state.r[0] = context + 13328;
            state.r[1] = actor + 596;
            mDashRollPhase = 4;
            CallGuest(state, kPoolFunction, kDashRollPc, kDashRollPc, result);
            return true;
        default:
            // r0 is left alone: it still holds the second pool call's result, which becomes the
            // first argument of the blend.
            state.r[1] = bones;
            state.r[2] = Read32(actor + 716);
            state.r[3] = kTopScreenDashBlendBase;
            state.vfp[0] = std::bit_cast<std::uint32_t>(mBlendWeight);
            ++mStats.dash_blend_poses;
            mDashRollPhase = 0;
            CallGuest(state, kPoseBlendFunction, kDashRollResume, kDashRollPc, result);
            return true;
    }
}

bool TopScreenGameplayRuntime::EnsureDashBlendRegion() {
    if (mMemory->IsWritable(kTopScreenDashBlendBase, kTopScreenDashBlendSize) &&
        !mMemory->IsExecutable(kTopScreenDashBlendBase, kTopScreenDashBlendSize)) {
        return true;
    }
    // One failure is remembered, so later blends are dropped without another attempt or message.
    if (mBlendRegionMapFailed) {
        return false;
    }
    std::string error;
    if (mMemory->MapRegion({"topscreen_dash_blend", kTopScreenDashBlendBase, kTopScreenDashBlendSize, true, false, {}},
                           &error)) {
        return true;
    }
    std::fprintf(stderr, "TopScreen roll dash cannot map its blend buffer: %s\n", error.c_str());
    mBlendRegionMapFailed = true;
    return false;
}

}  // namespace WexorNativeGame
