// SendSyncRequest: the IPC request frame, the dispatch of a request to the service behind its session,
// and the service manager "srv:".

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/fs/FsLowPath.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"
#include "runtime/services/kernel/NativeA32DmrText.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kResultInvalidSession = 0xD8E007F7;
constexpr std::uint32_t kResultMalformedRequest = 0xD9001830;
constexpr std::uint32_t kResultClosedFile = 0xC920181A;
constexpr std::string_view kSessionPrefix = "client_session:";
constexpr std::uint32_t kLastReadableThreadPointer = 0xFFFFFF7F;

constexpr std::uint32_t kSrvRegisterClient = 0x00010002;
constexpr std::uint32_t kSrvEnableNotification = 0x00020000;
constexpr std::uint32_t kSrvGetServiceHandle = 0x00050100;
constexpr std::uint32_t kDescriptorMoveHandle = 0x00000010;
constexpr std::uint32_t kDescriptorCopyHandle = 0x00000000;

constexpr std::array<std::string_view, 9> kServedServices = {
    "APT:U", "fs:USER", "gsp::Gpu", "dsp::DSP", "cfg:u", "hid:USER", "ndm:u", "y2r:u", "ir:rst",
};

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleSendSyncRequest(GuestState& state, NativeA32Memory& memory,
                                                                    NativeA32HostContext& context,
                                                                    NativeA32DmrSvcEvent& event) {
    const HandleRecord* record = LookupHandle(state.r[0]);
    const bool is_session = record != nullptr && record->object && IsSessionType(record->object->type);
    const std::string session = is_session ? record->object->type : std::string();
    if (is_session) {
        event.name += ":" + session.substr(kSessionPrefix.size());
    }

    const std::uint32_t command_buffer = state.thread_pointer + kCommandBufferOffset;
    std::uint32_t header = 0;
    const bool header_readable =
        state.thread_pointer <= kLastReadableThreadPointer && ReadRequestWord(memory, command_buffer, 0, &header);
    if (header_readable) {
        event.detail = header;
    }

    if (!is_session) {
        return FailFsRequest(state, memory, command_buffer, session, event, kResultInvalidSession, "invalid-session", 0,
                             0);
    }
    if (!header_readable) {
        return FailFsRequest(state, memory, command_buffer, session, event, kResultMalformedRequest,
                             "unreadable-header", 0, 0);
    }

    // One handler per service; each later service adds its session type here.
    struct Route {
        std::string_view session;
        ServiceRequestHandler handler;
    };
    static constexpr Route kRoutes[] = {
        {"client_session:srv:", &NativeA32DmrHostServices::HandleSrvRequest},
        {"client_session:gsp::Gpu", &NativeA32DmrHostServices::HandleGspRequest},
        {"client_session:dsp::DSP", &NativeA32DmrHostServices::HandleDspRequest},
        {"client_session:hid:USER", &NativeA32DmrHostServices::HandleHidRequest},
        {"client_session:ir:rst", &NativeA32DmrHostServices::HandleIrstRequest},
        {"client_session:y2r:u", &NativeA32DmrHostServices::HandleY2rRequest},
        {"client_session:APT:U", &NativeA32DmrHostServices::HandleAptRequest},
        {"client_session:cfg:u", &NativeA32DmrHostServices::HandleCfgRequest},
        {"client_session:ndm:u", &NativeA32DmrHostServices::HandleNdmRequest},
        {"client_session:fs:USER", &NativeA32DmrHostServices::HandleFsRequest},
        {"client_session:file:savedata", &NativeA32DmrHostServices::HandleRomFsRequest},
        {"client_session:file:romfs", &NativeA32DmrHostServices::HandleRomFsRequest},
    };
    for (const Route& route : kRoutes) {
        if (session == route.session) {
            return (this->*route.handler)(state, memory, context, session, command_buffer, event);
        }
    }
    return Unserved(event);
}

NativeA32HostResult NativeA32DmrHostServices::HandleSrvRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& /*context*/,
                                                               const std::string& /*session*/,
                                                               std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return Unserved(event);
    }
    switch (header) {
        case kSrvRegisterClient:
            event.name += ":RegisterClient";
            if (!WriteReplyWords(memory, command_buffer, {0x00010040, 0})) {
                return Unserved(event);
            }
            break;

        case kSrvEnableNotification: {
            event.name += ":EnableNotification";
            std::uint64_t& semaphores = CurrentResourceValue(NativeA32ResourceLimitSlot::Semaphores);
            if (semaphores >= ResourceLimit(NativeA32ResourceLimitSlot::Semaphores) ||
                !memory.IsWritable(command_buffer, 16)) {
                return Unserved(event);
            }
            const std::uint32_t handle = CreateHandle("semaphore:srv_notification");
            ++semaphores;
            if (!WriteReplyWords(memory, command_buffer, {0x00020042, 0, kDescriptorCopyHandle, handle})) {
                return Unserved(event);
            }
            break;
        }

        case kSrvGetServiceHandle: {
            std::array<std::uint8_t, 8> name_bytes{};
            std::uint32_t length = 0;
            if (!memory.ReadBytes(command_buffer + 4, name_bytes) ||
                !ReadRequestWord(memory, command_buffer, 3, &length) || length >= 9) {
                event.name += ":GetServiceHandle";
                return Unserved(event);
            }
            const std::string name(reinterpret_cast<const char*>(name_bytes.data()), length);
            event.name += ":GetServiceHandle:" + EscapeNativeA32GuestBytes(name);
            const bool known = std::find(kServedServices.begin(), kServedServices.end(), std::string_view(name)) !=
                               kServedServices.end();
            if (!known || !memory.IsWritable(command_buffer, 16)) {
                return Unserved(event);
            }
            const std::uint32_t handle = CreateHandle(std::string(kSessionPrefix) + name);
            if (!WriteReplyWords(memory, command_buffer, {0x00050042, 0, kDescriptorMoveHandle, handle})) {
                return Unserved(event);
            }
            break;
        }

        default:
            return Unserved(event);
    }
    state.r[0] = 0;
    return Served(event);
}

NativeA32HostResult NativeA32DmrHostServices::FailFsRequest(GuestState& state, NativeA32Memory& memory,
                                                            std::uint32_t command_buffer, const std::string& session,
                                                            NativeA32DmrSvcEvent& event, std::uint32_t result_code,
                                                            const std::string& reason, std::uint64_t offset,
                                                            std::uint64_t length) {
    const HandleRecord* record = LookupHandle(state.r[0]);
    std::string path = record != nullptr && record->object ? record->object->file_path.string() : std::string();
    const std::uint64_t size = record != nullptr && record->object ? record->object->file_size : 0;
    std::uint32_t header = 0;
    if (state.thread_pointer <= kLastReadableThreadPointer) {
        ReadRequestWord(memory, command_buffer, 0, &header);
    }
    // fs:USER requests that carry a path log the path they asked for.
    if (session == "client_session:fs:USER") {
        if (std::optional<std::string> requested = DescribeFsRequestLowPath(memory, command_buffer, header)) {
            path = std::move(*requested);
        }
    }

    const std::uint64_t count = ++runtime_profile_.fs_unserved_requests;
    if (count < 9 || (count & (count - 1)) == 0) {
        const std::string line =
            "KESTROWE_FS_REQUEST_UNSERVED count=" + std::to_string(count) +
            " session=" + (session.empty() ? std::string("invalid") : EscapeNativeA32GuestBytes(session)) +
            " header=0x" + LowerHex(header) + " handle=0x" + LowerHex(state.r[0]) + " pc=0x" + LowerHex(event.pc) +
            " thread=" + std::to_string(event.thread_id) + " path=" + QuoteNativeA32LogText(path) +
            " offset=" + std::to_string(offset) + " length=" + std::to_string(length) +
            " size=" + std::to_string(size) + " result=0x" + LowerHex(result_code) + " reason=" + reason +
            " request=" + QuoteNativeA32LogText(event.name);
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

    event.name += ":Unserved:" + reason;
    event.handled = true;
    event.detail = result_code;
    history_.push_back(std::move(event));

    if (result_code == kResultClosedFile || result_code == kResultInvalidSession ||
        result_code == kResultMalformedRequest) {
        state.r[0] = result_code;
        return NativeA32HostResult::Continue();
    }

    // An error reply in the layout the console gives the command.
    const std::uint32_t command = header & 0xFFFF0000u;
    std::vector<std::uint32_t> reply;
    if (session.starts_with("client_session:file:")) {
        if (header == 0x080200C2 || header == 0x08030102) {
            const std::uint32_t first = header == 0x080200C2 ? 4 : 5;
            std::uint32_t descriptor = 0;
            std::uint32_t buffer = 0;
            if (!ReadRequestWord(memory, command_buffer, first, &descriptor) ||
                !ReadRequestWord(memory, command_buffer, first + 1, &buffer)) {
                return NativeA32HostResult::Fault("FS error reply has an unreadable mapped-buffer descriptor");
            }
            reply = {command | 0x82, result_code, 0, descriptor, buffer};
        } else if (header == 0x08040000) {
            reply = {command | 0xC0, result_code, 0, 0};
        } else {
            reply = {command | 0x40, result_code};
        }
    } else {
        const std::uint32_t id = header >> 16;
        if (id == 0x0802 || id == 0x0803) {
            reply = {command | 0x42, result_code, 0x10, 0};
        } else if (id == 0x080C) {
            reply = {command | 0xC0, result_code, 0, 0};
        } else {
            reply = {command | 0x40, result_code};
        }
    }
    if (!memory.IsWritable(command_buffer, reply.size() * 4)) {
        return NativeA32HostResult::Fault("FS reply command buffer is not writable");
    }
    if (!WriteReplyWords(memory, command_buffer, reply)) {
        return NativeA32HostResult::Fault("FS reply write failed");
    }
    state.r[0] = 0;
    return NativeA32HostResult::Continue();
}

}  // namespace WexorNativeGame
