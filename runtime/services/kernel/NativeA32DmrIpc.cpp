// SendSyncRequest: the IPC request frame, the dispatch of a request to the service behind its session,
// and the service manager "srv:".

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/fs/FsLowPath.h"
#include "runtime/services/fs/FsRequests.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "runtime/services/kernel/ServiceRequest.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

// Carries a guest's synchronous request from its session handle to the handler of the service
// behind it, and settles requests that fail on the way. HandleSendSyncRequest takes the handle
// from r0 and the header from the thread's command buffer, then picks a handler by the session's
// type string. GetServiceHandle creates sessions with those same type strings, so the served
// names, the prefix and the route table have to agree. FailFsRequest counts, logs and records a
// failure first, then answers it either in r0 or with a reply in the command buffer.
constexpr std::uint32_t kResultInvalidSession = 0xD8E007F7;
constexpr std::uint32_t kResultMalformedRequest = 0xD9001830;
constexpr std::uint32_t kResultClosedFile = 0xC920181A;
constexpr std::string_view kSessionPrefix = "client_session:";
// Upper bound for reading a header: 0xFFFFFF7F plus an offset of up to 0x80 is at most 0xFFFFFFFF,
// so the 32-bit sum cannot wrap to the bottom of the address space.
constexpr std::uint32_t kLastReadableThreadPointer = 0xFFFFFF7F;

// HandleSrvRequest matches the whole header built from an id and its two counts, so a known id
// with other counts goes unserved.
enum class SrvCommand : std::uint16_t {
    RegisterClient = 0x0001,
    EnableNotification = 0x0002,
    GetServiceHandle = 0x0005,
};

// The request declares four normal words; these twelve bytes are three of them, and the last one
// is not looked at.
struct GetServiceHandleParams {
    std::array<std::uint8_t, 8> name;
    std::uint32_t name_length;
};

// A name added here also needs a "client_session:" row in HandleSendSyncRequest; without it the
// session opens but its requests end unserved.
constexpr std::array<std::string_view, 9> kServedServices = {
    "APT:U", "fs:USER", "gsp::Gpu", "dsp::DSP", "cfg:u", "hid:USER", "ndm:u", "y2r:u", "ir:rst",
};

// What the log line and the error reply of a failed file-system request say.
struct UnservedFsRequest {
    std::string session;  // empty for a handle that is no session
    // Stays 0 when the header cannot be read.
    std::uint32_t header = 0;
    std::uint32_t handle = 0;
    // The path of the handle's object, unless an fs:USER request names a path itself.
    std::string path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t size = 0;
    std::uint32_t result_code = 0;
    // Goes into the log line without the quoting that the path gets, so it has to be a plain word
    // such as "invalid-session".
    std::string reason;
};

// Reads the event's name, so it has to run before FailFsRequest moves the event into the history.
// The flush puts the line on stderr even if the process stops right after.
void LogUnservedFsRequest(const UnservedFsRequest& failure, std::uint64_t count, const NativeA32DmrSvcEvent& event) {
    const std::string line =
        "KESTROWE_FS_REQUEST_UNSERVED count=" + std::to_string(count) +
        " session=" + (failure.session.empty() ? std::string("invalid") : EscapeNativeA32GuestBytes(failure.session)) +
        " header=0x" + LowerHex(failure.header) + " handle=0x" + LowerHex(failure.handle) + " pc=0x" +
        LowerHex(event.pc) + " thread=" + std::to_string(event.thread_id) +
        " path=" + QuoteNativeA32LogText(failure.path) + " offset=" + std::to_string(failure.offset) +
        " length=" + std::to_string(failure.length) + " size=" + std::to_string(failure.size) + " result=0x" +
        LowerHex(failure.result_code) + " reason=" + failure.reason + " request=" + QuoteNativeA32LogText(event.name);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// An error reply in the layout the console gives the command: the result, then the words the command's
// reply always carries, zeroed (a file read or write hands its mapped buffer back).
NativeA32HostResult WriteFsErrorReply(NativeA32Memory& memory, std::uint32_t command_buffer,
                                      const UnservedFsRequest& failure, GuestState& state) {
    const std::uint32_t command = IpcCommandId(failure.header);
    // Sized for the longest normal part used here; normal_count decides how many of these words go
    // out.
    std::array<std::uint32_t, 3> normal = {failure.result_code, 0, 0};
    std::size_t normal_count = 1;
    std::array<std::uint32_t, 2> translate{};
    std::size_t translate_count = 0;
    // File sessions take their own branch, so a file command whose id equals an FsCommand value
    // cannot get that command's layout.
    if (failure.session.starts_with("client_session:file:")) {
        if (failure.header == kFileReadRequest || failure.header == kFileWriteRequest) {
            const std::uint32_t first = failure.header == kFileReadRequest
                                            ? FsParamWord(offsetof(FileReadParams, buffer_descriptor))
                                            : FsParamWord(offsetof(FileWriteParams, buffer_descriptor));
            // The reply overwrites the command buffer the request came in, so the descriptor and
            // address have to be fetched before anything is written.
            const std::optional<StaticBufferSlot> buffer =
                ReadRequestParams<StaticBufferSlot>(memory, command_buffer, first);
            if (!buffer) {
                return NativeA32HostResult::Fault("FS error reply has an unreadable mapped-buffer descriptor");
            }
            normal_count = 2;
            translate = {buffer->descriptor, buffer->address};
            translate_count = 2;
        } else if (failure.header == kFileGetSizeRequest) {
            normal_count = 3;
        }
    } else if (command == static_cast<std::uint32_t>(FsCommand::OpenFile) ||
               command == static_cast<std::uint32_t>(FsCommand::OpenFileDirectly)) {
        // A move descriptor with handle 0: the caller finds the words it expects, but no handle.
        translate = {kIpcMoveHandleDescriptor, 0};
        translate_count = 2;
    } else if (command == static_cast<std::uint32_t>(FsCommand::OpenArchive)) {
        normal_count = 3;
    }
    IpcReplyWords reply{};
    const std::size_t count =
        LayOutReply(reply, command, std::span(normal).first(normal_count), std::span(translate).first(translate_count));
    // WriteReplyWords makes the same check; asking first gives an unwritable buffer its own fault
    // text. A failed file read needs a header, two normal and two translate words: 5 words, 20
    // bytes.
    if (!memory.IsWritable(command_buffer, count * 4)) {
        return NativeA32HostResult::Fault("FS reply command buffer is not writable");
    }
    if (!WriteReplyWords(memory, command_buffer, std::span<const std::uint32_t>(reply.data(), count))) {
        return NativeA32HostResult::Fault("FS reply write failed");
    }
    // r0 is the outcome of the supervisor call itself, which did deliver a reply; the failure is
    // in the reply's result word.
    state.r[0] = 0;
    return NativeA32HostResult::Continue();
}

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleSendSyncRequest(GuestState& state, NativeA32Memory& memory,
                                                                    NativeA32HostContext& context,
                                                                    NativeA32DmrSvcEvent& event) {
    const HandleRecord* record = LookupHandle(state.r[0]);
    const bool is_session = record != nullptr && record->object && IsSessionType(record->object->type);
    // Copied out so that the handler does not depend on the handle record; an empty string stands
    // for no session.
    const std::string session = is_session ? record->object->type : std::string();
    if (is_session) {
        // Logs "client_session:fs:USER" as ":fs:USER". substr throws on a string shorter than the
        // 15-character prefix, so IsSessionType must accept just types that have it.
        event.name += ":" + session.substr(kSessionPrefix.size());
    }

    const std::uint32_t command_buffer = state.thread_pointer + kCommandBufferOffset;
    std::uint32_t header = 0;
    // The bound is tested first, so a command buffer address that wrapped around is not read.
    const bool header_readable =
        state.thread_pointer <= kLastReadableThreadPointer && ReadRequestWord(memory, command_buffer, 0, &header);
    if (header_readable) {
        event.detail = header;
    }

    // Requests for any service end here when the handle is no session, not just file-system ones.
    // The result goes back in r0.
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
    // Types are matched whole and are distinct, so the order of rows does not matter. Both kinds
    // of file session share one handler.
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

// One request to "srv:". The methods extend the event's name before they can refuse, so a refused
// request is still recorded under its command, and they finish their checks before creating a
// handle, which would otherwise stay in the table unknown to the guest.
class NativeA32DmrHostServices::SrvRequest : public ServiceRequest {
public:
    using ServiceRequest::ServiceRequest;

    NativeA32HostResult RegisterClient() {
        event.name += ":RegisterClient";
        return Answer(SrvCommand::RegisterClient, {0});
    }

    NativeA32HostResult EnableNotification() {
        event.name += ":EnableNotification";
        // A reference into the host's counters, so the increment below lasts beyond this request.
        std::uint64_t& semaphores = host.CurrentResourceValue(NativeA32ResourceLimitSlot::Semaphores);
        // The 16 bytes are the reply's header, result, handle descriptor and handle.
        if (semaphores >= host.ResourceLimit(NativeA32ResourceLimitSlot::Semaphores) ||
            !memory.IsWritable(command_buffer, 16)) {
            return Unserved();
        }
        // Stands before the increment, so a refusal leaves the semaphore count as it was.
        if (const auto refused = RefuseWithoutHandleRoom(SrvCommand::EnableNotification, 1)) {
            return *refused;
        }
        const std::uint32_t handle = host.CreateHandle("semaphore:srv_notification");
        ++semaphores;
        return Answer(SrvCommand::EnableNotification, {0}, {kIpcCopyHandleDescriptor, handle});
    }

    // A new session of one of the services this runtime serves.
    NativeA32HostResult GetServiceHandle() {
        const std::optional<GetServiceHandleParams> params = ReadParams<GetServiceHandleParams>();
        // The name field holds 8 bytes, so a length of 9 or more would read past it. The length
        // decides where the name ends: 7 takes "fs:USER" and leaves the eighth byte out.
        if (!params || params->name_length >= 9) {
            event.name += ":GetServiceHandle";
            return Unserved();
        }
        const std::string name(reinterpret_cast<const char*>(params->name.data()), params->name_length);
        event.name += ":GetServiceHandle:" + EscapeNativeA32GuestBytes(name);
        // The comparison is exact, including case: "cfg:u" is served, "CFG:U" is not.
        const bool known =
            std::find(kServedServices.begin(), kServedServices.end(), std::string_view(name)) != kServedServices.end();
        if (!known || !memory.IsWritable(command_buffer, 16)) {
            return Unserved();
        }
        if (const auto refused = RefuseWithoutHandleRoom(SrvCommand::GetServiceHandle, 1)) {
            return *refused;
        }
        // Asking twice for one service gives two separate sessions.
        const std::uint32_t handle = host.CreateHandle(std::string(kSessionPrefix) + name);
        return Answer(SrvCommand::GetServiceHandle, {0}, {kIpcMoveHandleDescriptor, handle});
    }
};

NativeA32HostResult NativeA32DmrHostServices::HandleSrvRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& context,
                                                               const std::string& session, std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    SrvRequest request(*this, state, memory, context, session, command_buffer, event);
    // The switch below depends on the header this reads.
    if (!request.ReadHeader()) {
        return Unserved(event);
    }
    switch (request.header) {
        case IpcHeader(SrvCommand::RegisterClient, 0, 2):
            return request.RegisterClient();
        case IpcHeader(SrvCommand::EnableNotification, 0, 0):
            return request.EnableNotification();
        case IpcHeader(SrvCommand::GetServiceHandle, 4, 0):
            return request.GetServiceHandle();
        default:
            return Unserved(event);
    }
}

// Looks the handle up again in r0, so callers must not have overwritten that register yet. The
// event is consumed here, and a caller has to return the result without recording it again.
NativeA32HostResult NativeA32DmrHostServices::FailFsRequest(GuestState& state, NativeA32Memory& memory,
                                                            std::uint32_t command_buffer, const std::string& session,
                                                            NativeA32DmrSvcEvent& event, std::uint32_t result_code,
                                                            const std::string& reason, std::uint64_t offset,
                                                            std::uint64_t length) {
    const HandleRecord* record = LookupHandle(state.r[0]);
    UnservedFsRequest failure;
    failure.session = session;
    failure.path = record != nullptr && record->object ? record->object->file_path.string() : std::string();
    failure.size = record != nullptr && record->object ? record->object->file_size : 0;
    if (state.thread_pointer <= kLastReadableThreadPointer) {
        // A failed read is ignored on purpose of logging: the header then keeps its 0.
        ReadRequestWord(memory, command_buffer, 0, &failure.header);
    }
    // fs:USER requests that carry a path log the path they asked for.
    if (session == "client_session:fs:USER") {
        // Needs the header read above to tell which request it is; without a described path the
        // object's own path stays.
        if (std::optional<std::string> requested = DescribeFsRequestLowPath(memory, command_buffer, failure.header)) {
            failure.path = std::move(*requested);
        }
    }
    failure.handle = state.r[0];
    failure.result_code = result_code;
    failure.reason = reason;
    failure.offset = offset;
    failure.length = length;

    const std::uint64_t count = ++runtime_profile_.fs_unserved_requests;
    // Logs the first eight failures, then just powers of two, so a guest that keeps retrying does
    // not flood stderr. For 12, 12 & 11 is 8 and nothing is printed; for 16, 16 & 15 is 0 and the
    // line appears.
    if (count < 9 || (count & (count - 1)) == 0) {
        LogUnservedFsRequest(failure, count, event);
    }

    event.name += ":Unserved:" + reason;
    event.handled = true;
    event.detail = result_code;
    // The event is moved from here on, so the code below works from failure and result_code.
    history_.push_back(std::move(event));

    // These three results are returned as the outcome of the supervisor call, with the command
    // buffer left untouched. Other codes go into a reply that the guest reads from its command
    // buffer.
    if (result_code == kResultClosedFile || result_code == kResultInvalidSession ||
        result_code == kResultMalformedRequest) {
        state.r[0] = result_code;
        return NativeA32HostResult::Continue();
    }
    return WriteFsErrorReply(memory, command_buffer, failure, state);
}

}  // namespace WexorNativeGame
