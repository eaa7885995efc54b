#pragma once

// Stand-ins for the owners the native block dispatch hands PCs to: each records what it was asked and
// answers as the test set it. The compiled tier records its stop PC and flags and, when a routine
// driver is attached, runs the driver's compiled routine; otherwise it answers `compiledAnswer` with a
// result marked by `compiledResult`. The Game Over preparation sets the route mode the test chose, or
// runs the real preparation and suppression.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/hooks/dispatch/NativeDispatchOwners.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace WexorTestSupport {

class RecordingDispatchOwners : public WexorA32Window::NativeDispatchOwners {
public:
    struct CompiledCall {
        std::uint32_t pc = 0;
        std::uint32_t stopPc = 0;
        bool firstFlag = false;
        bool manual = false;
        bool wholeProgram = false;
        std::size_t filterCount = 0;
    };

    // Answers.
    bool objectBankAnswer = false;
    bool rainAnswer = false;
    bool sourcePortAnswer = false;
    bool typedAnswer = false;
    bool compiledAnswer = true;
    bool massAotAnswer = false;
    bool trueAotAnswer = false;
    bool touchHudGameplay = false;
    wexor::recomp::a32::ExecutionResult ownerResult =
        wexor::recomp::a32::ExecutionResult::Make(wexor::recomp::a32::ExecutionResultKind::Branch, 0x00AA0000);
    wexor::recomp::a32::ExecutionResult compiledResult =
        wexor::recomp::a32::ExecutionResult::Make(wexor::recomp::a32::ExecutionResultKind::Branch, 0x00CC0000);
    GuestRoutineDriver* driver = nullptr;
    std::int32_t routeMode = 0;  // what the Game Over preparation leaves in the route state
    // The Game Over preparation and the pause child suppression run the real functions on guest memory
    // (still recorded); routeMode and the failures are then not used.
    bool realPauseFunctions = false;
    std::optional<std::string> prepareFailure, beginFailure, endFailure;

    // What was asked, in order: "object_bank", "rain", "source_port", "typed", "compiled", "mass_aot",
    // "true_aot", "touch_gameplay", "place_items", "place_action", "prepare", "begin", "end",
    // "composition".
    std::vector<std::string> calls;
    std::vector<CompiledCall> compiledCalls;
    std::vector<WexorNativeGame::TopScreenPauseChildSuppressionSet> suppressionSets;

    bool ObjectBank(WexorNativeGame::ObjectBankExtension&, std::uint32_t pc, wexor::recomp::a32::GuestState&,
                    wexor::recomp::a32::ExecutionResult* result, std::uint32_t* executed) override;
    bool Rain(WexorNativeGame::TopScreenRainAdapter&, std::uint32_t pc, wexor::recomp::a32::GuestState&,
              wexor::recomp::a32::ExecutionResult* result, std::uint32_t* executed) override;
    bool SourcePortBlock(std::uint32_t pc, wexor::recomp::a32::GuestState&,
                         WexorA32Window::NativeCandidateDispatchState&, wexor::recomp::a32::ExecutionResult* result,
                         std::uint32_t* executed) override;
    bool TypedGameplay(std::uint32_t pc, wexor::recomp::a32::GuestState&, WexorNativeGame::NativeA32Memory&,
                       wexor::recomp::a32::ExecutionResult* result, const WexorA32Window::NativeCandidateDispatchState&,
                       std::uint32_t* executed) override;
    bool CompiledFunction(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, WexorNativeGame::NativeA32Memory&,
                          wexor::recomp::a32::ExecutionResult* result, std::uint32_t budget, std::uint32_t* executed,
                          wexor::recomp::a32::BlockEntryCallback, void*, const std::uint32_t* filter,
                          std::size_t filterCount, bool firstFlag, bool manual, bool wholeProgram,
                          std::uint32_t stopPc) override;
    bool MassAot(std::uint32_t pc, wexor::recomp::a32::GuestState&, WexorNativeGame::NativeA32Memory&,
                 wexor::recomp::a32::ExecutionResult* result, std::uint32_t, std::uint32_t* executed,
                 wexor::recomp::a32::BlockEntryCallback, void*, const WexorNativeGame::WexorMassAotPcFilter&,
                 const WexorNativeGame::WexorMassAotPcFilter&, bool) override;
    bool TrueAot(std::uint32_t pc, wexor::recomp::a32::GuestState&, wexor::recomp::a32::MemoryBus&,
                 wexor::recomp::a32::ExecutionResult* result) override;
    bool TouchHudGameplay(SolvaneFrontend::TouchHudBridge&, WexorNativeGame::NativeA32Memory&) override;
    void TouchHudPlaceItems(SolvaneFrontend::TouchHudBridge&, WexorNativeGame::NativeA32Memory&) override;
    void TouchHudPlaceAction(SolvaneFrontend::TouchHudBridge&, WexorNativeGame::NativeA32Memory&) override;
    bool PrepareGameOverDraw(WexorNativeGame::NativeA32Memory&, std::uint32_t,
                             const WexorNativeGame::TopScreenPauseDrawInputs&, bool,
                             WexorNativeGame::TopScreenRendererVisibilityRouteState* routeState,
                             std::string* error) override;
    bool BeginPauseChildSuppression(WexorNativeGame::NativeA32Memory&,
                                    WexorNativeGame::TopScreenPauseChildSuppressionSet set,
                                    WexorNativeGame::TopScreenPauseChildState*, std::string* error) override;
    bool EndPauseChildSuppression(WexorNativeGame::NativeA32Memory&, const WexorNativeGame::TopScreenPauseChildState&,
                                  std::string* error) override;
    void ObserveGameplayComposition(WexorNativeGame::WexorNativeUiLifecycleBridge&) override;

private:
    bool Answer(const char* what, bool answer, wexor::recomp::a32::ExecutionResult* result, std::uint32_t* executed,
                std::uint32_t pc);
};

}  // namespace WexorTestSupport
