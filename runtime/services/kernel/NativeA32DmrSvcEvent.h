#pragma once

// One recorded supervisor call or service request, as diagnostics and the run summary see it.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

struct NativeA32DmrSvcEvent {
    std::uint32_t immediate = 0;  // the SVC number; 0x32 carries every service request
    std::uint32_t pc = 0;
    std::uint32_t thread_id = 0;
    bool handled = false;
    std::string name;  // "Call[:service[:command[:details]]]"
    std::uint32_t detail = 0;
};

inline constexpr std::uint32_t kNativeA32SvcSendSyncRequest = 0x32;

}  // namespace WexorNativeGame
