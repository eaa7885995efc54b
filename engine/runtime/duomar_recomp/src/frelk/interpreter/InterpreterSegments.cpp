// Segmented addresses of display-list commands: the program marks an address as segmented by setting
// bit 0, which no real texture, vertex or list pointer has (they are at least 2-byte aligned).
#include "frelk/interpreter/Interpreter.h"

namespace Frelk {

std::uintptr_t Interpreter::SegAddr(std::uintptr_t address) const {
    if ((address & 1) == 0) {
        return address;
    }
    const std::uintptr_t segment = address >> 24;
    // A segment past the table has no base; like an unset one, the word is taken as it is.
    if (segment >= segment_pointers_.size() || segment_pointers_[segment] == 0) {
        return address;
    }
    return segment_pointers_[segment] + (address & 0x00FFFFFE);
}

}  // namespace Frelk
