#pragma once

// One IPC request while a service serves it: what the service handler received, the header once read,
// typed parameters, the reply and the two ways a request ends. Each service derives its own request
// type with one function per command (in the service's file); the handler the router calls reads the
// header and dispatches to them. Private to the services layer.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "runtime/services/kernel/IpcCommandBuffer.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorNativeGame {

class NativeA32DmrHostServices::ServiceRequest {
public:
    ServiceRequest(NativeA32DmrHostServices& host, wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                   NativeA32HostContext& context, const std::string& session, std::uint32_t command_buffer,
                   NativeA32DmrSvcEvent& event)
        : host(host),
          state(state),
          memory(memory),
          context(context),
          session(session),
          command_buffer(command_buffer),
          event(event) {}

    // Reads word 0 into `header`; false when it is unreadable. (The router has put the header into the
    // event's detail already.)
    bool ReadHeader() { return ReadRequestWord(memory, command_buffer, 0, &header); }

    // For services that read every request as one block of its first words (GSP, DSP): the block, whose
    // word 0 is the header, and the parameters as it holds them. The block outlives the request.
    void TakeFrame(std::span<const std::uint32_t> frame) {
        frame_ = frame;
        header = frame[0];
    }
    template <IpcWordRecord Params>
    Params FrameParams() const {
        return IpcWordsFrom<Params>(frame_.subspan(1));
    }

    // The parameter record from word `first` on; empty when any of its words is unreadable.
    template <IpcWordRecord Params>
    std::optional<Params> ReadParams(std::uint32_t first = 1) const {
        return ReadRequestParams<Params>(memory, command_buffer, first);
    }

    template <typename Command>
    bool Reply(Command command, std::initializer_list<std::uint32_t> normal,
               std::initializer_list<std::uint32_t> translate = {}) {
        return WriteReply(memory, command_buffer, command, normal, translate);
    }

    // A served request writes r0 = 0 besides its reply; the event is recorded handled.
    NativeA32HostResult Served() {
        state.r[0] = 0;
        return host.Served(event);
    }
    // Recorded unhandled; the unserved rule of HandleSvc turns it into the fault.
    NativeA32HostResult Unserved() { return host.Unserved(event); }

    // The reply, then Served(); Unserved() when the reply cannot be written.
    template <typename Command>
    NativeA32HostResult Answer(Command command, std::initializer_list<std::uint32_t> normal,
                               std::initializer_list<std::uint32_t> translate = {}) {
        return Reply(command, normal, translate) ? Served() : Unserved();
    }

    // A command that hands out `count` new handles answers the console's out-of-handles result instead,
    // creating nothing, when the handle table cannot take them all; empty when there is room.
    template <typename Command>
    std::optional<NativeA32HostResult> RefuseWithoutHandleRoom(Command command, std::size_t count) {
        if (host.HandleRoom() >= count) {
            return std::nullopt;
        }
        return Answer(command, {kOutOfHandlesResult});
    }

    // A service's own kernel object in `slot`, made on first use with its type, its initial count (1 for
    // a signalled event or a free mutex) and its reset type.
    static const std::shared_ptr<KernelObject>& OwnObject(std::shared_ptr<KernelObject>& slot, const char* type,
                                                          std::int64_t available_count = 0,
                                                          std::uint32_t reset_type = 0) {
        if (!slot) {
            slot = std::make_shared<KernelObject>();
            slot->type = type;
            slot->available_count = available_count;
            slot->reset_type = reset_type;
        }
        return slot;
    }

    NativeA32DmrHostServices& host;
    wexor::recomp::a32::GuestState& state;
    NativeA32Memory& memory;
    NativeA32HostContext& context;
    const std::string& session;
    const std::uint32_t command_buffer;
    NativeA32DmrSvcEvent& event;
    std::uint32_t header = 0;

private:
    std::span<const std::uint32_t> frame_;
};

}  // namespace WexorNativeGame
