#pragma once

// The guest image and register file the timer block tests share: one object (an actor, the camera or the
// player) on the heap or, for the write-failure cases, in the read-only code region, seeded with host
// writes; the literals the blocks read; a stack; and the compare flags an A32 CMP leaves, written out
// here so that the tests do not borrow them from the code under test.

#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace WexorTestSupport {

inline constexpr std::uint32_t kTimerObject = GuestImageBuilder::kHeapBase + 0x10000;
inline constexpr std::uint32_t kReadOnlyTimerObject = GuestImageBuilder::kCodeBase + 0x10000;
inline constexpr std::uint32_t kTimerStack = GuestImageBuilder::kStackTop - 0x400;
inline constexpr std::uint32_t kWeaponTipTarget = GuestImageBuilder::kHeapBase + 0x30000;
inline constexpr std::uint32_t kGuestCpsrRest = 0x0800001F;  // Q and the mode bits, which no block may touch

constexpr std::uint32_t CmpFlags(std::uint32_t lhs, std::uint32_t rhs) {
    const std::uint32_t d = lhs - rhs;
    std::uint32_t flags = (d & 0x80000000u) | (d == 0 ? 0x40000000u : 0u) | (lhs >= rhs ? 0x20000000u : 0u);
    if ((((lhs ^ rhs) & (lhs ^ d)) & 0x80000000u) != 0) {
        flags |= 0x10000000u;
    }
    return flags;
}

constexpr std::uint32_t Sext16(std::uint32_t v) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(v & 0xFFFF)));
}
constexpr std::uint32_t Sext8(std::uint32_t v) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(v & 0xFF)));
}

struct TimerField {
    std::uint32_t offset = 0;
    std::uint8_t width = 2;
    bool absolute = false;  // a global: `offset` is its address
};

class TimerBlockFixture {
public:
    explicit TimerBlockFixture(std::uint32_t objectBase = kTimerObject) : object(objectBase) {
        // The literals the blocks read from the code image.
        Literal32(0x22CB00, 0xFFFFFC00);  // the oscillator's minimum velocity, -1024
        Literal32(0x33BE5C, 0x3F000000);  // its rate, 0.5
        Literal32(0x251314, 0x00351000);  // the four actions that hold the invincibility timer
        Literal32(0x251318, 0x00351100);
        Literal32(0x25131C, 0x00351200);
        Literal32(0x251320, 0x00351300);
        Literal32(0x313CC0, 0x3E800000);  // the weapon tip's k1 = 0.25
        Literal32(0x313CC4, 0x3F400000);  // and k2 = 0.75
    }

    void Literal32(std::uint32_t address, std::uint32_t value) { image.WriteCodeWord(address, value); }

    // Host writes, so that a read-only object can be seeded too.
    void PutAt(std::uint32_t address, std::uint32_t value, std::uint8_t width) {
        std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        EXPECT_TRUE(image.Memory().WriteHostBytes(address, std::span<const std::uint8_t>(bytes, width)))
            << std::hex << address;
    }
    void Put(std::uint32_t offset, std::uint32_t value, std::uint8_t width) { PutAt(object + offset, value, width); }
    std::uint32_t GetAt(std::uint32_t address, std::uint8_t width) {
        std::uint8_t bytes[4] = {};
        EXPECT_TRUE(image.Memory().ReadBytes(address, std::span<std::uint8_t>(bytes, width))) << std::hex << address;
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    }
    std::uint32_t Get(std::uint32_t offset, std::uint8_t width) { return GetAt(object + offset, width); }
    std::uint32_t Field(const TimerField& field) {
        return field.absolute ? GetAt(field.offset, field.width) : Get(field.offset, field.width);
    }
    void SetField(const TimerField& field, std::uint32_t value) {
        if (field.absolute) {
            PutAt(field.offset, value, field.width);
        } else {
            Put(field.offset, value, field.width);
        }
    }

    // A register file with every register distinct, SP on the stack and the flags clear.
    static wexor::recomp::a32::GuestState BaseRegisters() {
        wexor::recomp::a32::GuestState guest{};
        for (std::uint32_t i = 0; i < 16; ++i) {
            guest.r[i] = 0xA0000000u + i;
        }
        guest.r[13] = kTimerStack;
        guest.cpsr = kGuestCpsrRest;
        return guest;
    }
    static void SetFlags(wexor::recomp::a32::GuestState& guest, std::uint32_t nzcv) {
        guest.cpsr = (guest.cpsr & 0x0FFFFFFFu) | nzcv;
    }

    GuestImageBuilder image;
    std::uint32_t object;
};

inline std::uint64_t Counter(const WexorNativeGame::WexorTypedGameplayStats& stats, std::string_view name) {
    for (const auto& counter : WexorNativeGame::WexorTypedGameplayCounters()) {
        if (counter.name == name) {
            return stats.*counter.field;
        }
    }
    ADD_FAILURE() << "no counter " << name;
    return 0;
}

}  // namespace WexorTestSupport
