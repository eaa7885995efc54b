#pragma once

// One file's bytes behind the guest memory bus, so that the readers written for the running game's memory
// (sun headers, loaded rooms, room models) run unchanged on a room file: guest address N is byte N of the
// file. Read-only: every write fails, and the doubleword, exclusive and swap accesses keep the interface's
// failing defaults. Private to the interior-sun tool and the environment group listing.

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

class FileMemory final : public wexor::recomp::a32::MemoryBus {
public:
    explicit FileMemory(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // At any alignment, while address + 4 does not pass the file's end; `value` is untouched on failure.
    bool Read32(std::uint32_t address, std::uint32_t* value) override;
    bool Write32(std::uint32_t address, std::uint32_t value) override;
    bool Read8(std::uint32_t address, std::uint8_t* value) override;

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace WexorNativeGame
