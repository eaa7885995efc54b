#pragma once

// Whom the native-block callbacks hand a guest PC to: the object-bank extension, the rain adapter, the
// single-screen source-port blocks, the touch HUD bridge, the Game Over preparation and its pause child
// suppression, the UI lifecycle bridge and the execution tiers. The product's owners call exactly those;
// a test puts recording stand-ins in their place (NativeCandidateDispatchState::owners), so that what the
// callbacks decide can be checked apart from what the owners do. Every member has the owner's own
// contract: true means the owner handled the PC and filled `result`.

#include <cstdint>
#include <string>

#include "game/topscreen/pause/TopScreenGameOverDraw.h"
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"
#include "runtime/guest/process/GuestCallbacks.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace WexorNativeGame {
class NativeA32Memory;
class ObjectBankExtension;
class TopScreenRainAdapter;
class WexorNativeUiLifecycleBridge;
}  // namespace WexorNativeGame

namespace SolvaneFrontend {
class TouchHudBridge;
}

namespace WexorA32Window {

struct NativeCandidateDispatchState;

class NativeDispatchOwners {
public:
    virtual ~NativeDispatchOwners() = default;

    virtual bool ObjectBank(WexorNativeGame::ObjectBankExtension& bank, std::uint32_t pc,
                            wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                            std::uint32_t* executed);
    virtual bool Rain(WexorNativeGame::TopScreenRainAdapter& rain, std::uint32_t pc,
                      wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                      std::uint32_t* executed);
    virtual bool SourcePortBlock(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                 NativeCandidateDispatchState& state, wexor::recomp::a32::ExecutionResult* result,
                                 std::uint32_t* executed);
    virtual bool TypedGameplay(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                               WexorNativeGame::NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result,
                               const NativeCandidateDispatchState& state, std::uint32_t* executed);
    virtual bool CompiledFunction(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                  WexorNativeGame::NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result,
                                  std::uint32_t budget, std::uint32_t* executed,
                                  wexor::recomp::a32::BlockEntryCallback blockEntryCallback, void* blockEntryUser,
                                  const std::uint32_t* filter, std::size_t filterCount, bool firstFlag,
                                  bool manualCompiledFunctions, bool wholeProgram, std::uint32_t stopPc);
    virtual bool MassAot(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                         WexorNativeGame::NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result,
                         std::uint32_t budget, std::uint32_t* executed,
                         wexor::recomp::a32::BlockEntryCallback blockEntryCallback, void* blockEntryUser,
                         const WexorNativeGame::WexorMassAotPcFilter& filter,
                         const WexorNativeGame::WexorMassAotPcFilter& secondaryFilter, bool firstFlag);
    virtual bool TrueAot(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::MemoryBus& bus,
                         wexor::recomp::a32::ExecutionResult* result);

    virtual bool TouchHudGameplay(SolvaneFrontend::TouchHudBridge& hud, WexorNativeGame::NativeA32Memory& memory);
    virtual void TouchHudPlaceItems(SolvaneFrontend::TouchHudBridge& hud, WexorNativeGame::NativeA32Memory& memory);
    virtual void TouchHudPlaceAction(SolvaneFrontend::TouchHudBridge& hud, WexorNativeGame::NativeA32Memory& memory);

    virtual bool PrepareGameOverDraw(WexorNativeGame::NativeA32Memory& memory, std::uint32_t controller,
                                     const WexorNativeGame::TopScreenPauseDrawInputs& inputs, bool touchLatch,
                                     WexorNativeGame::TopScreenRendererVisibilityRouteState* routeState,
                                     std::string* error);
    virtual bool BeginPauseChildSuppression(WexorNativeGame::NativeA32Memory& memory,
                                            WexorNativeGame::TopScreenPauseChildSuppressionSet set,
                                            WexorNativeGame::TopScreenPauseChildState* childState, std::string* error);
    virtual bool EndPauseChildSuppression(WexorNativeGame::NativeA32Memory& memory,
                                          const WexorNativeGame::TopScreenPauseChildState& childState,
                                          std::string* error);

    virtual void ObserveGameplayComposition(WexorNativeGame::WexorNativeUiLifecycleBridge& bridge);
};

// The product's owners; stateless, shared by every dispatch state.
NativeDispatchOwners& ProductDispatchOwners();

}  // namespace WexorA32Window
