/*
 * Backs the MemoryBus interface with a byte vector. The bus accessors go through ReadN or WriteN,
 * which check the range first and then copy, and the forms with a fault pointer pass the outcome
 * through Faulting to report the address. Each successful WriteN advances a counter that
 * LoadExclusive hands out as a token and StoreExclusive compares.
 */
#pragma once

// A guest memory window for interpreter tests: one contiguous little-endian byte array at a base
// address. Accesses outside the window fail. Exclusive tokens are a write counter, as in the real
// guest memory, so any write between an exclusive load and store makes the store fail.

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/guest/memory/MemoryBus.h"

namespace wexor::recomp::a32::testing {

// Values are copied in host byte order, so the little-endian layout holds on a little-endian host.
class FlatMemory : public MemoryBus {
public:
    FlatMemory(std::uint32_t base, std::uint32_t size) : base_(base), bytes_(size, 0) {}

    std::uint32_t Base() const { return base_; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    // Changes made through this reference do not advance the write counter, so an outstanding
    // exclusive token stays valid.
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::uint64_t Writes() const { return writes_; }

    // The base test comes first so the subtraction cannot wrap, and the 64-bit sum cannot
    // overflow. With base 0x1000 and size 0x100, 4 bytes at 0x10FE give 0xFE + 4 = 0x102, so they
    // are refused.
    bool Contains(std::uint32_t address, std::uint32_t size) const {
        return address >= base_ && static_cast<std::uint64_t>(address - base_) + size <= bytes_.size();
    }

    std::uint32_t Word(std::uint32_t address) const {
        std::uint32_t value = 0;
        std::memcpy(&value, &bytes_.at(address - base_), 4);
        return value;
    }
    // Sets up memory without counting as a guest write.
    void SetWord(std::uint32_t address, std::uint32_t value) { std::memcpy(&bytes_.at(address - base_), &value, 4); }

    bool Read8(std::uint32_t address, std::uint8_t* value) override { return ReadN(address, 1, value); }
    bool Read16(std::uint32_t address, std::uint16_t* value) override { return ReadN(address, 2, value); }
    bool Read32(std::uint32_t address, std::uint32_t* value) override { return ReadN(address, 4, value); }
    // The reported address is the start of the access, even when only its upper half is outside.
    bool Read64(std::uint32_t address, std::uint64_t* value, std::uint32_t* fault) override {
        return Faulting(ReadN(address, 8, value), address, fault);
    }
    bool Write8(std::uint32_t address, std::uint8_t value) override { return WriteN(address, 1, &value); }
    bool Write16(std::uint32_t address, std::uint16_t value) override { return WriteN(address, 2, &value); }
    bool Write32(std::uint32_t address, std::uint32_t value) override { return WriteN(address, 4, &value); }
    bool Write64(std::uint32_t address, std::uint64_t value, std::uint32_t* fault) override {
        return Faulting(WriteN(address, 8, &value), address, fault);
    }

    bool LoadExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t* value, std::uint64_t* token,
                       std::uint32_t* fault) override {
        // Starts at zero so that sizes below 8 are zero-extended. On failure, value and token are
        // left alone.
        std::uint64_t loaded = 0;
        if (!Faulting(ReadN(address, size, &loaded), address, fault)) {
            return false;
        }
        *value = loaded;
        *token = writes_;
        return true;
    }

    // Returns 0 when stored, 1 when the token is stale and 2 on a fault. The token is tested
    // first, so a stale one gives 1 even at a bad address.
    int StoreExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t value, std::uint64_t token,
                       std::uint32_t* fault) override {
        if (token != writes_) {
            return 1;
        }
        return Faulting(WriteN(address, size, &value), address, fault) ? 0 : 2;
    }

    // Reads before writing, and sets old_value only when both succeed. The write also makes
    // earlier exclusive tokens stale.
    bool AtomicSwap(std::uint32_t address, std::uint8_t size, std::uint32_t value, std::uint32_t* old_value,
                    std::uint32_t* fault) override {
        std::uint32_t old = 0;
        if (!Faulting(ReadN(address, size, &old), address, fault) ||
            !Faulting(WriteN(address, size, &value), address, fault)) {
            return false;
        }
        *old_value = old;
        return true;
    }

private:
    // Hands ok back unchanged; the address is written only on failure, and fault may be null.
    static bool Faulting(bool ok, std::uint32_t address, std::uint32_t* fault) {
        if (!ok && fault != nullptr) {
            *fault = address;
        }
        return ok;
    }

    bool ReadN(std::uint32_t address, std::uint32_t size, void* value) const {
        if (!Contains(address, size)) {
            return false;
        }
        std::memcpy(value, &bytes_[address - base_], size);
        return true;
    }

    // All or nothing: a refused write changes no byte and leaves the counter alone.
    bool WriteN(std::uint32_t address, std::uint32_t size, const void* value) {
        if (!Contains(address, size)) {
            return false;
        }
        std::memcpy(&bytes_[address - base_], value, size);
        ++writes_;
        return true;
    }

    std::uint32_t base_;
    std::vector<std::uint8_t> bytes_;
    // Starts at 1, so a zero token does not match a fresh window.
    std::uint64_t writes_ = 1;
};

}  // namespace wexor::recomp::a32::testing
