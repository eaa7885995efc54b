// "ndm:u": the game's requests to suspend and resume the console's background network scheduler. There
// is no scheduler here; the requests are only remembered.

#include <string>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/ServiceRequest.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

// Accepts suspend and resume requests and keeps their outcome in two host flags: whether the
// scheduler is suspended and whether it may run in the background meanwhile. HandleNdmRequest
// matches the whole header and calls one of the two functions. Both write the reply first and
// change the flags only when that succeeded, so an unserved request leaves them as they were.
enum class NdmCommand : std::uint16_t {
    SuspendScheduler = 0x0008,
    ResumeScheduler = 0x0009,
};

struct SuspendSchedulerParams {
    std::uint32_t background;  // 1: the scheduler may keep running in the background
};

}  // namespace

class NativeA32DmrHostServices::NdmRequest : public ServiceRequest {
public:
    using ServiceRequest::ServiceRequest;

    NativeA32HostResult SuspendScheduler() {
        const std::optional<SuspendSchedulerParams> params = ReadParams<SuspendSchedulerParams>();
        // The longer event name below needs the parameter, so an unreadable request gets the plain
        // name here.
        if (!params) {
            event.name += ":SuspendScheduler";
            return Unserved();
        }
        event.name += ":SuspendScheduler:background=" + std::to_string(params->background);
        event.detail = params->background;
        // Only 0 and 1 are accepted. The range is tested first, so a value such as 2 ends unserved
        // without a reply being written.
        if (params->background > 1 || !Reply(NdmCommand::SuspendScheduler, {0})) {
            return Unserved();
        }
        // The flags are set together: background 0 gives suspended without background running, 1
        // gives suspended with it. A second suspend simply replaces the earlier choice.
        host.ndm_scheduler_suspended_ = true;
        host.ndm_scheduler_runs_in_background_ = params->background != 0;
        return Served();
    }

    NativeA32HostResult ResumeScheduler() {
        event.name += ":ResumeScheduler";
        if (!Reply(NdmCommand::ResumeScheduler, {0})) {
            return Unserved();
        }
        // Clears both flags whatever they were, so a resume without an earlier suspend is answered
        // with success too.
        host.ndm_scheduler_suspended_ = false;
        host.ndm_scheduler_runs_in_background_ = false;
        return Served();
    }
};

NativeA32HostResult NativeA32DmrHostServices::HandleNdmRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& context,
                                                               const std::string& session, std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    NdmRequest request(*this, state, memory, context, session, command_buffer, event);
    // Must come before the switch: `header` is 0 until it has been read.
    if (!request.ReadHeader()) {
        return Unserved(event);
    }
    switch (request.header) {
        case IpcHeader(NdmCommand::SuspendScheduler, 1, 0):
            return request.SuspendScheduler();
        case IpcHeader(NdmCommand::ResumeScheduler, 0, 0):
            return request.ResumeScheduler();
        default:
            return Unserved(event);
    }
}

}  // namespace WexorNativeGame
