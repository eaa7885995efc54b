// The general candidate chain: the order of its tiers, the fallback when none takes a PC, the 1-in-64
// timing samples and their buckets, and the run-summary keys of the dispatch counters.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/RecordingDispatchOwners.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;
using WexorA32Window::ExecuteNativeCandidate;
using WexorA32Window::NativeCandidateDispatchState;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::RecordingDispatchOwners;

// Drives the general candidate chain one PC at a time against recording owners, which note each
// tier that is asked and answer as the test tells them. The tests switch tiers on through the
// shared state and choose the answers through the owners, so "not asked" and "asked but declined"
// stay distinguishable. The object bank and the rain adapter are real objects over the guest
// image, but they take part only once a test puts their pointers into the state. Counters live in
// that state and keep adding up over the calls of one test.
class NativeCandidateChain : public ::testing::Test {
protected:
    // Both objects take the image's memory here, so the image has to be declared before them:
    // members are initialised in declaration order, not in the order of this list.
    NativeCandidateChain() : objectBank(image.Memory()), rain(image.Memory()) {
        state.memory = &image.Memory();
        state.owners = &owners;
        // The recording owners accept compiled runs by default; without this line a test that
        // enables the compiled tier would have every PC taken there.
        owners.compiledAnswer = false;
    }

    bool Call(std::uint32_t pc) {
        // The result starts as a recognisable Wait, so a call that writes nothing cannot pass for
        // one that produced the expected result.
        result = ExecutionResult::Make(ExecutionResultKind::Wait, 0xDEAD0000);
        executed = 0;
        return ExecuteNativeCandidate(pc, guest, image.Memory(), &result, 1000, &executed, &state);
    }

    GuestImageBuilder image;
    WexorNativeGame::ObjectBankExtension objectBank;
    WexorNativeGame::TopScreenRainAdapter rain;
    RecordingDispatchOwners owners;
    NativeCandidateDispatchState state;
    GuestState guest{};
    ExecutionResult result;
    std::uint32_t executed = 0;
};

TEST_F(NativeCandidateChain, WithEveryTierOffAPcGetsTheWholeProgramFallback) {
    // The chain returns true even though no tier took the PC: the fallback is itself an answer,
    // and a caller has to look at the result's kind to tell it from a handled block.
    EXPECT_TRUE(Call(0x00123450));
    EXPECT_EQ(result.kind, ExecutionResultKind::Fallback);
    EXPECT_EQ(result.pc, 0x00123450u);
    EXPECT_EQ(result.reason, FallbackReason::UnsupportedOperation);
    EXPECT_EQ(result.detail, 0x57414F54u);
    EXPECT_EQ(executed, 1u);
    EXPECT_TRUE(owners.calls.empty());
    EXPECT_EQ(state.candidateCalls, 0u);  // timing samples are off
}

// The object bank, rain and source-port answers stay false in each case, so those three appear at
// the head of each list and the PC falls through to the tier under test.
TEST_F(NativeCandidateChain, TiersAreAskedInOrderUntilOneTakesThePc) {
    struct Case {
        const char* name;
        bool typed, compiled, massAot, trueAot;  // which tiers answer true
        std::vector<std::string> calls;
        bool fallback;
    };
    const Case cases[] = {
        {"typed first", true, true, true, true, {"object_bank", "rain", "source_port", "typed"}, false},
        {"compiled after typed",
         false,
         true,
         true,
         true,
         {"object_bank", "rain", "source_port", "typed", "compiled"},
         false},
        {"mass-AOT after compiled",
         false,
         false,
         true,
         true,
         {"object_bank", "rain", "source_port", "typed", "compiled", "mass_aot"},
         false},
        {"true-AOT last",
         false,
         false,
         false,
         true,
         {"object_bank", "rain", "source_port", "typed", "compiled", "mass_aot", "true_aot"},
         false},
        {"nobody",
         false,
         false,
         false,
         false,
         {"object_bank", "rain", "source_port", "typed", "compiled", "mass_aot", "true_aot"},
         true},
    };
    // All tiers are on for the whole table; only the owners' answers change from case to case.
    state.objectBank = &objectBank;
    state.rainAdapter = &rain;
    state.topScreen = true;
    state.typedGameplayDispatchActive = true;
    state.compiledFunctions = true;
    // Set explicitly, so that the manual flag checked below is seen to come from the state; the
    // product hook's compiled runs carry true there.
    state.manualCompiledFunctions = false;
    state.wholeAotEnabled = true;
    state.massAot = true;
    state.trueAot = true;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Fresh owners drop the calls and answers of the previous case, which would otherwise pile
        // up in the lists compared below.
        owners = RecordingDispatchOwners{};
        owners.typedAnswer = test.typed;
        owners.compiledAnswer = test.compiled;
        owners.massAotAnswer = test.massAot;
        owners.trueAotAnswer = test.trueAot;
        EXPECT_TRUE(Call(0x00200000));
        EXPECT_EQ(owners.calls, test.calls);
        EXPECT_EQ(result.kind == ExecutionResultKind::Fallback, test.fallback);
        // Empty for "typed first", where the compiled tier is not reached; the other cases record
        // a compiled run whether it was accepted or declined.
        for (const RecordingDispatchOwners::CompiledCall& compiled : owners.compiledCalls) {
            EXPECT_EQ(compiled.stopPc, 0u);
            EXPECT_TRUE(compiled.firstFlag);
            EXPECT_FALSE(compiled.manual);  // the state's switch
            EXPECT_TRUE(compiled.wholeProgram);
        }
    }

    // A tier that is off is not asked.
    owners = RecordingDispatchOwners{};
    owners.compiledAnswer = true;
    state.typedGameplayDispatchActive = false;
    state.topScreen = false;
    EXPECT_TRUE(Call(0x00200000));
    // source_port and typed drop out because they are off. mass_aot and true_aot are still on, yet
    // are missing because compiled took the PC first.
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"object_bank", "rain", "compiled"}));
}

TEST_F(NativeCandidateChain, ExactlyOneCallInEverySixtyFourConsecutiveCallsIsSampled) {
    state.runtimeProfiling = true;
    // The sampler starts from a fixed state, so the position of the samples is the same in each
    // run of the test.
    ASSERT_EQ(state.samplerState, 0xA32C0DE1u);
    constexpr int kCalls = 64 * 20;
    std::vector<int> sampled;
    for (int i = 0; i < kCalls; ++i) {
        const std::uint64_t before = state.candidateSamples;
        ASSERT_TRUE(Call(0x00200000));
        // The counter's growth over one call: 1 when that call was sampled, 0 when it was not.
        sampled.push_back(static_cast<int>(state.candidateSamples - before));
    }
    // The window slides by one call, not by 64, which gives 1217 overlapping windows. That pins
    // the spacing as well as the rate: if call 10 is sampled, the next sample must be call 74,
    // since a nearer one would put two into a window and a later one would leave a window with
    // none.
    for (int start = 0; start + 64 <= kCalls; ++start) {
        int inWindow = 0;
        for (int i = start; i < start + 64; ++i) {
            inWindow += sampled[i];
        }
        ASSERT_EQ(inWindow, 1) << "window starting at call " << start;
    }
    EXPECT_EQ(state.candidateCalls, static_cast<std::uint64_t>(kCalls));
    // 1280 calls at one in 64.
    EXPECT_EQ(state.candidateSamples, 20u);
    EXPECT_EQ(state.unhandledSamples, 20u);  // no tier took the PC
    EXPECT_EQ(state.compiledSamples + state.typedGameplaySamples + state.trueAotSamples, 0u);
}

TEST_F(NativeCandidateChain, ObjectBankAndRainHitsAreCountedButNeverSampled) {
    state.runtimeProfiling = true;
    state.objectBank = &objectBank;
    state.rainAdapter = &rain;
    for (const bool objectBankHit : {true, false}) {
        SCOPED_TRACE(objectBankHit ? "object bank" : "rain");
        // The pointers set above turn both tiers on, while the hit itself is the owner's answer;
        // that is why the same PC can serve the rain round too.
        owners.objectBankAnswer = objectBankHit;
        owners.rainAnswer = !objectBankHit;
        const std::uint64_t calls = state.candidateCalls;
        // 200 consecutive calls hold at least three sampling points, so a tier that did take part
        // in sampling could not slip through by luck.
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(Call(0x164BC8));
        }
        // The state carries over between the rounds: the count goes from 0 to 200 and then to 400.
        EXPECT_EQ(state.candidateCalls, calls + 200);
        EXPECT_EQ(state.candidateSamples, 0u);
        EXPECT_EQ(result.detail, 0x164BC8u);  // the owner's result stands
    }
}

TEST_F(NativeCandidateChain, SampledCallsLandInTheBucketOfTheTierThatTookThem) {
    state.runtimeProfiling = true;
    state.topScreen = true;
    state.typedGameplayDispatchActive = true;
    state.compiledFunctions = true;
    state.trueAot = true;
    struct Case {
        const char* name;
        bool sourcePort, typed, compiled, trueAot;
        // A pointer to the counter's member lets one loop check a different bucket for each case.
        std::uint64_t NativeCandidateDispatchState::*bucket;
    };
    // The source port has no bucket of its own: its samples land in unhandledSamples, the same one
    // used when nobody takes the PC.
    const Case cases[] = {
        {"source port", true, false, false, false, &NativeCandidateDispatchState::unhandledSamples},
        {"typed", false, true, false, false, &NativeCandidateDispatchState::typedGameplaySamples},
        {"compiled", false, false, true, false, &NativeCandidateDispatchState::compiledSamples},
        {"true-AOT", false, false, false, true, &NativeCandidateDispatchState::trueAotSamples},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        owners.sourcePortAnswer = test.sourcePort;
        owners.typedAnswer = test.typed;
        owners.compiledAnswer = test.compiled;
        owners.trueAotAnswer = test.trueAot;
        const std::uint64_t before = state.*test.bucket;
        const std::uint64_t samples = state.candidateSamples;
        // 64 consecutive calls contain exactly one sample wherever the previous case left the
        // sampler, so the state needs no reset and the checks compare against the values read
        // before the loop.
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(Call(0x2E278C));
        }
        EXPECT_EQ(state.candidateSamples, samples + 1);
        EXPECT_EQ(state.*test.bucket, before + 1);
    }
    // The source-port tier counts its blocks as the product hook does.
    EXPECT_EQ(state.sourcePortCalls, 64u);
    // Only the first case adds to these two counters. In the other three the source-port tier is
    // asked as well but declines, and a declined block is not counted.
    EXPECT_EQ(state.lowerCompositionSkips, 64u);
}

TEST(NativeCandidateDispatchSummary, NamesEverySixteenCountersAndEstimatesSecondsFromOneCallIn64) {
    NativeCandidateDispatchState state;
    state.candidateCalls = 1;
    state.candidateSamples = 2;
    state.typedGameplaySamples = 3;
    state.typedGameplayNanoseconds = 1000000000;
    // compiledSamples stays 0 here, so the 32.0 expected below shows that the estimate scales the
    // measured time alone and does not depend on the sample count.
    state.compiledNanoseconds = 500000000;
    state.cameraActiveCalls = 16;
    const auto summary = WexorA32Window::NativeCandidateDispatchSummary(state);
    std::vector<std::string> keys;
    for (const auto& entry : summary) {
        keys.emplace_back(entry.key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "candidate_calls", "candidate_samples", "typed_gameplay_samples", "typed_gameplay_estimated_seconds",
                  "compiled_samples", "compiled_estimated_seconds", "true_aot_samples", "true_aot_estimated_seconds",
                  "unhandled_samples", "unhandled_estimated_seconds", "topscreen_source_port_calls",
                  "topscreen_title_logo_fade_hold_calls", "topscreen_lower_composition_skips",
                  "topscreen_camera_normal1_calls", "topscreen_camera_update_calls", "topscreen_camera_active_calls"}));
    // std::get throws when the variant holds another type, so these lines also check that counts
    // are stored as integers and estimates as doubles.
    EXPECT_EQ(std::get<std::uint64_t>(summary[0].value), 1u);
    EXPECT_EQ(std::get<std::uint64_t>(summary[2].value), 3u);
    // 1000000000 ns is 1 s of sampled time, and times 64 gives 64.0; the compiled tier's 0.5 s
    // gives 32.0 in the same way.
    EXPECT_DOUBLE_EQ(std::get<double>(summary[3].value), 64.0);
    EXPECT_DOUBLE_EQ(std::get<double>(summary[5].value), 32.0);
    EXPECT_EQ(std::get<std::uint64_t>(summary[15].value), 16u);
}

}  // namespace
