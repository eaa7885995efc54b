#pragma once

// The IPC command buffer as the services read and answer it: the header word, the request's parameter
// words filled into a typed record in one place, the reply written as header, normal words and translate
// words, and the static buffer descriptors those words carry. Reads are all or nothing: a record is
// filled only when every word it covers is readable. A reply is written only when its words fit the
// command buffer and all of them are writable; otherwise nothing is written.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <type_traits>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

inline constexpr std::uint32_t kIpcCommandBufferWords = 64;

// The header word of a request or a reply: command id in bits 16-31, normal words in bits 6-11 and
// translate words in bits 0-5.
constexpr std::uint32_t IpcHeader(std::uint32_t command_id, std::uint32_t normal_words, std::uint32_t translate_words) {
    return (command_id << 16) | (normal_words << 6) | translate_words;
}
template <typename Command>
requires std::is_enum_v<Command>
constexpr std::uint32_t IpcHeader(Command command, std::uint32_t normal_words, std::uint32_t translate_words) {
    return IpcHeader(static_cast<std::uint32_t>(command), normal_words, translate_words);
}
constexpr std::uint32_t IpcCommandId(std::uint32_t header) {
    return header >> 16;
}
constexpr std::uint32_t IpcNormalWordCount(std::uint32_t header) {
    return (header >> 6) & 0x3F;
}

// A typed record of request words: nothing but 32-bit words, named by role, in request order.
template <typename Words>
concept IpcWordRecord = std::is_trivially_copyable_v<Words> && std::is_standard_layout_v<Words> &&
                        (sizeof(Words) % 4 == 0) &&
                        (alignof(Words) == alignof(std::uint32_t));

template <IpcWordRecord Words>
inline constexpr std::uint32_t kIpcWordCount = sizeof(Words) / 4;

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

// The record whose first word is `words[0]`; `words` holds at least the record's words.
template <IpcWordRecord Words>
Words IpcWordsFrom(std::span<const std::uint32_t> words) {
    Words record;
    std::memcpy(&record, words.data(), sizeof(Words));
    return record;
}

// The record read word by word from word `first` on (the parameters follow the header at word 0); empty
// when any of its words is unreadable.
template <IpcWordRecord Words>
std::optional<Words> ReadRequestParams(const NativeA32Memory& memory, std::uint32_t command_buffer,
                                       std::uint32_t first = 1) {
    std::array<std::uint32_t, kIpcWordCount<Words>> words{};
    if (!ReadRequestWords(memory, command_buffer, first, words)) {
        return std::nullopt;
    }
    return IpcWordsFrom<Words>(words);
}

// The first `Count` words of the command buffer, the header included, taken in one read of guest memory.
template <std::size_t Count>
std::optional<std::array<std::uint32_t, Count>> ReadRequestFrame(const NativeA32Memory& memory,
                                                                 std::uint32_t command_buffer) {
    std::array<std::uint32_t, Count> words{};
    if (!memory.ReadBytes(command_buffer,
                          std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(words.data()), Count * 4))) {
        return std::nullopt;
    }
    return words;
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

using IpcReplyWords = std::array<std::uint32_t, kIpcCommandBufferWords>;

// The reply of `command_id` laid out in `out`: its header (counting `normal` and `translate`), the normal
// words (the result code first) and the translate words. The number of words, or 0 when they do not fit
// the command buffer.
inline std::size_t LayOutReply(IpcReplyWords& out, std::uint32_t command_id, std::span<const std::uint32_t> normal,
                               std::span<const std::uint32_t> translate) {
    const std::size_t count = 1 + normal.size() + translate.size();
    if (count > out.size()) {
        return 0;
    }
    out[0] =
        IpcHeader(command_id, static_cast<std::uint32_t>(normal.size()), static_cast<std::uint32_t>(translate.size()));
    std::copy(normal.begin(), normal.end(), out.begin() + 1);
    std::copy(translate.begin(), translate.end(), out.begin() + 1 + normal.size());
    return count;
}

// Writes the reply laid out as above; false, with nothing written, when it does not fit or is not writable.
inline bool WriteReply(NativeA32Memory& memory, std::uint32_t command_buffer, std::uint32_t command_id,
                       std::span<const std::uint32_t> normal, std::span<const std::uint32_t> translate = {}) {
    IpcReplyWords words{};
    const std::size_t count = LayOutReply(words, command_id, normal, translate);
    return count != 0 && WriteReplyWords(memory, command_buffer, std::span<const std::uint32_t>(words.data(), count));
}
template <typename Command>
requires std::is_enum_v<Command>
bool WriteReply(NativeA32Memory& memory, std::uint32_t command_buffer, Command command,
                std::initializer_list<std::uint32_t> normal, std::initializer_list<std::uint32_t> translate = {}) {
    return WriteReply(memory, command_buffer, static_cast<std::uint32_t>(command),
                      std::span<const std::uint32_t>(normal.begin(), normal.size()),
                      std::span<const std::uint32_t>(translate.begin(), translate.size()));
}

// Handle descriptors of translate words: one handle copied or moved to the receiver.
inline constexpr std::uint32_t kIpcCopyHandleDescriptor = 0x00000000;
inline constexpr std::uint32_t kIpcMoveHandleDescriptor = 0x00000010;
// `count` handles copied.
constexpr std::uint32_t IpcCopyHandlesDescriptor(std::uint32_t count) {
    return (count - 1) << 26;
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

// Static buffer slot 0 of the calling thread, which the reply of a request may fill: its descriptor and
// address sit right after the command buffer.
struct StaticBufferSlot {
    std::uint32_t descriptor;
    std::uint32_t address;
};
inline constexpr std::uint32_t kStaticBufferSlot0Word = kIpcCommandBufferWords;

// The 64-bit value of a request's low and high word.
inline std::uint64_t JoinRequestWords(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(low) | (static_cast<std::uint64_t>(high) << 32);
}

}  // namespace WexorNativeGame
