#pragma once

// What the front end hands on without executing: draws, register writes, transfers, fills, interrupts.

#include <cstdint>
#include <string>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

inline constexpr std::uint32_t kWexorPicaHardwareRegisterBase = 0x1EB00000;

struct WexorPicaHardwareRegisterWrite {
    std::uint32_t offset = 0;
    std::uint32_t address = 0;  // always kWexorPicaHardwareRegisterBase + offset
    std::uint32_t value = 0;

    bool operator==(const WexorPicaHardwareRegisterWrite&) const = default;
};

// A display transfer carries 0 in texture_copy_bytes; a texture copy carries its byte count (at least
// 16) there and its line size-and-gap words in the two size fields. All words are the guest's.
struct WexorPicaDisplayTransfer {
    std::uint32_t input_address = 0;
    std::uint32_t output_address = 0;
    std::uint32_t input_size = 0;
    std::uint32_t output_size = 0;
    std::uint32_t flags = 0;
    std::uint32_t texture_copy_bytes = 0;

    bool operator==(const WexorPicaDisplayTransfer&) const = default;
};

// A memory fill always travels as two consecutive records, buffer 0 then buffer 1.
struct WexorPicaMemoryFillCommand {
    std::uint32_t start_address = 0;
    std::uint32_t end_address = 0;
    std::uint32_t value = 0;
    std::uint16_t control = 0;

    bool operator==(const WexorPicaMemoryFillCommand&) const = default;
};

// The console's GSP interrupt numbers.
enum class WexorPicaInterruptId : std::uint8_t {
    MemoryFill0 = 0,
    MemoryFill1 = 1,
    VBlankTop = 2,
    VBlankBottom = 3,
    DisplayTransfer = 4,
    CommandList = 5,
    Dma = 6,
};

// Receiver of everything the front end decodes but does not execute. A false result refuses the
// record (with a message when `error` is non-null). Records are only valid during the call. The
// bool out-pointers may be null; non-null ones arrive already cleared.
class WexorPicaPacketSink {
public:
    virtual ~WexorPicaPacketSink() = default;
    virtual bool SubmitHardwareRegisterWrite(const WexorPicaHardwareRegisterWrite& write, std::string* error) = 0;
    virtual bool SubmitDrawPacket(const WexorPicaDrawPacket& packet, std::string* error) = 0;
    // The interrupt must reach the guest only after all GPU work handed over so far has completed.
    virtual bool SubmitInterruptAfterGpuWork(WexorPicaInterruptId id, std::string* error) = 0;
    // deferred: the sink performs and completes the transfer itself; guest_memory_handled: the guest
    // memory result is already there, the caller only raises the interrupt.
    virtual bool SubmitDisplayTransfer(const WexorPicaDisplayTransfer& transfer, bool* display_transfer_deferred,
                                       std::string* error, bool* display_transfer_guest_memory_handled) = 0;
    // `fills` is the first of two consecutive records. deferred: the sink signals completion.
    virtual bool SubmitMemoryFill(const WexorPicaMemoryFillCommand& fills, bool* memory_fill_deferred,
                                  std::string* error) = 0;
};

}  // namespace WexorNativeGame
