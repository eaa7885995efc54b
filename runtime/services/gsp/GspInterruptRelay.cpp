// The GSP interrupt ring and framebuffer update records in GSP shared memory (GspInterruptRelay.h).

#include "runtime/services/gsp/GspInterruptRelay.h"

#include <span>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/frontend/WexorPicaPacketSink.h"
#include "runtime/services/gsp/GspServiceState.h"

namespace WexorNativeGame {
namespace {

// Appends interrupt ids to a per-thread ring in guest memory, and reads or clears the records
// through which the guest hands over framebuffers. No state is kept here: each call works out its
// guest address and uses the bytes found there. For an update, the record is read first, because
// it carries the address used for the entry and for clearing the pending bit.
constexpr std::uint32_t kVBlankQueueLimit = 32;

std::uint32_t LoadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

GspRelayOutcome QueueGspRelayInterrupt(NativeA32Memory& memory, std::uint32_t block_address, std::uint32_t thread_index,
                                       std::uint8_t id) {
    const std::uint32_t queue = block_address + kGspInterruptQueueStride * thread_index;
    std::array<std::uint8_t, 4> header{};
    // One check covers the four header bytes, the two missed counters at 4 and 8, and the ring
    // from 0x0C.
    if (!memory.IsWritable(queue, 0x0C + kGspInterruptRingSize) || !memory.ReadBytes(queue, header)) {
        return GspRelayOutcome::Failed;
    }
    const std::uint8_t start = header[0];
    const std::uint8_t count = header[1];
    const auto kind = static_cast<WexorPicaInterruptId>(id);
    if (kind == WexorPicaInterruptId::VBlankTop || kind == WexorPicaInterruptId::VBlankBottom) {
        if ((header[3] & 1) != 0) {
            return GspRelayOutcome::Suppressed;
        }
        // Only vertical blanks obey this limit; other interrupts are held against the ring size.
        if (count >= kVBlankQueueLimit) {
            // Missed vertical blanks are counted per screen.
            const std::uint32_t missed_address = queue + (kind == WexorPicaInterruptId::VBlankTop ? 4 : 8);
            std::uint32_t missed = 0;
            if (!memory.Read32(missed_address, &missed) || !memory.Write32(missed_address, missed + 1)) {
                return GspRelayOutcome::Failed;
            }
            return GspRelayOutcome::Missed;
        }
    } else if (count > kGspInterruptRingSize - 1) {
        // A full ring keeps its queued ids, and byte 2 tells the guest that one was dropped.
        return memory.Write8(queue + 2, 1) ? GspRelayOutcome::Overflowed : GspRelayOutcome::Failed;
    }
    // The free slot lies `count` places after `start` and wraps: a start on the last slot with
    // count 2 gives slot 1.
    const std::uint32_t slot = (static_cast<std::uint32_t>(start) + count) % kGspInterruptRingSize;
    // The id is stored before the count grows, so the count never covers an unwritten slot.
    if (!memory.Write8(queue + 0x0C + slot, id) || !memory.Write8(queue + 1, static_cast<std::uint8_t>(count + 1))) {
        return GspRelayOutcome::Failed;
    }
    return GspRelayOutcome::Queued;
}

std::optional<GspFramebufferUpdateRecord> ReadGspFramebufferUpdate(const NativeA32Memory& memory,
                                                                   std::uint32_t block_address,
                                                                   std::uint32_t thread_index, std::uint32_t screen) {
    GspFramebufferUpdateRecord record;
    record.address = block_address + kGspFramebufferInfoBase + kGspFramebufferInfoThreadStride * thread_index +
                     kGspFramebufferInfoScreenStride * screen;
    std::array<std::uint8_t, 2> bytes{};
    if (!memory.ReadBytes(record.address, bytes)) {
        return std::nullopt;
    }
    record.index = bytes[0];
    record.flags = bytes[1];
    return record;
}

std::optional<GspFramebufferEntry> ReadGspFramebufferEntry(const NativeA32Memory& memory,
                                                           const GspFramebufferUpdateRecord& record,
                                                           std::uint32_t index) {
    std::array<std::uint8_t, 24> bytes{};
    // Entries follow the four-byte record header; the caller must have range-checked `index`.
    if (!memory.ReadBytes(record.address + 4 + kGspFramebufferEntrySize * index, bytes)) {
        return std::nullopt;
    }
    GspFramebufferEntry entry{};
    for (std::size_t i = 0; i < entry.size(); ++i) {
        entry[i] = LoadLe32(bytes.data() + 4 * i);
    }
    return entry;
}

bool ClearGspFramebufferUpdatePending(NativeA32Memory& memory, const GspFramebufferUpdateRecord& record) {
    // Only bit 0 is dropped from the flags read earlier: 0x03 is written back as 0x02.
    return memory.Write8(record.address + 1, static_cast<std::uint8_t>(record.flags & ~1u));
}

}  // namespace WexorNativeGame
