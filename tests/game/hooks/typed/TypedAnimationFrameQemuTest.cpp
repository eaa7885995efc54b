// The stack frames the animation replacements build before continuing mid-function, against the guest
// prologues that build them run under qemu-arm (push of the core registers, vpush of the VFP registers,
// the alignment's sub): the same bytes below SP, the same SP, and for the SkelAnime tail the register
// moves the update function makes before its continuation.

#include <array>
#include <bit>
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

constexpr std::uint32_t kWindowSize = 0x800;
constexpr std::uint32_t kRecordOffset = 0x100;
constexpr std::uint32_t kPoseOffset = 0x200;  // two joints' pose and morph tables
constexpr std::uint32_t kMorphOffset = 0x280;
constexpr std::uint32_t kArchiveOffset = 0x300;
constexpr std::uint32_t kStackOffset = 0x700;
constexpr std::uint32_t kFramesBelow = 0x60;  // the deepest frames (72 bytes) with room around them
// The code image's literals from the angle table's pointers to the tapered morph's constants.
constexpr std::uint32_t kLiteralBase = 0x2C0000;
constexpr std::uint32_t kLiteralSize = 0x1D0000;
constexpr std::uint32_t kAngleTable = 0x2D0000;

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

void PutFloat(std::vector<std::uint8_t>& bytes, std::uint32_t offset, float value) {
    Put32(bytes, offset, std::bit_cast<std::uint32_t>(value));
}

struct Reading {
    std::string name;
    std::uint32_t pc;
    std::uint8_t kind;    // the record's update kind
    float weight;         // its morph weight
    std::string snippet;  // the prologue, then the moves made before the continuation
    bool compareMoves;    // whether the snippet also reproduces the continuation's core registers
};

class TypedAnimationFrameQemu : public ::testing::Test {
protected:
    TypedAnimationFrameQemu() : literals(kLiteralSize, 0) {
        const std::pair<std::uint32_t, float> values[] = {
            {0x36B800, 0.5f}, {0x36B808, 0.25f}, {0x48539C, 16384.0f}, {0x4853A4, 0.125f},
            {0x4853A8, 0.0f}, {0x4853AC, 1.0f},  {0x36B80C, 0.0f},     {0x36B804, 1.0f},
            {0x353188, 0.0f}, {0x35318C, 1.0f},  {0x3603B8, 0.0f},     {0x3603BC, 1.0f},
        };
        for (const auto& [address, value] : values) {
            PutFloat(literals, address - kLiteralBase, value);
        }
        // An angle table of zeros: the tapered morph's ratio is then K4 itself.
        Put32(literals, 0x2CFCDC - kLiteralBase, kAngleTable);
        Put32(literals, 0x338F9C - kLiteralBase, kAngleTable);
        PutFloat(literals, 0x2CFCD8 - kLiteralBase, 1.0f);
        PutFloat(literals, 0x338F98 - kLiteralBase, 1.0f);
    }

    // The record at +0x100 (update kind `kind`, two joints), its tables, an archive of one animation and
    // the stack's bytes as a pattern.
    std::vector<std::uint8_t> Window(std::uint8_t kind, float weight) const {
        std::vector<std::uint8_t> bytes(kWindowSize, 0);
        const std::uint32_t record = kRecordOffset;
        Put32(bytes, record + 0x04, kQemuWindowAddress + kArchiveOffset);
        Put32(bytes, record + 0x30, 5);
        const float floats[] = {weight, 0.25f, 3.0f, 1.0f, 2.0f, 8.0f, 10.0f};
        std::memcpy(bytes.data() + record + 0x34, floats, sizeof(floats));
        bytes[record + 0x70] = 2;
        bytes[record + 0x71] = kind;
        bytes[record + 0x74] = 2;
        Put32(bytes, record + 0x78, kQemuWindowAddress + kPoseOffset);
        Put32(bytes, record + 0x7C, kQemuWindowAddress + kMorphOffset);
        // Archive: slot 0 of the type table at +0x40 counts one animation, whose entry at +0x60 names
        // the file at +0x80 with its header at +0x40 of it (frame count 20).
        const std::uint32_t archive = kArchiveOffset;
        Put32(bytes, archive + 12, kQemuWindowAddress + archive + 0x40);
        Put32(bytes, archive + 32, 0);
        Put32(bytes, archive + 80, kQemuWindowAddress + archive + 0x58);
        Put32(bytes, archive + 0x40, 1);
        Put32(bytes, archive + 0x58, kQemuWindowAddress + archive + 0x60);
        Put32(bytes, archive + 0x60, kQemuWindowAddress + archive + 0x80);
        Put32(bytes, archive + 0x80 + 20, 0x40);
        bytes[archive + 0x80 + 0x40 + 16] = 20;
        for (std::uint32_t offset = kStackOffset - kFramesBelow; offset < kStackOffset + 0x20; offset += 4) {
            Put32(bytes, offset, 0x5EED0000u + offset);
        }
        return bytes;
    }

    GuestState Initial() const {
        GuestState g{};
        for (std::uint32_t i = 0; i < 13; ++i) {
            g.r[i] = 0x01010101u * (i + 1);
        }
        g.r[0] = kQemuWindowAddress + kRecordOffset;
        g.r[13] = kQemuWindowAddress + kStackOffset;
        g.r[14] = 0x00402000;
        for (std::uint32_t i = 0; i < 32; ++i) {
            g.vfp[i] = 0x40000000u + 0x1111u * i;
        }
        return g;
    }

    bool RunNative(std::uint32_t pc, GuestState& guest, std::vector<std::uint8_t>* after,
                   const std::vector<std::uint8_t>& bytes) {
        NativeA32Memory memory;
        EXPECT_TRUE(memory.MapRegion({"window", kQemuWindowAddress, kWindowSize, true, false, bytes}));
        EXPECT_TRUE(memory.MapRegion({"literals", kLiteralBase, kLiteralSize, false, true, literals}));
        ExecutionResult result;
        std::uint32_t blocks = 0;
        WexorTypedGameplayContext context;
        context.update_rate = 2.0f;
        const bool ran = ExecuteWexorTypedGameplay(pc, guest, memory, &result, context, &blocks);
        after->assign(kWindowSize, 0);
        EXPECT_TRUE(memory.ReadBytes(kQemuWindowAddress, *after));
        return ran;
    }

    std::vector<std::uint8_t> literals;
};

TEST_F(TypedAnimationFrameQemu, TheFramesAreTheGuestPrologues) {
    std::string missing;
    ASSERT_TRUE(wexor::test::QemuA32ToolsAvailable(&missing)) << "needs " << missing;
    const std::string tailPrologue = "    push {r4, r5, r6, lr}\n    vpush {s16-s19}\n    sub sp, sp, #8\n";
    const std::string tailMoves =
        "    mov r4, r0\n    mov r0, r1\n    add r1, r4, #48\n    mov r5, #0\n    mov r6, #1\n";
    const std::vector<Reading> readings = {
        {"SkelAnime tail", 0x36B4EC, 4, 1.0f, tailPrologue + tailMoves, true},
        {"tapered morph tail", 0x36B4EC, 8, 0.5f,
         tailPrologue + tailMoves + "    push {r4, r5, lr}\n    vpush {s16-s19}\n    sub sp, sp, #4\n", true},
        {"animation change", 0x35302C, 4, 1.0f, "    push {r4, r5, r6, r7, r8, lr}\n    vpush {s16-s21}\n", false},
        {"player's animation change", 0x360190, 4, 1.0f,
         "    push {r4, r5, r6, r7, r8, r9, r10, lr}\n    vpush {s16-s21}\n    sub sp, sp, #16\n", false},
    };
    std::vector<QemuA32Case> cases;
    std::vector<GuestState> natives;
    std::vector<std::vector<std::uint8_t>> afters;
    for (const Reading& reading : readings) {
        const std::vector<std::uint8_t> bytes = Window(reading.kind, reading.weight);
        GuestState guest = Initial();
        if (reading.pc == 0x35302C) {
            guest.r[1] = 0;  // animation 0, mode 2, no taper; speed 1.5 from frame 3 without a morph
            guest.r[2] = 2;
            guest.r[3] = 0;
        } else if (reading.pc == 0x360190) {
            guest.r[1] = kQemuWindowAddress + 0x600;  // the player record
            guest.r[2] = 0;
            guest.r[3] = 2;
        }
        guest.vfp[0] = std::bit_cast<std::uint32_t>(1.5f);
        guest.vfp[1] = std::bit_cast<std::uint32_t>(3.0f);
        guest.vfp[2] = std::bit_cast<std::uint32_t>(8.0f);
        guest.vfp[3] = std::bit_cast<std::uint32_t>(0.0f);
        QemuA32Case c;
        c.snippet = reading.snippet;
        for (std::uint32_t i = 0; i < 15; ++i) {
            c.initial.r[i] = guest.r[i];
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            c.initial.s[i] = guest.vfp[i];
        }
        c.window = bytes;
        cases.push_back(c);
        std::vector<std::uint8_t> after;
        ASSERT_TRUE(RunNative(reading.pc, guest, &after, bytes)) << reading.name;
        natives.push_back(guest);
        afters.push_back(after);
    }
    QemuA32Options options;
    options.window_size = kWindowSize;
    std::vector<QemuA32Outcome> outcomes;
    std::string error;
    ASSERT_TRUE(wexor::test::RunQemuA32(cases, options, &outcomes, &error)) << error;
    ASSERT_EQ(outcomes.size(), readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Reading& reading = readings[i];
        const auto& expected = outcomes[i].final;
        EXPECT_EQ(natives[i].r[13], expected.r[13]) << reading.name;
        const std::uint32_t from = kStackOffset - kFramesBelow;
        const std::vector<std::uint8_t> nativeStack(afters[i].begin() + from, afters[i].begin() + kStackOffset + 0x20);
        const std::vector<std::uint8_t> qemuStack(outcomes[i].window.begin() + from,
                                                  outcomes[i].window.begin() + kStackOffset + 0x20);
        EXPECT_EQ(nativeStack, qemuStack) << reading.name;
        if (reading.compareMoves) {
            for (const int r : {0, 1, 2, 3, 4, 5, 6, 7, 8, 14}) {
                EXPECT_EQ(natives[i].r[r], expected.r[r]) << reading.name << " r" << r;
            }
        }
    }
}

}  // namespace
