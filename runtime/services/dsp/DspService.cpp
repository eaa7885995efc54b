// The DSP service "dsp::DSP". No DSP code runs: the service keeps what the game sets, answers the audio
// pipe's start-up message with the fixed reply, and keeps the audio frame clock that tells the window
// session how many frames the DSP audio emulation owes the game.

#include <algorithm>
#include <span>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/ServiceRequest.h"
#include "runtime/services/kernel/NativeA32DmrText.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

// Answers the guest's DSP requests by updating state kept in the host and writing a reply into the
// command buffer. HandleDspRequest reads a fixed six-word frame, gives it to a DspRequest and
// picks the method by the request header. Every method adds its name to the event before it checks
// its input, so refused requests can be told apart in the trace too. Pipe bytes, the component,
// registered events and the audio clock outlive the request because they belong to the host. The
// functions after the class work on that same state: one hands out the counted frames, the others
// signal the registered events.
enum class DspCommand : std::uint16_t {
    SetSemaphore = 0x0007,
    ConvertProcessAddressFromDspDram = 0x000C,
    WriteProcessPipe = 0x000D,
    ReadPipeIfPossible = 0x0010,
    LoadComponent = 0x0011,
    RegisterInterruptEvents = 0x0015,
    GetSemaphoreEventHandle = 0x0016,
    SetSemaphoreMask = 0x0017,
    GetHeadphoneStatus = 0x001F,
};

// Every request is read as its first six words, whatever it carries.
constexpr std::size_t kDspRequestFrameWords = 6;
using DspRequestFrame = std::array<std::uint32_t, kDspRequestFrameWords>;

// Shared by the three commands that carry one plain word: the address conversion and the two
// semaphore setters.
struct WordParams {
    std::uint32_t value;
};

// Two plain values followed by a descriptor and its address, matching the counts (2, 2) in the
// header that HandleDspRequest expects.
struct WriteProcessPipeParams {
    std::uint32_t channel;
    std::uint32_t size;
    std::uint32_t buffer_descriptor;
    std::uint32_t buffer_address;
};

struct ReadPipeIfPossibleParams {
    std::uint32_t channel;
    std::uint32_t peer;
    std::uint32_t requested;  // bits 0-15
};

// The longest parameter set: its five words and the header fill the six-word request frame
// exactly, so a further field would need a larger frame.
struct LoadComponentParams {
    std::uint32_t size;
    std::uint32_t program_mask;  // bits 0-15
    std::uint32_t data_mask;     // bits 0-15
    std::uint32_t buffer_descriptor;
    std::uint32_t buffer_address;
};

struct RegisterInterruptEventsParams {
    std::uint32_t type;
    std::uint32_t channel;
    std::uint32_t handle_descriptor;
    std::uint32_t event_handle;  // 0 unregisters
};

// Counted in 16-bit words, so the window is 0x40000 bytes long on the ARM side.
constexpr std::uint32_t kDspDramWords = 0x20000;
// The low 18 bits are clear, which lets an in-range byte offset be joined with OR instead of an
// addition.
constexpr std::uint32_t kDspDramProcessBase = 0x1FF40000;
// Command bytes 0 and 2 have no name here: they start the pipe with the frame clock running.
constexpr std::uint8_t kAudioPipeStop = 1;
constexpr std::uint8_t kAudioPipeStartWithoutClock = 3;

}  // namespace

// Handles a single request. Being nested in the host class, it may use the host's non-public
// members directly.
class NativeA32DmrHostServices::DspRequest : public ServiceRequest {
public:
    using ServiceRequest::ServiceRequest;

    NativeA32HostResult ConvertProcessAddressFromDspDram() {
        const std::uint32_t dsp_address = FrameParams<WordParams>().value;
        // DSP addresses count 16-bit words, hence the doubling: 0x8000 becomes offset 0x10000 and
        // gives 0x1FF50000, the address of shared region 0.
        const std::uint32_t arm_address = kDspDramProcessBase | (dsp_address * 2);
        event.name +=
            ":ConvertProcessAddressFromDspDram:dsp=0x" + LowerHex(dsp_address) + ":arm=0x" + LowerHex(arm_address);
        event.detail = arm_address;
        // The range test also catches addresses so large that the doubling above wrapped around;
        // such a result is traced but not returned to the guest.
        if (dsp_address >= kDspDramWords || !memory.IsMapped(arm_address, 1)) {
            return Unserved();
        }
        return Answer(DspCommand::ConvertProcessAddressFromDspDram, {0, arm_address});
    }

    // Only the audio pipe carries messages: stop, or start with or without the frame clock.
    NativeA32HostResult WriteProcessPipe() {
        const auto [channel, size, descriptor, address] = FrameParams<WriteProcessPipeParams>();
        event.name += ":WriteProcessPipe:channel=" + std::to_string(channel) + ":size=" + std::to_string(size);
        event.detail = size;
        // The descriptor's low four bits must be 2, and its encoded size may exceed `size` but not
        // fall short of it. The channel bound also protects the index into dsp_pipe_output_
        // further down.
        if (channel >= kDspPipeChannelCount || (descriptor & 0xF) != 2 ||
            StaticBufferDescriptorSize(descriptor) < size || !memory.IsMapped(address, size)) {
            return Unserved();
        }
        // A valid message to another channel is acknowledged and its content ignored.
        if (channel != kDspAudioPipeChannel) {
            return Answer(DspCommand::WriteProcessPipe, {0});
        }
        std::uint8_t command = 0;
        // The message must hold at least four bytes, though just the first is read. Values 0 to 3
        // pass; 4 and above are refused.
        if (size < 4 || !memory.ReadBytes(address, std::span<std::uint8_t>(&command, 1)) ||
            (command != kAudioPipeStop && command > kAudioPipeStartWithoutClock)) {
            return Unserved();
        }
        // The reply is written before any state changes, so a failed reply leaves the clock and
        // the queued pipe bytes as they were.
        if (!Reply(DspCommand::WriteProcessPipe, {0})) {
            return Unserved();
        }
        DspAudioFrameClock& clock = host.dsp_audio_clock_;
        // Clears the running flag, the next tick and the frames not yet taken. Bytes already
        // queued on the pipe stay readable.
        if (command == kAudioPipeStop) {
            clock = {};
        } else {
            const std::array<std::uint8_t, 32> startup = DspAudioPipeStartupReply();
            // Replaces whatever was still unread, so after a repeated start the queue holds
            // exactly one 32-byte reply.
            host.dsp_pipe_output_[channel].assign(startup.begin(), startup.end());
            clock.running = command != kAudioPipeStartWithoutClock;
            // The first frame falls due one full period after the start: at tick 1000 that is 1000
            // + 1310720 = 1311720. Without the clock the tick is 0, which Advance also treats as
            // nothing due.
            clock.next_frame_tick =
                command == kAudioPipeStartWithoutClock ? 0 : host.system_ticks_ + kDspAudioFramePeriodTicks;
            clock.pending_frames = 0;
            // Signalled after the queue is filled, so a guest thread woken by the event finds the
            // reply there. The result is ignored: the start succeeds whether or not the signal
            // does.
            host.SignalDspInterrupt(2, kDspAudioPipeChannel);
        }
        return Served();
    }

    // All the requested bytes or none.
    NativeA32HostResult ReadPipeIfPossible() {
        const ReadPipeIfPossibleParams params = FrameParams<ReadPipeIfPossibleParams>();
        const std::uint32_t channel = params.channel;
        const std::uint32_t requested = params.requested & 0xFFFF;
        event.name += ":ReadPipeIfPossible:channel=" + std::to_string(channel) +
                      ":peer=" + std::to_string(params.peer) + ":requested=" + std::to_string(requested);
        std::optional<StaticBufferSlot> output;
        if (channel < kDspPipeChannelCount) {
            // The destination comes from the static buffer slot, not from the request's own
            // parameters. It is read just for a valid channel, so an empty `output` covers both a
            // bad channel and a failed read.
            output = ReadParams<StaticBufferSlot>(kStaticBufferSlot0Word);
        }
        if (!output || !IsStaticBufferDescriptor(output->descriptor, 0)) {
            event.name += ":returned=0";
            return Unserved();
        }
        std::vector<std::uint8_t>& queue = host.dsp_pipe_output_[channel];
        // With 32 bytes queued, a request for 4 returns 4 and leaves 28, while a request for 64
        // returns 0 and leaves all 32. A short queue is still a successful reply.
        const std::uint32_t returned = queue.size() < requested ? 0 : requested;
        event.name += ":returned=" + std::to_string(returned);
        event.detail = returned;
        // The order matters: the guest's buffer must be large enough before it is written, and the
        // reply that announces the byte count comes last.
        if (StaticBufferDescriptorSize(output->descriptor) < returned ||
            !memory.WriteBytes(output->address, std::span<const std::uint8_t>(queue.data(), returned)) ||
            !Reply(DspCommand::ReadPipeIfPossible, {0, returned},
                   {StaticBufferDescriptor(returned), output->address})) {
            return Unserved();
        }
        // Only a delivered reply consumes the bytes.
        queue.erase(queue.begin(), queue.begin() + returned);
        return Served();
    }

    // Keeps a copy of the component and its masks, and tells the guest it was loaded by returning
    // 1 after the result code.
    NativeA32HostResult LoadComponent() {
        const LoadComponentParams p = FrameParams<LoadComponentParams>();
        event.name += ":LoadComponent:size=0x" + LowerHex(p.size) + ":program_mask=0x" +
                      LowerHex(static_cast<std::uint16_t>(p.program_mask)) + ":data_mask=0x" +
                      LowerHex(static_cast<std::uint16_t>(p.data_mask));
        event.detail = p.size;
        // Bits 1 and 3 of the descriptor must both be set, and the bits from 4 upwards must equal
        // the size: size 0x1000 needs a descriptor such as 0x1000A. As only 28 bits remain for the
        // size, this also bounds the allocation below.
        if ((p.buffer_descriptor & 0xA) != 0xA || (p.buffer_descriptor >> 4) != p.size ||
            !memory.IsMapped(p.buffer_address, p.size)) {
            return Unserved();
        }
        // Read into a local copy first, so a failed read or reply keeps the component and masks of
        // an earlier load.
        std::vector<std::uint8_t> component(p.size);
        if (!memory.ReadBytes(p.buffer_address, component) ||
            !Reply(DspCommand::LoadComponent, {0, 1}, {p.buffer_descriptor, p.buffer_address})) {
            return Unserved();
        }
        host.dsp_component_ = std::move(component);
        host.dsp_program_mask_ = static_cast<std::uint16_t>(p.program_mask);
        host.dsp_data_mask_ = static_cast<std::uint16_t>(p.data_mask);
        return Served();
    }

    // Binds an event to one type and channel, replacing the previous one. With handle 0 `object`
    // stays null, and storing it empties the slot.
    NativeA32HostResult RegisterInterruptEvents() {
        const auto [type, channel, handle_descriptor, event_handle] = FrameParams<RegisterInterruptEventsParams>();
        event.name += ":RegisterInterruptEvents:type=" + std::to_string(type) + ":channel=" + std::to_string(channel);
        event.detail = (type << 16) | channel;
        std::shared_ptr<KernelObject> object;
        if (event_handle != 0) {
            const HandleRecord* record = host.LookupHandle(event_handle);
            if (record == nullptr || !record->object || !IsEventType(record->object->type)) {
                return Unserved();
            }
            // Holds the object rather than the handle, so the event stays alive here even after
            // the guest closes its handle.
            object = record->object;
        }
        // Both bounds must hold before the table is indexed below, and the slot changes only once
        // the reply has been written.
        if (type >= kDspInterruptTypeCount || channel >= kDspPipeChannelCount || handle_descriptor != 0 ||
            !Reply(DspCommand::RegisterInterruptEvents, {0})) {
            return Unserved();
        }
        host.dsp_interrupt_events_[type][channel] = std::move(object);
        return Served();
    }

    NativeA32HostResult GetSemaphoreEventHandle() {
        event.name += ":GetSemaphoreEventHandle";
        // The reply takes four words: header, result, handle descriptor and handle. Checking all
        // 16 bytes first avoids creating a handle the guest could not be told about.
        if (!memory.IsWritable(command_buffer, 16)) {
            return Unserved();
        }
        if (const auto refused = RefuseWithoutHandleRoom(DspCommand::GetSemaphoreEventHandle, 1)) {
            return *refused;
        }
        const std::uint32_t handle =
            host.CreateHandle(OwnObject(host.dsp_semaphore_event_, "event:dsp_semaphore", 0, 1));
        return Answer(DspCommand::GetSemaphoreEventHandle, {0}, {kIpcCopyHandleDescriptor, handle});
    }

    NativeA32HostResult SetSemaphoreMask() {
        const std::uint32_t mask = FrameParams<WordParams>().value;
        // The trace name and the stored mask use the low 16 bits, while event.detail keeps the
        // whole word: 0x12345678 is stored as 0x5678.
        event.name += ":SetSemaphoreMask:mask=0x" + LowerHex(static_cast<std::uint16_t>(mask));
        event.detail = mask;
        host.dsp_semaphore_mask_ = static_cast<std::uint16_t>(mask);
        return Answer(DspCommand::SetSemaphoreMask, {0});
    }

    NativeA32HostResult SetSemaphore() {
        const std::uint32_t value = FrameParams<WordParams>().value;
        event.name += ":SetSemaphore:value=0x" + LowerHex(static_cast<std::uint16_t>(value));
        event.detail = value;
        // Narrowed to 16 bits in the same way as the mask. The value is only recorded here; no
        // event is signalled.
        host.dsp_semaphore_value_ = static_cast<std::uint16_t>(value);
        return Answer(DspCommand::SetSemaphore, {0});
    }

    NativeA32HostResult GetHeadphoneStatus() {
        const std::uint32_t connected = host.config_.headphones_connected ? 1 : 0;
        event.name += connected != 0 ? ":GetHeadphoneStatus:connected" : ":GetHeadphoneStatus:disconnected";
        event.detail = connected;
        return Answer(DspCommand::GetHeadphoneStatus, {0, connected});
    }
};

// Reads and clears in one step, so each counted frame is handed out once; a second call before the
// clock advances again returns 0.
std::uint32_t NativeA32DmrHostServices::TakePendingDspAudioFrames() {
    const std::uint32_t frames = dsp_audio_clock_.pending_frames;
    dsp_audio_clock_.pending_frames = 0;
    return frames;
}

// Uses the same interrupt type and channel as the start-up reply, so one registered event serves
// both. A stopped clock gives false without signalling.
bool NativeA32DmrHostServices::SignalDspAudioFrame() {
    if (!dsp_audio_clock_.running) {
        return false;
    }
    return SignalDspInterrupt(2, kDspAudioPipeChannel);
}

bool NativeA32DmrHostServices::SignalDspInterrupt(std::uint32_t type, std::uint32_t channel) {
    // These bounds are the table's dimensions, so they must be checked before the lookup below.
    if (type >= kDspInterruptTypeCount || channel >= kDspPipeChannelCount) {
        return false;
    }
    return SignalKernelEvent(dsp_interrupt_events_[type][channel]);
}

NativeA32HostResult NativeA32DmrHostServices::HandleDspRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& context,
                                                               const std::string& session, std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    const std::optional<DspRequestFrame> frame = ReadRequestFrame<kDspRequestFrameWords>(memory, command_buffer);
    if (!frame) {
        return Unserved(event);
    }
    DspRequest request(*this, state, memory, context, session, command_buffer, event);
    // Must come before the switch, which depends on the request's header.
    request.TakeFrame(*frame);
    // The case values combine the command with both parameter counts, so a known command with
    // other counts, such as WriteProcessPipe with (1, 2), ends in the default case.
    switch (request.header) {
        case IpcHeader(DspCommand::ConvertProcessAddressFromDspDram, 1, 0):
            return request.ConvertProcessAddressFromDspDram();
        case IpcHeader(DspCommand::WriteProcessPipe, 2, 2):
            return request.WriteProcessPipe();
        case IpcHeader(DspCommand::ReadPipeIfPossible, 2, 2):
            return request.ReadPipeIfPossible();
        case IpcHeader(DspCommand::LoadComponent, 3, 2):
            return request.LoadComponent();
        case IpcHeader(DspCommand::RegisterInterruptEvents, 2, 2):
            return request.RegisterInterruptEvents();
        case IpcHeader(DspCommand::GetSemaphoreEventHandle, 0, 0):
            return request.GetSemaphoreEventHandle();
        case IpcHeader(DspCommand::SetSemaphoreMask, 1, 0):
            return request.SetSemaphoreMask();
        case IpcHeader(DspCommand::SetSemaphore, 1, 0):
            return request.SetSemaphore();
        case IpcHeader(DspCommand::GetHeadphoneStatus, 0, 0):
            return request.GetHeadphoneStatus();
        default:
            return Unserved(event);
    }
}

}  // namespace WexorNativeGame
