#pragma once

// Guest memory for composition tests: sparse little-endian bytes set as u16 and u32 values. Any access
// that touches a byte never set (or marked unreadable) fails, as an unmapped guest page would.

#include <cstdint>
#include <map>

#include "runtime/guest/memory/MemoryBus.h"

namespace wexor::test {

class FakeGuestBus final : public wexor::recomp::a32::MemoryBus {
public:
    void SetU16(std::uint32_t address, std::uint16_t value) { SetBytes(address, value, 2); }
    void SetU32(std::uint32_t address, std::uint32_t value) { SetBytes(address, value, 4); }
    void MakeUnreadable(std::uint32_t address, std::uint32_t size = 4) {
        for (std::uint64_t a = address; a < std::uint64_t{address} + size; ++a)
            bytes_.erase(static_cast<std::uint32_t>(a));
    }
    void Clear() { bytes_.clear(); }
    std::uint64_t reads = 0;

    bool Read32(std::uint32_t address, std::uint32_t* value) override { return ReadBytes(address, 4, value); }
    bool Read16(std::uint32_t address, std::uint16_t* value) override { return ReadBytes(address, 2, value); }
    bool Read8(std::uint32_t address, std::uint8_t* value) override { return ReadBytes(address, 1, value); }
    bool Write32(std::uint32_t address, std::uint32_t value) override {
        SetU32(address, value);
        return true;
    }

private:
    void SetBytes(std::uint32_t address, std::uint32_t value, unsigned size) {
        for (unsigned i = 0; i < size; ++i)
            bytes_[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    template <typename T>
    bool ReadBytes(std::uint32_t address, unsigned size, T* value) {
        ++reads;
        std::uint32_t result = 0;
        for (unsigned i = 0; i < size; ++i) {
            // A read that runs past the top of the address space would wrap on a careless caller.
            if (std::uint64_t{address} + i > 0xFFFFFFFFull) return false;
            const auto found = bytes_.find(address + i);
            if (found == bytes_.end()) return false;
            result |= std::uint32_t{found->second} << (8 * i);
        }
        *value = static_cast<T>(result);
        return true;
    }

    std::map<std::uint32_t, std::uint8_t> bytes_;
};

}  // namespace wexor::test
