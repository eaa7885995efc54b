#pragma once

// What the GSP service keeps of the two screens, and the layout of GSP shared memory as the guest
// sees it.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

inline constexpr std::uint32_t kGspSharedMemorySize = 0x1000;
inline constexpr std::uint32_t kGspInterruptQueueStride = 0x40;  // per relay thread
inline constexpr std::uint32_t kGspInterruptRingSize = 52;
inline constexpr std::uint32_t kGspFramebufferInfoBase = 0x200;
inline constexpr std::uint32_t kGspFramebufferInfoThreadStride = 0x80;
inline constexpr std::uint32_t kGspFramebufferInfoScreenStride = 0x40;
inline constexpr std::uint32_t kGspFramebufferEntrySize = 28;
inline constexpr std::uint32_t kGspCommandQueueOffset = 0x800;
inline constexpr std::uint32_t kGspCommandSlotOffset = 0x820;
inline constexpr std::uint32_t kGspCommandSlotCount = 15;

struct NativeA32DmrGspSlot {
    std::uint32_t address_left = 0;
    std::uint32_t address_right = 0;
    std::uint32_t stride = 0;
    std::uint32_t format = 0;
    bool configured = false;

    bool operator==(const NativeA32DmrGspSlot&) const = default;
};

struct NativeA32DmrGspScreen {
    std::array<NativeA32DmrGspSlot, 2> slots{};
    std::uint32_t shown_buffer = 0;

    bool operator==(const NativeA32DmrGspScreen&) const = default;
};

// The framebuffer a screen shows, as the presentation reads it.
struct NativeA32DmrGspFramebuffer {
    std::uint32_t address_left = 0;
    std::uint32_t address_right = 0;
    std::uint32_t stride = 0;
    std::uint32_t format = 0;
    std::uint32_t slot = 0;

    bool operator==(const NativeA32DmrGspFramebuffer&) const = default;
};

// What the front end reports while taking one GSP command.
struct NativeA32DmrPicaSubmissionResult {
    bool transfer_deferred = false;         // the GPU path performs the transfer and raises its interrupt
    bool fill_interrupts_deferred = false;  // the GPU path raises the memory-fill interrupts
    bool transfer_done = false;             // the transfer's result is already in guest memory
};

// The command queue header at 0x800 of GSP shared memory.
struct NativeA32DmrGspQueueHeader {
    std::uint8_t index = 0;
    std::uint8_t count = 0;
    std::uint8_t status = 0;
    std::uint8_t error = 0;

    static NativeA32DmrGspQueueHeader FromWord(std::uint32_t word) {
        return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    }
    std::uint32_t Word() const {
        return static_cast<std::uint32_t>(index) | (static_cast<std::uint32_t>(count) << 8) |
               (static_cast<std::uint32_t>(status) << 16) | (static_cast<std::uint32_t>(error) << 24);
    }
};

}  // namespace WexorNativeGame
