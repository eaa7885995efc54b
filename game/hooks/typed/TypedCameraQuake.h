#pragma once

// The camera quake callbacks (six entries, one per request type) and the block at 0x4788DC where the
// game's shake function returns to them. A callback resolves its request's plan for the step, on a
// logical tick draws the game's randoms and fills the request slot's cache entry, between ticks reuses
// that entry while the request still matches, and either enters the shake function 0x369D44 with the two
// factors in s0 and s1 or, without factors, completes the return at once.

#include <cstdint>

#include "game/gameplay/TimeContext.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

namespace typed {

// The request type an entry PC handles; 0 for every other PC.
std::uint8_t CameraQuakeEntryType(std::uint32_t pc);

// Both count their own statistics and return whether the guest continues where the result says.
bool ExecuteCameraQuakeCallback(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                wexor::recomp::a32::ExecutionResult* result, const wexor::gameplay::TimeContext* time,
                                std::uint32_t* blocks);
bool CompleteCameraQuakeCallbackReturn(wexor::recomp::a32::GuestState& guest,
                                       wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

}  // namespace typed
}  // namespace WexorNativeGame
