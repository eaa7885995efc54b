// The DSP service "dsp::DSP". No DSP code runs: the service keeps what the game sets, answers the audio
// pipe's start-up message with the fixed reply, and keeps the audio frame clock that tells the window
// session how many frames the DSP audio emulation owes the game.

#include <algorithm>
#include <span>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"
#include "runtime/services/kernel/NativeA32DmrText.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kSetSemaphore = 0x00070040;
constexpr std::uint32_t kConvertProcessAddressFromDspDram = 0x000C0040;
constexpr std::uint32_t kWriteProcessPipe = 0x000D0082;
constexpr std::uint32_t kReadPipeIfPossible = 0x00100082;
constexpr std::uint32_t kLoadComponent = 0x001100C2;
constexpr std::uint32_t kRegisterInterruptEvents = 0x00150082;
constexpr std::uint32_t kGetSemaphoreEventHandle = 0x00160000;
constexpr std::uint32_t kSetSemaphoreMask = 0x00170040;
constexpr std::uint32_t kGetHeadphoneStatus = 0x001F0000;

constexpr std::uint32_t kDspDramWords = 0x20000;
constexpr std::uint32_t kDspDramProcessBase = 0x1FF40000;
constexpr std::uint32_t kStaticBufferDescriptorOffset = 0x100;  // from the command buffer
constexpr std::uint8_t kAudioPipeStop = 1;
constexpr std::uint8_t kAudioPipeStartWithoutClock = 3;

}  // namespace

std::uint32_t NativeA32DmrHostServices::TakePendingDspAudioFrames() {
    const std::uint32_t frames = dsp_audio_clock_.pending_frames;
    dsp_audio_clock_.pending_frames = 0;
    return frames;
}

bool NativeA32DmrHostServices::SignalDspAudioFrame() {
    if (!dsp_audio_clock_.running) {
        return false;
    }
    return SignalDspInterrupt(2, kDspAudioPipeChannel);
}

bool NativeA32DmrHostServices::SignalDspInterrupt(std::uint32_t type, std::uint32_t channel) {
    if (type >= kDspInterruptTypeCount || channel >= kDspPipeChannelCount) {
        return false;
    }
    return SignalKernelEvent(dsp_interrupt_events_[type][channel]);
}

NativeA32HostResult NativeA32DmrHostServices::HandleDspRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& /*context*/,
                                                               const std::string& /*session*/,
                                                               std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    std::array<std::uint32_t, 6> w{};
    if (!memory.ReadBytes(command_buffer, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(w.data()), 24))) {
        return Unserved(event);
    }
    const auto reply = [&](std::initializer_list<std::uint32_t> words) {
        if (!WriteReplyWords(memory, command_buffer, words)) {
            return Unserved(event);
        }
        state.r[0] = 0;
        return Served(event);
    };

    switch (w[0]) {
        case kConvertProcessAddressFromDspDram: {
            const std::uint32_t dsp_address = w[1];
            const std::uint32_t arm_address = kDspDramProcessBase | (dsp_address * 2);
            event.name +=
                ":ConvertProcessAddressFromDspDram:dsp=0x" + LowerHex(dsp_address) + ":arm=0x" + LowerHex(arm_address);
            event.detail = arm_address;
            if (dsp_address >= kDspDramWords || !memory.IsMapped(arm_address, 1)) {
                return Unserved(event);
            }
            return reply({0x000C0080, 0, arm_address});
        }

        case kWriteProcessPipe: {
            const std::uint32_t channel = w[1];
            const std::uint32_t size = w[2];
            event.name += ":WriteProcessPipe:channel=" + std::to_string(channel) + ":size=" + std::to_string(size);
            event.detail = size;
            if (channel >= kDspPipeChannelCount || (w[3] & 0xF) != 2 || StaticBufferDescriptorSize(w[3]) < size ||
                !memory.IsMapped(w[4], size)) {
                return Unserved(event);
            }
            if (channel != kDspAudioPipeChannel) {
                return reply({0x000D0040, 0});
            }
            std::uint8_t command = 0;
            if (size < 4 || !memory.ReadBytes(w[4], std::span<std::uint8_t>(&command, 1)) ||
                (command != kAudioPipeStop && command > kAudioPipeStartWithoutClock)) {
                return Unserved(event);
            }
            if (!WriteReplyWords(memory, command_buffer, {0x000D0040, 0})) {
                return Unserved(event);
            }
            if (command == kAudioPipeStop) {
                dsp_audio_clock_ = {};
            } else {
                const std::array<std::uint8_t, 32> startup = DspAudioPipeStartupReply();
                dsp_pipe_output_[channel].assign(startup.begin(), startup.end());
                dsp_audio_clock_.running = command != kAudioPipeStartWithoutClock;
                dsp_audio_clock_.next_frame_tick =
                    command == kAudioPipeStartWithoutClock ? 0 : system_ticks_ + kDspAudioFramePeriodTicks;
                dsp_audio_clock_.pending_frames = 0;
                SignalDspInterrupt(2, kDspAudioPipeChannel);
            }
            state.r[0] = 0;
            return Served(event);
        }

        case kReadPipeIfPossible: {
            const std::uint32_t channel = w[1];
            const std::uint32_t peer = w[2];
            const std::uint32_t requested = w[3] & 0xFFFF;
            event.name += ":ReadPipeIfPossible:channel=" + std::to_string(channel) + ":peer=" + std::to_string(peer) +
                          ":requested=" + std::to_string(requested);
            std::uint32_t static_descriptor = 0;
            std::uint32_t output = 0;
            if (channel >= kDspPipeChannelCount ||
                !memory.Read32(command_buffer + kStaticBufferDescriptorOffset, &static_descriptor) ||
                !memory.Read32(command_buffer + kStaticBufferDescriptorOffset + 4, &output) ||
                !IsStaticBufferDescriptor(static_descriptor, 0)) {
                event.name += ":returned=0";
                return Unserved(event);
            }
            std::vector<std::uint8_t>& queue = dsp_pipe_output_[channel];
            const std::uint32_t returned = queue.size() < requested ? 0 : requested;
            event.name += ":returned=" + std::to_string(returned);
            event.detail = returned;
            if (StaticBufferDescriptorSize(static_descriptor) < returned ||
                !memory.WriteBytes(output, std::span<const std::uint8_t>(queue.data(), returned)) ||
                !WriteReplyWords(memory, command_buffer,
                                 {0x00100082, 0, returned, StaticBufferDescriptor(returned), output})) {
                return Unserved(event);
            }
            // Only a delivered reply consumes the bytes.
            queue.erase(queue.begin(), queue.begin() + returned);
            state.r[0] = 0;
            return Served(event);
        }

        case kLoadComponent: {
            const std::uint32_t size = w[1];
            event.name += ":LoadComponent:size=0x" + LowerHex(size) + ":program_mask=0x" +
                          LowerHex(static_cast<std::uint16_t>(w[2])) + ":data_mask=0x" +
                          LowerHex(static_cast<std::uint16_t>(w[3]));
            event.detail = size;
            if ((w[4] & 0xA) != 0xA || (w[4] >> 4) != size || !memory.IsMapped(w[5], size)) {
                return Unserved(event);
            }
            std::vector<std::uint8_t> component(size);
            if (!memory.ReadBytes(w[5], component) ||
                !WriteReplyWords(memory, command_buffer, {0x00110082, 0, 1, w[4], w[5]})) {
                return Unserved(event);
            }
            dsp_component_ = std::move(component);
            dsp_program_mask_ = static_cast<std::uint16_t>(w[2]);
            dsp_data_mask_ = static_cast<std::uint16_t>(w[3]);
            state.r[0] = 0;
            return Served(event);
        }

        case kRegisterInterruptEvents: {
            const std::uint32_t type = w[1];
            const std::uint32_t channel = w[2];
            event.name +=
                ":RegisterInterruptEvents:type=" + std::to_string(type) + ":channel=" + std::to_string(channel);
            event.detail = (type << 16) | channel;
            std::shared_ptr<KernelObject> object;
            if (w[4] != 0) {
                const HandleRecord* record = LookupHandle(w[4]);
                if (record == nullptr || !record->object || !IsEventType(record->object->type)) {
                    return Unserved(event);
                }
                object = record->object;
            }
            if (type >= kDspInterruptTypeCount || channel >= kDspPipeChannelCount || w[3] != 0 ||
                !WriteReplyWords(memory, command_buffer, {0x00150040, 0})) {
                return Unserved(event);
            }
            dsp_interrupt_events_[type][channel] = std::move(object);
            state.r[0] = 0;
            return Served(event);
        }

        case kGetSemaphoreEventHandle: {
            event.name += ":GetSemaphoreEventHandle";
            event.detail = w[0];
            if (!memory.IsWritable(command_buffer, 16)) {
                return Unserved(event);
            }
            if (!dsp_semaphore_event_) {
                dsp_semaphore_event_ = std::make_shared<KernelObject>();
                dsp_semaphore_event_->type = "event:dsp_semaphore";
                dsp_semaphore_event_->reset_type = 1;
            }
            return reply({0x00160042, 0, 0, CreateHandle(dsp_semaphore_event_)});
        }

        case kSetSemaphoreMask:
            event.name += ":SetSemaphoreMask:mask=0x" + LowerHex(static_cast<std::uint16_t>(w[1]));
            event.detail = w[1];
            dsp_semaphore_mask_ = static_cast<std::uint16_t>(w[1]);
            return reply({0x00170040, 0});

        case kSetSemaphore:
            event.name += ":SetSemaphore:value=0x" + LowerHex(static_cast<std::uint16_t>(w[1]));
            event.detail = w[1];
            dsp_semaphore_value_ = static_cast<std::uint16_t>(w[1]);
            return reply({0x00070040, 0});

        case kGetHeadphoneStatus: {
            const std::uint32_t connected = config_.headphones_connected ? 1 : 0;
            event.name += connected != 0 ? ":GetHeadphoneStatus:connected" : ":GetHeadphoneStatus:disconnected";
            event.detail = connected;
            return reply({0x001F0080, 0, connected});
        }

        default:
            return Unserved(event);
    }
}

}  // namespace WexorNativeGame
