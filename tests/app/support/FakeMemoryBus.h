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
    bool Read8(std::uint32_t address, std::uint8_t* value) override { return Read(address, 1, value); }
    bool Read16(std::uint32_t address, std::uint16_t* value) override { return Read(address, 2, value); }
    bool Read32(std::uint32_t address, std::uint32_t* value) override { return Read(address, 4, value); }
    bool Write8(std::uint32_t address, std::uint8_t value) override { return Write(address, 1, value); }
    bool Write16(std::uint32_t address, std::uint16_t value) override { return Write(address, 2, value); }
    bool Write32(std::uint32_t address, std::uint32_t value) override { return Write(address, 4, value); }

    // Direct access for setting up and checking memory; not counted.
    void Poke8(std::uint32_t address, std::uint8_t value) { Store(address, 1, value); }
    void Poke16(std::uint32_t address, std::uint16_t value) { Store(address, 2, value); }
    void Poke32(std::uint32_t address, std::uint32_t value) { Store(address, 4, value); }
    std::uint8_t Peek8(std::uint32_t address) const { return static_cast<std::uint8_t>(Load(address, 1)); }
    std::uint16_t Peek16(std::uint32_t address) const { return static_cast<std::uint16_t>(Load(address, 2)); }
    std::uint32_t Peek32(std::uint32_t address) const { return static_cast<std::uint32_t>(Load(address, 4)); }

    // The n-th read or write (1-based, counting from construction) fails.
    void RefuseRead(std::uint64_t nth) { refused_reads_.insert(nth); }
    void RefuseWrite(std::uint64_t nth) { refused_writes_.insert(nth); }

    std::uint64_t Reads() const { return reads_; }
    std::uint64_t Writes() const { return writes_; }
    const std::map<std::uint32_t, std::uint8_t>& Bytes() const { return bytes_; }

private:
    template <typename T>
    bool Read(std::uint32_t address, std::uint32_t size, T* value) {
        if (refused_reads_.count(++reads_) != 0 || value == nullptr) {
            return false;
        }
        *value = static_cast<T>(Load(address, size));
        return true;
    }

    bool Write(std::uint32_t address, std::uint32_t size, std::uint64_t value) {
        if (refused_writes_.count(++writes_) != 0) {
            return false;
        }
        Store(address, size, value);
        return true;
    }

    // Addresses wrap at 2^32 as the guest's do.
    std::uint64_t Load(std::uint32_t address, std::uint32_t size) const {
        std::uint64_t value = 0;
        for (std::uint32_t i = 0; i < size; ++i) {
            const auto found = bytes_.find(address + i);
            const std::uint64_t byte = found != bytes_.end() ? found->second : 0;
            value |= byte << (8 * i);
        }
        return value;
    }

    void Store(std::uint32_t address, std::uint32_t size, std::uint64_t value) {
        for (std::uint32_t i = 0; i < size; ++i) {
            bytes_[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

    std::map<std::uint32_t, std::uint8_t> bytes_;
    std::set<std::uint64_t> refused_reads_;
    std::set<std::uint64_t> refused_writes_;
    std::uint64_t reads_ = 0;
    std::uint64_t writes_ = 0;
};

}  // namespace wexor::test
