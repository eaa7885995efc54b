/*
 * Hands each call on to the object or free function that does the work, so no decision about a
 * guest PC is taken at this level. The hook callbacks come in through a NativeDispatchOwners
 * reference, and since the methods are virtual, a derived class can replace a single one and keep
 * the rest. Results pass back untouched, which lets a caller try another route after a false. The
 * class holds no data, so the one instance at the end can serve callers that name no owners of
 * their own.
 */
#include "game/hooks/dispatch/NativeDispatchOwners.h"

#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/dispatch/TopScreenUiSourcePortBlocks.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"

namespace WexorA32Window {

using namespace WexorNativeGame;
using wexor::recomp::a32::BlockEntryCallback;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;

bool NativeDispatchOwners::ObjectBank(ObjectBankExtension& bank, std::uint32_t pc, GuestState& guest,
                                      ExecutionResult* result, std::uint32_t* executed) {
    return bank.Execute(pc, guest, result, executed);
}

bool NativeDispatchOwners::Rain(TopScreenRainAdapter& rain, std::uint32_t pc, GuestState& guest,
                                ExecutionResult* result, std::uint32_t* executed) {
    return rain.Execute(pc, guest, result, executed);
}

bool NativeDispatchOwners::SourcePortBlock(std::uint32_t pc, GuestState& guest, NativeCandidateDispatchState& state,
                                           ExecutionResult* result, std::uint32_t* executed) {
    // The state goes on as a mutable reference, so a block can carry progress from one guest visit
    // to the next, as the staged free camera does with its phase.
    return ExecuteTopScreenUiSourcePortBlock(pc, guest, state, result, executed);
}

bool NativeDispatchOwners::TypedGameplay(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                         ExecutionResult* result, const NativeCandidateDispatchState& state,
                                         std::uint32_t* executed) {
    // Only the typed gameplay context is taken from the state, and the state is const here, so
    // this route cannot move the dispatch counters or the observed-entry marker through it.
    return ExecuteWexorTypedGameplay(pc, guest, memory, result, state.typedGameplayContext, executed);
}

bool NativeDispatchOwners::CompiledFunction(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                            ExecutionResult* result, std::uint32_t budget, std::uint32_t* executed,
                                            BlockEntryCallback blockEntryCallback, void* blockEntryUser,
                                            const std::uint32_t* filter, std::size_t filterCount, bool firstFlag,
                                            bool manualCompiledFunctions, bool wholeProgram, std::uint32_t stopPc) {
    // `stopPc` bounds the run: the touch HUD hook passes the guest's r14 to regain control at the
    // return address, and the other hook routes pass 0. `filter` and `filterCount` describe one
    // array and must change together.
    return ExecuteWexorCompiledFunction(pc, guest, memory, result, budget, executed, blockEntryCallback, blockEntryUser,
                                        filter, filterCount, firstFlag, manualCompiledFunctions, wholeProgram, stopPc);
}

bool NativeDispatchOwners::MassAot(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                   ExecutionResult* result, std::uint32_t budget, std::uint32_t* executed,
                                   BlockEntryCallback blockEntryCallback, void* blockEntryUser,
                                   const WexorMassAotPcFilter& filter, const WexorMassAotPcFilter& secondaryFilter,
                                   bool firstFlag) {
    // Takes no stop address, unlike CompiledFunction, so a caller that has to act right after a
    // guest function returns cannot ask for that here.
    return ExecuteWexorMassAot(pc, guest, memory, result, budget, executed, blockEntryCallback, blockEntryUser, filter,
                               secondaryFilter, firstFlag);
}

bool NativeDispatchOwners::TrueAot(std::uint32_t pc, GuestState& guest, wexor::recomp::a32::MemoryBus& bus,
                                   ExecutionResult* result) {
    // Works on the general memory bus and has no `executed` parameter, so the caller gets no block
    // count from this route.
    return ExecuteWexorTrueAotBlock(pc, guest, bus, result, nullptr);
}

bool NativeDispatchOwners::TouchHudGameplay(SolvaneFrontend::TouchHudBridge& hud, NativeA32Memory& memory) {
    // The hook asks this only when r0 is nonzero; a false leaves the HUD marked as not live, and a
    // true still depends on valid anchors.
    return hud.Gameplay(memory);
}

void NativeDispatchOwners::TouchHudPlaceItems(SolvaneFrontend::TouchHudBridge& hud, NativeA32Memory& memory) {
    hud.PlaceItems(memory);
}

void NativeDispatchOwners::TouchHudPlaceAction(SolvaneFrontend::TouchHudBridge& hud, NativeA32Memory& memory) {
    hud.PlaceAction(memory);
}

bool NativeDispatchOwners::PrepareGameOverDraw(NativeA32Memory& memory, std::uint32_t controller,
                                               const TopScreenPauseDrawInputs& inputs, bool touchLatch,
                                               TopScreenRendererVisibilityRouteState* routeState, std::string* error) {
    return PrepareTopScreenGameOverDraw(memory, controller, inputs, touchLatch, routeState, error);
}

bool NativeDispatchOwners::BeginPauseChildSuppression(NativeA32Memory& memory, TopScreenPauseChildSuppressionSet set,
                                                      TopScreenPauseChildState* childState, std::string* error) {
    // `childState` is an output here and the const input of EndPauseChildSuppression, so the
    // caller has to keep the same record between the two calls.
    return BeginTopScreenPauseChildSuppression(memory, set, childState, error);
}

bool NativeDispatchOwners::EndPauseChildSuppression(NativeA32Memory& memory, const TopScreenPauseChildState& childState,
                                                    std::string* error) {
    return EndTopScreenPauseChildSuppression(memory, childState, error);
}

void NativeDispatchOwners::ObserveGameplayComposition(WexorNativeUiLifecycleBridge& bridge) {
    bridge.ObserveGameplayComposition();
}

NativeDispatchOwners& ProductDispatchOwners() {
    // Constructed on the first call, and C++ guarantees a single construction even when threads
    // race for it. The reference outlives that call, so Owners() can hand it out whenever
    // `state.owners` is null.
    static NativeDispatchOwners owners;
    return owners;
}

}  // namespace WexorA32Window
