#pragma once

// A stand-in for the guest memory in the pause operations that are templates over their memory: reads,
// writability checks and writes go to a real NativeA32Memory, except that the write to one chosen address
// fails although the address is writable, as a write failing after a good preflight would. Every write
// asked for is logged, the failing one included.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorTestSupport {

class FailingWriteMemory {
public:
    struct Write {
        std::uint32_t address = 0;
        std::uint32_t value = 0;
        std::uint8_t size = 4;

        friend bool operator==(const Write&, const Write&) = default;
    };

    FailingWriteMemory(WexorNativeGame::NativeA32Memory& memory, std::uint32_t failing)
        : mMemory(memory), mFailing(failing) {}

    bool IsWritable(std::uint32_t address, std::size_t size) const { return mMemory.IsWritable(address, size); }
    bool Read8(std::uint32_t address, std::uint8_t* value) { return mMemory.Read8(address, value); }
    bool Read16(std::uint32_t address, std::uint16_t* value) { return mMemory.Read16(address, value); }
    bool Read32(std::uint32_t address, std::uint32_t* value) { return mMemory.Read32(address, value); }
    bool Write8(std::uint32_t address, std::uint8_t value) {
        return Log(address, value, 1) && mMemory.Write8(address, value);
    }
    bool Write16(std::uint32_t address, std::uint16_t value) {
        return Log(address, value, 2) && mMemory.Write16(address, value);
    }
    bool Write32(std::uint32_t address, std::uint32_t value) {
        return Log(address, value, 4) && mMemory.Write32(address, value);
    }

    std::vector<Write> writes;

private:
    // False for the failing address.
    bool Log(std::uint32_t address, std::uint32_t value, std::uint8_t size) {
        writes.push_back({address, value, size});
        return address != mFailing;
    }

    WexorNativeGame::NativeA32Memory& mMemory;
    std::uint32_t mFailing;
};

}  // namespace WexorTestSupport
