/*
 * Adapts a raw pointer and length to the byte span `ReadBytes` takes, and passes its result back.
 */
#include "game/ui/render/NativeA32UiMemoryReader.h"

#include <span>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

bool NativeA32UiMemoryReader::Read(std::uint32_t address, void* destination, std::size_t length) const {
    // A null destination with zero length goes on as an empty span.
    if (destination == nullptr && length != 0) {
        return false;
    }
    return mMemory->ReadBytes(address, std::span<std::uint8_t>(static_cast<std::uint8_t*>(destination), length));
}

}  // namespace WexorNativeGame
