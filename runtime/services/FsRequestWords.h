#pragma once

// Reading request words and writing reply words of a command buffer, for the file-system handlers.

#include <cstdint>
#include <initializer_list>
#include <span>

#include "runtime/guest/NativeA32Memory.h"

namespace WexorNativeGame {

// Words first .. first + out.size() - 1 of the command buffer; false when any is unreadable.
inline bool ReadFsRequestWords(const NativeA32Memory& memory, std::uint32_t command_buffer, std::uint32_t first,
                               std::span<std::uint32_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!memory.ReadFast(command_buffer + 4 * (first + static_cast<std::uint32_t>(i)), &out[i])) {
            return false;
        }
    }
    return true;
}

// The reply from word 0 on; false when the buffer cannot take all of it.
inline bool WriteFsReplyWords(NativeA32Memory& memory, std::uint32_t command_buffer,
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

inline std::uint64_t JoinFsWords(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(low) | (static_cast<std::uint64_t>(high) << 32);
}

} // namespace WexorNativeGame
