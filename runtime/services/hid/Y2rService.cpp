// y2r:u: the IPC side of the YUV-to-RGB unit and its completion event.

#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/IpcCommandBuffer.h"
#include "runtime/services/kernel/ServiceRequest.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

}  // namespace

// Copies the command's normal words out of the guest buffer, lets DispatchY2r act on y2r_state_,
// then applies the reply's flags to the completion event and writes the reply into the same
// buffer. A failed guest read or write, or a command the dispatcher does not handle, ends as
// Unserved.
NativeA32HostResult NativeA32DmrHostServices::HandleY2rRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& /*context*/,
                                                               const std::string& /*session*/,
                                                               std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return Unserved(event);
    }
    std::vector<std::uint32_t> words(IpcNormalWordCount(header));
    if (!ReadRequestWords(memory, command_buffer, 1, words)) {
        return Unserved(event);
    }

    const DmrServices::Y2rReply reply = DmrServices::DispatchY2r(y2r_state_, memory, IpcCommandId(header), words);
    if (!reply.handled) {
        return Unserved(event);
    }

    ServiceRequest::OwnObject(y2r_completion_event_, "event:y2r_completion");
    // Clearing comes before signalling, so a reply that asks for both leaves the event signalled
    // with a count of 1.
    if (reply.clear_completion) {
        y2r_completion_event_->available_count = 0;
    }
    if (reply.signal_completion) {
        y2r_completion_event_->available_count = 1;
    }

    std::vector<std::uint32_t> translate;
    std::optional<std::uint32_t> event_handle;
    // Room is checked before a handle is made. With none left, the refusal goes into the command
    // buffer while r0 is still 0, because the call itself was served.
    if (reply.return_event_handle && HandleRoom() == 0) {
        const std::uint32_t refusal[] = {kOutOfHandlesResult};
        if (!WriteReply(memory, command_buffer, IpcCommandId(header), refusal, {})) {
            return Unserved(event);
        }
        state.r[0] = 0;
        return Served(event);
    }
    if (reply.return_event_handle) {
        event_handle = CreateHandle(y2r_completion_event_);
        translate = {kIpcCopyHandleDescriptor, *event_handle};
    }
    if (!WriteReply(memory, command_buffer, IpcCommandId(header), reply.words, translate)) {
        if (event_handle) {
            // The guest never received this handle's number, so it is closed here and does not
            // keep its place.
            CloseHandle(*event_handle);
        }
        return Unserved(event);
    }

    state.r[0] = 0;
    NativeA32HostResult result = Served(event);
    if (reply.signal_completion) {
        // Waiters are woken only once the reply is written and r0 is set.
        WakeSynchronizationWaiters();
    }
    return result;
}

}  // namespace WexorNativeGame
