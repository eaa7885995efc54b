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
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "runtime/services/kernel/ServiceRequest.h"
#include "runtime/pica/memory/WexorPicaMemoryOperations.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

// Routes each request by its whole header word to a GspRequest method, which checks the parameters
// and either answers or leaves the request unserved. TriggerCmdReqQueue drains the shared-memory
// queue through one GspQueuedCommand per slot, before its reply is written. Interrupts from those
// commands and from vertical blanks meet in QueueGspInterrupt, which needs the event that
// RegisterInterruptRelayQueue records and a mapped shared block. Framebuffers set by a request or
// by a shared-memory record meet in SetGspFramebuffer and are read back through Framebuffer.
enum class GspCommand : std::uint16_t {
    WriteHwRegs = 0x0001,
    WriteHwRegsWithMask = 0x0002,
    SetBufferSwap = 0x0005,
    FlushDataCache = 0x0008,
    InvalidateDataCache = 0x0009,
    SetLcdForceBlack = 0x000B,
    TriggerCmdReqQueue = 0x000C,
    RegisterInterruptRelayQueue = 0x0013,
    AcquireRight = 0x0016,
    SetInternalPriorities = 0x001E,
};

// Every request is read as its first eight words, whatever it carries.
constexpr std::size_t kGspRequestFrameWords = 8;
using GspRequestFrame = std::array<std::uint32_t, kGspRequestFrameWords>;

// The unmasked request has only two descriptor words, so its mask fields hold whatever follows
// them in the frame and must not be used.
struct WriteHwRegsParams {
    std::uint32_t base;
    std::uint32_t size;
    std::uint32_t values_descriptor;  // static buffer 0
    std::uint32_t values_address;
    std::uint32_t masks_descriptor;  // static buffer 1, WithMask only
    std::uint32_t masks_address;
};

// The header announces eight parameters, but the eight-word frame holds the header and the first
// seven, so the last one is not read.
struct SetBufferSwapParams {
    std::uint32_t screen;
    std::uint32_t active_slot;
    std::uint32_t address_left;
    std::uint32_t address_right;
    std::uint32_t stride;
    std::uint32_t format;
    std::uint32_t shown_slot;
};

struct DataCacheParams {
    std::uint32_t address;
    std::uint32_t size;
    std::uint32_t handle_descriptor;
    std::uint32_t process_handle;
};

struct WordParams {
    std::uint32_t value;
};

struct RegisterInterruptRelayQueueParams {
    std::uint32_t flags;
    std::uint32_t handle_descriptor;
    std::uint32_t event_handle;
};

struct AcquireRightParams {
    std::uint32_t flags;
    std::uint32_t handle_descriptor;
    std::uint32_t process_handle;
};

struct SetInternalPrioritiesParams {
    std::uint32_t normal;
    std::uint32_t with_rights;
};

// The result code of RegisterInterruptRelayQueue: the first registration of the relay queue.
constexpr std::uint32_t kRelayQueueFirstInitialization = 0x2A07;

constexpr std::uint8_t Number(WexorPicaInterruptId id) {
    return static_cast<std::uint8_t>(id);
}

// Sizes `out` to exactly `count` words and reads the guest bytes straight over them, without
// swapping, so it relies on the host sharing the guest's little-endian order. After a failure the
// contents of `out` must not be used.
bool ReadWords(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t count,
               std::vector<std::uint32_t>& out) {
    out.assign(count, 0);
    return memory.ReadBytes(address, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()),
                                                             static_cast<std::size_t>(count) * 4));
}

// Adds the elapsed steady-clock time to a counter when it goes out of scope, if profiling.
class ScopedNanoseconds {
public:
    // With profiling off the counter pointer stays null and the clock is not read at either end.
    ScopedNanoseconds(bool enabled, std::uint64_t& counter)
        : counter_(enabled ? &counter : nullptr), start_(enabled ? SteadyNanoseconds() : 0) {}
    // Adding the time in the destructor means that early returns from the timed scope are counted
    // too.
    ~ScopedNanoseconds() {
        if (counter_ != nullptr) {
            *counter_ += SteadyNanoseconds() - start_;
        }
    }
    // A copy would add the same interval to the counter a second time.
    ScopedNanoseconds(const ScopedNanoseconds&) = delete;
    ScopedNanoseconds& operator=(const ScopedNanoseconds&) = delete;

private:
    std::uint64_t* counter_;
    std::uint64_t start_;
};

}  // namespace

// The count is set to one, not raised, so several signals before a wait collapse into a single
// wake-up and the guest has to look in the ring for everything that arrived. It is set before the
// waiters are woken, so that they find the event available.
bool NativeA32DmrHostServices::SignalKernelEvent(const std::shared_ptr<KernelObject>& event) {
    if (!event) {
        return false;
    }
    event->available_count = 1;
    WakeSynchronizationWaiters();
    return true;
}

// Returns false only when the interrupt could not be delivered at all: no registered event, no
// mapped block, or a ring that cannot be accessed. The event is signalled only after the id is in
// the ring, so a woken guest thread finds it there.
bool NativeA32DmrHostServices::QueueGspInterrupt(NativeA32Memory& memory, std::uint8_t id) {
    if (!gsp_shared_memory_ || !gsp_shared_memory_->mapped_address || !gsp_interrupt_event_) {
        return false;
    }
    switch (QueueGspRelayInterrupt(memory, *gsp_shared_memory_->mapped_address, gsp_thread_id_, id)) {
        case GspRelayOutcome::Queued:
            return SignalKernelEvent(gsp_interrupt_event_);
        case GspRelayOutcome::Failed:
            return false;
        // These outcomes add no ring entry, so there is nothing to wake the guest for. They still
        // count as success, because the guest either asked for the silence or can see the loss in
        // shared memory.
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
    // Everything is checked before anything is stored, so a refused call leaves the screen as it
    // was. Only the low three bits of the format are checked and must be 0 to 4: 0x301 passes,
    // while 0x305 gives 5 and is refused. The whole format word is stored.
    if (stride == 0 || screen > 1 || active_slot > 1 || shown_slot > 1 || (format & 7) > 4) {
        return false;
    }
    NativeA32DmrGspScreen& record = gsp_screens_[screen];
    record.slots[active_slot] = {left, right, stride, format, true};
    // The shown slot need not be the one just filled: active slot 1 with shown slot 0 prepares
    // slot 1 while slot 0 stays on screen. If the shown slot has not been configured, Framebuffer
    // returns nothing until it is.
    record.shown_buffer = shown_slot;
    return true;
}

// Takes over the framebuffer the guest left in its shared-memory record for one screen. True also
// covers the cases with nothing to do; false means that a pending update could not be read,
// accepted or acknowledged.
bool NativeA32DmrHostServices::ApplyGspFramebufferUpdate(NativeA32Memory& memory, std::uint32_t screen) {
    // Without a mapped block there can be no pending record, so this is not treated as a failure.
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
    // The index selects one of two entries, and a larger one would read past the record's entries.
    // The pending bit stays set on this path and when the entry is refused.
    if (record->index > 1) {
        return false;
    }
    const std::optional<GspFramebufferEntry> entry = ReadGspFramebufferEntry(memory, *record, record->index);
    // The six entry words are passed in the order the guest stores them, which is the same order
    // as the parameters of a SetBufferSwap request after its screen number.
    if (!entry ||
        !SetGspFramebuffer(screen, (*entry)[0], (*entry)[1], (*entry)[2], (*entry)[3], (*entry)[4], (*entry)[5])) {
        return false;
    }
    // The pending bit is cleared last, once the framebuffer has been taken over, because its
    // clearing tells the guest that the record is free for the next update.
    return ClearGspFramebufferUpdatePending(memory, *record);
}

// Handles the top screen completely before the bottom one, and stops at the first failure, so a
// failing top screen leaves the bottom screen without update or interrupt. Each update comes
// before its interrupt, so a guest woken by the blank already sees the record acknowledged.
bool NativeA32DmrHostServices::SignalVBlank(NativeA32Memory& memory) {
    return ApplyGspFramebufferUpdate(memory, 0) && QueueGspInterrupt(memory, Number(WexorPicaInterruptId::VBlankTop)) &&
           ApplyGspFramebufferUpdate(memory, 1) &&
           QueueGspInterrupt(memory, Number(WexorPicaInterruptId::VBlankBottom));
}

bool NativeA32DmrHostServices::SignalPicaInterrupt(NativeA32Memory& memory, WexorPicaInterruptId id) {
    // Dma is the highest id accepted here, so an id numbered above it is refused before any guest
    // memory is touched.
    if (Number(id) > Number(WexorPicaInterruptId::Dma)) {
        return false;
    }
    // A vertical blank shows the framebuffer the guest queued for its screen first.
    if (id == WexorPicaInterruptId::VBlankTop && !ApplyGspFramebufferUpdate(memory, 0)) {
        return false;
    }
    if (id == WexorPicaInterruptId::VBlankBottom && !ApplyGspFramebufferUpdate(memory, 1)) {
        return false;
    }
    return QueueGspInterrupt(memory, Number(id));
}

// Gives the framebuffer to show on one screen, or nothing for an unknown screen or one whose shown
// slot has not been filled.
std::optional<NativeA32DmrGspFramebuffer> NativeA32DmrHostServices::Framebuffer(std::uint32_t screen) const {
    if (screen > 1) {
        return std::nullopt;
    }
    const NativeA32DmrGspScreen& record = gsp_screens_[screen];
    // The configured mark keeps a slot that was never set from being returned with meaningless
    // addresses.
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
    // Empty masks are the sign of an unmasked write. A masked write of zero words therefore takes
    // the plain path as well.
    if (masks.empty()) {
        return config_.pica_frontend->WriteHardwareRegisters(base, words, error);
    }
    return config_.pica_frontend->WriteHardwareRegistersWithMask(base, words, masks, error);
}

// Hands one packet to the front end and collects three flags that tell the caller what is left to
// do. GspQueuedCommand reads them to decide whether to move guest memory and whether to raise the
// completion interrupt itself. The result is reset first, so nothing carries over from an earlier
// command.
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
    // Earlier contents are dropped, so the caller receives only this batch, as single bytes in the
    // order the front end gave them.
    interrupts->clear();
    for (const WexorPicaInterruptId id : config_.pica_frontend->TakePendingInterrupts()) {
        interrupts->push_back(static_cast<std::uint8_t>(id));
    }
    return true;
}

// One command of the shared-memory queue: handed to the PICA front end, then whatever the GPU path left
// to do completed on guest memory, then the interrupts it raises queued for the guest.
class NativeA32DmrHostServices::GspQueuedCommand {
public:
    GspQueuedCommand(NativeA32DmrHostServices& host, NativeA32Memory& memory, const WexorGspCommandPacket& packet,
                     std::string* error)
        : host_(host), memory_(memory), packet_(packet), error_(error) {}

    // The id is only the low byte of the first word, so the other bits must be cut off: 0x00010103
    // gives id 3. ProcessGspCommandQueue uses bits 16 to 23 as a queue status.
    std::uint8_t Id() const { return static_cast<std::uint8_t>(packet_.words[0]); }
    // Word n + 1 of the packet.
    std::uint32_t Param(std::size_t n) const { return packet_.words[n + 1]; }

    // Returns false with `error` set as soon as a step fails, and later steps are then skipped.
    // The order matters: the front end must have the list, domain and spans before the submission,
    // and the submission's flags decide what is completed afterwards on guest memory.
    bool Run() {
        const bool profile = host_.config_.collect_service_profile;
        RuntimeProfileCounters& counters = host_.runtime_profile_;
        const bool submits_list = Id() == static_cast<std::uint8_t>(WexorGspCommandId::ProcessCommandList);
        std::vector<std::uint32_t> command_list;
        // The list is read first, so an unreadable one fails before the front end has been given
        // anything.
        if (submits_list && !ReadCommandList(&command_list)) {
            return false;
        }
        const NativeA32DmrHostConfig& config = host_.config_;
        // The domain is set again before each command, not just before command lists, when one is
        // configured.
        if (config.composition_domain != nullptr) {
            config.pica_frontend->SetCommandListCompositionDomain(
                static_cast<WexorPicaCompositionDomain>(*config.composition_domain));
        }
        if (submits_list && config.composition_provider != nullptr) {
            std::vector<WexorPicaCommandListCompositionSpan> spans;
            // The spans are looked up by the list's address and byte size, and go to the front end
            // just before the list they belong to. Both steps must succeed, or the list is not
            // submitted.
            if (!config.composition_provider->TakeCommandListCompositionSpans(Param(0), Param(1), spans, error_) ||
                !config.pica_frontend->SetNextCommandListCompositionSpans(Param(0), Param(1), spans, error_)) {
                return false;
            }
        }
        NativeA32DmrPicaSubmissionResult submission;
        {
            // The inner scope ends the timer right after the submission, so the fills and copies
            // below are not charged to the front end.
            ScopedNanoseconds timer(profile, counters.gsp_pica_frontend_submit_nanoseconds);
            if (!host_.SubmitPicaGspCommand(packet_, command_list, &submission, error_)) {
                return false;
            }
        }
        // The memory work and its completion interrupt come before the interrupts the front end
        // raised, and the guest finds them in the ring in that order.
        switch (static_cast<WexorGspCommandId>(Id())) {
            case WexorGspCommandId::MemoryFill:
                return MemoryFill(submission) && QueueRaisedInterrupts();
            case WexorGspCommandId::RequestDma:
                return RequestDma() && QueueRaisedInterrupts();
            case WexorGspCommandId::DisplayTransfer:
            case WexorGspCommandId::TextureCopy:
                return Transfer(submission) && QueueRaisedInterrupts();
            // Other commands, command lists among them, leave no work on guest memory here, so
            // only the raised interrupts remain.
            default:
                return QueueRaisedInterrupts();
        }
    }

private:
    bool ReadCommandList(std::vector<std::uint32_t>* words) {
        const std::uint32_t address = Param(0);
        const std::uint32_t size = Param(1);
        // The size comes from the guest and is in bytes. Limiting it here bounds the buffer
        // allocated below, and the multiple of four makes the division exact: 0x100 bytes become
        // 64 words.
        if (size > kWexorGspMaxCommandListBytes || size % 4 != 0) {
            return Fail(error_, "GSP submit command-list size is invalid");
        }
        const bool profile = host_.config_.collect_service_profile;
        ScopedNanoseconds timer(profile, host_.runtime_profile_.gsp_command_list_read_nanoseconds);
        // The mapping is tested first, so that an unmapped range is refused before the word buffer
        // is sized.
        if (!memory_.IsMapped(address, size) || !ReadWords(memory_, address, size / 4, *words)) {
            return Fail(error_, "GSP command list is not readable");
        }
        // Only lists that were read completely add to the byte counter.
        if (profile) {
            host_.runtime_profile_.gsp_command_list_bytes += size;
        }
        return true;
    }

    // Two fills; when both run they complete as one MemoryFill0 after the second. A fill runs only with a
    // start address and its start bit, and only a running fill counts: one with an address but no start
    // bit must not hold back the other's interrupt, or the guest would wait for it forever.
    bool MemoryFill(const NativeA32DmrPicaSubmissionResult& submission) {
        // Each fill takes three packet words, the last two swapped to fit the structure's field
        // order. Both control values share Param(6): from 0x02010101 the first fill gets 0x0101
        // and the second 0x0201, so both have their start bit set.
        const WexorPicaMemoryFill fills[2] = {
            {Param(0), Param(2), Param(1), static_cast<std::uint16_t>(Param(6))},
            {Param(3), Param(5), Param(4), static_cast<std::uint16_t>(Param(6) >> 16)},
        };
        const auto runs = [](const WexorPicaMemoryFill& fill) {
            return fill.start_address != 0 && (fill.control & 1) != 0;
        };
        for (int buffer = 0; buffer < 2; ++buffer) {
            const WexorPicaMemoryFill& fill = fills[buffer];
            if (!runs(fill)) {
                continue;
            }
            if (!ExecuteWexorPicaMemoryFill(fill, memory_, error_)) {
                return false;
            }
            // Deferral concerns only the interrupt: the guest memory has been filled by this
            // point, and the signal is left to the GPU path.
            if (submission.fill_interrupts_deferred) {
                continue;
            }
            // With both fills running, buffer 0 stays silent and buffer 1 raises the joint
            // interrupt, so the guest is not told before the second fill is complete. Buffer 1
            // running alone raises MemoryFill1.
            const bool other_runs = runs(fills[1 - buffer]);
            if (buffer == 0 && !other_runs && !QueueInterrupt(WexorPicaInterruptId::MemoryFill0)) {
                return false;
            }
            if (buffer == 1 &&
                !QueueInterrupt(other_runs ? WexorPicaInterruptId::MemoryFill0 : WexorPicaInterruptId::MemoryFill1)) {
                return false;
            }
        }
        return true;
    }

    bool RequestDma() {
        const std::uint32_t source = Param(0);
        const std::uint32_t destination = Param(1);
        const std::uint32_t size = Param(2);
        // Both ranges are checked for the full size before the copy buffer is allocated, so a bad
        // destination is found before anything is read or written.
        if (!memory_.IsMapped(source, size) || !memory_.IsWritable(destination, size)) {
            return Fail(error_, "GSP DMA range is not mapped");
        }
        // Going through a host buffer reads the whole source before the first write, so
        // overlapping ranges copy correctly: moving 8 bytes from 0x1000 to 0x1004 does not reread
        // bytes it has just overwritten.
        std::vector<std::uint8_t> bytes(size);
        if (!memory_.ReadBytes(source, bytes) || !memory_.WriteBytes(destination, bytes)) {
            return Fail(error_, "GSP DMA range is not mapped");
        }
        return QueueInterrupt(WexorPicaInterruptId::Dma);
    }

    // A display transfer or texture copy, performed here unless the GPU path took it over.
    bool Transfer(const NativeA32DmrPicaSubmissionResult& submission) {
        // A deferred transfer leaves both the memory work and the completion interrupt to the GPU
        // path; raising one here would tell the guest too early.
        if (submission.transfer_deferred) {
            return true;
        }
        // When the front end has already done the transfer, only the interrupt below is still
        // owed.
        if (!submission.transfer_done) {
            if (Id() == static_cast<std::uint8_t>(WexorGspCommandId::DisplayTransfer)) {
                const WexorPicaDisplayTransfer transfer{Param(0), Param(1), Param(2), Param(3), Param(4), 0};
                if (!ExecuteWexorPicaDisplayTransfer(transfer, memory_, error_)) {
                    return false;
                }
            } else {
                WexorPicaTextureCopyPlan plan;
                // The plan is built from the packet alone, so a packet that gives no plan fails
                // before guest memory is touched.
                if (!BuildWexorPicaTextureCopyPlan(packet_, plan, error_) ||
                    !ExecuteWexorPicaTextureCopy(plan, memory_, error_)) {
                    return false;
                }
            }
        }
        return QueueInterrupt(WexorPicaInterruptId::DisplayTransfer);
    }

    // The interrupts the front end raised while taking the command.
    bool QueueRaisedInterrupts() {
        std::vector<std::uint8_t> raised;
        if (!host_.TakePicaPendingInterrupts(&raised, error_)) {
            return false;
        }
        // The ids are queued in the order the front end raised them, and the first one that cannot
        // be queued fails the command.
        for (const std::uint8_t interrupt : raised) {
            if (!QueueInterrupt(static_cast<WexorPicaInterruptId>(interrupt))) {
                return false;
            }
        }
        return true;
    }

    bool QueueInterrupt(WexorPicaInterruptId id) {
        return host_.QueueGspInterrupt(memory_, Number(id)) || Fail(error_, "GSP interrupt could not be queued");
    }

    NativeA32DmrHostServices& host_;
    NativeA32Memory& memory_;
    // A reference to the caller's packet, not a copy, so the packet must outlive this object.
    // ProcessGspCommandQueue keeps both on the stack of the same loop pass.
    const WexorGspCommandPacket& packet_;
    std::string* error_;
};

// Runs queued commands in slot order until the queue is empty or its status or error byte is set.
// The caller must have checked that the shared block exists and is mapped, because it is
// dereferenced at once. `processed` counts the commands that completed, also when a later one
// fails.
bool NativeA32DmrHostServices::ProcessGspCommandQueue(NativeA32Memory& memory, std::uint32_t* processed,
                                                      std::string* trace, std::string* error) {
    *processed = 0;
    const std::uint32_t block = *gsp_shared_memory_->mapped_address;
    const bool verbose = config_.verbose_gsp_events;
    std::uint32_t header_word = 0;
    if (!memory.Read32(block + kGspCommandQueueOffset, &header_word)) {
        return Fail(error, "GSP command queue header is not readable");
    }
    NativeA32DmrGspQueueHeader header = NativeA32DmrGspQueueHeader::FromWord(header_word);
    // The index must name a real slot, while the count may equal the number of slots, which is a
    // full queue.
    if (header.index >= kGspCommandSlotCount || header.count > kGspCommandSlotCount) {
        return Fail(error, "GSP command queue header is invalid");
    }
    if (verbose) {
        *trace += ":queue_before=0x" + LowerHex8(header_word);
    }

    // A header that arrives with status or error set runs no command and is written back with the
    // same fields.
    while (header.count != 0 && header.status == 0 && header.error == 0) {
        WexorGspCommandPacket packet;
        std::vector<std::uint32_t> slot_words;
        // A slot is 32 bytes, or eight words, so index 2 starts 64 bytes after the first slot.
        if (!ReadWords(memory, block + kGspCommandSlotOffset + 32 * header.index, 8, slot_words)) {
            return Fail(error, "GSP command slot is not readable");
        }
        std::copy(slot_words.begin(), slot_words.end(), packet.words.begin());
        GspQueuedCommand command(*this, memory, packet, error);
        if (config_.collect_service_profile) {
            ++runtime_profile_.gsp_command_packets;
        }
        if (verbose) {
            *trace += ":command=" + std::to_string(*processed) + ",control=0x" + LowerHex8(packet.words[0]) +
                      ",id=" + std::to_string(command.Id());
            for (std::size_t i = 0; i < 7; ++i) {
                *trace += ",p" + std::to_string(i) + "=0x" + LowerHex8(command.Param(i));
            }
        }
        // This return skips the write below, so the header in guest memory stays as the guest left
        // it.
        if (!command.Run()) {
            return false;
        }
        // The index wraps to the first slot after the last one, so a run of commands may cross the
        // end of the slot area.
        header.index = static_cast<std::uint8_t>((header.index + 1) % kGspCommandSlotCount);
        --header.count;
        // Bits 16 to 23 of the command's first word become the queue status, which lets a command
        // halt the queue behind it: with 0x00010002 the status turns 1 and the loop ends, even if
        // the count is not zero.
        header.status = static_cast<std::uint8_t>(packet.words[0] >> 16);
        ++*processed;
    }

    // The header is kept in a local copy during the loop and written once, so the guest sees the
    // final index, count and status together.
    if (!memory.Write32(block + kGspCommandQueueOffset, header.Word())) {
        return Fail(error, "GSP command queue header is not writable");
    }
    if (verbose) {
        *trace += ":queue_after=0x" + LowerHex8(header.Word());
    }
    return true;
}

// Holds the handler for each GSP command. A handler puts its name into the event before it
// refuses, so that unserved requests can also be recognised in the trace.
class NativeA32DmrHostServices::GspRequest : public ServiceRequest {
public:
    using ServiceRequest::ServiceRequest;

    // Register values from static buffer 0 and, with `masked`, their masks from static buffer 1.
    NativeA32HostResult WriteHwRegs(bool masked) {
        const GspCommand command = masked ? GspCommand::WriteHwRegsWithMask : GspCommand::WriteHwRegs;
        const std::string name = masked ? ":WriteHWRegsWithMask" : ":WriteHWRegs";
        const WriteHwRegsParams p = FrameParams<WriteHwRegsParams>();
        event.detail = p.size;
        // Accepts a static buffer only if its descriptor carries the expected index and declares
        // at least the requested size; a larger buffer is fine, and only `p.size` bytes of it are
        // read.
        const auto read_buffer = [&](std::uint32_t descriptor, std::uint32_t index, std::uint32_t address,
                                     std::vector<std::uint32_t>& out) {
            return IsStaticBufferDescriptor(descriptor, index) && StaticBufferDescriptorSize(descriptor) >= p.size &&
                   memory.IsMapped(address, p.size) && ReadWords(memory, address, p.size / 4, out);
        };
        std::vector<std::uint32_t> values;
        std::vector<std::uint32_t> masks;
        // The checks run from left to right, so the size is known to be a multiple of four before
        // it is divided: 12 bytes become 3 words. Masks are read only for the masked command;
        // otherwise they stay empty, which selects the plain write.
        const bool accepted = host.HasPicaBackend() && p.size % 4 == 0 &&
                              read_buffer(p.values_descriptor, 0, p.values_address, values) &&
                              (!masked || read_buffer(p.masks_descriptor, 1, p.masks_address, masks));
        const std::string range = ":base=0x" + LowerHex(p.base) + ":size=0x" + LowerHex(p.size);
        if (!accepted) {
            event.name += name + range;
            return Unserved();
        }
        std::string error;
        if (!host.WritePicaHardwareRegisters(p.base, values, masks, &error)) {
            // Here the front end's message takes the place of the range, and it is escaped before
            // it becomes part of the event name.
            event.name += name + ":" + EscapeNativeA32GuestBytes(error);
            return Unserved();
        }
        event.name += name + range;
        return Answer(command, {0});
    }

    NativeA32HostResult SetBufferSwap() {
        const SetBufferSwapParams p = FrameParams<SetBufferSwapParams>();
        event.name += ":SetBufferSwap:screen=" + std::to_string(p.screen) + ":shown=" + std::to_string(p.shown_slot);
        event.detail = p.address_left;
        // The slot and format rules are the ones used for shared-memory updates, and a refusal
        // changes nothing on the screen.
        if (!host.SetGspFramebuffer(p.screen, p.active_slot, p.address_left, p.address_right, p.stride, p.format,
                                    p.shown_slot)) {
            return Unserved();
        }
        return Answer(GspCommand::SetBufferSwap, {0});
    }

    // Guest memory is host memory: nothing to flush or invalidate once the range is known to be mapped.
    NativeA32HostResult DataCache(bool flush) {
        const DataCacheParams p = FrameParams<DataCacheParams>();
        event.name += flush ? ":FlushDataCache" : ":InvalidateDataCache";
        if (host.config_.verbose_gsp_events) {
            event.name += ":address=0x" + LowerHex(p.address) + ":size=0x" + LowerHex(p.size);
        }
        event.detail = p.size;
        // Only the current process may be named, through a zero descriptor and its own handle. An
        // empty range passes whatever its address is, since there is nothing that would have to be
        // mapped.
        if (p.handle_descriptor != 0 || p.process_handle != kCurrentProcessHandle ||
            (p.size != 0 && !memory.IsMapped(p.address, p.size))) {
            return Unserved();
        }
        return Answer(flush ? GspCommand::FlushDataCache : GspCommand::InvalidateDataCache, {0});
    }

    NativeA32HostResult SetLcdForceBlack() {
        // Any value other than zero turns the forced black on.
        host.lcd_force_black_ = FrameParams<WordParams>().value != 0;
        event.name += host.lcd_force_black_ ? ":SetLcdForceBlack:on" : ":SetLcdForceBlack:off";
        event.detail = host.lcd_force_black_ ? 1 : 0;
        return Answer(GspCommand::SetLcdForceBlack, {0});
    }

    NativeA32HostResult TriggerCmdReqQueue() {
        // The timer exists only while profiling and runs until the handler returns, reply
        // included. Its time contains the list reading and submission times counted inside the
        // queue, so the three counters must not be added up.
        std::optional<ScopedNanoseconds> timer;
        RuntimeProfileCounters& counters = host.runtime_profile_;
        if (host.config_.collect_service_profile) {
            ++counters.gsp_trigger_command_queue_calls;
            timer.emplace(true, counters.gsp_trigger_command_queue_nanoseconds);
        }
        // ProcessGspCommandQueue dereferences the block and its mapped address without testing
        // them, so these checks must stay ahead of the call.
        if (!host.HasPicaBackend() || !host.gsp_shared_memory_ || !host.gsp_shared_memory_->mapped_address) {
            event.name += ":TriggerCmdReqQueue";
            return Unserved();
        }
        std::uint32_t processed = 0;
        std::string trace;
        std::string error;
        const bool ok = host.ProcessGspCommandQueue(memory, &processed, &trace, &error);
        // Set before the result is examined, so a failed drain also shows how many commands were
        // completed.
        event.detail = processed;
        if (!ok) {
            event.name += ":TriggerCmdReqQueue" + trace + (error.empty() ? "" : ":" + EscapeNativeA32GuestBytes(error));
            return Unserved();
        }
        event.name += ":TriggerCmdReqQueue" + trace;
        return Answer(GspCommand::TriggerCmdReqQueue, {0});
    }

    // The guest's interrupt event, once; the reply hands out the GSP shared memory block.
    NativeA32HostResult RegisterInterruptRelayQueue() {
        const RegisterInterruptRelayQueueParams p = FrameParams<RegisterInterruptRelayQueueParams>();
        event.name += ":RegisterInterruptRelayQueue";
        event.detail = p.flags;
        const HandleRecord* record = host.LookupHandle(p.event_handle);
        // The handle must lead to an event object, and a second registration is refused once an
        // event is stored.
        if (p.handle_descriptor != 0 || record == nullptr || !record->object || !IsEventType(record->object->type) ||
            host.gsp_interrupt_event_) {
            return Unserved();
        }
        // Room for the new handle is secured before any object is created, so this refusal has
        // nothing to undo.
        if (const auto refused = RefuseWithoutHandleRoom(GspCommand::RegisterInterruptRelayQueue, 1)) {
            return *refused;
        }
        // The event is held by its own reference from here on, so the code below no longer depends
        // on the handle record while a new handle is being created.
        std::shared_ptr<KernelObject> event_object = record->object;
        std::shared_ptr<KernelObject> block = host.gsp_shared_memory_;
        // An existing block is handed out again; a new one is made only when the host has none.
        if (!block) {
            block = std::make_shared<KernelObject>();
            block->type = "shared_memory:gsp";
            block->file_size = kGspSharedMemorySize;
        }
        const std::uint32_t handle = host.CreateHandle(block);
        // If the reply cannot be written, the new handle is closed again. The host's members have
        // not been touched yet, so the guest is not left registered without having received the
        // block.
        if (!Reply(GspCommand::RegisterInterruptRelayQueue, {kRelayQueueFirstInitialization, 0},
                   {kIpcCopyHandleDescriptor, handle})) {
            host.CloseHandle(handle);
            return Unserved();
        }
        // The registration takes effect only after the reply is in place. Thread index 0 selects
        // the first interrupt ring and the first set of framebuffer records in the block.
        host.gsp_shared_memory_ = std::move(block);
        host.gsp_interrupt_event_ = std::move(event_object);
        host.gsp_thread_id_ = 0;
        return Served();
    }

    // The GPU right goes to one session at a time.
    NativeA32HostResult AcquireRight() {
        const AcquireRightParams p = FrameParams<AcquireRightParams>();
        event.name += ":AcquireRight";
        event.detail = p.flags;
        // Register r0 holds the handle of the session the request came through, and that session's
        // object stands for the owner of the right.
        const HandleRecord* record = host.LookupHandle(state.r[0]);
        std::shared_ptr<KernelObject> session_object = record != nullptr ? record->object : nullptr;
        // The session that already owns the right may acquire it again; another one is refused
        // while an owner is set.
        if (p.handle_descriptor != 0 || p.process_handle != kCurrentProcessHandle || !session_object ||
            (host.gpu_right_owner_ && host.gpu_right_owner_ != session_object)) {
            return Unserved();
        }
        host.gpu_right_owner_ = std::move(session_object);
        return Answer(GspCommand::AcquireRight, {0});
    }

    NativeA32HostResult SetInternalPriorities() {
        const SetInternalPrioritiesParams p = FrameParams<SetInternalPrioritiesParams>();
        host.gsp_priority_ = p.normal;
        host.gsp_priority_with_rights_ = p.with_rights;
        event.name +=
            ":SetInternalPriorities:normal=" + std::to_string(p.normal) + ":rights=" + std::to_string(p.with_rights);
        event.detail = p.normal;
        return Answer(GspCommand::SetInternalPriorities, {0});
    }
};

NativeA32HostResult NativeA32DmrHostServices::HandleGspRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& context,
                                                               const std::string& session, std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    // The frame is read in full before anything is decoded, so a command buffer with fewer than
    // eight readable words is left unserved.
    const std::optional<GspRequestFrame> frame = ReadRequestFrame<kGspRequestFrameWords>(memory, command_buffer);
    if (!frame) {
        return Unserved(event);
    }
    GspRequest request(*this, state, memory, context, session, command_buffer, event);
    request.TakeFrame(*frame);
    // The whole header is compared, parameter counts included, so a known command sent with other
    // counts falls through to the default. This is what lets each handler rely on the layout of
    // its parameter structure.
    switch (request.header) {
        case IpcHeader(GspCommand::WriteHwRegs, 2, 2):
            return request.WriteHwRegs(false);
        case IpcHeader(GspCommand::WriteHwRegsWithMask, 2, 4):
            return request.WriteHwRegs(true);
        case IpcHeader(GspCommand::SetBufferSwap, 8, 0):
            return request.SetBufferSwap();
        case IpcHeader(GspCommand::FlushDataCache, 2, 2):
            return request.DataCache(true);
        case IpcHeader(GspCommand::InvalidateDataCache, 2, 2):
            return request.DataCache(false);
        case IpcHeader(GspCommand::SetLcdForceBlack, 1, 0):
            return request.SetLcdForceBlack();
        case IpcHeader(GspCommand::TriggerCmdReqQueue, 0, 0):
            return request.TriggerCmdReqQueue();
        case IpcHeader(GspCommand::RegisterInterruptRelayQueue, 1, 2):
            return request.RegisterInterruptRelayQueue();
        case IpcHeader(GspCommand::AcquireRight, 1, 2):
            return request.AcquireRight();
        case IpcHeader(GspCommand::SetInternalPriorities, 2, 0):
            return request.SetInternalPriorities();
        default:
            return Unserved(event);
    }
}

}  // namespace WexorNativeGame
