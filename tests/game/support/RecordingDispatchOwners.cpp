/*
 * Stands in for the dispatch owners by writing a name to one shared list, calls, before anything
 * is answered, so a test can check the order across all owners. Most block owners go through
 * Answer, which gives out one common result; the compiled tier has its own result and can hand the
 * PC to a routine driver instead. The Game Over and pause steps either succeed or fail as preset,
 * or pass on to the base class and its real functions. The preset answers are plain fields read at
 * call time, so a test can change them between calls.
 */
#include "tests/game/support/RecordingDispatchOwners.h"

namespace WexorTestSupport {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;

// A refusal is recorded too, but leaves result and executed untouched, so the dispatch can go on
// to another owner with them as they were.
bool RecordingDispatchOwners::Answer(const char* what, bool answer, ExecutionResult* result, std::uint32_t* executed,
                                     std::uint32_t pc) {
    calls.emplace_back(what);
    if (answer) {
        *result = ownerResult;
        // The owners share one ownerResult, so the PC is stamped on the copy: an accepted
        // 0x00100000 yields a branch to 0x00AA0000 with detail 0x00100000. ownerResult itself
        // stays unchanged.
        result->detail = pc;
        if (executed != nullptr) {
            *executed = 1;
        }
    }
    return answer;
}

bool RecordingDispatchOwners::ObjectBank(ObjectBankExtension&, std::uint32_t pc, GuestState&, ExecutionResult* result,
                                         std::uint32_t* executed) {
    return Answer("object_bank", objectBankAnswer, result, executed, pc);
}

bool RecordingDispatchOwners::Rain(TopScreenRainAdapter&, std::uint32_t pc, GuestState&, ExecutionResult* result,
                                   std::uint32_t* executed) {
    return Answer("rain", rainAnswer, result, executed, pc);
}

bool RecordingDispatchOwners::SourcePortBlock(std::uint32_t pc, GuestState&,
                                              WexorA32Window::NativeCandidateDispatchState&, ExecutionResult* result,
                                              std::uint32_t* executed) {
    return Answer("source_port", sourcePortAnswer, result, executed, pc);
}

bool RecordingDispatchOwners::TypedGameplay(std::uint32_t pc, GuestState&, NativeA32Memory&, ExecutionResult* result,
                                            const WexorA32Window::NativeCandidateDispatchState&,
                                            std::uint32_t* executed) {
    return Answer("typed", typedAnswer, result, executed, pc);
}

// The call's details go to compiledCalls whether or not the call is then accepted, so its entries
// match the "compiled" entries in calls one to one.
bool RecordingDispatchOwners::CompiledFunction(std::uint32_t pc, GuestState& guest, NativeA32Memory&,
                                               ExecutionResult* result, std::uint32_t, std::uint32_t* executed,
                                               wexor::recomp::a32::BlockEntryCallback, void*, const std::uint32_t*,
                                               std::size_t filterCount, bool firstFlag, bool manual, bool wholeProgram,
                                               std::uint32_t stopPc) {
    calls.emplace_back("compiled");
    compiledCalls.push_back({pc, stopPc, firstFlag, manual, wholeProgram, filterCount});
    // An attached driver takes over completely: compiledAnswer and compiledResult are ignored, and
    // a PC without a compiled routine is refused.
    if (driver != nullptr) {
        return driver->RunAsCompiled(pc, guest, result, executed);
    }
    // Unlike in Answer, the detail is not stamped with the PC; compiledResult arrives exactly as
    // the test set it.
    if (compiledAnswer) {
        *result = compiledResult;
        if (executed != nullptr) {
            *executed = 1;
        }
    }
    return compiledAnswer;
}

bool RecordingDispatchOwners::MassAot(std::uint32_t pc, GuestState&, NativeA32Memory&, ExecutionResult* result,
                                      std::uint32_t, std::uint32_t* executed, wexor::recomp::a32::BlockEntryCallback,
                                      void*, const WexorMassAotPcFilter&, const WexorMassAotPcFilter&, bool) {
    return Answer("mass_aot", massAotAnswer, result, executed, pc);
}

// This owner has no count of executed blocks to fill in, hence the null pointer, which Answer
// checks for.
bool RecordingDispatchOwners::TrueAot(std::uint32_t pc, GuestState&, wexor::recomp::a32::MemoryBus&,
                                      ExecutionResult* result) {
    return Answer("true_aot", trueAotAnswer, result, nullptr, pc);
}

bool RecordingDispatchOwners::TouchHudGameplay(SolvaneFrontend::TouchHudBridge&, NativeA32Memory&) {
    calls.emplace_back("touch_gameplay");
    return touchHudGameplay;
}

void RecordingDispatchOwners::TouchHudPlaceItems(SolvaneFrontend::TouchHudBridge&, NativeA32Memory&) {
    calls.emplace_back("place_items");
}

void RecordingDispatchOwners::TouchHudPlaceAction(SolvaneFrontend::TouchHudBridge&, NativeA32Memory&) {
    calls.emplace_back("place_action");
}

bool RecordingDispatchOwners::PrepareGameOverDraw(NativeA32Memory& memory, std::uint32_t controller,
                                                  const TopScreenPauseDrawInputs& inputs, bool touchLatch,
                                                  TopScreenRendererVisibilityRouteState* routeState,
                                                  std::string* error) {
    calls.emplace_back("prepare");
    // The step is recorded before this branch, so the order in calls reads the same with real and
    // preset functions.
    if (realPauseFunctions) {
        return NativeDispatchOwners::PrepareGameOverDraw(memory, controller, inputs, touchLatch, routeState, error);
    }
    // An engaged optional means failure even when its text is empty. The route state is left as it
    // was, and error must not be null.
    if (prepareFailure) {
        *error = *prepareFailure;
        return false;
    }
    // Only this field is written; the rest of the route state keeps what the caller put there.
    routeState->fade_step = routeMode;
    return true;
}

bool RecordingDispatchOwners::BeginPauseChildSuppression(NativeA32Memory& memory, TopScreenPauseChildSuppressionSet set,
                                                         TopScreenPauseChildState* childState, std::string* error) {
    calls.emplace_back("begin");
    // Logged ahead of the outcome, so a set whose suppression fails is listed as well.
    suppressionSets.push_back(set);
    if (realPauseFunctions) {
        return NativeDispatchOwners::BeginPauseChildSuppression(memory, set, childState, error);
    }
    if (beginFailure) {
        *error = *beginFailure;
        return false;
    }
    // A preset success writes neither guest memory nor childState, so the caller's child state
    // stays as it was passed in.
    return true;
}

// Fails independently of the begin step: with only endFailure set, suppression starts normally and
// the error appears when it is undone.
bool RecordingDispatchOwners::EndPauseChildSuppression(NativeA32Memory& memory,
                                                       const TopScreenPauseChildState& childState, std::string* error) {
    calls.emplace_back("end");
    if (realPauseFunctions) {
        return NativeDispatchOwners::EndPauseChildSuppression(memory, childState, error);
    }
    if (endFailure) {
        *error = *endFailure;
        return false;
    }
    return true;
}

void RecordingDispatchOwners::ObserveGameplayComposition(WexorNativeUiLifecycleBridge&) {
    calls.emplace_back("composition");
}

}  // namespace WexorTestSupport
