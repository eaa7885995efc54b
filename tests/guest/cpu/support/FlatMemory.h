#pragma once

// A guest memory window for interpreter tests: one contiguous little-endian byte array at a base
// address. Accesses outside the window fail. Exclusive tokens are a write counter, as in the real
// guest memory, so any write between an exclusive load and store makes the store fail.

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/guest/memory/MemoryBus.h"

namespace wexor::recomp::a32::testing {

class FlatMemory : public MemoryBus {
public:
    FlatMemory(uint32_t base, uint32_t size) : base_(base), bytes_(size, 0) {}

    uint32_t Base() const { return base_; }
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    uint64_t Writes() const { return writes_; }

    bool Contains(uint32_t address, uint32_t size) const {
        return address >= base_ && static_cast<uint64_t>(address - base_) + size <= bytes_.size();
    }

    uint32_t Word(uint32_t address) const {
        uint32_t value = 0;
        std::memcpy(&value, &bytes_.at(address - base_), 4);
        return value;
    }
    void SetWord(uint32_t address, uint32_t value) { std::memcpy(&bytes_.at(address - base_), &value, 4); }

    bool Read8(uint32_t address, uint8_t* value) override { return ReadN(address, 1, value); }
    bool Read16(uint32_t address, uint16_t* value) override { return ReadN(address, 2, value); }
    bool Read32(uint32_t address, uint32_t* value) override { return ReadN(address, 4, value); }
    bool Read64(uint32_t address, uint64_t* value, uint32_t* fault) override {
        return Faulting(ReadN(address, 8, value), address, fault);
    }
    bool Write8(uint32_t address, uint8_t value) override { return WriteN(address, 1, &value); }
    bool Write16(uint32_t address, uint16_t value) override { return WriteN(address, 2, &value); }
    bool Write32(uint32_t address, uint32_t value) override { return WriteN(address, 4, &value); }
    bool Write64(uint32_t address, uint64_t value, uint32_t* fault) override {
        return Faulting(WriteN(address, 8, &value), address, fault);
    }

    bool LoadExclusive(uint32_t address, uint8_t size, uint64_t* value, uint64_t* token, uint32_t* fault) override {
        uint64_t loaded = 0;
        if (!Faulting(ReadN(address, size, &loaded), address, fault)) {
            return false;
        }
        *value = loaded;
        *token = writes_;
        return true;
    }

    int StoreExclusive(uint32_t address, uint8_t size, uint64_t value, uint64_t token, uint32_t* fault) override {
        if (token != writes_) {
            return 1;
        }
        return Faulting(WriteN(address, size, &value), address, fault) ? 0 : 2;
    }

    bool AtomicSwap(uint32_t address, uint8_t size, uint32_t value, uint32_t* old_value, uint32_t* fault) override {
        uint32_t old = 0;
        if (!Faulting(ReadN(address, size, &old), address, fault) ||
            !Faulting(WriteN(address, size, &value), address, fault)) {
            return false;
        }
        *old_value = old;
        return true;
    }

private:
    static bool Faulting(bool ok, uint32_t address, uint32_t* fault) {
        if (!ok && fault != nullptr) {
            *fault = address;
        }
        return ok;
    }

    bool ReadN(uint32_t address, uint32_t size, void* value) const {
        if (!Contains(address, size)) {
            return false;
        }
        std::memcpy(value, &bytes_[address - base_], size);
        return true;
    }

    bool WriteN(uint32_t address, uint32_t size, const void* value) {
        if (!Contains(address, size)) {
            return false;
        }
        std::memcpy(&bytes_[address - base_], value, size);
        ++writes_;
        return true;
    }

    uint32_t base_;
    std::vector<uint8_t> bytes_;
    uint64_t writes_ = 1;
};

}  // namespace wexor::recomp::a32::testing
