// Second readings of the exact typed replacements: each piece is written again in A32 from the game's
// documented behaviour and run under qemu-arm on the same memory (the records placed in qemu's window),
// and the replacement's registers, flags and memory must equal qemu's. The pause UI alpha's first step is
// compared the same way under each rounding mode (flush-to-zero and default NaN off).

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/NativeGameplayHooks.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/guest/support/QemuA32.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::test::kQemuWindowAddress;
using wexor::test::QemuA32Case;
using wexor::test::QemuA32Options;
using wexor::test::QemuA32Outcome;
using namespace WexorNativeGame;

constexpr std::uint32_t kWindowSize = 0x800;  // the harness embeds it near its literal pool
constexpr std::uint32_t kRecord = 0x100;      // window offsets
// The player record starts below the window: only its lock-on fields (0x16F8, 0x1714) lie inside.
constexpr std::uint32_t kPlayerBelowWindow = 0x1400;
constexpr std::uint32_t kStackOffset = 0x700;  // SP inside the window
constexpr std::uint32_t kLiteralCopyOffset = 0x780;
constexpr std::uint32_t kLiteralBase = 0x479000;    // the game's literals used here
constexpr std::uint32_t kRateObjectOffset = 0x400;  // object with the u16 rate at 0x110
constexpr std::uint32_t kRateHolderOffset = 0x600;  // word holding that object's address

struct Reading {
    std::string name;
    std::uint32_t pc;
    std::string snippet;  // the piece in A32, up to its call or return
    GuestState initial{};
};

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

class TypedReplacementQemu : public ::testing::Test {
protected:
    TypedReplacementQemu() : window(kWindowSize, 0), literals(0x4000, 0) {
        for (std::uint32_t i = 0; i < 0x60; i += 4) {
            Put32(window, kRecord + i, 0xC0DE0000 + i);
        }
        Put32(window, 0x16F8 - kPlayerBelowWindow, 0x08001234);
        Put32(window, 0x1714 - kPlayerBelowWindow, 0x8000A3F1);
        Put32(window, kRecord + 4, 0x00360000);  // a game state's main routine
        Put32(window, kRecord + 0xF8, 0x7FFFFFFF);
        Put32(window, kStackOffset, 0x11112222);  // saved R4 and R14 of a frame
        Put32(window, kStackOffset + 4, 0x00401000);
        // The update record's literal word; qemu's reading loads its copy from the window.
        Put32(literals, 0x47C960 - kLiteralBase, 0x3F800000);
        Put32(window, kLiteralCopyOffset, 0x3F800000);
    }

    // Runs the replacement at `pc` on its own memory built from the same bytes.
    bool RunNative(std::uint32_t pc, GuestState& guest, std::vector<std::uint8_t>* after,
                   const std::vector<std::uint8_t>& bytes) {
        NativeA32Memory memory;
        EXPECT_TRUE(memory.MapRegion({"window", kQemuWindowAddress, kWindowSize, true, false, bytes}));
        EXPECT_TRUE(memory.MapRegion({"literals", kLiteralBase, 0x4000, false, true, literals}));
        ExecutionResult result;
        std::uint32_t blocks = 0;
        WexorTypedGameplayContext context;
        context.update_rate = 1.0f;
        const bool ran = ExecuteWexorTypedGameplay(pc, guest, memory, &result, context, &blocks);
        after->assign(kWindowSize, 0);
        EXPECT_TRUE(memory.ReadBytes(kQemuWindowAddress, *after));
        return ran;
    }

    std::vector<QemuA32Outcome> RunQemu(const std::vector<QemuA32Case>& cases) {
        std::string missing;
        EXPECT_TRUE(wexor::test::QemuA32ToolsAvailable(&missing))
            << "needs " << missing << " (scripts/install-deps installs them)";
        QemuA32Options options;
        options.window_size = kWindowSize;
        std::vector<QemuA32Outcome> outcomes;
        std::string error;
        EXPECT_TRUE(wexor::test::RunQemuA32(cases, options, &outcomes, &error)) << error;
        return outcomes;
    }

    std::vector<std::uint8_t> window;
    std::vector<std::uint8_t> literals;
};

QemuA32Case ToCase(const Reading& reading, const std::vector<std::uint8_t>& window) {
    QemuA32Case c;
    c.snippet = reading.snippet;
    for (std::uint32_t i = 0; i < 15; ++i) {
        c.initial.r[i] = reading.initial.r[i];
    }
    c.initial.cpsr = reading.initial.cpsr & 0xF8000000u;
    c.initial.fpscr = reading.initial.fpscr;
    for (std::uint32_t i = 0; i < 32; ++i) {
        c.initial.s[i] = reading.initial.vfp[i];
    }
    c.window = window;
    return c;
}

TEST_F(TypedReplacementQemu, ExactReplacementsLeaveWhatTheGuestCodeLeaves) {
    const std::uint32_t sp = kQemuWindowAddress + kStackOffset;
    const std::uint32_t record = kQemuWindowAddress + kRecord;
    GuestState base{};
    for (std::uint32_t i = 0; i < 15; ++i) {
        base.r[i] = 0x01010101u * (i + 1);
    }
    base.r[13] = sp;
    base.r[14] = 0x00402000;
    base.cpsr = 0x90000000;  // N and V from an earlier compare, kept by pieces without one
    base.vfp[0] = 0x12345678;

    std::vector<Reading> readings;
    auto add = [&](std::string name, std::uint32_t pc, std::string snippet, std::uint32_t r0) {
        Reading reading{std::move(name), pc, std::move(snippet), base};
        reading.initial.r[0] = r0;
        reading.initial.r[4] = record;  // the return pieces keep the record in R4
        readings.push_back(reading);
    };
    add("record initializer entry", 0x2FFA20,
        "    push {r4, lr}\n    mov r4, r0\n    mov r1, #0\n    str r1, [r0, #0x48]\n    str r1, [r0, #0x4c]\n"
        "    mov r1, #72\n    mov lr, #0x2F0000\n    orr lr, lr, #0xFA00\n    orr lr, lr, #0x40\n",
        record);
    add("record initializer return", 0x2FFA40, "    mov r0, r4\n    ldr r4, [sp]\n    add sp, sp, #8\n", record);
    add("actor update record initialize", 0x47C938,
        "    mov r1, #0x200000\n    orr r1, r1, #0x780\n    ldr r1, [r1]\n    vmov s0, r1\n"
        "    str r1, [r0, #0xc]\n    str r1, [r0, #8]\n    str r1, [r0, #4]\n    mov r1, #0\n    strb r1, [r0, #0x18]\n"
        "    strb r1, [r0, #0x19]\n    strb r1, [r0, #0x1a]\n    strb r1, [r0, #0x1b]\n",
        record);
    add("actor update record clear", 0x47CCDC, "    mov r1, #0\n    strh r1, [r0, #4]\n    strh r1, [r0, #0xc]\n",
        record);
    add("lock-on release", 0x334354,
        "    add r0, r0, #0x1000\n    mov r1, #0\n    str r1, [r0, #0x6f8]\n    ldr r1, [r0, #0x714]\n"
        "    bic r1, r1, #0x2000\n    str r1, [r0, #0x714]\n",
        kQemuWindowAddress - kPlayerBelowWindow);
    add("game state main", 0x417014,
        "    push {r4, lr}\n    mov r4, r0\n    ldr r1, [r0, #4]\n    mov lr, #0x410000\n    orr lr, lr, #0x7000\n"
        "    orr lr, lr, #0x24\n",
        record);
    add("game state return", 0x417024,
        "    ldr r0, [r4, #0xf8]\n    add r0, r0, #1\n    str r0, [r4, #0xf8]\n    ldr r4, [sp]\n    add sp, sp, #8\n",
        record);

    std::vector<QemuA32Case> cases;
    for (const Reading& reading : readings) {
        cases.push_back(ToCase(reading, window));
    }
    const std::vector<QemuA32Outcome> outcomes = RunQemu(cases);
    ASSERT_EQ(outcomes.size(), readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Reading& reading = readings[i];
        GuestState guest = reading.initial;
        std::vector<std::uint8_t> after;
        ASSERT_TRUE(RunNative(reading.pc, guest, &after, window)) << reading.name;
        const auto& expected = outcomes[i].final;
        for (std::uint32_t r = 0; r < 15; ++r) {
            EXPECT_EQ(guest.r[r], expected.r[r]) << reading.name << " r" << r;
        }
        EXPECT_EQ(guest.cpsr & 0xF8000000u, expected.cpsr & 0xF8000000u) << reading.name;
        EXPECT_EQ(guest.vfp[0], expected.s[0]) << reading.name;
        EXPECT_EQ(after, outcomes[i].window) << reading.name;
    }
}

TEST_F(TypedReplacementQemu, ThePauseAlphaStepIsTheGuestsVfpArithmeticUnderItsFpscr) {
    // The object at the window's start with both bytes 0 (target 0); the update rate behind the holder.
    const std::uint32_t object = kQemuWindowAddress;
    Put32(window, kRateHolderOffset, kQemuWindowAddress + kRateObjectOffset);
    Put32(literals, 0x4796A4 - kLiteralBase, kQemuWindowAddress + kRateHolderOffset);
    struct Values {
        float start;
        float k;
        std::uint16_t rate;
    };
    const std::vector<Values> values = {{255.0f, -8.5f, 2}, {0.1f, 0.3f, 3},        {-17.25f, 1.0f / 3.0f, 7},
                                        {3.0e9f, 1.0f, 1},  {1.0e-3f, -2.5e-4f, 5}, {-0.75f, 0.125f, 2}};
    std::vector<QemuA32Case> cases;
    std::vector<GuestState> natives;
    std::vector<std::vector<std::uint8_t>> memories;
    for (std::uint32_t mode = 0; mode < 4; ++mode) {
        for (const Values& v : values) {
            std::vector<std::uint8_t> bytes = window;
            std::uint16_t rate = v.rate;
            std::memcpy(bytes.data() + kRateObjectOffset + 0x110, &rate, 2);
            std::uint32_t startBits = 0;
            std::uint32_t kBits = 0;
            std::memcpy(&startBits, &v.start, 4);
            std::memcpy(&kBits, &v.k, 4);
            Put32(literals, 0x4796A8 - kLiteralBase, startBits);
            Put32(literals, 0x4796AC - kLiteralBase, kBits);

            GuestState guest{};
            guest.r[4] = object;
            guest.r[13] = kQemuWindowAddress + kStackOffset;
            guest.fpscr = mode << 22;
            std::vector<std::uint8_t> after;
            ASSERT_TRUE(RunNative(0x47956C, guest, &after, bytes));
            natives.push_back(guest);

            QemuA32Case c;
            c.snippet =
                "    vcvt.f32.s32 s1, s1\n    vmov.f32 s0, s16\n    vmla.f32 s0, s1, s2\n    vcvt.s32.f32 s0, s0\n";
            c.initial.fpscr = mode << 22;
            c.initial.s[1] = v.rate;
            c.initial.s[2] = kBits;
            c.initial.s[16] = startBits;
            c.window = bytes;
            cases.push_back(c);
        }
    }
    const std::vector<QemuA32Outcome> outcomes = RunQemu(cases);
    ASSERT_EQ(outcomes.size(), natives.size());
    for (std::size_t i = 0; i < natives.size(); ++i) {
        const auto& expected = outcomes[i].final;
        EXPECT_EQ(natives[i].vfp[0], expected.s[0]) << i;
        EXPECT_EQ(natives[i].vfp[1], expected.s[1]) << i;
        EXPECT_EQ(natives[i].vfp[2], expected.s[2]) << i;
        EXPECT_EQ(natives[i].fpscr, expected.fpscr) << i;
        EXPECT_EQ(natives[i].r[2], static_cast<std::uint32_t>(static_cast<std::int16_t>(expected.s[0]))) << i;
        EXPECT_EQ(natives[i].r[0], object + 0x12) << i;
        EXPECT_EQ(natives[i].r[1], 0u) << i;
        EXPECT_EQ(natives[i].r[14], 0x4795ECu) << i;
    }
}

}  // namespace
