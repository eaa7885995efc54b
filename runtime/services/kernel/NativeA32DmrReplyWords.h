#pragma once

// Reading request words from and writing reply words to a guest thread's IPC command buffer, and the
// static buffer descriptors those words carry.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

// Word `index` of the command buffer; false when it cannot be read.
inline bool ReadRequestWord(const NativeA32Memory& memory, std::uint32_t command_buffer, std::uint32_t index,
                            std::uint32_t* value) {
    return memory.ReadFast(command_buffer + 4 * index, value);
}

// Words first .. first + out.size() - 1 of the command buffer; false when any is unreadable.
inline bool ReadRequestWords(const NativeA32Memory& memory, std::uint32_t command_buffer, std::uint32_t first,
                             std::span<std::uint32_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!ReadRequestWord(memory, command_buffer, first + static_cast<std::uint32_t>(i), &out[i])) {
            return false;
        }
    }
    return true;
}

// Writes every word from word 0 on or, when the buffer is not writable, none.
inline bool WriteReplyWords(NativeA32Memory& memory, std::uint32_t command_buffer,
                            std::span<const std::uint32_t> words) {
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

inline bool WriteReplyWords(NativeA32Memory& memory, std::uint32_t command_buffer,
                            std::initializer_list<std::uint32_t> words) {
    return WriteReplyWords(memory, command_buffer, std::span<const std::uint32_t>(words.begin(), words.size()));
}

// Static buffer descriptor: translate type 2 in bits 0-3, buffer index in bits 10-13, size from bit 14.
constexpr bool IsStaticBufferDescriptor(std::uint32_t descriptor, std::uint32_t index) {
    return (descriptor & 0x3C0F) == (0x2 | (index << 10));
}
constexpr std::uint32_t StaticBufferDescriptorSize(std::uint32_t descriptor) {
    return descriptor >> 14;
}
// The descriptor of static buffer 0 holding `size` bytes.
constexpr std::uint32_t StaticBufferDescriptor(std::uint32_t size) {
    return (size << 14) | 2;
}

// The 64-bit value of a request's low and high word.
inline std::uint64_t JoinRequestWords(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(low) | (static_cast<std::uint64_t>(high) << 32);
}

}  // namespace WexorNativeGame
