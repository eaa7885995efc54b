#pragma once
// A guest memory of bytes held by the caller: the bytes stand at `base` onwards, every other read fails and
// nothing can be written. The room readers' fuzz driver and benchmark read rooms through it.

#include <cstdint>
#include <cstring>
#include <span>

#include "runtime/guest/memory/MemoryBus.h"

namespace room_data_fuzz {

class ByteVectorBus final : public wexor::recomp::a32::MemoryBus {
public:
    ByteVectorBus(std::span<const std::uint8_t> bytes, std::uint32_t base) : bytes_(bytes), base_(base) {}
    bool Read32(std::uint32_t address, std::uint32_t* value) override {
        if (address < base_ || address - base_ > bytes_.size() || bytes_.size() - (address - base_) < 4) {
            return false;
        }
        std::memcpy(value, bytes_.data() + (address - base_), 4);
        return true;
    }
    bool Read8(std::uint32_t address, std::uint8_t* value) override {
        if (address < base_ || address - base_ >= bytes_.size()) {
            return false;
        }
        *value = bytes_[address - base_];
        return true;
    }
    bool Write32(std::uint32_t, std::uint32_t) override { return false; }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint32_t base_ = 0;
};

}  // namespace room_data_fuzz
