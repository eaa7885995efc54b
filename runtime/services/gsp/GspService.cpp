// The GSP service "gsp::Gpu": GPU register writes and the shared-memory command queue go to the PICA
// front end; fills, DMA and transfers the GPU path leaves behind complete here on guest memory; GPU
// interrupts reach the guest through the interrupt ring in GSP shared memory.

#include <span>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/frontend/WexorPicaCommandListCompositionProvider.h"
#include "runtime/services/gsp/GspInterruptRelay.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrProfileClock.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "runtime/pica/memory/WexorPicaMemoryOperations.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kWriteHwRegs = 0x00010082;
constexpr std::uint32_t kWriteHwRegsWithMask = 0x00020084;
constexpr std::uint32_t kSetBufferSwap = 0x00050200;
constexpr std::uint32_t kFlushDataCache = 0x00080082;
constexpr std::uint32_t kInvalidateDataCache = 0x00090082;
constexpr std::uint32_t kSetLcdForceBlack = 0x000B0040;
constexpr std::uint32_t kTriggerCmdReqQueue = 0x000C0000;
constexpr std::uint32_t kRegisterInterruptRelayQueue = 0x00130042;
constexpr std::uint32_t kAcquireRight = 0x00160042;
constexpr std::uint32_t kSetInternalPriorities = 0x001E0080;

constexpr std::uint32_t kMaxCommandListBytes = 0x1000000;
constexpr std::uint32_t kRelayQueueFirstInitialization = 0x2A07;

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

bool ReadWords(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t count,
               std::vector<std::uint32_t>& out) {
    out.assign(count, 0);
    return memory.ReadBytes(address, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()),
                                                             static_cast<std::size_t>(count) * 4));
}

// Adds the elapsed steady-clock time to a counter when it goes out of scope, if profiling.
class ScopedNanoseconds {
public:
    ScopedNanoseconds(bool enabled, std::uint64_t& counter)
        : counter_(enabled ? &counter : nullptr), start_(enabled ? SteadyNanoseconds() : 0) {}
    ~ScopedNanoseconds() {
        if (counter_ != nullptr) {
            *counter_ += SteadyNanoseconds() - start_;
        }
    }
    ScopedNanoseconds(const ScopedNanoseconds&) = delete;
    ScopedNanoseconds& operator=(const ScopedNanoseconds&) = delete;

private:
    std::uint64_t* counter_;
    std::uint64_t start_;
};

}  // namespace

bool NativeA32DmrHostServices::SignalKernelEvent(const std::shared_ptr<KernelObject>& event) {
    if (!event) {
        return false;
    }
    event->available_count = 1;
    WakeSynchronizationWaiters();
    return true;
}

bool NativeA32DmrHostServices::QueueGspInterrupt(NativeA32Memory& memory, std::uint8_t id) {
    if (!gsp_shared_memory_ || !gsp_shared_memory_->mapped_address || !gsp_interrupt_event_) {
        return false;
    }
    switch (QueueGspRelayInterrupt(memory, *gsp_shared_memory_->mapped_address, gsp_thread_id_, id)) {
        case GspRelayOutcome::Queued:
            return SignalKernelEvent(gsp_interrupt_event_);
        case GspRelayOutcome::Failed:
            return false;
        case GspRelayOutcome::Suppressed:
        case GspRelayOutcome::Missed:
        case GspRelayOutcome::Overflowed:
            break;
    }
    return true;
}

bool NativeA32DmrHostServices::SetGspFramebuffer(std::uint32_t screen, std::uint32_t active_slot, std::uint32_t left,
                                                 std::uint32_t right, std::uint32_t stride, std::uint32_t format,
                                                 std::uint32_t shown_slot) {
    if (stride == 0 || screen > 1 || active_slot > 1 || shown_slot > 1 || (format & 7) > 4) {
        return false;
    }
    NativeA32DmrGspScreen& record = gsp_screens_[screen];
    record.slots[active_slot] = {left, right, stride, format, true};
    record.shown_buffer = shown_slot;
    return true;
}

bool NativeA32DmrHostServices::ApplyGspFramebufferUpdate(NativeA32Memory& memory, std::uint32_t screen) {
    if (!gsp_shared_memory_ || !gsp_shared_memory_->mapped_address || screen > 1) {
        return true;
    }
    const std::optional<GspFramebufferUpdateRecord> record =
        ReadGspFramebufferUpdate(memory, *gsp_shared_memory_->mapped_address, gsp_thread_id_, screen);
    if (!record) {
        return false;
    }
    if ((record->flags & 1) == 0) {
        return true;
    }
    if (record->index > 1) {
        return false;
    }
    const std::optional<GspFramebufferEntry> entry = ReadGspFramebufferEntry(memory, *record, record->index);
    if (!entry ||
        !SetGspFramebuffer(screen, (*entry)[0], (*entry)[1], (*entry)[2], (*entry)[3], (*entry)[4], (*entry)[5])) {
        return false;
    }
    return ClearGspFramebufferUpdatePending(memory, *record);
}

bool NativeA32DmrHostServices::SignalVBlank(NativeA32Memory& memory) {
    return ApplyGspFramebufferUpdate(memory, 0) && QueueGspInterrupt(memory, 2) &&
           ApplyGspFramebufferUpdate(memory, 1) && QueueGspInterrupt(memory, 3);
}

bool NativeA32DmrHostServices::SignalPicaInterrupt(NativeA32Memory& memory, WexorPicaInterruptId id) {
    const auto value = static_cast<std::uint8_t>(id);
    if (value > 6) {
        return false;
    }
    if ((value == 2 || value == 3) && !ApplyGspFramebufferUpdate(memory, value - 2u)) {
        return false;
    }
    return QueueGspInterrupt(memory, value);
}

std::optional<NativeA32DmrGspFramebuffer> NativeA32DmrHostServices::Framebuffer(std::uint32_t screen) const {
    if (screen > 1) {
        return std::nullopt;
    }
    const NativeA32DmrGspScreen& record = gsp_screens_[screen];
    if (record.shown_buffer > 1 || !record.slots[record.shown_buffer].configured) {
        return std::nullopt;
    }
    const NativeA32DmrGspSlot& slot = record.slots[record.shown_buffer];
    return NativeA32DmrGspFramebuffer{slot.address_left, slot.address_right, slot.stride, slot.format,
                                      record.shown_buffer};
}

bool NativeA32DmrHostServices::WritePicaHardwareRegisters(std::uint32_t base, const std::vector<std::uint32_t>& words,
                                                          const std::vector<std::uint32_t>& masks, std::string* error) {
    if (!HasPicaBackend()) {
        return Fail(error, "no PICA backend is configured");
    }
    if (masks.empty()) {
        return config_.pica_frontend->WriteHardwareRegisters(base, words, error);
    }
    return config_.pica_frontend->WriteHardwareRegistersWithMask(base, words, masks, error);
}

bool NativeA32DmrHostServices::SubmitPicaGspCommand(const WexorGspCommandPacket& packet,
                                                    const std::vector<std::uint32_t>& command_list,
                                                    NativeA32DmrPicaSubmissionResult* result, std::string* error) {
    if (!HasPicaBackend()) {
        return Fail(error, "no PICA backend is configured");
    }
    if (result == nullptr) {
        return Fail(error, "PICA submission result is null");
    }
    *result = {};
    return config_.pica_frontend->SubmitGspCommand(packet, command_list, error, &result->transfer_deferred,
                                                   &result->fill_interrupts_deferred, &result->transfer_done);
}

bool NativeA32DmrHostServices::TakePicaPendingInterrupts(std::vector<std::uint8_t>* interrupts, std::string* error) {
    if (!HasPicaBackend()) {
        return Fail(error, "no PICA backend is configured");
    }
    if (interrupts == nullptr) {
        return Fail(error, "PICA interrupt destination is null");
    }
    interrupts->clear();
    for (const WexorPicaInterruptId id : config_.pica_frontend->TakePendingInterrupts()) {
        interrupts->push_back(static_cast<std::uint8_t>(id));
    }
    return true;
}

bool NativeA32DmrHostServices::ProcessGspCommandQueue(NativeA32Memory& memory, std::uint32_t* processed,
                                                      std::string* trace, std::string* error) {
    *processed = 0;
    const std::uint32_t block = *gsp_shared_memory_->mapped_address;
    const bool profile = config_.collect_service_profile;
    const bool verbose = config_.verbose_gsp_events;
    std::uint32_t header_word = 0;
    if (!memory.Read32(block + kGspCommandQueueOffset, &header_word)) {
        return Fail(error, "GSP command queue header is not readable");
    }
    NativeA32DmrGspQueueHeader header = NativeA32DmrGspQueueHeader::FromWord(header_word);
    if (header.index >= kGspCommandSlotCount || header.count > kGspCommandSlotCount) {
        return Fail(error, "GSP command queue header is invalid");
    }
    if (verbose) {
        *trace += ":queue_before=0x" + LowerHex8(header_word);
    }

    const auto queue_interrupt = [&](std::uint8_t id) {
        return QueueGspInterrupt(memory, id) || Fail(error, "GSP interrupt could not be queued");
    };

    while (header.count != 0 && header.status == 0 && header.error == 0) {
        WexorGspCommandPacket packet;
        std::vector<std::uint32_t> slot_words;
        if (!ReadWords(memory, block + kGspCommandSlotOffset + 32 * header.index, 8, slot_words)) {
            return Fail(error, "GSP command slot is not readable");
        }
        std::copy(slot_words.begin(), slot_words.end(), packet.words.begin());
        const std::uint8_t id = static_cast<std::uint8_t>(packet.words[0]);
        const std::array<std::uint32_t, 7> p = {packet.words[1], packet.words[2], packet.words[3], packet.words[4],
                                                packet.words[5], packet.words[6], packet.words[7]};
        if (profile) {
            ++runtime_profile_.gsp_command_packets;
        }
        if (verbose) {
            *trace += ":command=" + std::to_string(*processed) + ",control=0x" + LowerHex8(packet.words[0]) +
                      ",id=" + std::to_string(id);
            for (std::size_t i = 0; i < p.size(); ++i) {
                *trace += ",p" + std::to_string(i) + "=0x" + LowerHex8(p[i]);
            }
        }

        std::vector<std::uint32_t> command_list;
        if (id == 1) {
            if (p[1] > kMaxCommandListBytes || p[1] % 4 != 0) {
                return Fail(error, "GSP submit command-list size is invalid");
            }
            ScopedNanoseconds timer(profile, runtime_profile_.gsp_command_list_read_seconds);
            if (!memory.IsMapped(p[0], p[1]) || !ReadWords(memory, p[0], p[1] / 4, command_list)) {
                return Fail(error, "GSP command list is not readable");
            }
            if (profile) {
                runtime_profile_.gsp_command_list_bytes += p[1];
            }
        }
        if (config_.composition_domain != nullptr) {
            config_.pica_frontend->SetCommandListCompositionDomain(
                static_cast<WexorPicaCompositionDomain>(*config_.composition_domain));
        }
        if (id == 1 && config_.composition_provider != nullptr) {
            std::vector<WexorPicaCommandListCompositionSpan> spans;
            if (!config_.composition_provider->TakeCommandListCompositionSpans(p[0], p[1], spans, error) ||
                !config_.pica_frontend->SetNextCommandListCompositionSpans(p[0], p[1], spans, error)) {
                return false;
            }
        }

        NativeA32DmrPicaSubmissionResult submission;
        {
            ScopedNanoseconds timer(profile, runtime_profile_.gsp_pica_frontend_submit_seconds);
            if (!SubmitPicaGspCommand(packet, command_list, &submission, error)) {
                return false;
            }
        }

        switch (id) {
            case 2: {
                const WexorPicaMemoryFill fills[2] = {
                    {p[0], p[2], p[1], static_cast<std::uint16_t>(p[6])},
                    {p[3], p[5], p[4], static_cast<std::uint16_t>(p[6] >> 16)},
                };
                for (int buffer = 0; buffer < 2; ++buffer) {
                    const WexorPicaMemoryFill& fill = fills[buffer];
                    if (fill.start_address == 0 || (fill.control & 1) == 0) {
                        continue;
                    }
                    if (!ExecuteWexorPicaMemoryFill(fill, memory, error)) {
                        return false;
                    }
                    if (submission.fill_interrupts_deferred) {
                        continue;
                    }
                    // Two configured buffers complete as one interrupt 0 after the second.
                    const std::uint32_t other_start = fills[1 - buffer].start_address;
                    if (buffer == 0 && other_start == 0 && !queue_interrupt(0)) {
                        return false;
                    }
                    if (buffer == 1 && !queue_interrupt(other_start == 0 ? 1 : 0)) {
                        return false;
                    }
                }
                break;
            }
            case 0: {
                if (!memory.IsMapped(p[0], p[2]) || !memory.IsWritable(p[1], p[2])) {
                    return Fail(error, "GSP DMA range is not mapped");
                }
                std::vector<std::uint8_t> bytes(p[2]);
                if (!memory.ReadBytes(p[0], bytes) || !memory.WriteBytes(p[1], bytes)) {
                    return Fail(error, "GSP DMA range is not mapped");
                }
                if (!queue_interrupt(6)) {
                    return false;
                }
                break;
            }
            case 3:
            case 4: {
                if (submission.transfer_deferred) {
                    break;
                }
                if (!submission.transfer_done) {
                    if (id == 3) {
                        const WexorPicaDisplayTransfer transfer{p[0], p[1], p[2], p[3], p[4], 0};
                        if (!ExecuteWexorPicaDisplayTransfer(transfer, memory, error)) {
                            return false;
                        }
                    } else {
                        WexorPicaTextureCopyPlan plan;
                        if (!BuildWexorPicaTextureCopyPlan(packet, plan, error) ||
                            !ExecuteWexorPicaTextureCopy(plan, memory, error)) {
                            return false;
                        }
                    }
                }
                if (!queue_interrupt(4)) {
                    return false;
                }
                break;
            }
            default:
                break;
        }

        std::vector<std::uint8_t> raised;
        if (!TakePicaPendingInterrupts(&raised, error)) {
            return false;
        }
        for (const std::uint8_t interrupt : raised) {
            if (!queue_interrupt(interrupt)) {
                return false;
            }
        }

        header.index = static_cast<std::uint8_t>((header.index + 1) % kGspCommandSlotCount);
        --header.count;
        header.status = static_cast<std::uint8_t>(packet.words[0] >> 16);
        ++*processed;
    }

    if (!memory.Write32(block + kGspCommandQueueOffset, header.Word())) {
        return Fail(error, "GSP command queue header is not writable");
    }
    if (verbose) {
        *trace += ":queue_after=0x" + LowerHex8(header.Word());
    }
    return true;
}

NativeA32HostResult NativeA32DmrHostServices::HandleGspRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& /*context*/,
                                                               const std::string& /*session*/,
                                                               std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    std::vector<std::uint32_t> w;
    if (!ReadWords(memory, command_buffer, 8, w)) {
        return Unserved(event);
    }
    const auto serve = [&](std::uint32_t reply_header) {
        if (!WriteReplyWords(memory, command_buffer, {reply_header, 0})) {
            return Unserved(event);
        }
        state.r[0] = 0;
        return Served(event);
    };

    switch (w[0]) {
        case kWriteHwRegs:
        case kWriteHwRegsWithMask: {
            const bool masked = w[0] == kWriteHwRegsWithMask;
            const char* name = masked ? ":WriteHWRegsWithMask" : ":WriteHWRegs";
            const std::uint32_t base = w[1];
            const std::uint32_t size = w[2];
            event.detail = size;
            std::vector<std::uint32_t> values;
            std::vector<std::uint32_t> masks;
            const bool accepted =
                HasPicaBackend() && size % 4 == 0 && IsStaticBufferDescriptor(w[3], 0) &&
                StaticBufferDescriptorSize(w[3]) >= size && memory.IsMapped(w[4], size) &&
                ReadWords(memory, w[4], size / 4, values) &&
                (!masked || (IsStaticBufferDescriptor(w[5], 1) && StaticBufferDescriptorSize(w[5]) >= size &&
                             memory.IsMapped(w[6], size) && ReadWords(memory, w[6], size / 4, masks)));
            if (!accepted) {
                event.name += std::string(name) + ":base=0x" + LowerHex(base) + ":size=0x" + LowerHex(size);
                return Unserved(event);
            }
            std::string error;
            if (!WritePicaHardwareRegisters(base, values, masks, &error)) {
                event.name += std::string(name) + ":" + EscapeNativeA32GuestBytes(error);
                return Unserved(event);
            }
            event.name += std::string(name) + ":base=0x" + LowerHex(base) + ":size=0x" + LowerHex(size);
            return serve(masked ? 0x00020040 : 0x00010040);
        }

        case kSetBufferSwap:
            event.name += ":SetBufferSwap:screen=" + std::to_string(w[1]) + ":shown=" + std::to_string(w[7]);
            event.detail = w[3];
            if (!SetGspFramebuffer(w[1], w[2], w[3], w[4], w[5], w[6], w[7])) {
                return Unserved(event);
            }
            return serve(0x00050040);

        case kFlushDataCache:
        case kInvalidateDataCache: {
            const bool flush = w[0] == kFlushDataCache;
            event.name += flush ? ":FlushDataCache" : ":InvalidateDataCache";
            if (config_.verbose_gsp_events) {
                event.name += ":address=0x" + LowerHex(w[1]) + ":size=0x" + LowerHex(w[2]);
            }
            event.detail = w[2];
            if (w[3] != 0 || w[4] != kCurrentProcessHandle || (w[2] != 0 && !memory.IsMapped(w[1], w[2]))) {
                return Unserved(event);
            }
            return serve(flush ? 0x00080040 : 0x00090040);
        }

        case kSetLcdForceBlack:
            lcd_force_black_ = w[1] != 0;
            event.name += lcd_force_black_ ? ":SetLcdForceBlack:on" : ":SetLcdForceBlack:off";
            event.detail = lcd_force_black_ ? 1 : 0;
            return serve(0x000B0040);

        case kTriggerCmdReqQueue: {
            std::optional<ScopedNanoseconds> timer;
            if (config_.collect_service_profile) {
                ++runtime_profile_.gsp_trigger_command_queue_calls;
                timer.emplace(true, runtime_profile_.gsp_trigger_command_queue_seconds);
            }
            if (!HasPicaBackend() || !gsp_shared_memory_ || !gsp_shared_memory_->mapped_address) {
                event.name += ":TriggerCmdReqQueue";
                return Unserved(event);
            }
            std::uint32_t processed = 0;
            std::string trace;
            std::string error;
            const bool ok = ProcessGspCommandQueue(memory, &processed, &trace, &error);
            event.detail = processed;
            if (!ok) {
                event.name +=
                    ":TriggerCmdReqQueue" + trace + (error.empty() ? "" : ":" + EscapeNativeA32GuestBytes(error));
                return Unserved(event);
            }
            event.name += ":TriggerCmdReqQueue" + trace;
            return serve(0x000C0040);
        }

        case kRegisterInterruptRelayQueue: {
            event.name += ":RegisterInterruptRelayQueue";
            event.detail = w[1];
            const HandleRecord* record = LookupHandle(w[3]);
            if (w[2] != 0 || record == nullptr || !record->object || !IsEventType(record->object->type) ||
                gsp_interrupt_event_) {
                return Unserved(event);
            }
            std::shared_ptr<KernelObject> event_object = record->object;
            std::shared_ptr<KernelObject> block = gsp_shared_memory_;
            if (!block) {
                block = std::make_shared<KernelObject>();
                block->type = "shared_memory:gsp";
                block->file_size = kGspSharedMemorySize;
            }
            const std::uint32_t handle = CreateHandle(block);
            if (!WriteReplyWords(memory, command_buffer, {0x00130082, kRelayQueueFirstInitialization, 0, 0, handle})) {
                CloseHandle(handle);
                return Unserved(event);
            }
            gsp_shared_memory_ = std::move(block);
            gsp_interrupt_event_ = std::move(event_object);
            gsp_thread_id_ = 0;
            state.r[0] = 0;
            return Served(event);
        }

        case kAcquireRight: {
            event.name += ":AcquireRight";
            event.detail = w[1];
            const HandleRecord* record = LookupHandle(state.r[0]);
            std::shared_ptr<KernelObject> session_object = record != nullptr ? record->object : nullptr;
            if (w[2] != 0 || w[3] != kCurrentProcessHandle || !session_object ||
                (gpu_right_owner_ && gpu_right_owner_ != session_object)) {
                return Unserved(event);
            }
            gpu_right_owner_ = std::move(session_object);
            return serve(0x00160040);
        }

        case kSetInternalPriorities:
            gsp_priority_ = w[1];
            gsp_priority_with_rights_ = w[2];
            event.name += ":SetInternalPriorities:normal=" + std::to_string(w[1]) + ":rights=" + std::to_string(w[2]);
            event.detail = w[1];
            return serve(0x001E0040);

        default:
            return Unserved(event);
    }
}

}  // namespace WexorNativeGame
