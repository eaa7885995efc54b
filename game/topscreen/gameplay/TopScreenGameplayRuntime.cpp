/*
 * Decides at which guest addresses the gameplay options step in, routes such a visit to its site
 * method and supplies the checked memory access and register hand-over those methods share. A site
 * method either declines, moves the guest past the block with Continue, or starts a guest function
 * with CallGuest. When that function is to return to the hook, the site first saves the registers
 * and sets a marker; the next visit sees the marker, restores the registers and finishes.
 * ShouldObserve, Busy and Reset all depend on these markers.
 */
#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"

#include <bit>
#include <stdexcept>

#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "game/topscreen/runtimes/TopScreenNativeSine.h"
#include "runtime/guest/cpu/A32CompareFlags.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegPc;
using wexor::recomp::a32::kRegSp;

namespace {

// These eleven addresses must stay the same set as kTopScreenGameplayHookPcs; one without a case
// in ShouldObserve is declined by Execute.
constexpr std::uint32_t kDashSkipPc = 0x0012966C;
constexpr std::uint32_t kLandingWebPc = 0x0019AB08;
constexpr std::uint32_t kDashStatePc = 0x001E1B54;
constexpr std::uint32_t kDashTurnPc = 0x00251B40;
constexpr std::uint32_t kDashMovePc = 0x00251D34;
constexpr std::uint32_t kDashRollPc = 0x002BE8B0;
constexpr std::uint32_t kAnimationQueryPc = 0x0034807C;
constexpr std::uint32_t kQuickPutAwayPc = 0x003C49CC;
constexpr std::uint32_t kReticlePc = 0x0047B144;
constexpr std::uint32_t kReticleScalePc = 0x0047B814;
constexpr std::uint32_t kLandingRollPc = 0x004BBE10;

// Address of the word that holds the context pointer, not of the context itself.
constexpr std::uint32_t kGameContext = 0x005043E0;
constexpr std::uint32_t kQuickPutAwayResume = 0x003C4B00;
constexpr std::uint32_t kLandingRollFunction = 0x00360190;
constexpr std::uint32_t kLandingRollResume = 0x004BBCFC;
constexpr std::uint32_t kLandingWebTable = 0x0053A790;
constexpr std::uint32_t kLandingWebResume = 0x0019AB1C;

}  // namespace

// The memory is kept as a plain pointer and not owned, so it must outlive the runtime. The path is
// only stored here.
TopScreenGameplayRuntime::TopScreenGameplayRuntime(NativeA32Memory& memory, std::filesystem::path heroAnimationsPath)
    : mMemory(&memory), mTavikArchivePath(std::move(heroAnimationsPath)) {}

// An option alone does not decide: a site with a guest call in flight stays observed even if its
// option is switched off meanwhile, otherwise the returning call would run into the game's block
// with the registers never restored.
bool TopScreenGameplayRuntime::ShouldObserve(std::uint32_t pc) const {
    switch (pc) {
        case kDashSkipPc:
            return config.roll_dash && mDashActive;
        case kLandingWebPc:
            return config.landing_roll_fix;
        case kDashStatePc:
            // A pending restore or an applied animation swap also needs this site after the option
            // has been turned off.
            return config.roll_dash || mTavikRestorePending || mDashStateCallInFlight || mAnimationSwapApplied;
        case kDashTurnPc:
        case kDashMovePc:
            return config.roll_dash && mDashSpeedMultiplier != 1.0f;
        case kDashRollPc:
            return config.roll_dash || mDashRollPhase != 0;
        case kAnimationQueryPc:
            return mTavikExtActive;
        case kQuickPutAwayPc:
            return config.quick_put_away;
        case kReticlePc:
            return config.aiming_reticle || mReticlePhase != 0;
        case kReticleScalePc:
            // At exactly 1.0 there is nothing to scale, so the game's own block can run.
            return config.aiming_reticle && mReticleScale != 1.0f;
        case kLandingRollPc:
            return config.landing_roll_fix || mLandingCallInFlight;
        default:
            return false;
    }
}

// False does not mean that nothing was changed: ReticleEntry can write the reticle's data and
// still let the game's block run. `*blocks` is left untouched in that case.
bool TopScreenGameplayRuntime::Execute(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                       std::uint32_t* blocks) {
    if (!ShouldObserve(pc)) {
        return false;
    }
    bool replaced = false;
    switch (pc) {
        case kDashSkipPc:
            replaced = DashSpeedSkip(state, result);
            break;
        case kLandingWebPc:
            replaced = LandingRollWeb(state, result);
            break;
        case kDashStatePc:
            replaced = DashStateEntry(state, result);
            break;
        case kDashTurnPc:
            replaced = DashSpeedTurn(state, result);
            break;
        case kDashMovePc:
            replaced = DashSpeedMove(state, result);
            break;
        case kDashRollPc:
            replaced = DashRollSite(state, result);
            break;
        case kAnimationQueryPc:
            replaced = TavikQanmQuery(state, result);
            break;
        case kQuickPutAwayPc:
            replaced = QuickPutAway(state, result);
            break;
        case kReticlePc:
            replaced = ReticleEntry(state, result);
            break;
        case kReticleScalePc:
            replaced = ReticleScaleBlock(state, result);
            break;
        case kLandingRollPc:
            replaced = LandingRoll(state, result);
            break;
        default:
            break;
    }
    if (replaced && blocks != nullptr) {
        *blocks = 1;
    }
    return replaced;
}

void TopScreenGameplayRuntime::Reset() {
    mLandingSaved = {};
    mDashStateSaved = {};
    mDashRollSaved = {};
    mReticleSaved = {};
    // A marker left set would make the next visit to its hook pass for the return of a call and
    // load registers from before the reset.
    mLandingCallInFlight = false;
    mDashStateCallInFlight = false;
    mDashRollPhase = 0;
    mReticlePhase = 0;

    mDashActive = false;
    mDashFrames = 0;
    // A multiplier of 1.0 also closes the turn and move hooks in ShouldObserve.
    mDashSpeedMultiplier = 1.0f;
    mDashAnimationRate = 1.0f;

    mBlendLastFrame = 0;
    mBlendLastArchive = 0;
    mBlendLastIndex = 0;
    mBlendLastReplacement = false;
    mBlendSourceReplacement = false;
    mBlendWeight = 0.0f;
    mBlendLastRate = 0.0f;
    mBlendRateRatio = 1.0f;
    mBlendSource = 0;
    mBlendFirstResult = 0;

    // Clearing the count is enough to hold back the ray: it has to climb to 3 again before
    // ReticleEntry casts.
    mReticleStableFrames = 0;
    mReticleScale = 1.0f;
    mMaterialContext = 0;
    mMaterialIndex = 0;

    mHeroArchive = 0;
    mTavikArchive = 0;
    mTavikExtActive = false;
    // The loaded state may hold another region, or none: it is checked against the image's hash again.
    mTavikRegionReady = false;
    // Makes ShouldObserve accept the dash state hook even with "roll_dash" off.
    mTavikRestorePending = true;
}

// A new site whose guest call returns to its hook needs its marker here, in ShouldObserve and in
// Reset.
bool TopScreenGameplayRuntime::Busy() const {
    return mLandingCallInFlight || mDashStateCallInFlight || mDashRollPhase != 0 || mReticlePhase != 0;
}

// The mask accepts angles outside one turn: -130 becomes 65406.
float TopScreenGameplayRuntime::NativeTrigonometry(const NativeA32Memory& memory, int angle, bool cosine) {
    const TopScreenNativeSine values = ReadTopScreenNativeSine(memory, static_cast<std::uint16_t>(angle & 0xFFFF));
    return cosine ? values.cosine : values.sine;
}

// The count is part of the return type: with fewer entries than 13 the rest would have null names,
// with more it does not compile.
std::array<std::pair<const char*, std::uint64_t>, 13> TopScreenGameplayRuntime::SummaryCounters() const {
    return {{{"topscreen_quick_put_aways", mStats.quick_put_aways},
             {"topscreen_landing_rolls", mStats.landing_rolls},
             {"topscreen_landing_roll_returns", mStats.landing_roll_returns},
             {"topscreen_landing_roll_web_breaks", mStats.landing_roll_web_breaks},
             {"topscreen_dash_queries", mStats.dash_queries},
             {"topscreen_dash_frames", mStats.dash_frames},
             {"topscreen_dash_speed_applications", mStats.dash_speed_applications},
             {"topscreen_dash_blends", mStats.dash_blends},
             {"topscreen_dash_blend_poses", mStats.dash_blend_poses},
             {"topscreen_tavik_ext_answers", mStats.tavik_ext_answers},
             {"topscreen_tavik_ext_entry_restores", mStats.tavik_ext_entry_restores},
             {"topscreen_reticle_casts", mStats.reticle_casts},
             {"topscreen_reticle_hits", mStats.reticle_hits}}};
}

// A failed read throws instead of passing on the initial 0, so callers can take a 0 as real guest
// data. The other widths work the same way.
std::uint8_t TopScreenGameplayRuntime::Read8(std::uint32_t address, const char* message) const {
    std::uint8_t value = 0;
    if (!mMemory->ReadFast(address, &value)) {
        throw std::runtime_error(message);
    }
    return value;
}

std::uint16_t TopScreenGameplayRuntime::Read16(std::uint32_t address, const char* message) const {
    std::uint16_t value = 0;
    if (!mMemory->ReadFast(address, &value)) {
        throw std::runtime_error(message);
    }
    return value;
}

std::uint32_t TopScreenGameplayRuntime::Read32(std::uint32_t address, const char* message) const {
    std::uint32_t value = 0;
    if (!mMemory->ReadFast(address, &value)) {
        throw std::runtime_error(message);
    }
    return value;
}

std::uint32_t TopScreenGameplayRuntime::Read32(std::uint32_t address) const {
    return Read32(address, kReadFailure);
}

// Reinterprets the word's bits; there is no numeric conversion.
float TopScreenGameplayRuntime::ReadFloat(std::uint32_t address, const char* message) const {
    return std::bit_cast<float>(Read32(address, message));
}

void TopScreenGameplayRuntime::Write8(std::uint32_t address, std::uint8_t value, const char* message) {
    if (!mMemory->Write8(address, value)) {
        throw std::runtime_error(message);
    }
}

void TopScreenGameplayRuntime::Write16(std::uint32_t address, std::uint16_t value, const char* message) {
    if (!mMemory->Write16(address, value)) {
        throw std::runtime_error(message);
    }
}

void TopScreenGameplayRuntime::Write32(std::uint32_t address, std::uint32_t value, const char* message) {
    if (!mMemory->Write32(address, value)) {
        throw std::runtime_error(message);
    }
}

void TopScreenGameplayRuntime::WriteFloat(std::uint32_t address, float value, const char* message) {
    Write32(address, std::bit_cast<std::uint32_t>(value), message);
}

std::uint32_t TopScreenGameplayRuntime::Context() const {
    return Read32(kGameContext);
}

// The null test must come first, or a missing context would lead to reads at addresses 256 and
// 257.
bool TopScreenGameplayRuntime::ContextInPlay(std::uint32_t context) const {
    return context != 0 && Read8(context + 256, kReadFailure) == 3 && Read8(context + 257, kReadFailure) == 2;
}

// Runs nothing itself: it points the link register and PC at the right places, and the guest
// enters the function after Execute has returned. Arguments must already be in `state` and the
// caller's registers saved. With `returnPc` equal to `hookPc` the function returns into the same
// site.
void TopScreenGameplayRuntime::CallGuest(GuestState& state, std::uint32_t function, std::uint32_t returnPc,
                                         std::uint32_t hookPc, ExecutionResult* result) {
    state.r[kRegLr] = returnPc;
    state.r[kRegPc] = function;
    FillTopScreenGuestCallAnswer(result, function, hookPc);
}

// Leaves the link register alone, since no return to the hook is expected. The constant true lets
// a site end with this call.
bool TopScreenGameplayRuntime::Continue(GuestState& state, std::uint32_t nextPc, std::uint32_t hookPc,
                                        ExecutionResult* result) {
    state.r[kRegPc] = nextPc;
    FillTopScreenGuestCallAnswer(result, nextPc, hookPc);
    return true;
}

bool TopScreenGameplayRuntime::QuickPutAway(GuestState& state, ExecutionResult* result) {
    state.r[0] = 1;
    ++mStats.quick_put_aways;
    return Continue(state, kQuickPutAwayResume, kQuickPutAwayPc, result);
}

// Takes two visits: the first starts kLandingRollFunction with this hook as its return address,
// the second restores the registers and skips to kLandingRollResume. The marker is tested before
// the option so that a call under way is still completed.
bool TopScreenGameplayRuntime::LandingRoll(GuestState& state, ExecutionResult* result) {
    if (mLandingCallInFlight) {
        // The restore comes first because r0 is changed afterwards and the write below needs the
        // saved r6.
        state = mLandingSaved;
        mLandingCallInFlight = false;
        ++mStats.landing_roll_returns;
        state.r[0] = 0xFFFFFFFF;
        Write16(state.r[6] + 56, 0xFFFF, "TopScreen landing roll cannot end the landing");
        return Continue(state, kLandingRollResume, kLandingRollPc, result);
    }
    if (!config.landing_roll_fix) {
        return false;
    }
    constexpr const char* kCannotRead = "TopScreen landing roll cannot read the landing animation";
    const std::uint32_t actor = state.r[4];
    const std::uint8_t kind = Read8(actor + 435, kCannotRead);
    const std::uint32_t stackWord = Read32(state.r[kRegSp] + 48, kCannotRead);
    // One word per kind: kind 2 reads r11 + 416.
    const std::uint32_t animation = Read32(state.r[11] + 408 + 4u * kind, kCannotRead);
    // Saved after the reads and before the arguments replace r0 to r3 and s0 to s3.
    mLandingSaved = state;
    mLandingCallInFlight = true;
    state.r[0] = actor + 596;
    state.r[1] = stackWord;
    state.r[2] = animation;
    state.r[3] = 2;
    // Float arguments travel in s0 to s3 as raw bits, apart from the integers in r0 to r3.
    state.vfp[0] = std::bit_cast<std::uint32_t>(1.0f);
    state.vfp[1] = std::bit_cast<std::uint32_t>(0.0f);
    state.vfp[2] = std::bit_cast<std::uint32_t>(0.0f);
    state.vfp[3] = std::bit_cast<std::uint32_t>(8.0f);
    ++mStats.landing_rolls;
    CallGuest(state, kLandingRollFunction, kLandingRollPc, kLandingRollPc, result);
    return true;
}

// Replaces the block only when the landing byte is 1, the lowest flag bit is clear and the actor
// plays the animation listed for its kind. Animations 107 and 149 are left to the game's block
// before those fields are read.
bool TopScreenGameplayRuntime::LandingRollWeb(GuestState& state, ExecutionResult* result) {
    const std::uint32_t actor = Read32(state.r[8] + 172);
    const std::uint32_t animation = Read32(actor + 644);
    if (animation == 107 || animation == 149) {
        return false;
    }
    constexpr const char* kCannotRead = "TopScreen landing roll cannot read the floor web";
    const std::uint8_t landing = Read8(state.r[4] + 713, kCannotRead);
    const std::uint16_t flags = Read16(actor + 144, kCannotRead);
    const std::uint8_t kind = Read8(actor + 435, kCannotRead);
    // Indexed in words: kind 3 compares with the entry at 0x0053A79C.
    if (landing != 1 || (flags & 1) != 0 || animation != Read32(kLandingWebTable + 4u * kind)) {
        return false;
    }
    // The code at the resume address gets r0, r1 and the flags set here. As 149 was ruled out
    // above, the flags say "not equal".
    state.r[0] = actor;
    state.r[1] = animation;
    wexor::recomp::a32::SetCompareFlags(state, animation, 149);
    ++mStats.landing_roll_web_breaks;
    return Continue(state, kLandingWebResume, kLandingWebPc, result);
}

}  // namespace WexorNativeGame
