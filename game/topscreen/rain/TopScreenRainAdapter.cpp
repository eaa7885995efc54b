/*
 * Takes over the game's rain drawing at four guest addresses. At the weather call site it reads
 * the scene, evaluates the settings and, when they override the game, saves the guest registers
 * and runs a ground and a water query for each pending point, coming back to the same site after
 * each. It then makes the weather call itself with a changed rain count. While that call runs, the
 * enqueue and splash hooks edit, drop or let through single instances, and the return hook puts
 * the game's count back. `mPhase` decides which hooks are live, and `mSaved`, `mInput` and
 * `mEvaluation` stay fixed from Begin to the end of the call.
 */
#include "game/topscreen/rain/TopScreenRainAdapter.h"

#include <array>
#include <bit>
#include <stdexcept>

#include "game/topscreen/runtimes/TopScreenGuestCall.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kCpsrC;
using wexor::recomp::a32::kCpsrN;
using wexor::recomp::a32::kCpsrV;
using wexor::recomp::a32::kCpsrZ;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegPc;
using wexor::recomp::a32::kRegSp;

namespace {

// Offsets in the game context (r4 at the weather call site).
constexpr std::uint32_t kRoomWord = 2712;
constexpr std::uint32_t kFrameWord = 23540;
constexpr std::uint32_t kCountByte = 12911;
constexpr std::uint32_t kBlockingByte = 12912;
constexpr std::uint32_t kWeatherPointer = 2644;
constexpr std::uint32_t kWeatherFlags = 404;
constexpr std::uint32_t kIntensity = 32580;
constexpr std::uint32_t kLimitAPointer = 13176;
constexpr std::uint32_t kLimitBPointer = 13184;
constexpr std::uint32_t kLimitWord = 504;
constexpr std::uint32_t kEye = 440;
constexpr std::uint32_t kTarget = 452;
constexpr std::uint32_t kWindAngles = 12832;
constexpr std::uint32_t kHeroPointer = 8364;
constexpr std::uint32_t kHeroHeight = 44;
constexpr std::uint32_t kAgeWord = 0x0058795C;
constexpr std::uint32_t kWeatherArgument = 392;
constexpr std::uint32_t kWeatherStackWord = 492;
constexpr std::uint32_t kPolygonNormal = 10;
constexpr std::uint32_t kSplashHeight = 52;

// Keeps the scratch area from wrapping below address 0: the lowest accepted sp, 72, puts it at 72
// - 64 = 8.
constexpr std::uint32_t kCallerStackFloor = 72;
constexpr std::uint32_t kScratchBytes = 64;
constexpr std::uint32_t kMinusHuge = 0xF149F2CA;  // −1e30

// base + offset, refused when it would pass the top of the guest address space.
std::uint32_t At(std::uint32_t base, std::uint32_t offset) {
    // Compares against the room left, since the sum itself would wrap: with base 0xFFFFFFF0,
    // offset 15 passes and 16 throws.
    if (offset > 0xFFFFFFFFu - base) {
        throw std::runtime_error("rain guest address overflow");
    }
    return base + offset;
}

void Handled(std::uint32_t* blocks) {
    if (blocks != nullptr) {
        *blocks = 1;
    }
}

// N, Z, C and V as a floating compare of a with b sets them.
std::uint32_t CompareFlags(float a, float b) {
    if (a < b) {
        return kCpsrN;
    }
    if (a == b) {
        return kCpsrZ | kCpsrC;
    }
    if (a > b) {
        return kCpsrC;
    }
    // Reached when an operand is NaN, for which all three comparisons above are false.
    return kCpsrC | kCpsrV;
}

// The game's instance: a 3×4 row-major matrix whose fourth column is the position.
TopScreenRainInstance FromGuest(const std::array<std::uint32_t, 12>& words) {
    TopScreenRainInstance instance;
    const auto f = [&](int index) { return std::bit_cast<float>(words[index]); };
    instance.position = {f(3), f(7), f(11)};
    // Stored column by column: matrix[1] is guest word 4, the first element of the second row.
    instance.matrix = {f(0), f(4), f(8), f(1), f(5), f(9), f(2), f(6), f(10)};
    return instance;
}

// Exact inverse of FromGuest, bit for bit, so an untouched instance gives back the same twelve
// words and Enqueue can compare them one by one.
std::array<std::uint32_t, 12> ToGuest(const TopScreenRainInstance& instance) {
    const auto w = [](float value) { return std::bit_cast<std::uint32_t>(value); };
    const std::array<float, 9>& m = instance.matrix;
    const std::array<float, 3>& p = instance.position;
    return {w(m[0]), w(m[3]), w(m[6]), w(p[0]), w(m[1]), w(m[4]), w(m[7]), w(p[1]), w(m[2]), w(m[5]), w(m[8]), w(p[2])};
}

}  // namespace

void TopScreenRainAdapter::Reset() {
    mRuntime.Reset();
    // A fixed seed makes the splash sequence repeat after each reset; it must not be 0, from which
    // a xorshift generator never leaves.
    mXorshift = 0x2545F491;
    mPhase = TopScreenRainPhase::Idle;
    mStatistics.lastNativeCount = 0;
    mStatistics.lastCount = 0;
}

bool TopScreenRainAdapter::ShouldObserve(std::uint32_t pc) const {
    switch (pc) {
        case kTopScreenRainWeatherCallSite:
            // A query in flight is observed whatever the settings say now, because its result has
            // to be collected here. From idle, the site is left to the game when the feature is
            // off and the density is 100 percent.
            return mPhase == TopScreenRainPhase::GroundQuery || mPhase == TopScreenRainPhase::WaterQuery ||
                   (mPhase == TopScreenRainPhase::Idle && (config.enabled != 0 || config.densityPercent != 100));
        case kTopScreenRainWeatherReturn:
            return mPhase == TopScreenRainPhase::WeatherCall;
        case kTopScreenRainEnqueue:
            // Instances need a visit when the native rain places them or when the spread is above
            // 1; a count change alone needs none.
            return mPhase == TopScreenRainPhase::WeatherCall && (mEvaluation.native != 0 || mEvaluation.spread > 1.0f);
        case kTopScreenRainSplashGate:
            return mPhase == TopScreenRainPhase::WeatherCall && mEvaluation.native != 0;
        default:
            return false;
    }
}

bool TopScreenRainAdapter::Execute(std::uint32_t pc, GuestState& guest, ExecutionResult* result,
                                   std::uint32_t* blocks) {
    if (!ShouldObserve(pc)) {
        return false;
    }
    bool handled = true;
    switch (pc) {
        case kTopScreenRainWeatherCallSite:
            if (mPhase == TopScreenRainPhase::Idle) {
                handled = Begin(guest, result);
            } else {
                StepQuery(guest, result);
            }
            break;
        case kTopScreenRainWeatherReturn:
            // Undoes the count byte that WeatherCallStep wrote, so the game sees its own value
            // after the call. Returning false lets the game's code at this address run.
            Write8(At(mInput.sceneKey, kCountByte), mInput.gameCount);
            mPhase = TopScreenRainPhase::Idle;
            return false;
        case kTopScreenRainEnqueue:
            handled = Enqueue(guest, result);
            break;
        // Just the splash gate gets here, as ShouldObserve has refused every other address.
        default:
            SplashGate(guest, result);
            break;
    }
    if (handled) {
        Handled(blocks);
    }
    return handled;
}

// Starts an override, or returns false with the guest untouched so that the game makes its own
// weather call. The scene is read once here, and all later steps use that copy.
bool TopScreenRainAdapter::Begin(GuestState& guest, ExecutionResult* result) {
    mRuntime.SetConfig(config);
    const std::uint32_t context = guest.r[4];
    const TopScreenRainInput input = ReadInput(context);
    const TopScreenRainEvaluation evaluation = EvaluateTopScreenRain(mRuntime.Config(), input);
    if (evaluation.override == 0) {
        return false;
    }
    const std::uint32_t sp = guest.r[kRegSp];
    if (sp < kCallerStackFloor || !mMemory->IsWritable(sp - kScratchBytes, kScratchBytes)) {
        throw std::runtime_error("rain native query has no caller stack");
    }
    // Each later step rebuilds the guest from this copy, so registers changed by one call never
    // leak into the next.
    mSaved = guest;
    // Rounded down to the 8-byte stack alignment the ARM calling convention asks for: sp 0x1004
    // gives 0x1000 - 0x40 = 0xFC0.
    mScratch = (sp & ~7u) - kScratchBytes;
    mInput = input;
    mEvaluation = evaluation;
    mStatistics.lastNativeCount = input.gameCount;
    mStatistics.lastCount = evaluation.count;
    if (evaluation.native != 0) {
        mRuntime.PrepareQueries(input);
    }
    // With no queries to run, this goes straight to the weather call within the same visit.
    NextQueryStep(guest, result);
    return true;
}

// Starts the ground query of the first pending point, or the weather call when none is left. It
// takes the front of the list each time, so progress depends on CompleteQuery removing the
// finished point.
void TopScreenRainAdapter::NextQueryStep(GuestState& guest, ExecutionResult* result) {
    const std::span<const TopScreenRainQuery> pending = mRuntime.PendingQueries();
    if (mEvaluation.native == 0 || pending.empty()) {
        WeatherCallStep(guest, result);
        return;
    }
    const TopScreenRainQuery& query = pending.front();
    // Scratch layout: the start point at 0 to 8, the ground query's two output words at 12 and 16,
    // the water query's two at 20 and 24.
    WriteFloat(mScratch + 0, query.startX);
    WriteFloat(mScratch + 4, query.startY);
    WriteFloat(mScratch + 8, query.startZ);
    // Cleared so that an output the query leaves unwritten reads as 0 and not as the previous
    // point's result.
    for (std::uint32_t offset = 12; offset <= 24; offset += 4) {
        Write32(mScratch + offset, 0);
    }
    const std::array<std::uint32_t, 4> arguments = {At(mInput.sceneKey, kRoomWord), mScratch + 12, mScratch + 16,
                                                    mScratch};
    guest = mSaved;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        guest.r[index] = arguments[index];
    }
    // With sp at the scratch base, the called routine's stack frame grows below it and leaves the
    // point and the outputs intact.
    guest.r[kRegSp] = mScratch;
    mPhase = TopScreenRainPhase::GroundQuery;
    ++mStatistics.queries;
    RedirectTopScreenGuestCall(guest, kTopScreenRainWeatherCallSite, kTopScreenRainGroundQuery, result);
}

// Collects the result of the query that just returned: after the ground query it starts the water
// query for the same point, after the water query it hands the finished surface to the runtime and
// moves on.
void TopScreenRainAdapter::StepQuery(GuestState& guest, ExecutionResult* result) {
    // Another guest thread could reach this call site during a query; its registers must not be
    // taken for the query's result.
    if (guest.r[kRegSp] != mScratch || guest.thread_pointer != mSaved.thread_pointer) {
        throw std::runtime_error("rain query re-entry caller does not match");
    }
    if (mPhase == TopScreenRainPhase::WaterQuery) {
        mSurface.waterHit = guest.r[0] != 0 ? 1 : 0;
        mSurface.waterHeight = ReadFloat(mScratch + 20);
        if (!mRuntime.CompleteQuery(mSurface)) {
            throw std::runtime_error("rain query result was rejected");
        }
        NextQueryStep(guest, result);
        return;
    }
    // A fresh surface, so the previous point's water result cannot carry over.
    mSurface = TopScreenRainSurface{};
    // The ground height comes back in the first VFP register, the polygon through the scratch word
    // at 12.
    mSurface.groundHeight = std::bit_cast<float>(guest.vfp[0]);
    mSurface.groundNormal = {0, 1, 0};
    const std::uint32_t polygon = Read32(mScratch + 12);
    // Both conditions are needed: a height of exactly -32000 or a null polygon counts as a miss.
    mSurface.groundHit = (mSurface.groundHeight > -32000.0f && polygon != 0) ? 1 : 0;
    if (polygon != 0) {
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            // Signed halfwords at polygon offsets 10, 12 and 14, which replace the straight-up
            // default above.
            mSurface.groundNormal[axis] = static_cast<std::int16_t>(Read16(At(polygon, kPolygonNormal + 2 * axis)));
        }
    }
    const std::uint32_t context = mInput.sceneKey;
    const std::uint32_t room = At(context, kRoomWord);
    // Copied as raw words, since the water query takes x and z in the first two VFP registers with
    // their bits unchanged.
    const std::uint32_t startX = Read32(mScratch + 0);
    const std::uint32_t startZ = Read32(mScratch + 8);
    guest = mSaved;
    guest.r[0] = context;
    guest.r[1] = room;
    guest.r[2] = mScratch + 20;
    guest.r[3] = mScratch + 24;
    guest.vfp[0] = startX;
    guest.vfp[1] = startZ;
    guest.r[kRegSp] = mScratch;
    mPhase = TopScreenRainPhase::WaterQuery;
    RedirectTopScreenGuestCall(guest, kTopScreenRainWeatherCallSite, kTopScreenRainWaterQuery, result);
}

// Makes the game's weather call by hand from the saved registers, which also moves sp back from
// the scratch area to the caller's stack.
void TopScreenRainAdapter::WeatherCallStep(GuestState& guest, ExecutionResult* result) {
    ++mStatistics.draws;
    if (mEvaluation.native != 0) {
        ++mStatistics.surfaceDraws;
    }
    const std::uint32_t context = mInput.sceneKey;
    // Written after the last query, right before the call that should see it; the return hook
    // restores the game's value.
    Write8(At(context, kCountByte), mEvaluation.count);
    const std::uint32_t stackWord = Read32(At(mSaved.r[kRegSp], kWeatherStackWord));
    const std::uint32_t argument = At(mSaved.r[4], kWeatherArgument);
    guest = mSaved;
    guest.r[2] = stackWord;
    guest.r[0] = mSaved.r[4];
    guest.r[1] = argument;
    // Returning to this address is what triggers the restore in Execute and ends the WeatherCall
    // phase.
    guest.r[kRegLr] = kTopScreenRainWeatherReturn;
    guest.r[kRegPc] = kTopScreenRainWeatherUpdate;
    mPhase = TopScreenRainPhase::WeatherCall;
    FillTopScreenGuestCallAnswer(result, kTopScreenRainWeatherUpdate, kTopScreenRainWeatherCallSite);
}

// Edits or drops one rain instance before the game queues it. The return address tells streaks
// from splashes; a call from elsewhere passes through unchanged.
bool TopScreenRainAdapter::Enqueue(GuestState& guest, ExecutionResult* result) {
    const std::uint32_t caller = guest.r[kRegLr];
    const bool streak = caller == kTopScreenRainStreakCaller;
    if (!streak && caller != kTopScreenRainSplashCaller) {
        return false;
    }
    const std::uint32_t base = guest.r[2];
    // The result is not needed: the call throws if the last of the twelve words, at 11 * 4 = 44,
    // would wrap, which covers the plain additions below.
    At(base, 44);
    std::array<std::uint32_t, 12> words{};
    for (std::uint32_t index = 0; index < words.size(); ++index) {
        words[index] = Read32(base + 4 * index);
    }
    TopScreenRainInstance instance = FromGuest(words);
    const bool keep =
        streak ? mRuntime.TransformStreak(mInput, instance) : mRuntime.TransformSplash(mInput, instance, mXorshift);
    if (keep) {
        ++(streak ? mStatistics.streaksKept : mStatistics.splashesKept);
        const std::array<std::uint32_t, 12> edited = ToGuest(instance);
        for (std::uint32_t index = 0; index < edited.size(); ++index) {
            // Words that did not change are not written. Returning false below then lets the game
            // queue the edited instance.
            if (edited[index] != words[index]) {
                Write32(base + 4 * index, edited[index]);
            }
        }
        return false;
    }
    ++(streak ? mStatistics.streaksDropped : mStatistics.splashesDropped);
    // Jumps to the return address as if the enqueue had already run, so a dropped instance never
    // reaches the game's list.
    guest.r[kRegPc] = caller;
    FillTopScreenGuestCallAnswer(result, caller, kTopScreenRainEnqueue);
    return true;
}

// Stands in for the game's compare and branch at this address, including the two VFP registers and
// the flags it leaves behind. A height of 12 sets N and passes; a height of exactly −1e30 or NaN
// takes the skip path.
void TopScreenRainAdapter::SplashGate(GuestState& guest, ExecutionResult* result) {
    const float height = ReadFloat(At(guest.r[4], kSplashHeight));
    guest.vfp[0] = kMinusHuge;
    guest.vfp[1] = std::bit_cast<std::uint32_t>(height);
    const float minusHuge = std::bit_cast<float>(kMinusHuge);
    // The mask clears just the top four bits, N, Z, C and V, and keeps the rest of the status
    // register.
    guest.cpsr = (guest.cpsr & 0x0FFFFFFFu) | CompareFlags(minusHuge, height);
    const std::uint32_t next = height > minusHuge ? kTopScreenRainSplashGatePass : kTopScreenRainSplashGateSkip;
    guest.r[kRegPc] = next;
    FillTopScreenGuestCallAnswer(result, next, kTopScreenRainSplashGate);
}

TopScreenRainInput TopScreenRainAdapter::ReadInput(std::uint32_t context) const {
    TopScreenRainInput input;
    // The key is also the context's guest address; the query and weather steps compute their field
    // addresses from it.
    input.sceneKey = context;
    input.roomKey = Read32(At(context, kRoomWord));
    input.frameKey = Read32(At(context, kFrameWord));
    input.sourceValid = 1;
    input.gameCount = Read8(At(context, kCountByte));
    const std::uint32_t weather = Read32(At(context, kWeatherPointer));
    input.weatherFlags = weather == 0 ? 256 : Read16(At(weather, kWeatherFlags));
    input.blockingFlag = Read8(At(context, kBlockingByte));
    input.intensity = ReadFloat(At(context, kIntensity));
    const std::uint32_t limitA = Read32(At(context, kLimitAPointer));
    input.limitAPresent = limitA != 0 ? 1 : 0;
    input.limitA = limitA != 0 ? static_cast<std::int32_t>(Read32(At(limitA, kLimitWord))) : 0;
    const std::uint32_t limitB = Read32(At(context, kLimitBPointer));
    input.limitBPresent = limitB != 0 ? 1 : 0;
    input.limitB = limitB != 0 ? static_cast<std::int32_t>(Read32(At(limitB, kLimitWord))) : 0;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        input.eye[axis] = ReadFloat(At(context, kEye + 4 * axis));
        input.target[axis] = ReadFloat(At(context, kTarget + 4 * axis));
        // The cast keeps the sign: 0xFFFF becomes -1, not 65535.
        input.windAngles[axis] = static_cast<std::int16_t>(Read16(At(context, kWindAngles + 2 * axis)));
    }
    const std::uint32_t hero = Read32(At(context, kHeroPointer));
    input.heroHeight = hero != 0 ? ReadFloat(At(hero, kHeroHeight)) : 0.0f;
    input.adult = Read32(kAgeWord) == 0 ? 1 : 0;
    return input;
}

// This and the other accessors turn a failed access into an exception, so no step carries on with
// a made-up 0.
std::uint8_t TopScreenRainAdapter::Read8(std::uint32_t address) const {
    std::uint8_t value = 0;
    if (!mMemory->Read8(address, &value)) {
        throw std::runtime_error("rain byte read failed");
    }
    return value;
}

std::uint16_t TopScreenRainAdapter::Read16(std::uint32_t address) const {
    std::uint16_t value = 0;
    if (!mMemory->Read16(address, &value)) {
        throw std::runtime_error("rain halfword read failed");
    }
    return value;
}

std::uint32_t TopScreenRainAdapter::Read32(std::uint32_t address) const {
    std::uint32_t value = 0;
    if (!mMemory->Read32(address, &value)) {
        throw std::runtime_error("rain word read failed");
    }
    return value;
}

float TopScreenRainAdapter::ReadFloat(std::uint32_t address) const {
    return std::bit_cast<float>(Read32(address));
}

void TopScreenRainAdapter::Write8(std::uint32_t address, std::uint8_t value) {
    if (!mMemory->Write8(address, value)) {
        throw std::runtime_error("rain byte write failed");
    }
}

void TopScreenRainAdapter::Write32(std::uint32_t address, std::uint32_t value) {
    if (!mMemory->Write32(address, value)) {
        throw std::runtime_error("rain word write failed");
    }
}

void TopScreenRainAdapter::WriteFloat(std::uint32_t address, float value) {
    Write32(address, std::bit_cast<std::uint32_t>(value));
}

}  // namespace WexorNativeGame
