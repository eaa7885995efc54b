/*
 * Offers a guest PC to one native tier after another and fills in a fallback result when none
 * takes it. The object bank and the rain adapter come first and return directly; RunTiers tries
 * the rest in a fixed order and reports which one ran. That report picks the counters a timing
 * sample is added to. Switches, owners and counters all live in the NativeCandidateDispatchState
 * passed as `user`.
 */
#include <chrono>

#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/hooks/dispatch/NativeDispatchSteps.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"

namespace WexorA32Window {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

namespace {

enum class CandidateTier { None, SourcePort, Typed, Compiled, TrueAot };

// One call in 64 by a linear congruential generator whose low six bits run through all 64 values.
bool DrawSample(NativeCandidateDispatchState& state) {
    // Unsigned overflow is intended. The multiplier is 1 modulo 4 and the increment is odd, so the
    // low six bits reach zero exactly once in any 64 consecutive draws. Changing either constant
    // may break that rate, on which the estimated seconds depend.
    state.samplerState = state.samplerState * 1664525u + 1013904223u;
    return (state.samplerState & 63u) == 0;
}

// The first tier that accepts the PC ends the search, so the order decides who wins when several
// could run it. Without `memory` only the true-AOT tier remains, since it works through the bus.
CandidateTier RunTiers(NativeCandidateDispatchState& state, std::uint32_t pc, GuestState& guest, MemoryBus& bus,
                       ExecutionResult* result, std::uint32_t budget, std::uint32_t* executed) {
    NativeDispatchOwners& owners = Owners(state);
    WexorNativeGame::NativeA32Memory* memory = state.memory;
    if (state.topScreen && memory != nullptr && owners.SourcePortBlock(pc, guest, state, result, executed)) {
        CountHandledSourcePortBlock(state, pc);
        return CandidateTier::SourcePort;
    }
    if (state.typedGameplayDispatchActive && memory != nullptr &&
        owners.TypedGameplay(pc, guest, *memory, result, state, executed)) {
        return CandidateTier::Typed;
    }
    if (state.compiledFunctions && memory != nullptr &&
        owners.CompiledFunction(pc, guest, *memory, result, budget, executed, state.blockEntryCallback,
                                state.blockEntryUser, state.nativeHookFilter.data(), state.nativeHookFilter.size(),
                                true, state.manualCompiledFunctions, state.wholeAotEnabled, 0)) {
        return CandidateTier::Compiled;
    }
    if (state.massAot && memory != nullptr &&
        owners.MassAot(pc, guest, *memory, result, budget, executed, state.blockEntryCallback, state.blockEntryUser,
                       state.massAotHookFilter, state.massAotNativeSiteFilter, true)) {
        // Mass-AOT blocks are reported as Compiled, so both tiers share one pair of timing
        // counters.
        return CandidateTier::Compiled;
    }
    if (state.trueAot && owners.TrueAot(pc, guest, bus, result)) {
        return CandidateTier::TrueAot;
    }
    return CandidateTier::None;
}

void RecordSample(NativeCandidateDispatchState& state, CandidateTier tier, std::uint64_t nanoseconds) {
    ++state.candidateSamples;
    switch (tier) {
        case CandidateTier::Typed:
            ++state.typedGameplaySamples;
            state.typedGameplayNanoseconds += nanoseconds;
            break;
        case CandidateTier::Compiled:
            ++state.compiledSamples;
            state.compiledNanoseconds += nanoseconds;
            break;
        case CandidateTier::TrueAot:
            ++state.trueAotSamples;
            state.trueAotNanoseconds += nanoseconds;
            break;
        // Takes SourcePort as well as None, so the unhandled sums also contain the time of
        // source-port blocks.
        default:
            ++state.unhandledSamples;
            state.unhandledNanoseconds += nanoseconds;
            break;
    }
}

}  // namespace

bool ExecuteNativeCandidate(std::uint32_t pc, GuestState& guest, MemoryBus& bus, ExecutionResult* result,
                            std::uint32_t budget, std::uint32_t* executed, void* user) {
    // The one case that declines: without a state there is no tier to ask, and without a result
    // nowhere to put an answer.
    if (user == nullptr || result == nullptr) {
        return false;
    }
    NativeCandidateDispatchState& state = *static_cast<NativeCandidateDispatchState*>(user);
    NativeDispatchOwners& owners = Owners(state);
    bool sampled = false;
    std::chrono::steady_clock::time_point start;
    // The generator advances only while profiling, so each counted call matches one draw.
    if (state.runtimeProfiling) {
        ++state.candidateCalls;
        sampled = DrawSample(state);
        if (sampled) {
            start = std::chrono::steady_clock::now();
        }
    }
    // A PC taken here or by the rain adapter returns before RecordSample. It counts as a call, but
    // a sample drawn for it is dropped.
    if (state.objectBank != nullptr && owners.ObjectBank(*state.objectBank, pc, guest, result, executed)) {
        return true;
    }
    if (state.rainAdapter != nullptr && owners.Rain(*state.rainAdapter, pc, guest, result, executed)) {
        return true;
    }
    const CandidateTier tier = RunTiers(state, pc, guest, bus, result, budget, executed);
    if (sampled) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        RecordSample(state, tier,
                     static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    }
    // The fallback is still a filled-in result, so the function returns true and reports one
    // executed unit if the caller asked for the count.
    if (tier == CandidateTier::None) {
        *result = ExecutionResult::Make(ExecutionResultKind::Fallback, pc, WexorNativeGame::kWholeAotFallbackTag,
                                        FallbackReason::UnsupportedOperation);
        if (executed != nullptr) {
            *executed = 1;
        }
    }
    return true;
}

}  // namespace WexorA32Window
