#pragma once

// The UI state capture's view of guest memory: whole copies out of NativeA32Memory, never a guest fault.

#include <cstddef>
#include <cstdint>

#include "game/ui_model/state/GuestMemoryReader.h"

namespace WexorNativeGame {

class NativeA32Memory;

class NativeA32UiMemoryReader final : public wexor::ui::GuestMemoryReader {
public:
    explicit NativeA32UiMemoryReader(const NativeA32Memory& memory) : mMemory(&memory) {}

    // False for a null destination with a non-zero length, else whether every byte was mapped and readable.
    bool Read(std::uint32_t address, void* destination, std::size_t length) const override;

private:
    const NativeA32Memory* mMemory;
};

}  // namespace WexorNativeGame
