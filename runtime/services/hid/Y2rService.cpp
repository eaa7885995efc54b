// y2r:u: the IPC side of the YUV-to-RGB unit and its completion event.

#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"

namespace WexorNativeGame {

using wexor::recomp::a32::GuestState;

NativeA32HostResult NativeA32DmrHostServices::HandleY2rRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& /*context*/,
                                                               const std::string& /*session*/,
                                                               std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return Unserved(event);
    }
    const std::uint32_t command_id = header >> 16;
    std::vector<std::uint32_t> words((header >> 6) & 0x3F);
    if (!ReadRequestWords(memory, command_buffer, 1, words)) {
        return Unserved(event);
    }

    const DmrServices::Y2rReply reply = DmrServices::DispatchY2r(y2r_state_, memory, command_id, words);
    if (!reply.handled) {
        return Unserved(event);
    }

    if (!y2r_completion_event_) {
        y2r_completion_event_ = std::make_shared<KernelObject>();
        y2r_completion_event_->type = "event:y2r_completion";
    }
    if (reply.clear_completion) {
        y2r_completion_event_->available_count = 0;
    }
    if (reply.signal_completion) {
        y2r_completion_event_->available_count = 1;
    }

    std::vector<std::uint32_t> translate;
    std::optional<std::uint32_t> event_handle;
    if (reply.return_event_handle) {
        event_handle = CreateHandle(y2r_completion_event_);
        translate = {0, *event_handle};
    }

    std::vector<std::uint32_t> out;
    out.push_back((command_id << 16) | (static_cast<std::uint32_t>(reply.words.size()) << 6) |
                  static_cast<std::uint32_t>(translate.size()));
    out.insert(out.end(), reply.words.begin(), reply.words.end());
    out.insert(out.end(), translate.begin(), translate.end());
    if (out.size() > kCommandBufferWords || !WriteReplyWords(memory, command_buffer, out)) {
        if (event_handle) {
            CloseHandle(*event_handle);
        }
        return Unserved(event);
    }

    state.r[0] = 0;
    NativeA32HostResult result = Served(event);
    if (reply.signal_completion) {
        WakeSynchronizationWaiters();
    }
    return result;
}

}  // namespace WexorNativeGame
