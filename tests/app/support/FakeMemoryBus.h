#pragma once

// A guest memory bus over a sparse byte map, for code that reaches a few guest locations. Bytes never
// written read as 0. Every access of any width counts as one read or one write, numbered from 1 since
// construction; a read or write chosen with RefuseRead/RefuseWrite fails and changes nothing, so tests can
// fail any step of a sequence of accesses. Doubleword, exclusive and swap accesses fail as on a bus that
// does not offer them.

#include <cstdint>
#include <map>
#include <set>

#include "runtime/guest/memory/MemoryBus.h"

namespace wexor::test {

class FakeMemoryBus final : public recomp::a32::MemoryBus {
public:
    bool Read8(uint32_t address, uint8_t* value) override { return Read(address, 1, value); }
    bool Read16(uint32_t address, uint16_t* value) override { return Read(address, 2, value); }
    bool Read32(uint32_t address, uint32_t* value) override { return Read(address, 4, value); }
    bool Write8(uint32_t address, uint8_t value) override { return Write(address, 1, value); }
    bool Write16(uint32_t address, uint16_t value) override { return Write(address, 2, value); }
    bool Write32(uint32_t address, uint32_t value) override { return Write(address, 4, value); }

    // Direct access for setting up and checking memory; not counted.
    void Poke8(uint32_t address, uint8_t value) { Store(address, 1, value); }
    void Poke16(uint32_t address, uint16_t value) { Store(address, 2, value); }
    void Poke32(uint32_t address, uint32_t value) { Store(address, 4, value); }
    uint8_t Peek8(uint32_t address) const { return static_cast<uint8_t>(Load(address, 1)); }
    uint16_t Peek16(uint32_t address) const { return static_cast<uint16_t>(Load(address, 2)); }
    uint32_t Peek32(uint32_t address) const { return static_cast<uint32_t>(Load(address, 4)); }

    // The n-th read or write (1-based, counting from construction) fails.
    void RefuseRead(uint64_t nth) { refused_reads_.insert(nth); }
    void RefuseWrite(uint64_t nth) { refused_writes_.insert(nth); }

    uint64_t Reads() const { return reads_; }
    uint64_t Writes() const { return writes_; }
    const std::map<uint32_t, uint8_t>& Bytes() const { return bytes_; }

private:
    template <typename T>
    bool Read(uint32_t address, uint32_t size, T* value) {
        if (refused_reads_.count(++reads_) != 0 || value == nullptr) {
            return false;
        }
        *value = static_cast<T>(Load(address, size));
        return true;
    }

    bool Write(uint32_t address, uint32_t size, uint64_t value) {
        if (refused_writes_.count(++writes_) != 0) {
            return false;
        }
        Store(address, size, value);
        return true;
    }

    // Addresses wrap at 2^32 as the guest's do.
    uint64_t Load(uint32_t address, uint32_t size) const {
        uint64_t value = 0;
        for (uint32_t i = 0; i < size; ++i) {
            const auto found = bytes_.find(address + i);
            const uint64_t byte = found != bytes_.end() ? found->second : 0;
            value |= byte << (8 * i);
        }
        return value;
    }

    void Store(uint32_t address, uint32_t size, uint64_t value) {
        for (uint32_t i = 0; i < size; ++i) {
            bytes_[address + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }

    std::map<uint32_t, uint8_t> bytes_;
    std::set<uint64_t> refused_reads_;
    std::set<uint64_t> refused_writes_;
    uint64_t reads_ = 0;
    uint64_t writes_ = 0;
};

}  // namespace wexor::test
