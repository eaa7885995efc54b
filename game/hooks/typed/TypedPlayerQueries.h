#pragma once

// Whole-function replacements of the game's small player questions and setters. Each reads the player's
// fields and the literal words the guest function would load, answers through the player functions of
// the gameplay library, writes back what changed, sets R0 (or S0) and returns to R14. They do their own
// counting: `calls` and `player_calls` on success, a retained fallback with a read or write failure
// otherwise (a zero pointer or an unexpected literal is a read failure), and the guest code then runs.

#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Entries 0x3279DC, 0x34D4B0, 0x34DD2C, 0x355A60 and 0x35D260; R0 = player.
bool ExecutePlayerEquipmentQuery(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                 wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);
// Entries 0x330D5C and 0x36E980 (the one that raises the flag); R0 = play context, R1 value, R2 action.
bool ExecutePlayerSetCutsceneAction(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                    wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);
bool ExecutePlayerUpdateHostileLockOn(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                      wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);
bool ExecutePlayerUpdateSwimVerticalVelocity(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                             wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);
bool ExecutePlayerGetIdleAnimation(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                   wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);
bool ExecutePlayerSetRuntimeFlag200(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                    wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);
bool ExecutePlayerGetHeight(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                            wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);
bool ExecutePlayerInCutsceneMode(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                 wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

// Runs the player replacement of `pc` into *handled; false when `pc` is not a player entry.
bool ExecuteWexorTypedPlayerQueryEntry(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                       wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks,
                                       bool* handled);

}  // namespace WexorNativeGame
