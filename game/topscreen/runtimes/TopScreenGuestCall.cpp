/*
 * Moves a guest thread into a game function and back by rewriting its registers and filling a
 * branch answer. A caller checks the stack, starts a call from saved registers, recognises the
 * return at the hook, and then starts another call or resumes.
 */
#include "game/topscreen/runtimes/TopScreenGuestCall.h"

#include <cstddef>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegPc;
using wexor::recomp::a32::kRegSp;

// Testing SP first keeps the subtraction from wrapping: SP 0x10 with reserve 0x20 would give
// 0xFFFFFFF0.
bool TopScreenCallerStackValid(const NativeA32Memory& memory, const GuestState& guest, std::uint32_t reserve) {
    const std::uint32_t sp = guest.r[kRegSp];
    if (sp < reserve) {
        return false;
    }
    return reserve == 0 || memory.IsWritable(sp - reserve, reserve);
}

void FillTopScreenGuestCallAnswer(ExecutionResult* result, std::uint32_t nextPc, std::uint32_t hookPc) {
    if (result != nullptr) {
        *result = ExecutionResult::Make(ExecutionResultKind::Branch, nextPc, hookPc);
    }
}

void RedirectTopScreenGuestCall(GuestState& guest, std::uint32_t hookPc, std::uint32_t function,
                                ExecutionResult* result) {
    guest.r[kRegLr] = hookPc;
    guest.r[kRegPc] = function;
    FillTopScreenGuestCallAnswer(result, function, hookPc);
}

void StartTopScreenGuestCall(GuestState& guest, const GuestState& saved, std::uint32_t reserve, std::uint32_t hookPc,
                             std::uint32_t function, std::span<const std::uint32_t> arguments,
                             ExecutionResult* result) {
    // Starting from the saved set keeps one call's leftovers out of the next. It also overwrites
    // r0, so a previous call's return value must be read before this.
    guest = saved;
    const std::size_t count = arguments.size() < 4 ? arguments.size() : 4;
    for (std::size_t index = 0; index < count; ++index) {
        guest.r[index] = arguments[index];
    }
    guest.r[kRegSp] = saved.r[kRegSp] - reserve;
    RedirectTopScreenGuestCall(guest, hookPc, function, result);
}

// Comparing thread and SP keeps another thread, or a deeper pass through the same hook, from being
// taken for the return. With saved SP 0x1000 and reserve 0x20, SP must be 0xFE0.
bool IsTopScreenGuestCallReturn(const GuestState& guest, const GuestState& saved, std::uint32_t reserve) {
    return guest.thread_pointer == saved.thread_pointer && guest.r[kRegSp] == saved.r[kRegSp] - reserve;
}

void ResumeTopScreenGuestCall(GuestState& guest, const GuestState& saved, std::uint32_t resumePc, std::uint32_t hookPc,
                              ExecutionResult* result) {
    guest = saved;
    guest.r[kRegPc] = resumePc;
    FillTopScreenGuestCallAnswer(result, resumePc, hookPc);
}

}  // namespace WexorNativeGame
