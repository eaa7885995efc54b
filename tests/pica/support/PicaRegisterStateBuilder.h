#pragma once

#include <array>
#include <cstdint>

#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaFloatEncoders.h"

namespace wexor::test {

// A PICA register state to be written through a command list. Registers set here are emitted as
// bursts of consecutive writes, in id order; ids that were never set are not written.
class PicaRegisterStateBuilder {
public:
    PicaRegisterStateBuilder& Set(std::uint16_t id, std::uint32_t value) {
        values_[id] = value;
        set_[id] = true;
        return *this;
    }
    PicaRegisterStateBuilder& SetFloat24(std::uint16_t id, float value) { return Set(id, EncodeFloat24(value)); }
    // Two binary16 values in the low and high halves of one register.
    PicaRegisterStateBuilder& SetBinary16Pair(std::uint16_t id, float low, float high) {
        return Set(id, std::uint32_t{EncodeBinary16(low)} | std::uint32_t{EncodeBinary16(high)} << 16);
    }
    PicaRegisterStateBuilder& SetFloat20(std::uint16_t id, float value) { return Set(id, EncodeFloat20(value)); }

    std::uint32_t Value(std::uint16_t id) const { return values_[id]; }

    void AppendTo(PicaCommandListBuilder& list) const;

private:
    std::array<std::uint32_t, 0x300> values_{};
    std::array<bool, 0x300> set_{};
};

}  // namespace wexor::test
