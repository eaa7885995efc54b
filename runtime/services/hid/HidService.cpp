// hid:USER: the HID shared-memory block with its five events, the motion-sensor switches, and the
// host's per-refresh sampling into the block.

#include <cstring>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/ServiceRequest.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

// Each id is used twice: HandleHidRequest matches it as part of a request header, and the handlers
// put it into the reply header. Both uses go through IpcHeader, so changing a value here changes
// what is accepted and what is answered together.
enum class HidCommand : std::uint16_t {
    GetIpcHandles = 0x000A,
    EnableAccelerometer = 0x0011,
    DisableAccelerometer = 0x0012,
    EnableGyroscopeLow = 0x0013,
    DisableGyroscopeLow = 0x0014,
    GetGyroscopeLowRawToDpsCoefficient = 0x0015,
    GetGyroscopeLowCalibrateParam = 0x0016,
};

// The calibration reply: the result and five words that carry the calibration bytes.
constexpr std::uint32_t kCalibrateParamReplyWords = 6;

// The order is a contract. Entry i names hid_events_[i], the guest receives that event's handle at
// position i + 1 of the GetIpcHandles reply, and AdvanceHidToCurrentTick signals by the same
// index: 0 and 1 for pad samples, 2 for the accelerometer, 3 for the gyroscope. Reordering the
// strings alone would mislabel the events.
constexpr const char* kHidEventTypes[] = {
    "event:hid_pad_touch_1", "event:hid_pad_touch_2", "event:hid_accelerometer",
    "event:hid_gyroscope",   "event:hid_debug_pad",
};

}  // namespace

class NativeA32DmrHostServices::HidRequest : public ServiceRequest {
public:
    using ServiceRequest::ServiceRequest;

    // Answers with one handle to the shared block followed by one for each of the five events. The
    // objects belong to the host and are shared by all callers, while the handles are created anew
    // on each call.
    NativeA32HostResult GetIpcHandles() {
        event.name += ":GetIPCHandles";
        // The check comes before any object is made, so a refused first request leaves the host
        // without a block and the sampling functions still see HID as not set up.
        if (const auto refused = RefuseWithoutHandleRoom(HidCommand::GetIpcHandles, 6)) {
            return *refused;
        }
        // Block and events are created together on the first call only, so a set block pointer
        // also stands for the events. Later calls hand out further handles to the same objects,
        // which keeps every holder on the same memory and signals.
        if (!host.hid_shared_memory_) {
            auto block = std::make_shared<KernelObject>();
            block->type = "shared_memory:hid";
            block->file_size = kHidSharedMemorySize;
            host.hid_shared_memory_ = std::move(block);
            for (std::size_t i = 0; i < host.hid_events_.size(); ++i) {
                auto object = std::make_shared<KernelObject>();
                object->type = kHidEventTypes[i];
                host.hid_events_[i] = std::move(object);
            }
        }
        std::array<std::uint32_t, 6> handles{};
        handles[0] = host.CreateHandle(host.hid_shared_memory_);
        for (std::size_t i = 0; i < host.hid_events_.size(); ++i) {
            handles[i + 1] = host.CreateHandle(host.hid_events_[i]);
        }
        if (!Reply(HidCommand::GetIpcHandles, {0},
                   {IpcCopyHandlesDescriptor(6), handles[0], handles[1], handles[2], handles[3], handles[4],
                    handles[5]})) {
            // The guest never learned these handles, so nobody else could close them. The block
            // and events themselves stay in the host and serve the next attempt.
            for (const std::uint32_t handle : handles) {
                host.CloseHandle(handle);
            }
            return Unserved();
        }
        return Served();
    }

    // Enable and Disable of one sensor: the count changes only when the reply reaches the guest.
    NativeA32HostResult ChangeSensorCount(HidCommand command, const char* name, std::uint32_t& count, bool enable) {
        // The count is a reference into hid_sampler_, so enables nest: two enables and one disable
        // leave it at 1, and the sensor still counts as enabled.
        event.name += name;
        // The count is unsigned. Without this check, a disable at 0 would wrap to 0xFFFFFFFF and
        // the sensor would look enabled.
        if (!enable && count == 0) {
            return Unserved();
        }
        const std::uint32_t old_count = count;
        count = enable ? count + 1 : count - 1;
        // The event records the attempted count and keeps it even if the reply fails. With a count
        // of 1, a disable whose reply fails logs 0 while the count goes back to 1.
        event.detail = count;
        if (!Reply(command, {0})) {
            count = old_count;
            return Unserved();
        }
        return Served();
    }

    NativeA32HostResult GetGyroscopeLowRawToDpsCoefficient() {
        event.name += ":GetGyroscopeLowRawToDpsCoefficient";
        std::uint32_t bits = 0;
        // Copies the coefficient's bytes as they are, because the reply word must carry its bit
        // pattern; a plain cast would convert the value to an integer and lose the fraction. The
        // gyroscope sampler is given this same configured coefficient.
        std::memcpy(&bits, &host.config_.gyroscope_coefficient, sizeof(bits));
        event.detail = bits;
        return Answer(HidCommand::GetGyroscopeLowRawToDpsCoefficient, {0, bits});
    }

    NativeA32HostResult GetGyroscopeLowCalibrateParam() {
        event.name += ":GetGyroscopeLowCalibrateParam";
        const auto& calibration = host.config_.gyroscope_calibration;
        // The header word and the zero result take 8 bytes, which is why the calibration is
        // written at command_buffer + 8. The announced length of 6 counts the result and the five
        // calibration words, but not the header itself.
        const std::uint32_t reply[] = {
            IpcHeader(HidCommand::GetGyroscopeLowCalibrateParam, kCalibrateParamReplyWords, 0), 0};
        // The whole range is tested before the first write, so an unwritable tail cannot leave the
        // guest with a header and a success result but no calibration.
        if (!memory.IsWritable(command_buffer, 8 + calibration.size()) ||
            !WriteReplyWords(memory, command_buffer, reply) || !memory.WriteBytes(command_buffer + 8, calibration)) {
            return Unserved();
        }
        return Served();
    }
};

// The switch compares the complete header word, not just the id. A known command sent with a
// nonzero parameter count therefore falls to the default and is reported as unserved.
NativeA32HostResult NativeA32DmrHostServices::HandleHidRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& context,
                                                               const std::string& session, std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    HidRequest request(*this, state, memory, context, session, command_buffer, event);
    if (!request.ReadHeader()) {
        return Unserved(event);
    }
    // These are references, so the count that a request changes is the one in the sampler state
    // handed to the sample writers.
    std::uint32_t& accelerometer = hid_sampler_.accelerometer_enable_count;
    std::uint32_t& gyroscope = hid_sampler_.gyroscope_enable_count;
    switch (request.header) {
        case IpcHeader(HidCommand::GetIpcHandles, 0, 0):
            return request.GetIpcHandles();
        case IpcHeader(HidCommand::EnableAccelerometer, 0, 0):
            return request.ChangeSensorCount(HidCommand::EnableAccelerometer, ":EnableAccelerometer", accelerometer,
                                             true);
        case IpcHeader(HidCommand::DisableAccelerometer, 0, 0):
            return request.ChangeSensorCount(HidCommand::DisableAccelerometer, ":DisableAccelerometer", accelerometer,
                                             false);
        case IpcHeader(HidCommand::EnableGyroscopeLow, 0, 0):
            return request.ChangeSensorCount(HidCommand::EnableGyroscopeLow, ":EnableGyroscopeLow", gyroscope, true);
        case IpcHeader(HidCommand::DisableGyroscopeLow, 0, 0):
            return request.ChangeSensorCount(HidCommand::DisableGyroscopeLow, ":DisableGyroscopeLow", gyroscope, false);
        case IpcHeader(HidCommand::GetGyroscopeLowRawToDpsCoefficient, 0, 0):
            return request.GetGyroscopeLowRawToDpsCoefficient();
        case IpcHeader(HidCommand::GetGyroscopeLowCalibrateParam, 0, 0):
            return request.GetGyroscopeLowCalibrateParam();
        default:
            return Unserved(event);
    }
}

// Gives no value until the first GetIpcHandles call has created the block. The sampling functions
// below all use this as their gate before touching guest memory.
std::optional<std::uint32_t> NativeA32DmrHostServices::HidSharedMemoryAddress() const {
    if (!hid_shared_memory_) {
        return std::nullopt;
    }
    return hid_shared_memory_->mapped_address;
}

// Writes one pad and touch sample at the caller's tick and signals no event, unlike
// AdvanceHidToCurrentTick. Without a block address it returns false and leaves the sampler
// untouched.
bool NativeA32DmrHostServices::WriteHidSample(NativeA32Memory& memory, const DuomarRecomp::Input::HidState& state,
                                              std::uint64_t tick) {
    const std::optional<std::uint32_t> base = HidSharedMemoryAddress();
    return base && WriteHidPadTouchSampleToBlock(memory, *base, hid_sampler_, state, tick);
}

bool NativeA32DmrHostServices::WriteHidAccelerometerSample(NativeA32Memory& memory,
                                                           const DuomarRecomp::Input::HidState& state,
                                                           std::uint64_t tick) {
    const std::optional<std::uint32_t> base = HidSharedMemoryAddress();
    return base && WriteHidAccelerometerSampleToBlock(memory, *base, hid_sampler_, state, tick);
}

bool NativeA32DmrHostServices::WriteHidGyroscopeSample(NativeA32Memory& memory,
                                                       const DuomarRecomp::Input::HidState& state, std::uint64_t tick) {
    const std::optional<std::uint32_t> base = HidSharedMemoryAddress();
    return base &&
           WriteHidGyroscopeSampleToBlock(memory, *base, hid_sampler_, state, tick, config_.gyroscope_coefficient);
}

// Brings the block up to system_ticks_, then signals the events for whatever was written. The
// order matters: samples go into memory first, so a woken thread finds them there.
NativeA32HidAdvanceResult NativeA32DmrHostServices::AdvanceHidToCurrentTick(
    NativeA32Memory& memory, const DuomarRecomp::Input::HidState& state) {
    NativeA32HidAdvanceResult result;
    const std::optional<std::uint32_t> base = HidSharedMemoryAddress();
    // Updated before the early return, so the profile also shows the calls made while no address
    // was available.
    hid_sampler_.profile.shared_memory_mapped = base.has_value();
    // Only the two pad events are required here. The sensor events may be null, which the signal
    // helper below tolerates.
    if (!base || !hid_events_[0] || !hid_events_[1]) {
        result.status = NativeA32HidAdvanceStatus::NotReady;
        return result;
    }

    result = AdvanceHidBlockToTick(memory, *base, hid_sampler_, state, system_ticks_, config_.gyroscope_coefficient);
    // Any status other than Written leaves the events as they were and wakes nobody.
    if (result.status != NativeA32HidAdvanceStatus::Written) {
        return result;
    }

    // One signal per batch, however many periods the batch caught up on. The debug-pad event stays quiet.
    const auto signal = [](const std::shared_ptr<KernelObject>& object) {
        if (object) {
            // The count is set to 1, not incremented, so signals that no thread has consumed do
            // not pile up. A batch with 3 pad samples and no gyroscope samples sets events 0 and 1
            // to 1 and leaves event 3 alone.
            object->available_count = 1;
        }
    };
    if (result.pad_samples != 0) {
        signal(hid_events_[0]);
        signal(hid_events_[1]);
    }
    if (result.accelerometer_samples != 0) {
        signal(hid_events_[2]);
    }
    if (result.gyroscope_samples != 0) {
        signal(hid_events_[3]);
    }
    // Waiters are woken once, after every event of the batch is set, so a thread waiting on
    // several events sees them all in their final state.
    WakeSynchronizationWaiters();
    ++hid_sampler_.profile.event_batches_signaled;
    result.events_signaled = true;
    return result;
}

}  // namespace WexorNativeGame
