// Behaviour of the single-instruction executors that the reference emulator cannot show: result
// conventions, fallbacks, the console's own rules for STM and exclusives, and the group boundaries.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/guest/cpu/support/FlatMemory.h"
#include "runtime/guest/cpu/A32Interpreter.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace wexor::recomp::a32 {
namespace {

using testing::FlatMemory;

constexpr std::uint32_t kPc = 0x00100000;
constexpr std::uint32_t kData = 0x00200000;

GuestState ZeroState() {
    GuestState state{};
    state.r[kRegPc] = kPc;
    return state;
}

void ExpectFallback(const ExecutionResult& result, std::uint32_t word) {
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Fallback, kPc, word, FallbackReason::CoreInstruction))
        << std::hex << word;
}

TEST(ExecuteCore, IgnoresTheConditionField) {
    FlatMemory memory(kData, 0x100);
    GuestState state = ZeroState();
    state.cpsr = kCpsrZ;  // NE fails, but the condition is the caller's business
    state.r[1] = 40;
    state.r[2] = 2;
    const ExecutionResult result = ExecuteCore(0x10810002u /* addne r0, r1, r2 */, kPc, state, memory);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Continue, kPc + 4));
    EXPECT_EQ(state.r[0], 42u);
    EXPECT_EQ(state.r[kRegPc], kPc + 4);
}

TEST(ExecuteCore, MovsPcLrSetsNzKeepsModeAndBranches) {
    FlatMemory memory(kData, 0x100);
    GuestState state = ZeroState();
    state.cpsr = kCpsrC | kCpsrV | 0x1F;  // system mode bits stay as they are
    state.r[kRegLr] = 0x80001000u;
    const ExecutionResult result = ExecuteCore(0xE1B0F00Eu /* movs pc, lr */, kPc, state, memory);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, 0x80001000u));
    EXPECT_EQ(state.r[kRegPc], 0x80001000u);
    EXPECT_EQ(state.cpsr, kCpsrN | kCpsrC | kCpsrV | 0x1Fu);
}

TEST(ExecuteCore, StmStoresPcAsAddressPlusTwelve) {
    FlatMemory memory(kData, 0x100);
    GuestState state = ZeroState();
    state.r[0] = kData + 0x10;
    const ExecutionResult result = ExecuteCore(0xE8808001u /* stm r0, {r0, pc} */, kPc, state, memory);
    EXPECT_EQ(result.kind, ExecutionResultKind::Continue);
    EXPECT_EQ(memory.Word(kData + 0x10), kData + 0x10);
    EXPECT_EQ(memory.Word(kData + 0x14), kPc + 12);
}

TEST(ExecuteCore, FallsBackWithoutTouchingState) {
    // Each word is outside what the interpreter executes; r15 and memory stay as they were.
    const std::uint32_t words[] = {
        0xE8A00003u,  // stmia r0!, {r0, r1}: base in the list with write-back
        0xE8D00003u,  // ldmia r0, {r0, r1}^: user registers
        0xE8000000u,  // stmda r0, {}: empty list
        0xE89F0003u,  // ldm pc, {r0, r1}
        0xE5D0F000u,  // ldrb pc, [r0]
        0xE1D0F0B0u,  // ldrh pc, [r0]
        0xE1C0E0D0u,  // ldrd lr, [r0]
        0xE0E020F8u,  // strd r2, r3, [r0], #8 encoded post-indexed with W set
        0xE1A01F9Eu,  // strexd r1, lr, pc, [r0]
        0xE1B0EF9Fu,  // ldrexd lr, pc, [r0]
        0xE19F1F9Fu,  // ldrex r1, [pc]
        0xE1901F90u,  // ldrex with malformed low bits
        0xE6800070u,  // sxtab16 r0, r0, r0
        0xE6C00070u,  // uxtab16 r0, r0, r0
        0xE6100F10u,  // sadd16 r0, r0, r0
        0xE1200080u,  // smlawb r0, r0, r0, r0
        0xE7000010u,  // smlad r0, r0, r0, r0
        0xE6800FB0u,  // sel r0, r0, r0
        0xE12FFF1Eu,  // bx lr
        0xEF000000u,  // svc #0
        0xEA000000u,  // b
        0xEE000A10u,  // vmov s0, r0
        0xF57FF01Eu,  // a near miss of CLREX
        0xE320F0F0u,  // dbg #0 (hint space with bits 7..4 all ones)
    };
    for (const std::uint32_t word : words) {
        FlatMemory memory(kData, 0x100);
        GuestState state = ZeroState();
        for (std::uint32_t i = 0; i < 15; ++i) {
            state.r[i] = kData + 0x40;
        }
        const GuestState before = state;
        ExpectFallback(ExecuteCore(word, kPc, state, memory), word);
        EXPECT_EQ(std::memcmp(&state, &before, sizeof(state)), 0) << std::hex << word;
        EXPECT_EQ(memory.Writes(), 1u) << std::hex << word;
    }
}

TEST(ExecuteCore, SystemInstructions) {
    FlatMemory memory(kData, 0x100);
    GuestState state = ZeroState();
    state.cpsr = kCpsrZ | kCpsrQ;
    state.thread_pointer = 0x1FF82000u;
    state.r[4] = 0xA5FFFFFFu;

    EXPECT_EQ(ExecuteCore(0xEE1D2F70u /* mrc p15, 0, r2, c13, c0, 3 */, kPc, state, memory).kind,
              ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[2], 0x1FF82000u);
    EXPECT_EQ(ExecuteCore(0xE10F3000u /* mrs r3, apsr */, kPc, state, memory).kind, ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[3], kCpsrZ | kCpsrQ);
    EXPECT_EQ(ExecuteCore(0xE14F5000u /* mrs r5, spsr reads cpsr */, kPc, state, memory).kind,
              ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[5], kCpsrZ | kCpsrQ);
    EXPECT_EQ(ExecuteCore(0xE128F004u /* msr apsr_nzcvq, r4 */, kPc, state, memory).kind,
              ExecutionResultKind::Continue);
    EXPECT_EQ(state.cpsr, 0xA5000000u);
    EXPECT_EQ(ExecuteCore(0xEE070F9Au /* CP15 DSB */, kPc, state, memory).kind, ExecutionResultKind::Continue);
    EXPECT_EQ(ExecuteCore(0xEE070FBAu /* CP15 DMB */, kPc, state, memory).kind, ExecutionResultKind::Continue);

    // The system group alone refuses everything else, and destinations of r15.
    ExpectFallback(detail::ExecuteCoreSystem(0xE0810002u, kPc, state), 0xE0810002u);
    ExpectFallback(detail::ExecuteCoreSystem(0xEE1DFF70u, kPc, state), 0xEE1DFF70u);
    ExpectFallback(detail::ExecuteCoreSystem(0xE10FF000u, kPc, state), 0xE10FF000u);
    EXPECT_EQ(detail::ExecuteCoreSystem(0xEE1D1F70u, kPc, state).kind, ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[1], 0x1FF82000u);
}

TEST(ExecuteCore, HintsAndBarriers) {
    FlatMemory memory(kData, 0x100);
    GuestState state = ZeroState();
    state.r[kRegPc] = 0;
    EXPECT_EQ(ExecuteCore(0xE320F003u /* wfi */, kPc, state, memory),
              ExecutionResult::Make(ExecutionResultKind::Wait, kPc + 4, 0xE320F003u));
    EXPECT_EQ(state.r[kRegPc], kPc + 4);
    EXPECT_EQ(ExecuteCore(0xE320F002u /* wfe */, kPc, state, memory),
              ExecutionResult::Make(ExecutionResultKind::Wait, kPc + 4, 0xE320F002u));
    for (const std::uint32_t word :
         {0xE320F000u /* nop */, 0xE320F001u /* yield */, 0xE320F004u /* sev */, 0xF57FF04Fu /* dsb sy */,
          0xF57FF05Fu /* dmb sy */, 0xF57FF06Fu /* isb */, 0xF5D0F000u /* pld [r0] */, 0xF590F000u /* pldw [r0] */,
          0xF7D0F001u /* pld [r0, r1] */, 0xF4D0F000u /* pli [r0] */}) {
        EXPECT_EQ(ExecuteCore(word, kPc, state, memory), ExecutionResult::Make(ExecutionResultKind::Continue, kPc + 4))
            << std::hex << word;
    }
    state.exclusive_address = 0x1234;
    state.exclusive_token = 99;
    state.exclusive_size = 4;
    state.exclusive_valid = true;
    EXPECT_EQ(ExecuteCore(0xF57FF01Fu /* clrex */, kPc, state, memory).kind, ExecutionResultKind::Continue);
    EXPECT_EQ(state.exclusive_address, 0u);
    EXPECT_EQ(state.exclusive_token, 0u);
    EXPECT_EQ(state.exclusive_size, 0u);
    EXPECT_FALSE(state.exclusive_valid);
}

TEST(ExecuteCore, MemoryFaultsReportTheInstructionAndAddress) {
    struct Case {
        const char* name;
        std::uint32_t word;
        std::uint32_t fault_address;
    };
    // r0 points just past the window; r1 = 8.
    const Case cases[] = {
        {"ldr r2, [r0, r1]", 0xE7902001u, kData + 0x108},
        {"str r2, [r0], #4 (post-indexed: the base)", 0xE4802004u, kData + 0x100},
        {"ldrsh r2, [r0, #2]", 0xE1D020F2u, kData + 0x102},
        {"ldrd r2, r3, [r0]", 0xE1C020D0u, kData + 0x100},
        {"ldmia r0, {r2, r3}", 0xE890000Cu, kData + 0x100},
        {"swp r2, r3, [r0]", 0xE1002093u, kData + 0x100},
        {"ldrex r2, [r0]", 0xE1902F9Fu, kData + 0x100},
    };
    for (const Case& c : cases) {
        FlatMemory memory(kData, 0x100);
        GuestState state = ZeroState();
        state.r[0] = kData + 0x100;
        state.r[1] = 8;
        state.r[kRegPc] = 0;
        const ExecutionResult result = ExecuteCore(c.word, kPc, state, memory);
        EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::MemoryFault, kPc, c.fault_address)) << c.name;
        EXPECT_EQ(state.r[kRegPc], kPc) << c.name;
        EXPECT_EQ(state.r[0], kData + 0x100) << c.name << ": no write-back after a fault";
    }
}

TEST(ExecuteCore, LdmFaultKeepsEarlierRegistersLoaded) {
    FlatMemory memory(kData, 0x100);
    GuestState state = ZeroState();
    state.r[0] = kData + 0xF8;
    memory.SetWord(kData + 0xF8, 11);
    memory.SetWord(kData + 0xFC, 22);
    const ExecutionResult result = ExecuteCore(0xE8B0000Eu /* ldmia r0!, {r1, r2, r3} */, kPc, state, memory);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::MemoryFault, kPc, kData + 0x100));
    EXPECT_EQ(state.r[1], 11u);
    EXPECT_EQ(state.r[2], 22u);
    EXPECT_EQ(state.r[0], kData + 0xF8);
}

TEST(ExecuteCore, LoadsIntoPcBranchToTheLoadedValue) {
    FlatMemory memory(kData, 0x100);
    GuestState state = ZeroState();
    state.r[0] = kData;
    memory.SetWord(kData, 0x00123457u);  // used exactly as loaded: no interworking
    memory.SetWord(kData + 4, 0x00200001u);
    EXPECT_EQ(ExecuteCore(0xE590F000u /* ldr pc, [r0] */, kPc, state, memory),
              ExecutionResult::Make(ExecutionResultKind::Branch, 0x00123457u));
    EXPECT_EQ(state.r[kRegPc], 0x00123457u);
    EXPECT_EQ(ExecuteCore(0xE8B08002u /* ldmia r0!, {r1, pc} */, kPc, state, memory),
              ExecutionResult::Make(ExecutionResultKind::Branch, 0x00200001u));
    EXPECT_EQ(state.r[1], 0x00123457u);
    EXPECT_EQ(state.r[0], kData + 8);
}

// The exclusive monitor's rules, on both the test window and the real guest memory.
template <typename Memory>
void CheckExclusives(Memory& memory, std::uint32_t base) {
    GuestState state = ZeroState();
    state.r[0] = base;
    state.r[3] = base + 0x20;
    state.r[5] = 0xCAFEF00Du;

    // STREX without a reservation: status 1, nothing written, nothing cleared that was set.
    ASSERT_EQ(ExecuteCore(0xE1804F95u /* strex r4, r5, [r0] */, kPc, state, memory).kind,
              ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[4], 1u);
    std::uint32_t word = 0;
    ASSERT_TRUE(memory.Read32(base, &word));
    EXPECT_EQ(word, 0u);
    EXPECT_FALSE(state.exclusive_valid);

    // LDREX, an unrelated store, STREX: the store is lost.
    ASSERT_EQ(ExecuteCore(0xE1901F9Fu /* ldrex r1, [r0] */, kPc, state, memory).kind, ExecutionResultKind::Continue);
    EXPECT_TRUE(state.exclusive_valid);
    EXPECT_EQ(state.exclusive_address, base);
    EXPECT_EQ(state.exclusive_size, 4u);
    ASSERT_EQ(ExecuteCore(0xE5832000u /* str r2, [r3] */, kPc, state, memory).kind, ExecutionResultKind::Continue);
    ASSERT_EQ(ExecuteCore(0xE1804F95u /* strex r4, r5, [r0] */, kPc, state, memory).kind,
              ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[4], 1u);
    ASSERT_TRUE(memory.Read32(base, &word));
    EXPECT_EQ(word, 0u);
    EXPECT_FALSE(state.exclusive_valid);

    // Undisturbed: stored, status 0, reservation cleared.
    ASSERT_EQ(ExecuteCore(0xE1901F9Fu, kPc, state, memory).kind, ExecutionResultKind::Continue);
    ASSERT_EQ(ExecuteCore(0xE1804F95u, kPc, state, memory).kind, ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[4], 0u);
    ASSERT_TRUE(memory.Read32(base, &word));
    EXPECT_EQ(word, 0xCAFEF00Du);
    EXPECT_FALSE(state.exclusive_valid);
    EXPECT_EQ(state.exclusive_token, 0u);

    // A reservation of another size does not match: LDREXB then STREX (word).
    ASSERT_EQ(ExecuteCore(0xE1D01F9Fu /* ldrexb r1, [r0] */, kPc, state, memory).kind, ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[1], 0x0Du);
    EXPECT_EQ(state.exclusive_size, 1u);
    state.r[5] = 1;
    ASSERT_EQ(ExecuteCore(0xE1804F95u, kPc, state, memory).kind, ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[4], 1u);

    // Doublewords: LDREXD r2, r3 and STREXD r1, r6, r7.
    state.r[6] = 0x11111111u;
    state.r[7] = 0x22222222u;
    ASSERT_EQ(ExecuteCore(0xE1B02F9Fu /* ldrexd r2, r3, [r0] */, kPc, state, memory).kind,
              ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[2], 0xCAFEF00Du);
    EXPECT_EQ(state.exclusive_size, 8u);
    ASSERT_EQ(ExecuteCore(0xE1A01F96u /* strexd r1, r6, r7, [r0] */, kPc, state, memory).kind,
              ExecutionResultKind::Continue);
    EXPECT_EQ(state.r[1], 0u);
    ASSERT_TRUE(memory.Read32(base + 4, &word));
    EXPECT_EQ(word, 0x22222222u);
}

TEST(ExecuteCore, ExclusivesOnTheTestWindow) {
    FlatMemory memory(kData, 0x100);
    CheckExclusives(memory, kData);
}

TEST(ExecuteCore, ExclusivesOnGuestMemory) {
    WexorNativeGame::NativeA32Memory memory;
    std::string error;
    ASSERT_TRUE(memory.MapRegion({"data", kData, 0x1000, true, false, {}}, &error)) << error;
    CheckExclusives(memory, kData);
}

TEST(ExecuteCore, ExclusiveStoreFaultKeepsReservationAndStatus) {
    // A bus without exclusive support faults every exclusive store that is attempted.
    struct WordsOnly : MemoryBus {
        bool Read32(std::uint32_t, std::uint32_t* value) override { return *value = 0, true; }
        bool Write32(std::uint32_t, std::uint32_t) override { return true; }
    } bus;
    GuestState state = ZeroState();
    state.r[0] = kData;
    state.r[4] = 77;
    state.exclusive_address = kData;
    state.exclusive_size = 4;
    state.exclusive_token = 5;
    state.exclusive_valid = true;
    EXPECT_EQ(ExecuteCore(0xE1804F95u, kPc, state, bus),
              ExecutionResult::Make(ExecutionResultKind::MemoryFault, kPc, kData));
    EXPECT_EQ(state.r[4], 77u);
    EXPECT_TRUE(state.exclusive_valid);
    EXPECT_EQ(state.exclusive_token, 5u);
}

TEST(ExecuteCore, SaturatingArithmeticSetsQ) {
    struct Case {
        const char* name;
        std::uint32_t word;
        std::uint32_t r1;
        std::uint32_t r2;
        std::uint32_t expected;
        bool q;
    };
    // r0 = result; operands in r1 and r2 as each encoding names them.
    const Case cases[] = {
        {"qdadd r0, r1, r2 (doubling saturates)", 0xE1420051u, 0, 0x40000000u, 0x7FFFFFFFu, true},
        {"qdadd r0, r1, r2 (sum saturates)", 0xE1420051u, 0x7FFFFFF0u, 0x10u, 0x7FFFFFFFu, true},
        {"qdsub r0, r1, r2", 0xE1620051u, 0x80000000u, 1u, 0x80000000u, true},
        {"qadd r0, r1, r2 (in range)", 0xE1020051u, 5u, 0xFFFFFFFDu, 2u, false},
        {"qsub r0, r1, r2", 0xE1220051u, 0x80000000u, 1u, 0x80000000u, true},
        {"ssat r0, #8, r1", 0xE6A70011u, 0x00000080u, 0, 0x7Fu, true},
        {"ssat r0, #8, r1, asr #32", 0xE6A70051u, 0x80000000u, 0, 0xFFFFFFFFu, false},
        {"usat r0, #8, r1", 0xE6E80011u, 0xFFFFFFFFu, 0, 0u, true},
        {"usat r0, #31, r1, lsl #1 (the shifted value is signed)", 0xE6FF0091u, 0x40000000u, 0, 0u, true},
        {"smlabb r0, r1, r2, r1 (accumulation overflows)", 0xE1001281u, 0x7FFF7FFFu, 0x7FFFu, 0xBFFE8000u, true},
    };
    for (const Case& c : cases) {
        FlatMemory memory(kData, 0x100);
        GuestState state = ZeroState();
        state.r[1] = c.r1;
        state.r[2] = c.r2;
        ASSERT_EQ(ExecuteCore(c.word, kPc, state, memory).kind, ExecutionResultKind::Continue) << c.name;
        EXPECT_EQ(state.r[0], c.expected) << c.name;
        EXPECT_EQ((state.cpsr & kCpsrQ) != 0, c.q) << c.name;
    }
}

}  // namespace
}  // namespace wexor::recomp::a32
