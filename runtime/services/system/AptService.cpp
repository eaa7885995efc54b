// "APT:U": the applet manager as a lone application sees it. It gives out the APT lock and the two APT
// events, delivers one wakeup parameter per Initialize and answers two applet utility queries. Nothing
// ever signals the notification event: no home menu, sleep or power notification reaches the game.

#include <span>
#include <string>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kGetLockHandle = 0x00010040;
constexpr std::uint32_t kInitialize = 0x00020080;
constexpr std::uint32_t kEnable = 0x00030040;
constexpr std::uint32_t kReceiveParameter = 0x000D0080;
constexpr std::uint32_t kNotifyToWait = 0x00430040;
constexpr std::uint32_t kAppletUtility = 0x004B00C2;

constexpr std::uint32_t kCopyTwoHandles = 0x04000000;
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

bool ReadStaticBufferSlot0(NativeA32Memory& memory, const GuestState& state, StaticBuffer* buffer) {
    const std::uint32_t slot = state.thread_pointer + kStaticBufferSlot0;
    return memory.Read32(slot, &buffer->descriptor) && memory.Read32(slot + 4, &buffer->address);
}

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleAptRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& /*context*/,
                                                               const std::string& /*session*/,
                                                               std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return Unserved(event);
    }
    event.detail = header;

    switch (header) {
        case kGetLockHandle: {
            event.name += ":GetLockHandle";
            std::uint32_t attributes = 0;
            if (!ReadRequestWord(memory, command_buffer, 1, &attributes) || !memory.IsWritable(command_buffer, 6 * 4)) {
                return Unserved(event);
            }
            if (!apt_lock_) {
                apt_lock_ = std::make_shared<KernelObject>();
                apt_lock_->type = "mutex:apt_lock";
                apt_lock_->available_count = 1;
            }
            const std::uint32_t handle = CreateHandle(apt_lock_);
            if (!WriteReplyWords(memory, command_buffer, {0x000100C2, 0, attributes, 0, 0, handle})) {
                CloseHandle(handle);
                return Unserved(event);
            }
            break;
        }

        case kInitialize: {
            event.name += ":Initialize";
            std::uint32_t application_id = 0;
            std::uint32_t attributes = 0;
            if (!ReadRequestWord(memory, command_buffer, 1, &application_id) ||
                !ReadRequestWord(memory, command_buffer, 2, &attributes) || !memory.IsWritable(command_buffer, 5 * 4)) {
                return Unserved(event);
            }
            event.detail = application_id;
            if (!apt_notification_event_) {
                apt_notification_event_ = std::make_shared<KernelObject>();
                apt_notification_event_->type = "event:apt_notification";
            }
            if (!apt_parameter_event_) {
                // Signalled from the start, so the game's first wait for a parameter returns at once.
                apt_parameter_event_ = std::make_shared<KernelObject>();
                apt_parameter_event_->type = "event:apt_parameter";
                apt_parameter_event_->available_count = 1;
            }
            const std::uint32_t notification = CreateHandle(apt_notification_event_);
            const std::uint32_t parameter = CreateHandle(apt_parameter_event_);
            if (!WriteReplyWords(memory, command_buffer, {0x00020043, 0, kCopyTwoHandles, notification, parameter})) {
                CloseHandle(parameter);
                CloseHandle(notification);
                return Unserved(event);
            }
            apt_application_id_ = application_id;
            apt_wakeup_pending_ = true;
            break;
        }

        case kEnable:
            event.name += ":Enable";
            if (!WriteReplyWords(memory, command_buffer, {0x00030040, 0})) {
                return Unserved(event);
            }
            break;

        case kNotifyToWait:
            event.name += ":NotifyToWait";
            if (!WriteReplyWords(memory, command_buffer, {0x00430040, 0})) {
                return Unserved(event);
            }
            break;

        case kReceiveParameter: {
            event.name += ":ReceiveParameter:Wakeup";
            std::uint32_t application_id = 0;
            std::uint32_t size = 0;
            StaticBuffer buffer;
            if (!apt_wakeup_pending_ || !ReadRequestWord(memory, command_buffer, 1, &application_id) ||
                !ReadRequestWord(memory, command_buffer, 2, &size) || application_id != apt_application_id_ ||
                size > kMaxParameterBufferSize || !ReadStaticBufferSlot0(memory, state, &buffer) ||
                (buffer.descriptor & 0xF) != 2 || StaticBufferDescriptorSize(buffer.descriptor) < size ||
                !memory.IsWritable(command_buffer, 9 * 4)) {
                return Unserved(event);
            }
            if (size != 0 && !memory.Fill(buffer.address, size, 0)) {
                return Unserved(event);
            }
            if (!WriteReplyWords(memory, command_buffer,
                                 {0x000D0104, 0, 0, kParameterCommandWakeup, 0, 0x10, 0, StaticBufferDescriptor(size),
                                  buffer.address})) {
                return Unserved(event);
            }
            apt_wakeup_pending_ = false;
            break;
        }

        case kAppletUtility: {
            event.name += ":AppletUtility";
            std::uint32_t words[6] = {};
            StaticBuffer output;
            if (!ReadRequestWords(memory, command_buffer, 1, std::span(words).subspan(1)) ||
                !ReadStaticBufferSlot0(memory, state, &output)) {
                return Unserved(event);
            }
            const std::uint32_t command = words[1];
            const std::uint32_t input_size = words[2];
            const std::uint32_t output_size = words[3];
            const std::uint32_t input_descriptor = words[4];
            const std::uint32_t input_address = words[5];
            event.name += ":command=" + std::to_string(command) + ":input=" + std::to_string(input_size) +
                          ":output=" + std::to_string(output_size);
            if (!IsStaticBufferDescriptor(input_descriptor, 1) ||
                StaticBufferDescriptorSize(input_descriptor) < input_size ||
                !IsStaticBufferDescriptor(output.descriptor, 0) ||
                StaticBufferDescriptorSize(output.descriptor) < output_size) {
                return Unserved(event);
            }
            std::string suffix;
            std::uint32_t detail = 0;
            if (command == kUtilityUnlockTransition && input_size == 4 && output_size == 1) {
                if (!memory.Read32(input_address, &detail)) {
                    return Unserved(event);
                }
                suffix = ":UnlockTransition:" + std::to_string(detail);
            } else if (command == kUtilitySleepIfShellClosed && input_size == 1 && output_size == 1) {
                std::uint8_t byte = 0;
                if (!memory.Read8(input_address, &byte)) {
                    return Unserved(event);
                }
                detail = byte;
                suffix = ":SleepIfShellClosed:open";
            } else {
                return Unserved(event);
            }
            if (!memory.IsWritable(command_buffer, 5 * 4) || !memory.Fill(output.address, output_size, 0) ||
                !WriteReplyWords(memory, command_buffer,
                                 {0x004B0082, 0, 0, StaticBufferDescriptor(output_size), output.address})) {
                return Unserved(event);
            }
            event.name += suffix;
            event.detail = detail;
            break;
        }

        default:
            return Unserved(event);
    }
    state.r[0] = 0;
    return Served(event);
}

}  // namespace WexorNativeGame
