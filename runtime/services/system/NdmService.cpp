// "ndm:u": the game's requests to suspend and resume the console's background network scheduler. There
// is no scheduler here; the requests are only remembered.

#include <string>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kSuspendScheduler = 0x00080040;
constexpr std::uint32_t kResumeScheduler = 0x00090000;

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleNdmRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& /*context*/,
                                                               const std::string& /*session*/,
                                                               std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return Unserved(event);
    }
    event.detail = header;

    switch (header) {
        case kSuspendScheduler: {
            std::uint32_t background = 0;
            if (!ReadRequestWord(memory, command_buffer, 1, &background)) {
                event.name += ":SuspendScheduler";
                return Unserved(event);
            }
            event.name += ":SuspendScheduler:background=" + std::to_string(background);
            event.detail = background;
            if (background > 1 || !WriteReplyWords(memory, command_buffer, {0x00080040, 0})) {
                return Unserved(event);
            }
            ndm_scheduler_suspended_ = true;
            ndm_scheduler_runs_in_background_ = background != 0;
            break;
        }

        case kResumeScheduler:
            event.name += ":ResumeScheduler";
            if (!WriteReplyWords(memory, command_buffer, {0x00090040, 0})) {
                return Unserved(event);
            }
            ndm_scheduler_suspended_ = false;
            ndm_scheduler_runs_in_background_ = false;
            break;

        default:
            return Unserved(event);
    }
    state.r[0] = 0;
    return Served(event);
}

}  // namespace WexorNativeGame
