#pragma once

// The guest-visible side of GSP interrupts and framebuffer updates in GSP shared memory: the
// per-relay-thread interrupt ring and the framebuffer update records the guest fills in.

#include <array>
#include <cstdint>
#include <optional>

namespace WexorNativeGame {

class NativeA32Memory;

enum class GspRelayOutcome : std::uint8_t {
    Queued,      // written into the ring; the interrupt event is to be signalled
    Suppressed,  // a vertical blank while the guest masks them
    Missed,      // a vertical blank with 32 or more queued; counted as missed
    Overflowed,  // any other interrupt with the ring full; overflow flag set
    Failed,      // the ring is not accessible
};

// Puts one interrupt id into the ring of relay thread `thread_index` of the block at `block_address`.
GspRelayOutcome QueueGspRelayInterrupt(NativeA32Memory& memory, std::uint32_t block_address, std::uint32_t thread_index,
                                       std::uint8_t id);

// One framebuffer update record: which entry to apply and whether an update is pending.
struct GspFramebufferUpdateRecord {
    std::uint32_t address = 0;  // of the record's first byte
    std::uint8_t index = 0;
    std::uint8_t flags = 0;  // bit 0: update pending
};

// Entry words: active slot, left address, right address, stride, format, shown slot.
using GspFramebufferEntry = std::array<std::uint32_t, 6>;

std::optional<GspFramebufferUpdateRecord> ReadGspFramebufferUpdate(const NativeA32Memory& memory,
                                                                   std::uint32_t block_address,
                                                                   std::uint32_t thread_index, std::uint32_t screen);
std::optional<GspFramebufferEntry> ReadGspFramebufferEntry(const NativeA32Memory& memory,
                                                           const GspFramebufferUpdateRecord& record,
                                                           std::uint32_t index);
bool ClearGspFramebufferUpdatePending(NativeA32Memory& memory, const GspFramebufferUpdateRecord& record);

}  // namespace WexorNativeGame
