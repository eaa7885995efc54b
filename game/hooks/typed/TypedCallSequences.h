#pragma once

// Short guest functions, or the straight-line pieces of one between its calls, run natively exactly as the
// guest code runs them. Where the guest calls other code, the piece sets R14 to the next piece (itself an
// entry here) and enters the callee. The audio request callback, the pause UI alpha and the dyna
// interaction reset are transactional (TypedStepPlan); the others test every target writable and then
// write directly.
//
// Each returns a small code that the typed gameplay dispatcher turns into counters; 0 means a null result
// or a PC that is not the replacement's, with nothing changed.

#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// 1 reference-acquire dispatch, 2 status-query dispatch, 3 reference-cleanup dispatch, 4 callback return,
// 5 decline, 6 read failure, 7 write failure.
int ExecuteWexorTypedAudioRequestCallback(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                          NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result,
                                          std::uint32_t* blocks);

// 1 pause-state dispatch, 2 first-step dispatch, 3 tail-step dispatch, 4 return, 5 decline, 6 read
// failure, 7 write failure.
int ExecuteWexorTypedPauseUiAlpha(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                  wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

// 1 match, 2 miss, 3 read failure, 4 write failure.
int ExecuteWexorTypedDynaInteractionReset(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                          wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

// 1 main dispatch, 2 return, 3 read failure, 4 write failure.
int ExecuteWexorTypedGameState(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                               wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

// 1 zero-fill dispatch, 2 return, 3 decline, 4 read failure, 5 write failure.
int ExecuteWexorTypedRecordInitializer(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                       wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

// 1 initialize, 2 clear, 3 read failure, 4 write failure.
int ExecuteWexorTypedActorUpdateRecord(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                       wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

// 1 done, 2 read failure, 3 write failure.
int ExecuteWexorTypedPlayerLockOn(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                  wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

}  // namespace WexorNativeGame
