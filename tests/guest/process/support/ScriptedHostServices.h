#pragma once

// Host services for run-loop tests: each supervisor call is answered by the next scripted handler (or
// the default one) and recorded with the caller's PC, thread and registers.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/guest/process/NativeA32HostServices.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace runloop_test {

struct SvcCall {
    std::uint32_t svc = 0;
    std::uint32_t pc = 0;
    std::uint32_t thread_id = 0;
    wexor::recomp::a32::GuestState state{};
};

class ScriptedHostServices : public WexorNativeGame::NativeA32HostServices {
public:
    using Handler = std::function<WexorNativeGame::NativeA32HostResult(
        std::uint32_t svc, wexor::recomp::a32::GuestState& state, WexorNativeGame::NativeA32Memory& memory,
        WexorNativeGame::NativeA32HostContext& context)>;

    // Answers every call that has no scripted handler.
    Handler default_handler = [](std::uint32_t, wexor::recomp::a32::GuestState&, WexorNativeGame::NativeA32Memory&,
                                 WexorNativeGame::NativeA32HostContext&) {
        return WexorNativeGame::NativeA32HostResult::Fault("unscripted supervisor call");
    };
    std::deque<Handler> script;
    std::vector<SvcCall> calls;

    // CompleteSynchronousWait answers.
    bool complete_waits = false;
    std::string wait_error;
    int wait_calls = 0;

    // HandleFallback answers; empty means the interface's default.
    std::optional<WexorNativeGame::NativeA32HostResult> fallback_answer;
    int fallback_calls = 0;

    // A handler that answers `result` whatever the call.
    static Handler Answer(WexorNativeGame::NativeA32HostResult result) {
        return [result](std::uint32_t, wexor::recomp::a32::GuestState&, WexorNativeGame::NativeA32Memory&,
                        WexorNativeGame::NativeA32HostContext&) { return result; };
    }

    WexorNativeGame::NativeA32HostResult HandleSvc(std::uint32_t svc, wexor::recomp::a32::GuestState& state,
                                                   WexorNativeGame::NativeA32Memory& memory,
                                                   WexorNativeGame::NativeA32HostContext& context) override {
        calls.push_back({svc, state.r[15], context.thread_id, state});
        Handler handler = default_handler;
        if (!script.empty()) {
            handler = std::move(script.front());
            script.pop_front();
        }
        return handler(svc, state, memory, context);
    }

    WexorNativeGame::NativeA32HostResult HandleFallback(wexor::recomp::a32::FallbackReason reason, std::uint32_t pc,
                                                        const wexor::recomp::a32::PackedOp& op,
                                                        wexor::recomp::a32::GuestState& state,
                                                        WexorNativeGame::NativeA32Memory& memory) override {
        ++fallback_calls;
        if (fallback_answer.has_value()) {
            return *fallback_answer;
        }
        return NativeA32HostServices::HandleFallback(reason, pc, op, state, memory);
    }

    bool CompleteSynchronousWait(std::uint32_t, const WexorNativeGame::NativeA32HostResult&,
                                 wexor::recomp::a32::GuestState&, WexorNativeGame::NativeA32Memory&,
                                 WexorNativeGame::NativeA32HostContext&, std::string* error) override {
        ++wait_calls;
        if (!complete_waits && error != nullptr && !wait_error.empty()) {
            *error = wait_error;
        }
        return complete_waits;
    }
};

// Host results by action value, including values outside the enumeration.
WexorNativeGame::NativeA32HostResult HostResult(std::uint8_t action,
                                                std::optional<std::uint32_t> resume_pc = std::nullopt,
                                                std::string error = {});

inline constexpr std::uint32_t kStackBase = 0x10000000;
inline constexpr std::uint32_t kStackSize = 0x4000;
inline constexpr std::uint32_t kTlsBase = 0x1FF82000;
inline constexpr std::uint32_t kTlsSize = 0x1000;
inline constexpr std::uint32_t kPrimaryPriority = 0x30;

// A process over the empty registry with the fixture program's code (executable), constants and data
// mapped, and the primary thread at `entry`.
std::unique_ptr<WexorNativeGame::NativeA32Process> MakeFixtureProcess(WexorNativeGame::NativeA32HostServices& host,
                                                                      std::uint32_t entry);

}  // namespace runloop_test
