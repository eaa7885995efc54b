// The item description runtime at its hook, driven as the guest would: the 32 matrix words below the
// caller's stack pointer, the seven calls with their offset, the registers given back at the end, and the
// due flag consumed without drawing while the description is hidden.
#include "game/topscreen/pause/TopScreenItemDescriptionRuntime.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenItemDescriptionRuntime;

constexpr std::uint32_t kHook = 0x00419830;
constexpr std::uint32_t kSp = 0x0FFFFF00;

struct Rig {
    NativeA32Memory memory;
    TopScreenItemDescriptionRuntime runtime{memory};
    GuestState guest{};

    Rig() {
        EXPECT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"pause", 0x00504000, 0x7000, true, false, {}}));
        EXPECT_TRUE(memory.Write32(0x0050672C, 2));  // the items page (owner b) is open
        for (std::uint32_t index = 0; index < 16; ++index) {
            guest.r[index] = 0x200 + index;
        }
        guest.r[13] = kSp;
        guest.r[15] = kHook;
        guest.thread_pointer = 0x1FF82000;
    }
};

TEST(TopScreenItemDescriptionRuntimeTest, WritesTheMatricesAndRunsTheSevenCallsAtEitherOffset) {
    for (const auto [cursor, offset] : {std::pair{1u, 0u}, std::pair{2u, 300u}}) {
        SCOPED_TRACE(offset);
        Rig rig;
        ASSERT_TRUE(rig.memory.Write32(0x00506774, cursor));
        rig.runtime.shown = true;
        rig.runtime.due = true;
        const GuestState atHook = rig.guest;
        struct Logged {
            std::uint32_t function, r0, r1, r2, r3, sp, lr;
            bool operator==(const Logged&) const = default;
        };
        std::vector<Logged> log;
        ExecutionResult result;
        std::uint32_t handled = 0;
        while (rig.runtime.Execute(rig.guest, &result, &handled)) {
            ASSERT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, rig.guest.r[15], kHook));
            log.push_back({rig.guest.r[15], rig.guest.r[0], rig.guest.r[1], rig.guest.r[2], rig.guest.r[3],
                           rig.guest.r[13], rig.guest.r[14]});
            ASSERT_LE(log.size(), 7u);
            rig.guest.r[15] = rig.guest.r[14];  // the callee returns, leaving scratch registers changed
            rig.guest.r[0] = 0xBAD0;
            rig.guest.r[3] = 0xBAD3;
        }
        constexpr std::uint32_t s = kSp;
        const std::uint32_t sp = s - 160;
        const std::vector<Logged> expected = {
            {0x0032471C, 0x005C58D8, 0, 0, 0, sp, kHook},      {0x003246EC, 0x005C58D8, s - 128, s - 64, 0, sp, kHook},
            {0x003246BC, 0x005C58D8, s - 64, 0, 0, sp, kHook}, {0x002F9C74, 0x005C58D8, 0, 0, 0, sp, kHook},
            {0x002FEABC, offset, 0, 480, 400, sp, kHook},      {0x0042CBCC, 0x005C1878, 0, 0, 0, sp, kHook},
            {0x002FEABC, 0, 0, 480, 400, sp, kHook},
        };
        EXPECT_EQ(log, expected);
        EXPECT_EQ(std::memcmp(&rig.guest, &atHook, sizeof(GuestState)), 0) << "the hook's registers come back";
        EXPECT_FALSE(rig.runtime.Busy());
        EXPECT_EQ(rig.runtime.redraws, 1u);

        std::vector<std::uint32_t> words(32);
        for (std::uint32_t index = 0; index < 32; ++index) {
            rig.memory.Read32(s - 128 + 4 * index, &words[index]);
        }
        EXPECT_EQ(words[0], 0x00000000u);
        EXPECT_EQ(words[1], 0xBC088889u);
        EXPECT_EQ(words[4], 0xBBA3D70Au);
        EXPECT_EQ(words[11], 0xBF000000u);
        EXPECT_EQ(words[15], 0x3F800000u);
        EXPECT_EQ(words[16], 0x3F800000u) << "identity at s - 64";
        EXPECT_EQ(words[21], 0x3F800000u);
        EXPECT_EQ(words[17], 0u);
        EXPECT_EQ(words[31], 0x3F800000u);
    }
}

TEST(TopScreenItemDescriptionRuntimeTest, HiddenDescriptionsConsumeDueAndBadStacksThrowBeforeWriting) {
    {
        Rig rig;
        rig.runtime.due = true;  // shown stays off
        const GuestState before = rig.guest;
        EXPECT_FALSE(rig.runtime.Execute(rig.guest, nullptr, nullptr));
        EXPECT_FALSE(rig.runtime.due);
        EXPECT_EQ(rig.runtime.redraws, 0u);
        EXPECT_EQ(std::memcmp(&rig.guest, &before, sizeof(GuestState)), 0);
        EXPECT_FALSE(rig.runtime.Execute(rig.guest, nullptr, nullptr)) << "nothing due";
    }
    {
        Rig rig;
        rig.runtime.shown = true;
        rig.runtime.due = true;
        rig.guest.r[13] = 0x0FF00000 + 24;  // only 24 bytes of stack below SP
        try {
            rig.runtime.Execute(rig.guest, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "TopScreen item description has no valid caller stack");
        }
        std::uint32_t word = 1;
        rig.memory.Read32(0x0FF00000 + 4, &word);
        EXPECT_EQ(word, 0u) << "nothing written";
        EXPECT_FALSE(rig.runtime.Busy());
    }
    {
        NativeA32Memory empty;
        TopScreenItemDescriptionRuntime runtime(empty);
        runtime.due = true;
        runtime.shown = true;
        GuestState guest{};
        try {
            runtime.Execute(guest, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "TopScreen item description cannot read the native pause pages");
        }
    }
}

}  // namespace
