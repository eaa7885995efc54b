#pragma once

// How a single-screen runtime runs the game's own functions from a hook: it checks the caller's stack
// reserve, saves the guest registers, and for each call restores them, loads the arguments, lowers the
// stack pointer by its reserve, makes the hook PC the return address and answers that the guest goes on at
// the function. The function returns to the hook PC, the hook runs again and takes the next step. At the
// end the runtime restores the registers and either declines the block (the game's own block at the hook
// runs unchanged) or resumes at a PC of its choice.
//
// Every answer is a branch: kind Branch, the next PC, no reason, and the hook PC as detail, so the
// dispatcher can tell which hook redirected the guest.

#include <cstdint>
#include <span>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// The guest can make a call with `reserve` bytes below its stack pointer: SP is at least the reserve and
// those bytes are writable guest memory.
bool TopScreenCallerStackValid(const NativeA32Memory& memory, const wexor::recomp::a32::GuestState& guest,
                               std::uint32_t reserve);

// The answer that the guest goes on at `nextPc`, produced by the hook at `hookPc`. A null result is left
// alone.
void FillTopScreenGuestCallAnswer(wexor::recomp::a32::ExecutionResult* result, std::uint32_t nextPc,
                                  std::uint32_t hookPc);

// Sends the guest, with its registers as they are, into `function` with the hook PC as return address.
void RedirectTopScreenGuestCall(wexor::recomp::a32::GuestState& guest, std::uint32_t hookPc, std::uint32_t function,
                                wexor::recomp::a32::ExecutionResult* result);

// Starts a call of `function` from the saved registers: r0 onwards from `arguments` (at most four; the
// other registers keep their saved values), SP lowered by `reserve`, LR the hook PC.
void StartTopScreenGuestCall(wexor::recomp::a32::GuestState& guest, const wexor::recomp::a32::GuestState& saved,
                             std::uint32_t reserve, std::uint32_t hookPc, std::uint32_t function,
                             std::span<const std::uint32_t> arguments, wexor::recomp::a32::ExecutionResult* result);

// The guest arrived at the hook again on return from a call started from `saved`: the same thread, with
// the stack pointer the call was given.
bool IsTopScreenGuestCallReturn(const wexor::recomp::a32::GuestState& guest,
                                const wexor::recomp::a32::GuestState& saved, std::uint32_t reserve);

// Ends a sequence: the saved registers come back and the guest goes on at `resumePc` (r15 set too).
void ResumeTopScreenGuestCall(wexor::recomp::a32::GuestState& guest, const wexor::recomp::a32::GuestState& saved,
                              std::uint32_t resumePc, std::uint32_t hookPc,
                              wexor::recomp::a32::ExecutionResult* result);

}  // namespace WexorNativeGame
