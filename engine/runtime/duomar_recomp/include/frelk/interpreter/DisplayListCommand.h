#pragma once
// One display-list command as the program hands it over: two pointer-sized words. The opcode is bits
// 24-31 of w0; w1 is a value or an address (a host pointer, or a segmented address with bit 0 set).
// Commands that take more than one slot read the following commands' words.

#include <cstdint>

namespace Frelk {

struct Gfx {
    std::uintptr_t w0 = 0;
    std::uintptr_t w1 = 0;
};

}  // namespace Frelk
