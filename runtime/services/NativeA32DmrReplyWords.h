#pragma once

// Reading request words from and writing reply words to a guest thread's IPC command buffer.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "runtime/guest/NativeA32Memory.h"

namespace WexorNativeGame {

// Word `index` of the command buffer; false when it cannot be read.
inline bool ReadRequestWord(NativeA32Memory& memory, std::uint32_t command_buffer, std::uint32_t index,
                            std::uint32_t* value) {
    return memory.Read32(command_buffer + 4 * index, value);
}

// Writes every word or, when the buffer is not writable, none.
inline bool WriteReplyWords(NativeA32Memory& memory, std::uint32_t command_buffer,
                            std::initializer_list<std::uint32_t> words) {
    if (!memory.IsWritable(command_buffer, words.size() * 4)) {
        return false;
    }
    std::uint32_t address = command_buffer;
    for (const std::uint32_t word : words) {
        if (!memory.Write32(address, word)) {
            return false;
        }
        address += 4;
    }
    return true;
}

} // namespace WexorNativeGame
