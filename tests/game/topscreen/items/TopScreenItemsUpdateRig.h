#pragma once

// Synthetic item and gear page memory for the wide items runtime's per-update steps, with one pass of the
// game's pause update run at the items-update hook through the guest-call driver.

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace WexorTestSupport {

struct TopScreenItemsUpdateRig {
    // The game's calls of one update, as {function, r0, r1, r2, r3}.
    using CallWords = std::array<std::uint32_t, 5>;

    static constexpr std::uint32_t kSp = 0x0FFFFF00;
    static constexpr std::uint32_t kPadHeld = 0x0050AF10;
    static constexpr std::uint32_t kPadPressed = 0x0050AF14;
    static constexpr std::uint32_t kPadPressedCopy = 0x0050AF18;
    static constexpr std::uint32_t kPadRepeat = 0x0050AF2C;
    static constexpr std::uint32_t kPadRepeatCopy = 0x0050AF30;
    static constexpr std::uint32_t kGearPageMode = 0x00504484;
    static constexpr std::uint32_t kGearCursor = 0x0050448C;

    static CallWords Sound(std::uint32_t sound) { return {0x0037547C, sound, 0, 4, 0x0054AC20}; }

    WexorNativeGame::NativeA32Memory memory;
    WexorNativeGame::TopScreenWideItemsRuntime runtime{memory};
    wexor::recomp::a32::GuestState guest{};

    TopScreenItemsUpdateRig() {
        EXPECT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"rodata", 0x004D0000, 0x20000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"game", 0x004F0000, 0x100000, true, false, {}}));
        for (std::uint32_t index = 0; index < 16; ++index) {
            guest.r[index] = 0x200 + index;
        }
        guest.r[13] = kSp;
        guest.thread_pointer = 0x1FF82000;
        for (std::uint32_t item = 0; item < 256; ++item) {
            Put8(0x0053CC44 + item, 0xFF);  // no item in any slot
        }
        Put16(0x005879E2, 0x1111);  // first sword, shield, tunic, boots
        Put(kGearPageMode, 2);      // the gear grid takes input
    }
    void Put(std::uint32_t address, std::uint32_t value) { EXPECT_TRUE(memory.Write32(address, value)); }
    void Put16(std::uint32_t address, std::uint16_t value) { EXPECT_TRUE(memory.Write16(address, value)); }
    void Put8(std::uint32_t address, std::uint8_t value) { EXPECT_TRUE(memory.Write8(address, value)); }
    std::uint32_t Get(std::uint32_t address) {
        std::uint32_t value = 0xEEEEEEEE;
        EXPECT_TRUE(memory.Read32(address, &value));
        return value;
    }
    std::uint16_t Get16(std::uint32_t address) {
        std::uint16_t value = 0xEEEE;
        EXPECT_TRUE(memory.Read16(address, &value));
        return value;
    }
    void Pad(std::uint32_t pressed, std::uint32_t held) {
        Put(kPadRepeat, pressed);
        Put(kPadRepeatCopy, pressed);
        Put(kPadPressed, pressed);
        Put(kPadPressedCopy, pressed);
        Put(kPadHeld, held);
    }
    // One pass of the game's pause update through the hook: the calls the runtime made.
    std::vector<CallWords> Update() {
        GuestRoutineDriver driver(memory);
        GuestRoutineDriver::GuestCallScript script;
        script.stackWords = 2;
        const GuestRoutineDriver::GuestCallRun run = driver.RunGuestCalls(
            [&](wexor::recomp::a32::GuestState& state, wexor::recomp::a32::ExecutionResult* result,
                std::uint32_t* blocks) { return runtime.ExecuteItemsUpdate(state, result, blocks); },
            0x0041E9A4, guest, script);
        EXPECT_TRUE(run.faults.empty()) << run.faults.front();
        EXPECT_TRUE(run.resumed);
        EXPECT_EQ(run.resumePc, 0x0042DF3Cu);
        std::vector<CallWords> calls;
        for (const auto& call : run.calls) {
            calls.push_back({call.function, call.args[0], call.args[1], call.args[2], call.args[3]});
        }
        return calls;
    }
};

}  // namespace WexorTestSupport
