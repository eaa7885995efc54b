// hid:USER: the HID shared-memory block with its five events, the motion-sensor switches, and the
// host's per-refresh sampling into the block.

#include <cstring>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kGetIpcHandles = 0x000A0000;
constexpr std::uint32_t kEnableAccelerometer = 0x00110000;
constexpr std::uint32_t kDisableAccelerometer = 0x00120000;
constexpr std::uint32_t kEnableGyroscopeLow = 0x00130000;
constexpr std::uint32_t kDisableGyroscopeLow = 0x00140000;
constexpr std::uint32_t kGetGyroscopeLowRawToDpsCoefficient = 0x00150000;
constexpr std::uint32_t kGetGyroscopeLowCalibrateParam = 0x00160000;

constexpr const char* kHidEventTypes[] = {
    "event:hid_pad_touch_1", "event:hid_pad_touch_2", "event:hid_accelerometer",
    "event:hid_gyroscope",   "event:hid_debug_pad",
};

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleHidRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& /*context*/,
                                                               const std::string& /*session*/,
                                                               std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return Unserved(event);
    }

    // Enable and Disable of one sensor: the count changes only when the reply reaches the guest.
    const auto change_count = [&](const char* name, std::uint32_t& count, bool enable) -> bool {
        event.name += name;
        if (!enable && count == 0) {
            return false;
        }
        const std::uint32_t old_count = count;
        count = enable ? count + 1 : count - 1;
        event.detail = count;
        if (!WriteReplyWords(memory, command_buffer, {(header & 0xFFFF0000u) | 0x40, 0})) {
            count = old_count;
            return false;
        }
        return true;
    };

    switch (header) {
        case kGetIpcHandles: {
            event.name += ":GetIPCHandles";
            event.detail = header;
            if (!hid_shared_memory_) {
                auto block = std::make_shared<KernelObject>();
                block->type = "shared_memory:hid";
                block->file_size = kHidSharedMemorySize;
                hid_shared_memory_ = std::move(block);
                for (std::size_t i = 0; i < hid_events_.size(); ++i) {
                    auto object = std::make_shared<KernelObject>();
                    object->type = kHidEventTypes[i];
                    hid_events_[i] = std::move(object);
                }
            }
            std::array<std::uint32_t, 6> handles{};
            handles[0] = CreateHandle(hid_shared_memory_);
            for (std::size_t i = 0; i < hid_events_.size(); ++i) {
                handles[i + 1] = CreateHandle(hid_events_[i]);
            }
            if (!WriteReplyWords(memory, command_buffer,
                                 {0x000A0047, 0, 0x14000000, handles[0], handles[1], handles[2], handles[3], handles[4],
                                  handles[5]})) {
                for (const std::uint32_t handle : handles) {
                    CloseHandle(handle);
                }
                return Unserved(event);
            }
            break;
        }

        case kEnableAccelerometer:
            if (!change_count(":EnableAccelerometer", hid_sampler_.accelerometer_enable_count, true)) {
                return Unserved(event);
            }
            break;
        case kDisableAccelerometer:
            if (!change_count(":DisableAccelerometer", hid_sampler_.accelerometer_enable_count, false)) {
                return Unserved(event);
            }
            break;
        case kEnableGyroscopeLow:
            if (!change_count(":EnableGyroscopeLow", hid_sampler_.gyroscope_enable_count, true)) {
                return Unserved(event);
            }
            break;
        case kDisableGyroscopeLow:
            if (!change_count(":DisableGyroscopeLow", hid_sampler_.gyroscope_enable_count, false)) {
                return Unserved(event);
            }
            break;

        case kGetGyroscopeLowRawToDpsCoefficient: {
            event.name += ":GetGyroscopeLowRawToDpsCoefficient";
            std::uint32_t bits = 0;
            std::memcpy(&bits, &config_.gyroscope_coefficient, sizeof(bits));
            event.detail = bits;
            if (!WriteReplyWords(memory, command_buffer, {0x00150080, 0, bits})) {
                return Unserved(event);
            }
            break;
        }

        case kGetGyroscopeLowCalibrateParam:
            event.name += ":GetGyroscopeLowCalibrateParam";
            event.detail = header;
            if (!memory.IsWritable(command_buffer, 8 + config_.gyroscope_calibration.size()) ||
                !WriteReplyWords(memory, command_buffer, {0x00160180, 0}) ||
                !memory.WriteBytes(command_buffer + 8, config_.gyroscope_calibration)) {
                return Unserved(event);
            }
            break;

        default:
            return Unserved(event);
    }
    state.r[0] = 0;
    return Served(event);
}

std::optional<std::uint32_t> NativeA32DmrHostServices::HidSharedMemoryAddress() const {
    if (!hid_shared_memory_) {
        return std::nullopt;
    }
    return hid_shared_memory_->mapped_address;
}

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

NativeA32HidAdvanceResult NativeA32DmrHostServices::AdvanceHidToCurrentTick(
    NativeA32Memory& memory, const DuomarRecomp::Input::HidState& state) {
    NativeA32HidAdvanceResult result;
    const std::optional<std::uint32_t> base = HidSharedMemoryAddress();
    hid_sampler_.profile.shared_memory_mapped = base.has_value();
    if (!base || !hid_events_[0] || !hid_events_[1]) {
        result.status = NativeA32HidAdvanceStatus::NotReady;
        return result;
    }

    result = AdvanceHidBlockToTick(memory, *base, hid_sampler_, state, system_ticks_, config_.gyroscope_coefficient);
    if (result.status != NativeA32HidAdvanceStatus::Written) {
        return result;
    }

    // One signal per batch, however many periods the batch caught up on. The debug-pad event stays quiet.
    const auto signal = [](const std::shared_ptr<KernelObject>& object) {
        if (object) {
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
    WakeSynchronizationWaiters();
    ++hid_sampler_.profile.event_batches_signaled;
    result.events_signaled = true;
    return result;
}

}  // namespace WexorNativeGame
