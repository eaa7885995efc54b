#pragma once

// A guest memory bus over one little-endian byte window at a fixed guest address, for executing the
// same code that a reference run (QemuA32.h) executed against its memory window. Accesses outside the
// window fail; the doubleword accesses report the first address outside as the fault address.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/guest/memory/MemoryBus.h"

namespace wexor::test {

class WindowBus final : public recomp::a32::MemoryBus {
public:
    WindowBus(std::uint32_t base, std::vector<std::uint8_t> bytes) : base_(base), bytes_(std::move(bytes)) {}

    bool Read32(std::uint32_t address, std::uint32_t* value) override { return Copy(address, 4, value, nullptr); }
    bool Write32(std::uint32_t address, std::uint32_t value) override { return Store(address, 4, &value, nullptr); }
    bool Read64(std::uint32_t address, std::uint64_t* value, std::uint32_t* fault) override {
        return Copy(address, 8, value, fault);
    }
    bool Write64(std::uint32_t address, std::uint64_t value, std::uint32_t* fault) override {
        return Store(address, 8, &value, fault);
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::uint32_t base() const { return base_; }

private:
    // Index of `address` in the window when [address, address + size) lies inside it.
    bool Locate(std::uint32_t address, std::uint32_t size, std::uint32_t* fault, std::size_t* index) const {
        const std::uint64_t offset = static_cast<std::uint64_t>(address) - base_;
        if (address < base_ || offset + size > bytes_.size()) {
            if (fault != nullptr) {
                *fault = (address < base_ || offset >= bytes_.size())
                             ? address
                             : static_cast<std::uint32_t>(base_ + bytes_.size());
            }
            return false;
        }
        *index = static_cast<std::size_t>(offset);
        return true;
    }

    bool Copy(std::uint32_t address, std::uint32_t size, void* out, std::uint32_t* fault) const {
        std::size_t index = 0;
        if (out == nullptr || !Locate(address, size, fault, &index)) {
            return false;
        }
        std::memcpy(out, bytes_.data() + index, size);
        return true;
    }

    bool Store(std::uint32_t address, std::uint32_t size, const void* in, std::uint32_t* fault) {
        std::size_t index = 0;
        if (!Locate(address, size, fault, &index)) {
            return false;
        }
        std::memcpy(bytes_.data() + index, in, size);
        return true;
    }

    std::uint32_t base_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace wexor::test
