// VFP register transfers, VMRS/VMSR and VFP loads and stores: compared with qemu-arm on a memory
// window, plus the fault and fall-back rules that the reference cannot show.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/guest/support/QemuA32.h"
#include "tests/guest/support/WindowBus.h"
#include "runtime/guest/cpu/VfpExecutor.h"

namespace wexor::recomp::a32 {
namespace {

using test::kQemuWindowAddress;
using test::QemuA32Case;
using test::QemuA32Outcome;
using test::WindowBus;

// Large enough for every access the snippets make: the highest is vldr d15, [r2, #1020], which
// reads from 0x100 + 0x3FC = 0x4FC up to 0x503, and the lowest is vstr s30, [r2, #-252] at 0x04.
constexpr std::uint32_t kWindowSize = 0x800;

// Builds 3 rounds of 26 snippets with random register and memory contents, runs all 78 through the
// reference in one batch, then replays each one on ExecuteVfpTransport from the same starting
// state and compares registers, flags and the whole window.
TEST(VfpTransport, MatchesQemuOnTransfersLoadsAndStores) {
    std::string missing;
    ASSERT_TRUE(test::QemuA32ToolsAvailable(&missing))
        << "the VFP reference needs " << missing << " (scripts/install-deps installs them)";
    const std::vector<std::string> snippets = {
        "vmov.f32 s3, s17",      "vmov.f64 d2, d9",       "vmov r4, r5, d5",       "vmov d6, r6, r7",
        "vmov r8, s21",          "vmov s9, r9",           "vmrs r10, fpscr",       "vmrs APSR_nzcv, fpscr",
        "vmsr fpscr, r11",       "vpush {d0-d7}",         "vpush {s5-s6}",         "vpop {s3-s9}",
        "vpop {d14-d15}",        "vldr d3, [r0, #8]",     "vldr s7, [r0, #-4]",    "vstr d4, [r1, #16]",
        "vstr s29, [r1]",        "vstr s30, [r2, #-252]", "vldr d15, [r2, #1020]", "vldmia r0!, {d1-d3}",
        "vstmia r1, {s4-s12}",   "vldmia r2, {s0-s1}",    "vstmia r2!, {d10-d15}", "vldmia r0, {s31}",
        "vstmia r12!, {s0-s31}", "vldmia r12, {d0-d15}",
    };
    // The fixed seed gives the same cases on each run, so a mismatch can be reproduced. Adding or
    // moving a snippet shifts the random values of those after it.
    std::mt19937_64 rng(0xF00DBEEF);
    std::vector<QemuA32Case> cases;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& snippet : snippets) {
            QemuA32Case c;
            c.snippet = "    " + snippet;
            // r15 is left out because the snippet's own address decides it.
            for (std::uint32_t i = 0; i < 15; ++i) {
                c.initial.r[i] = static_cast<std::uint32_t>(rng());
            }
            // The base registers replace their random values so that loads and stores land inside
            // the window. They are spaced for both directions: vpush {d0-d7} runs from 0x300 down
            // to 0x2C0, and the r12 transfers of 32 words run from 0x400 to 0x47F.
            c.initial.r[0] = kQemuWindowAddress + 0x40;
            c.initial.r[1] = kQemuWindowAddress + 0x80;
            c.initial.r[2] = kQemuWindowAddress + 0x100;
            c.initial.r[12] = kQemuWindowAddress + 0x400;
            c.initial.r[13] = kQemuWindowAddress + 0x300;
            // Only the FPSCR bits that the reference keeps on VMSR: NZCV, DN, FZ, RMode, cumulative flags.
            c.initial.r[11] &= 0xF3C0009Fu;
            // Keeps bits 31 to 27, which are N, Z, C, V and Q. The comparison below uses the same
            // mask.
            c.initial.cpsr = static_cast<std::uint32_t>(rng()) & 0xF8000000u;
            c.initial.fpscr = static_cast<std::uint32_t>(rng()) & 0xF3C0009Fu;
            for (std::uint32_t& s : c.initial.s) {
                s = static_cast<std::uint32_t>(rng());
            }
            c.window.resize(kWindowSize);
            for (std::uint8_t& byte : c.window) {
                byte = static_cast<std::uint8_t>(rng());
            }
            cases.push_back(std::move(c));
        }
    }
    test::QemuA32Options options;
    options.window_size = kWindowSize;
    std::vector<QemuA32Outcome> outcomes;
    std::string error;
    // The outcomes are matched to the cases by index, so the sizes must agree before the loop
    // reads them.
    ASSERT_TRUE(test::RunQemuA32(cases, options, &outcomes, &error)) << error;
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QemuA32Case& c = cases[i];
        const QemuA32Outcome& expected = outcomes[i];
        SCOPED_TRACE(c.snippet);
        // The executor takes one instruction word, so a snippet has to assemble to exactly one.
        ASSERT_EQ(expected.code.size(), 1u);
        GuestState state{};
        // state.r[15] stays 0 here. The register comparison below does include r15, so it also
        // checks that the executor writes the next address there.
        for (std::uint32_t r = 0; r < 15; ++r) {
            state.r[r] = c.initial.r[r];
        }
        state.cpsr = c.initial.cpsr;
        state.fpscr = c.initial.fpscr;
        for (std::uint32_t s = 0; s < 32; ++s) {
            state.vfp[s] = c.initial.s[s];
        }
        WindowBus bus(kQemuWindowAddress, c.window);
        // Runs the very word that the reference assembled, at the same address, so the final r15
        // values can be compared directly.
        const ExecutionResult result = ExecuteVfpTransport(expected.code[0], expected.snippet_address, state, bus);
        EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Continue, expected.snippet_address + 4));
        for (std::uint32_t r = 0; r < 16; ++r) {
            EXPECT_EQ(state.r[r], expected.final.r[r]) << "r" << r;
        }
        EXPECT_EQ(state.cpsr & 0xF8000000u, expected.final.cpsr & 0xF8000000u);
        EXPECT_EQ(state.fpscr, expected.final.fpscr);
        for (std::uint32_t s = 0; s < 32; ++s) {
            EXPECT_EQ(state.vfp[s], expected.final.s[s]) << "s" << s;
        }
        // Comparing the whole window also catches a store that wrote outside its own operand.
        EXPECT_TRUE(bus.bytes() == expected.window) << "window differs";
    }
}

// This address lies outside the bus window. That does no harm, because the instruction word is
// passed in and not fetched.
constexpr std::uint32_t kPc = 0x00100020;
constexpr std::uint32_t kBase = 0x00200000;

// A zeroed 256-byte window and a distinct value in each VFP word, so a loaded zero can be told
// from an untouched register. Double dN is made of words 2N (low) and 2N+1 (high), so the high
// half of d7 is word 15, 0x1111000F.
struct Fixture {
    GuestState state{};
    WindowBus bus{kBase, std::vector<std::uint8_t>(0x100, 0)};

    Fixture() {
        for (std::uint32_t i = 0; i < 32; ++i) {
            state.vfp[i] = 0x11110000u + i;
        }
    }

    // A failed read marks the test as failed but still returns 0, so the caller carries on.
    std::uint32_t Word(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(bus.Read32(address, &value));
        return value;
    }
};

// Expects the faulting instruction's own address, not the next one, plus the data address that
// failed. Usable only for instructions run at kPc.
ExecutionResult FaultAt(std::uint32_t address) {
    return ExecutionResult::Make(ExecutionResultKind::MemoryFault, kPc, address);
}

TEST(VfpTransport, PushLowersSpBeforeStoringAndKeepsItLoweredOnAFault) {
    Fixture f;
    f.state.r[13] = kBase + 0x80;
    ASSERT_EQ(ExecuteVfpTransport(0xED2D0B10, kPc, f.state, f.bus).kind,
              ExecutionResultKind::Continue);  // vpush {d0-d7}
    EXPECT_EQ(f.state.r[13], kBase + 0x40);
    EXPECT_EQ(f.Word(kBase + 0x40), 0x11110000u);  // d0 low word at the new SP
    EXPECT_EQ(f.Word(kBase + 0x7C), 0x1111000Fu);  // d7 high word last

    f.state.r[13] = kBase + 0x08;  // the stores start below the window
    EXPECT_EQ(ExecuteVfpTransport(0xED2D0B04, kPc, f.state, f.bus), FaultAt(kBase - 0x08));  // vpush {d0-d1}
    // 0x08 minus 16 bytes gives -0x08. The write-back is kept although the first store failed.
    EXPECT_EQ(f.state.r[13], kBase - 0x08);
    EXPECT_EQ(f.state.r[15], kPc);
}

TEST(VfpTransport, PopAndLoadMultipleFaultsLeaveTheBaseUnchanged) {
    Fixture f;
    f.state.r[13] = kBase + 0xF8;  // the third word lies past the window
    EXPECT_EQ(ExecuteVfpTransport(0xECBD0B04, kPc, f.state, f.bus), FaultAt(kBase + 0x100));  // vpop {d0-d1}
    EXPECT_EQ(f.state.r[13], kBase + 0xF8);
    EXPECT_EQ(f.state.vfp[0], 0u);  // loaded as they arrived
    EXPECT_EQ(f.state.vfp[1], 0u);
    // The third word never arrived, so s2 keeps its fixture value.
    EXPECT_EQ(f.state.vfp[2], 0x11110002u);

    // Same rule for singles: s4 is read from the last word of the window and s5 faults just past
    // it.
    f.state.r[3] = kBase + 0xFC;
    EXPECT_EQ(ExecuteVfpTransport(0xECB32A02, kPc, f.state, f.bus), FaultAt(kBase + 0x100));  // vldmia r3!, {s4-s5}
    EXPECT_EQ(f.state.r[3], kBase + 0xFC);
    EXPECT_EQ(f.state.vfp[4], 0u);

    // The low word of d0 is readable and the high word is not, so the reported address is that of
    // the second word, not the base.
    f.state.r[3] = kBase + 0xFC;
    EXPECT_EQ(ExecuteVfpTransport(0xED930B00, kPc, f.state, f.bus), FaultAt(kBase + 0x100));  // vldr d0, [r3]
    f.state.r[3] = kBase + 0x100;
    EXPECT_EQ(ExecuteVfpTransport(0xED832A00, kPc, f.state, f.bus), FaultAt(kBase + 0x100));  // vstr s4, [r3]
}

TEST(VfpTransport, PcRelativeLoadReadsFromTheInstructionPlusEight) {
    Fixture f;
    ASSERT_TRUE(f.bus.Write32(kBase + 0x10, 0xCAFEF00D));
    // state.r[15] is still 0, so the result is right only if the base comes from the pc argument.
    const std::uint32_t pc = kBase + 0x20;
    // vldr s1, [pc, #-24]: pc + 8 - 24 = kBase + 0x10
    EXPECT_EQ(ExecuteVfpTransport(0xED5F0A06, pc, f.state, f.bus).kind, ExecutionResultKind::Continue);
    EXPECT_EQ(f.state.vfp[1], 0xCAFEF00Du);
}

TEST(VfpTransport, FlagsFormOfVmrsCopiesOnlyNzcv) {
    Fixture f;
    // The top nibble 6 sets Z and C, while CPSR starts with N, V and Q set. Q (bit 27) and the low
    // bits must survive, giving 0x68000010.
    f.state.fpscr = 0x60C0009F;
    f.state.cpsr = 0x98000010;
    EXPECT_EQ(ExecuteVfpTransport(0xEEF1FA10, kPc, f.state, f.bus).kind, ExecutionResultKind::Continue);
    EXPECT_EQ(f.state.cpsr, 0x68000010u);
    EXPECT_EQ(f.state.r[15], kPc + 4);
}

// Each word must yield Fallback with the word itself as detail, and leave the registers as they
// were.
TEST(VfpTransport, RefusedFormsFallBackUntouched) {
    struct Case {
        const char* name;
        std::uint32_t word;
    };
    // The range cases follow from the start register and the word count: 0xED2DEB06 starts at d14
    // with 6 words, so it would need d16, and 0xECFDFA02 starts at s31 with 2 words, so it would
    // need s32.
    const std::vector<Case> cases = {
        {"condition 0xF", 0xFEB01A41},
        {"vmov.f64 with D set", 0xEEF01B41},
        {"vmov.f64 with M set", 0xEEB01B61},
        {"vmov r0, r1, d0 with M set", 0xEC510B30},
        {"vmov pc, r1, d0", 0xEC51FB10},
        {"vmov r0, pc, d0", 0xEC5F0B10},
        {"vmov two singles and two core registers", 0xEC510A10},
        {"vmov pc, s0", 0xEE10FA10},
        {"vmsr fpscr, pc", 0xEEE1FA10},
        {"vmrs of another system register", 0xEEF00A10},
        {"vpush of no registers", 0xED2D0B00},
        {"vpush of an odd word count of doubles", 0xED2D0B03},
        {"vpush past d15", 0xED2DEB06},
        {"vpush of doubles with D set", 0xED6D0B02},
        {"vpop past s31", 0xECFDFA02},
        {"vstr with a pc base", 0xED8F0A00},
        {"vldr of a double with D set", 0xEDD00B00},
        {"vldmdb with write-back", 0xED300A02},
        {"vldmia with a pc base", 0xEC9F0A02},
        {"vldmia of no registers", 0xEC900A00},
        {"a core instruction", 0xE5901000},
    };
    for (const Case& c : cases) {
        Fixture f;
        // r0 and r13 point into the window, so a form that was executed by mistake would succeed
        // and show up as Continue or a changed register.
        f.state.r[0] = kBase;
        f.state.r[1] = 0x1234;
        f.state.r[13] = kBase + 0x80;
        f.state.fpscr = 0x12345678;
        const GuestState before = f.state;
        const ExecutionResult result = ExecuteVfpTransport(c.word, kPc, f.state, f.bus);
        EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Fallback, kPc, c.word,
                                                FallbackReason::UnsupportedOperation))
            << c.name;
        // r15 is put back first, so the byte comparison ignores whatever the executor stored
        // there.
        f.state.r[15] = before.r[15];
        EXPECT_EQ(std::memcmp(&before, &f.state, sizeof(GuestState)), 0) << c.name;
        EXPECT_EQ(f.Word(kBase), 0u) << c.name;
    }
}

}  // namespace
}  // namespace wexor::recomp::a32
