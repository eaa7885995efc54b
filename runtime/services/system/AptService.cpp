// "APT:U": the applet manager as a lone application sees it. It gives out the APT lock and the two APT
// events, delivers one wakeup parameter per Initialize and answers two applet utility queries. Nothing
// ever signals the notification event: no home menu, sleep or power notification reaches the game.

#include <string>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/ServiceRequest.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

// Serves the APT requests that HandleAptRequest routes by their whole header: a command together
// with its numbers of normal and translate words. A function reads its parameters, checks what it
// relies on, creates handles or fills guest buffers, and then writes the reply; a failed check
// ends in Unserved(). The lock, the events, the application id and the pending wakeup are kept in
// the host, because a request object lives for one call. Initialize has to be served before
// ReceiveParameter, which compares the stored id and uses up the wakeup that Initialize armed.
enum class AptCommand : std::uint16_t {
    GetLockHandle = 0x0001,
    Initialize = 0x0002,
    Enable = 0x0003,
    ReceiveParameter = 0x000D,
    NotifyToWait = 0x0043,
    AppletUtility = 0x004B,
};

struct GetLockHandleParams {
    std::uint32_t attributes;
};

struct InitializeParams {
    std::uint32_t application_id;
    std::uint32_t attributes;
};

struct ReceiveParameterParams {
    std::uint32_t application_id;
    std::uint32_t size;
};

// The fields stand in word order from word 1: three normal words, then the descriptor and address
// of the input buffer. That is the 3 and 2 in the header HandleAptRequest matches, so reordering
// the fields would misread the request.
struct AppletUtilityParams {
    std::uint32_t command;
    std::uint32_t input_size;
    std::uint32_t output_size;
    std::uint32_t input_descriptor;
    std::uint32_t input_address;
};

constexpr std::uint32_t kParameterCommandWakeup = 1;
constexpr std::uint32_t kMaxParameterBufferSize = 4096;
// Static buffer slot 0 of the calling thread: descriptor and address words.
constexpr std::uint32_t kStaticBufferSlot0 = 0x180;

constexpr std::uint32_t kUtilityUnlockTransition = 7;
constexpr std::uint32_t kUtilitySleepIfShellClosed = 4;

struct StaticBuffer {
    std::uint32_t descriptor = 0;
    std::uint32_t address = 0;
};

// Reads the pair from the calling thread's own memory, not from the command buffer. With a thread
// pointer of 0x1000 the descriptor comes from 0x1180 and the address from 0x1184. When only the
// second read fails the descriptor is already filled in, so use `buffer` only after true.
bool ReadStaticBufferSlot0(NativeA32Memory& memory, const GuestState& state, StaticBuffer* buffer) {
    const std::uint32_t slot = state.thread_pointer + kStaticBufferSlot0;
    return memory.Read32(slot, &buffer->descriptor) && memory.Read32(slot + 4, &buffer->address);
}

}  // namespace

class NativeA32DmrHostServices::AptRequest : public ServiceRequest {
public:
    using ServiceRequest::ServiceRequest;

    NativeA32HostResult GetLockHandle() {
        event.name += ":GetLockHandle";
        const std::optional<GetLockHandleParams> params = ReadParams<GetLockHandleParams>();
        // The reply takes six words: the header, three normal words and two translate words. Their
        // space is checked before a handle is created.
        if (!params || !memory.IsWritable(command_buffer, 6 * 4)) {
            return Unserved();
        }
        if (const auto refused = RefuseWithoutHandleRoom(AptCommand::GetLockHandle, 1)) {
            return *refused;
        }
        // The mutex starts with count 1, which is free. It is made once and kept in the host, so
        // every request gets a handle to the same lock.
        const std::uint32_t handle = host.CreateHandle(OwnObject(host.apt_lock_, "mutex:apt_lock", 1));
        if (!Reply(AptCommand::GetLockHandle, {0, params->attributes, 0}, {kIpcCopyHandleDescriptor, handle})) {
            // The game never received this handle and could not close it, so it is taken out of
            // the table here.
            host.CloseHandle(handle);
            return Unserved();
        }
        return Served();
    }

    NativeA32HostResult Initialize() {
        event.name += ":Initialize";
        const std::optional<InitializeParams> params = ReadParams<InitializeParams>();
        // Five words of reply: the header, the result, the handle descriptor and the two handles.
        if (!params || !memory.IsWritable(command_buffer, 5 * 4)) {
            return Unserved();
        }
        event.detail = params->application_id;
        // Room for both handles is asked for at once, so a table with one free place refuses the
        // command rather than handing out half of it.
        if (const auto refused = RefuseWithoutHandleRoom(AptCommand::Initialize, 2)) {
            return *refused;
        }
        // OwnObject fills an empty slot only. A repeated Initialize therefore hands out the same
        // two events and does not set their counts again.
        OwnObject(host.apt_notification_event_, "event:apt_notification");
        // Signalled from the start, so the game's first wait for a parameter returns at once.
        OwnObject(host.apt_parameter_event_, "event:apt_parameter", 1);
        const std::uint32_t notification = host.CreateHandle(host.apt_notification_event_);
        const std::uint32_t parameter = host.CreateHandle(host.apt_parameter_event_);
        if (!Reply(AptCommand::Initialize, {0}, {IpcCopyHandlesDescriptor(2), notification, parameter})) {
            host.CloseHandle(parameter);
            host.CloseHandle(notification);
            return Unserved();
        }
        // Stored only after the reply is written, so a failed Initialize leaves the earlier id and
        // wakeup state alone.
        host.apt_application_id_ = params->application_id;
        host.apt_wakeup_pending_ = true;
        return Served();
    }

    NativeA32HostResult Enable() {
        event.name += ":Enable";
        // The header announces one parameter word, but it is not read: the answer is success
        // whatever it holds.
        return Answer(AptCommand::Enable, {0});
    }

    NativeA32HostResult NotifyToWait() {
        event.name += ":NotifyToWait";
        return Answer(AptCommand::NotifyToWait, {0});
    }

    // The one parameter there is: the wakeup that Initialize made pending.
    NativeA32HostResult ReceiveParameter() {
        event.name += ":ReceiveParameter:Wakeup";
        // One Initialize pays for one delivery. A second ReceiveParameter without another
        // Initialize in between ends here.
        if (!host.apt_wakeup_pending_) {
            return Unserved();
        }
        const std::optional<ReceiveParameterParams> params = ReadParams<ReceiveParameterParams>();
        StaticBuffer buffer;
        // The order matters: the slot must be read before its descriptor is tested. The descriptor
        // needs 2 in its low four bits and a size of at least `size`; a larger buffer is accepted.
        // The nine reply words are the header, four normal and four translate words.
        if (!params || params->application_id != host.apt_application_id_ || params->size > kMaxParameterBufferSize ||
            !ReadStaticBufferSlot0(memory, state, &buffer) || (buffer.descriptor & 0xF) != 2 ||
            StaticBufferDescriptorSize(buffer.descriptor) < params->size || !memory.IsWritable(command_buffer, 9 * 4)) {
            return Unserved();
        }
        const std::uint32_t size = params->size;
        // The wakeup has no content, so the game gets zeros. With size 0 the address is not
        // touched at all.
        if (size != 0 && !memory.Fill(buffer.address, size, 0)) {
            return Unserved();
        }
        if (!Reply(AptCommand::ReceiveParameter, {0, 0, kParameterCommandWakeup, 0},
                   {kIpcMoveHandleDescriptor, 0, StaticBufferDescriptor(size), buffer.address})) {
            return Unserved();
        }
        // Used up only once the reply is in place; each failure above leaves the wakeup pending.
        host.apt_wakeup_pending_ = false;
        return Served();
    }

    NativeA32HostResult AppletUtility() {
        event.name += ":AppletUtility";
        const std::optional<AppletUtilityParams> params = ReadParams<AppletUtilityParams>();
        StaticBuffer output;
        if (!params || !ReadStaticBufferSlot0(memory, state, &output)) {
            return Unserved();
        }
        const AppletUtilityParams& p = *params;
        // Added before the checks, so the event of an unserved query still shows which command and
        // sizes were asked for.
        event.name += ":command=" + std::to_string(p.command) + ":input=" + std::to_string(p.input_size) +
                      ":output=" + std::to_string(p.output_size);
        if (!IsStaticBufferDescriptor(p.input_descriptor, 1) ||
            StaticBufferDescriptorSize(p.input_descriptor) < p.input_size ||
            !IsStaticBufferDescriptor(output.descriptor, 0) ||
            StaticBufferDescriptorSize(output.descriptor) < p.output_size) {
            return Unserved();
        }
        std::string suffix;
        std::uint32_t detail = 0;
        // A query is recognised by its command and both sizes together. Command 7 with 4 bytes in
        // and 1 out is served; command 7 with 1 byte in falls through to Unserved().
        if (p.command == kUtilityUnlockTransition && p.input_size == 4 && p.output_size == 1) {
            if (!memory.Read32(p.input_address, &detail)) {
                return Unserved();
            }
            suffix = ":UnlockTransition:" + std::to_string(detail);
        } else if (p.command == kUtilitySleepIfShellClosed && p.input_size == 1 && p.output_size == 1) {
            std::uint8_t byte = 0;
            if (!memory.Read8(p.input_address, &byte)) {
                return Unserved();
            }
            detail = byte;
            suffix = ":SleepIfShellClosed:open";
        } else {
            return Unserved();
        }
        // Both accepted queries have an output size of 1, so the answer is a single zero byte,
        // whatever the input was. The reply space is tested first, so the output buffer stays
        // untouched when the five reply words would not fit.
        if (!memory.IsWritable(command_buffer, 5 * 4) || !memory.Fill(output.address, p.output_size, 0) ||
            !Reply(AptCommand::AppletUtility, {0, 0}, {StaticBufferDescriptor(p.output_size), output.address})) {
            return Unserved();
        }
        event.name += suffix;
        event.detail = detail;
        return Served();
    }
};

NativeA32HostResult NativeA32DmrHostServices::HandleAptRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& context,
                                                               const std::string& session, std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    AptRequest request(*this, state, memory, context, session, command_buffer, event);
    if (!request.ReadHeader()) {
        return Unserved(event);
    }
    // The comparison covers the word counts too, so a known command with other counts goes to the
    // default. The functions can therefore rely on the layout of their parameter record.
    switch (request.header) {
        case IpcHeader(AptCommand::GetLockHandle, 1, 0):
            return request.GetLockHandle();
        case IpcHeader(AptCommand::Initialize, 2, 0):
            return request.Initialize();
        case IpcHeader(AptCommand::Enable, 1, 0):
            return request.Enable();
        case IpcHeader(AptCommand::ReceiveParameter, 2, 0):
            return request.ReceiveParameter();
        case IpcHeader(AptCommand::NotifyToWait, 1, 0):
            return request.NotifyToWait();
        case IpcHeader(AptCommand::AppletUtility, 3, 2):
            return request.AppletUtility();
        default:
            return Unserved(event);
    }
}

}  // namespace WexorNativeGame
