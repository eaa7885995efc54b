#pragma once

// The guest memory as compiled and interpreted code see it. All guest data is little-endian. A bus that
// implements only Read32 and Write32 still serves byte and halfword accesses through the defaults; its
// doubleword, exclusive and swap accesses fail.

#include <cstdint>

namespace wexor::recomp::a32 {

class MemoryBus {
public:
    virtual ~MemoryBus() = default;

    virtual bool Read32(std::uint32_t address, std::uint32_t* value) = 0;
    virtual bool Write32(std::uint32_t address, std::uint32_t value) = 0;

    virtual bool Read8(std::uint32_t address, std::uint8_t* value) {
        if (value == nullptr) {
            return false;
        }
        std::uint32_t word = 0;
        if (!Read32(address & ~3u, &word)) {
            return false;
        }
        *value = static_cast<std::uint8_t>(word >> ((address & 3u) * 8u));
        return true;
    }

    virtual bool Read16(std::uint32_t address, std::uint16_t* value) {
        if (value == nullptr) {
            return false;
        }
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        if (!Read8(address, &low) || !Read8(address + 1u, &high)) {
            return false;
        }
        *value = static_cast<std::uint16_t>(low | (high << 8));
        return true;
    }

    virtual bool Write8(std::uint32_t address, std::uint8_t value) {
        const std::uint32_t aligned = address & ~3u;
        std::uint32_t word = 0;
        if (!Read32(aligned, &word)) {
            return false;
        }
        const std::uint32_t shift = (address & 3u) * 8u;
        word = (word & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) << shift);
        return Write32(aligned, word);
    }

    // May have written the first byte when the second write fails.
    virtual bool Write16(std::uint32_t address, std::uint16_t value) {
        if (!Write8(address, static_cast<std::uint8_t>(value))) {
            return false;
        }
        return Write8(address + 1u, static_cast<std::uint8_t>(value >> 8));
    }

    virtual bool Read64(std::uint32_t address, std::uint64_t* /*value*/, std::uint32_t* fault) {
        return Unsupported(address, fault);
    }

    virtual bool Write64(std::uint32_t address, std::uint64_t /*value*/, std::uint32_t* fault) {
        return Unsupported(address, fault);
    }

    // Reads size (1, 2, 4 or 8) bytes and a token naming the state of memory at the read.
    virtual bool LoadExclusive(std::uint32_t address, std::uint8_t /*size*/, std::uint64_t* /*value*/,
                               std::uint64_t* /*token*/, std::uint32_t* fault) {
        return Unsupported(address, fault);
    }

    // 0: stored; 1: reservation lost, nothing written; 2: the access faulted.
    virtual int StoreExclusive(std::uint32_t address, std::uint8_t /*size*/, std::uint64_t /*value*/,
                               std::uint64_t /*token*/, std::uint32_t* fault) {
        Unsupported(address, fault);
        return 2;
    }

    // Reads size (1 or 4) bytes into old_value and writes value in their place, as one step.
    virtual bool AtomicSwap(std::uint32_t address, std::uint8_t /*size*/, std::uint32_t /*value*/,
                            std::uint32_t* /*old_value*/, std::uint32_t* fault) {
        return Unsupported(address, fault);
    }

protected:
    MemoryBus() = default;
    MemoryBus(const MemoryBus&) = default;
    MemoryBus& operator=(const MemoryBus&) = default;

private:
    static bool Unsupported(std::uint32_t address, std::uint32_t* fault) {
        if (fault != nullptr) {
            *fault = address;
        }
        return false;
    }
};

}  // namespace wexor::recomp::a32
