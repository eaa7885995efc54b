#pragma once

// How the native UI reads guest memory: a byte copy that either succeeds whole or reports failure. The UI
// model stays free of the guest memory's own type; the lifecycle bridge implements this over it.

#include <cstddef>
#include <cstdint>

namespace wexor::ui {

class GuestMemoryReader {
public:
    virtual ~GuestMemoryReader() = default;
    // Copies `length` bytes from `address` into `destination`; false, with `destination` in any state,
    // when any byte cannot be read.
    virtual bool Read(std::uint32_t address, void* destination, std::size_t length) const = 0;
};

}  // namespace wexor::ui
