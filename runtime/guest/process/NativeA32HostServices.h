#pragma once

// The boundary between the guest process and whatever answers its supervisor calls. The process hands
// every SVC (and every fallback an interpreter tier asks for) to one NativeA32HostServices object and
// applies the NativeA32HostResult it gets back to the calling thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/cpu/PackedOp.h"

namespace WexorNativeGame {

class NativeA32Memory;
class NativeA32Process;

enum class NativeA32HostAction : std::uint8_t {
    Continue = 0,  // the thread goes on
    Wait = 1,      // the thread blocks until resumed
    Exit = 2,      // the thread ends
    Fault = 3,     // the process reports an error
};

struct NativeA32HostResult {
    // Stored as a byte so that a value outside the enumeration can travel through (the process
    // faults on it rather than guessing).
    std::uint8_t action = static_cast<std::uint8_t>(NativeA32HostAction::Continue);
    std::optional<std::uint32_t> resume_pc;  // empty: the caller's default (the instruction after the SVC)
    std::uint32_t detail = 0;
    std::string error;

    NativeA32HostAction Action() const { return static_cast<NativeA32HostAction>(action); }

    static NativeA32HostResult Continue(std::optional<std::uint32_t> resume_pc = std::nullopt,
                                        std::uint32_t detail = 0) {
        NativeA32HostResult result;
        result.action = static_cast<std::uint8_t>(NativeA32HostAction::Continue);
        result.resume_pc = resume_pc;
        result.detail = detail;
        return result;
    }
    static NativeA32HostResult Wait(std::optional<std::uint32_t> resume_pc = std::nullopt) {
        NativeA32HostResult result;
        result.action = static_cast<std::uint8_t>(NativeA32HostAction::Wait);
        result.resume_pc = resume_pc;
        return result;
    }
    static NativeA32HostResult Exit(std::optional<std::uint32_t> resume_pc = std::nullopt) {
        NativeA32HostResult result;
        result.action = static_cast<std::uint8_t>(NativeA32HostAction::Exit);
        result.resume_pc = resume_pc;
        return result;
    }
    static NativeA32HostResult Fault(std::string error) {
        NativeA32HostResult result;
        result.action = static_cast<std::uint8_t>(NativeA32HostAction::Fault);
        result.error = std::move(error);
        return result;
    }
};

// Who is calling: the process (so handlers can create, resume or inspect threads) and the calling thread.
struct NativeA32HostContext {
    NativeA32Process* process = nullptr;
    std::uint32_t thread_id = 0;
};

class NativeA32HostServices {
public:
    virtual ~NativeA32HostServices() = default;

    // svc is the instruction's 24-bit immediate; state.r15 holds the SVC instruction's address.
    virtual NativeA32HostResult HandleSvc(std::uint32_t svc, wexor::recomp::a32::GuestState& state,
                                          NativeA32Memory& memory, NativeA32HostContext& context) = 0;

    virtual NativeA32HostResult HandleFallback(wexor::recomp::a32::FallbackReason reason, std::uint32_t pc,
                                               const wexor::recomp::a32::PackedOp& op,
                                               wexor::recomp::a32::GuestState& state, NativeA32Memory& memory) {
        (void)reason;
        (void)pc;
        (void)op;
        (void)state;
        (void)memory;
        return NativeA32HostResult::Fault("unhandled native A32 fallback");
    }

    // Asked by a synchronous guest-function call after HandleSvc answered Wait: true when the wait was
    // completed on the spot and the call may go on.
    virtual bool CompleteSynchronousWait(std::uint32_t svc, const NativeA32HostResult& result,
                                         wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                         NativeA32HostContext& context, std::string* error) {
        (void)svc;
        (void)result;
        (void)state;
        (void)memory;
        (void)context;
        (void)error;
        return false;
    }
};

}  // namespace WexorNativeGame
