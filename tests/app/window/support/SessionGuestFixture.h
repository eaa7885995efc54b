#pragma once

// A guest process for the window session's tests: code and data regions, a primary thread at the start
// of the code, and guest code played by the native-block callback, so each test decides what every block
// does. Supervisor calls go to `host`, which answers with the test's handler (Wait by default).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/guest/process/NativeA32Process.h"

namespace session_test {

inline constexpr std::uint32_t kCodeBase = 0x00100000;
inline constexpr std::uint32_t kDataBase = 0x00200000;

class ScriptedHost : public WexorNativeGame::NativeA32HostServices {
public:
    std::function<WexorNativeGame::NativeA32HostResult(std::uint32_t svc)> answer = [](std::uint32_t) {
        return WexorNativeGame::NativeA32HostResult::Wait();
    };
    WexorNativeGame::NativeA32HostResult HandleSvc(std::uint32_t svc, wexor::recomp::a32::GuestState&,
                                                   WexorNativeGame::NativeA32Memory&,
                                                   WexorNativeGame::NativeA32HostContext&) override {
        return answer(svc);
    }
};

// What one guest block does; `blocks` counts every block run so far.
struct PlayedCode {
    std::function<wexor::recomp::a32::ExecutionResult(std::uint32_t pc, std::uint64_t blocks)> step;
    std::uint64_t blocks = 0;
};

struct GuestFixture {
    ScriptedHost host;
    PlayedCode code;
    std::unique_ptr<WexorNativeGame::NativeA32Process> process;

    GuestFixture();
    // A secondary thread at the start of the code with the given priority (greater is less urgent).
    void AddThread(std::uint32_t priority);
};

// A block that branches to the next instruction: the guest never waits.
wexor::recomp::a32::ExecutionResult NextBlock(std::uint32_t pc);
// A block that ends in a supervisor call.
wexor::recomp::a32::ExecutionResult SupervisorCall(std::uint32_t pc, std::uint32_t svc);

}  // namespace session_test
