// The hand-written native functions, each over guest memory built by hand at its fixed addresses: what
// it writes, the registers it leaves, its counters, and the cases where it declines and leaves the
// registers alone.

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/guest/tiers/support/TierTestMemory.h"
#include "runtime/guest/tiers/ManualCompiledFunctions.h"
#include "runtime/guest/cpu/VfpBinary32.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace {

using namespace WexorNativeGame;
using tier_test::kDataBase;
using tier_test::kReturnAddress;
using tier_test::TestMemory;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kCpsrC;
using wexor::recomp::a32::kCpsrN;
using wexor::recomp::a32::kCpsrQ;
using wexor::recomp::a32::kCpsrV;
using wexor::recomp::a32::kCpsrZ;

// Builds the register file that the tests start from: a stack inside the data region, a known
// return address, and 0x10 in CPSR, which is ARM user mode with the condition flags clear. The
// 0xDEAD in r15 differs from the return address on purpose, so Call can tell that a handled
// function really set r15.
GuestState CallState() {
    GuestState state{};
    state.r[13] = kDataBase + 0xF000;
    state.r[14] = kReturnAddress;
    state.r[15] = 0xDEAD;
    state.cpsr = 0x10;
    return state;
}

// Runs the function and checks the common return convention when it handles the call.
bool Call(std::uint32_t pc, GuestState& state, TestMemory& bed, ExecutionResult* result = nullptr) {
    // A caller that doesn't care about the result still needs somewhere for it to go, because the
    // dispatcher refuses a null result pointer even for a known entry point.
    ExecutionResult local{};
    ExecutionResult* out = result != nullptr ? result : &local;
    const bool handled = ExecuteWexorManualCompiledFunction(pc, state, *bed.memory, out);
    if (handled) {
        // A handled call must both report a branch to the link register and leave r15 there. These
        // are EXPECT checks because the function returns a value; callers wrap the return in
        // ASSERT_TRUE where the rest of the test depends on the call being handled.
        EXPECT_EQ(*out, ExecutionResult::Make(ExecutionResultKind::Branch, state.r[14], pc));
        EXPECT_EQ(state.r[15], state.r[14]);
    }
    return handled;
}

// A decline changes no register and counts one retained fallback.
void ExpectDecline(std::uint32_t pc, GuestState state, TestMemory& bed, const char* name) {
    // Clearing the counters first makes the exact counts below valid, but it also discards
    // whatever the test had counted so far. The state comes in by value, so a caller can alter one
    // register and pass the same state again.
    ResetWexorCompiledFunctionStats();
    const GuestState before = state;
    EXPECT_FALSE(Call(pc, state, bed)) << name;
    // Comparing the whole structure covers the flags, FPSCR and VFP registers as well as r0 to
    // r15, so a function that declines halfway through its work is caught.
    EXPECT_EQ(std::memcmp(&state, &before, sizeof(GuestState)), 0) << name;
    const WexorCompiledFunctionStats stats = GetWexorCompiledFunctionStats();
    EXPECT_EQ(stats.retained_arm_fallbacks, 1u) << name;
    EXPECT_EQ(stats.calls, 0u) << name;
}

// An address that is not an entry point is refused without being counted, unlike a decline, which
// adds one fallback. The probes include the words just before and after 0x307BD8 and the word
// before 0x36C174, so a match by range or by rounding would fail.
TEST(ManualCompiledFunctions, OnlyTheNineEntryPointsAreHandled) {
    TestMemory bed;
    ResetWexorCompiledFunctionStats();
    GuestState state = CallState();
    ExecutionResult result{};
    for (std::uint32_t pc : {0u, 0x307BD4u, 0x307BDCu, 0x36C170u, 0x100000u}) {
        EXPECT_FALSE(ExecuteWexorManualCompiledFunction(pc, state, *bed.memory, &result)) << std::hex << pc;
    }
    EXPECT_FALSE(ExecuteWexorManualCompiledFunction(kManualCopy48, state, *bed.memory, nullptr));
    const WexorCompiledFunctionStats stats = GetWexorCompiledFunctionStats();
    EXPECT_EQ(stats.calls + stats.retained_arm_fallbacks, 0u);
    // The entry point table has to stay in ascending order, so a new address goes in at its sorted
    // place and not at the end.
    EXPECT_TRUE(std::is_sorted(kCompiledFunctionEntryPoints.begin(), kCompiledFunctionEntryPoints.end()));
}

// ---------------------------------------------------------------------------------------------------
// 0x307BD8

struct RegisterWriterBed {
    // Guest memory and registers for one call of the register writer. The object holds its write
    // pointer at +8, r1 to r3 carry the register number, word count and consecutive flag, and the
    // byte mask and source address are passed on the stack.
    TestMemory bed;
    static constexpr std::uint32_t kObject = kDataBase + 0x100;
    static constexpr std::uint32_t kDestination = kDataBase + 0x1000;
    static constexpr std::uint32_t kSource = kDataBase + 0x2000;
    GuestState state = CallState();

    // The state member is already initialised when this body runs, so r13 is valid for placing the
    // stack arguments. The 0xCCCCCCCC fill goes to kDestination even when another destination is
    // passed in.
    RegisterWriterBed(std::int32_t count, std::uint32_t source = kSource, std::uint32_t destination = kDestination) {
        bed.Put(kObject + 8, destination);
        bed.Put(state.r[13], 0xF);  // byte mask
        bed.Put(state.r[13] + 4, source);
        bed.Put(0x307C7C, 0x00000200);  // the function's literal
        // Each source word repeats its own digit, 0x11111111 up to 0x88888888, so a misplaced or
        // duplicated word can be recognised in the output.
        for (std::uint32_t i = 0; i < 8; ++i) {
            bed.Put(kSource + 4 * i, 0x11111111u * (i + 1));
        }
        for (std::uint32_t i = 0; i < 8; ++i) {
            bed.Put(kDestination + 4 * i, 0xCCCCCCCC);
        }
        state.r[0] = kObject;
        state.r[1] = 0x41;
        state.r[2] = static_cast<std::uint32_t>(count);
        state.r[3] = 1;
    }
};

TEST(ManualCompiledFunctions, RegisterWriterBatchesHeaderAndWords) {
    // The header combines the consecutive flag in bit 31, the mask 0xF from the stack at bit 16,
    // the register 0x41 from r1, and the 0x200 literal read from guest memory. With a count of 1
    // at bit 20 it comes to 0x801F0241.
    constexpr std::uint32_t kHeaderBase = 0x80000000u | (0xFu << 16) | 0x41u | 0x200u;
    struct Case {
        std::int32_t count;
        std::uint32_t bytes;
        std::vector<std::uint32_t> words;  // from the destination; the rest stays 0xCCCCCCCC
    };
    // The first data word comes before the header, the others follow it, and a zero pads the
    // packet to a multiple of eight bytes. Three words and a header fill 16 bytes exactly; four
    // words and a header take 20 and are padded to 24. A zero or negative count writes nothing and
    // leaves the pointer alone, yet the call is still handled.
    const Case cases[] = {
        {0, 0, {0xCCCCCCCC}},
        {-3, 0, {0xCCCCCCCC}},
        {1, 8, {0x11111111, kHeaderBase | (1u << 20), 0xCCCCCCCC}},
        {2, 16, {0x11111111, kHeaderBase | (2u << 20), 0x22222222, 0, 0xCCCCCCCC}},
        {3, 16, {0x11111111, kHeaderBase | (3u << 20), 0x22222222, 0x33333333, 0xCCCCCCCC}},
        {4, 24, {0x11111111, kHeaderBase | (4u << 20), 0x22222222, 0x33333333, 0x44444444, 0, 0xCCCCCCCC}},
    };
    for (const Case& test : cases) {
        RegisterWriterBed setup(test.count);
        ResetWexorCompiledFunctionStats();
        const GuestState before = setup.state;
        ASSERT_TRUE(Call(kManualGpuRegisterWriter, setup.state, setup.bed)) << test.count;
        // The expected list ends with one untouched 0xCCCCCCCC, so a write one word past the
        // packet fails here.
        EXPECT_EQ(setup.bed.Words(RegisterWriterBed::kDestination, test.words.size()), test.words) << test.count;
        EXPECT_EQ(setup.bed.Get(RegisterWriterBed::kObject + 8), RegisterWriterBed::kDestination + test.bytes);
        EXPECT_EQ(GetWexorCompiledFunctionStats().bytes_processed, test.bytes);
        EXPECT_EQ(GetWexorCompiledFunctionStats().calls, 1u);
        // This function has to preserve r0 to r14. r15 is left out because Call has already
        // checked it.
        for (int r = 0; r < 15; ++r) {
            EXPECT_EQ(setup.state.r[r], before.r[r]) << "r" << r;
        }
    }
    // Without the consecutive flag the header's top bit stays clear.
    RegisterWriterBed single(1);
    single.state.r[3] = 0;
    ASSERT_TRUE(Call(kManualGpuRegisterWriter, single.state, single.bed));
    EXPECT_EQ(single.bed.Get(RegisterWriterBed::kDestination + 4), (kHeaderBase & ~0x80000000u) | (1u << 20));
}

TEST(ManualCompiledFunctions, RegisterWriterDeclines) {
    {
        // For two words the packet is 16 bytes from the destination, and this source begins four
        // bytes into it, so writing the header would destroy source data that has not been read
        // yet.
        RegisterWriterBed overlap(2, RegisterWriterBed::kDestination + 4);
        ExpectDecline(kManualGpuRegisterWriter, overlap.state, overlap.bed, "source overlaps destination");
        // The decision to decline has to come before the first store. A partly written packet
        // would be visible to the code that then handles the call.
        EXPECT_EQ(overlap.bed.Get(RegisterWriterBed::kDestination), 0xCCCCCCCCu);
    }
    {
        RegisterWriterBed unmapped(2, RegisterWriterBed::kSource, 0x00900000);
        ExpectDecline(kManualGpuRegisterWriter, unmapped.state, unmapped.bed, "destination unmapped");
    }
    {
        RegisterWriterBed read_only(1, RegisterWriterBed::kSource, tier_test::kReadOnlyBase);
        ExpectDecline(kManualGpuRegisterWriter, read_only.state, read_only.bed, "destination read-only");
    }
    {
        RegisterWriterBed wraps(1, 0xFFFFFFFC + 0, RegisterWriterBed::kDestination);
        // Two words from 0xFFFFFFFC need eight bytes and only four remain below 2^32. One word
        // would still fit, which is why the count given to the constructor is raised here.
        wraps.state.r[2] = 2;  // the source would run past the end of the address space
        ExpectDecline(kManualGpuRegisterWriter, wraps.state, wraps.bed, "source does not fit");
    }
    {
        RegisterWriterBed bad_stack(1);
        // The constructor has already stored the mask and source at the old stack address, so
        // moving r13 afterwards is what makes the arguments unreadable.
        bad_stack.state.r[13] = 0x00900000;
        ExpectDecline(kManualGpuRegisterWriter, bad_stack.state, bad_stack.bed, "stack arguments unreadable");
    }
}

// ---------------------------------------------------------------------------------------------------
// 0x307C94

TEST(ManualCompiledFunctions, UniformWriterReordersVectors) {
    constexpr std::uint32_t kObject = kDataBase + 0x100;
    constexpr std::uint32_t kDestination = kDataBase + 0x1000;
    constexpr std::uint32_t kSource = kDataBase + 0x2000;
    struct Case {
        std::int32_t count;
        std::vector<std::uint32_t> words;
    };
    // Each vector is stored as x, y, z, w but sent as w, z, y, x. The first w goes between the two
    // literals and the other components follow the second one, whose field at bit 20 holds four
    // times the vector count minus one: 3 for one vector, 7 for two. A zero word completes the
    // packet.
    const Case cases[] = {
        {1, {0x80000005, 0xAAAA, 0x13, 0xBBBB | (3u << 20), 0x12, 0x11, 0x10, 0, 0xCCCCCCCC}},
        {2, {0x80000005, 0xAAAA, 0x13, 0xBBBB | (7u << 20), 0x12, 0x11, 0x10, 0x23, 0x22, 0x21, 0x20, 0, 0xCCCCCCCC}},
        {0, {0xCCCCCCCC}},
    };
    for (const Case& test : cases) {
        TestMemory bed;
        bed.Put(kObject + 8, kDestination);
        // The function reads these two words from guest memory. They are given easily recognised
        // values so that the test shows where each one lands in the packet.
        bed.Put(0x307D84, 0xAAAA);
        bed.Put(0x307D88, 0xBBBB);
        for (std::uint32_t v = 0; v < 2; ++v) {
            for (std::uint32_t c = 0; c < 4; ++c) {
                // The high digit is the vector and the low digit the component, so 0x13 is w of
                // the first vector and 0x20 is x of the second.
                bed.Put(kSource + 16 * v + 4 * c, 0x10 * (v + 1) + c);  // x, y, z, w
            }
        }
        for (std::uint32_t i = 0; i < 16; ++i) {
            bed.Put(kDestination + 4 * i, 0xCCCCCCCC);
        }
        GuestState state = CallState();
        state.r[0] = kObject;
        state.r[1] = 5;
        state.r[2] = static_cast<std::uint32_t>(test.count);
        state.r[3] = kSource;
        ResetWexorCompiledFunctionStats();
        ASSERT_TRUE(Call(kManualGpuUniformWriter, state, bed)) << test.count;
        EXPECT_EQ(bed.Words(kDestination, test.words.size()), test.words) << test.count;
        // Two opening words, the second literal and the zero at the end add 16 bytes to the 16 of
        // each vector, so two vectors take 48. A count of zero sends no packet, not even the
        // header.
        const std::uint32_t bytes = test.count > 0 ? 16 * test.count + 16 : 0;
        EXPECT_EQ(bed.Get(kObject + 8), kDestination + bytes);
        EXPECT_EQ(GetWexorCompiledFunctionStats().bytes_processed, bytes);
    }

    TestMemory bed;
    bed.Put(kObject + 8, kDestination);
    GuestState state = CallState();
    state.r[0] = kObject;
    state.r[2] = 1;
    // One vector makes a 32-byte packet, so a source 16 bytes in would be overwritten while it is
    // being reversed.
    state.r[3] = kDestination + 16;
    ExpectDecline(kManualGpuUniformWriter, state, bed, "source inside the destination");
    // The previous call worked on a copy of the state, so changing r3 alone is enough for the
    // second decline.
    state.r[3] = 0x00900000;
    ExpectDecline(kManualGpuUniformWriter, state, bed, "source unmapped");
}

// ---------------------------------------------------------------------------------------------------
// 0x313D6C

TEST(ManualCompiledFunctions, FramebufferAccessRegisters) {
    constexpr std::uint32_t kRenderState = kDataBase + 0x200;
    constexpr std::uint32_t kList = kDataBase + 0x300;
    constexpr std::uint32_t kDestination = kDataBase + 0x1000;
    // Inputs and results for one render state. The s16 to s19 members are named after their byte
    // offsets; m is stored at offset 14 and mode at 12. The last two columns are the r3 value and
    // condition flags that the function must leave behind.
    struct Case {
        const char* name;
        std::uint16_t mode;
        std::uint8_t m, s16, s17, s18, s19;
        std::uint32_t colour_read, colour_write, depth_read, depth_write, r3, flags;
    };
    // Modes other than 0x6030 give 15 for both colour words, and their flags are those of
    // comparing the mode with 0x6030: carry alone for 0x6051, negative for 0x6000. In the 0x6030
    // rows the flags match a comparison of s19 with zero. There, s18 without s19 gives a depth
    // read of 2 when colour is written and 0 when it is not, while both together give 2 and 2.
    const Case cases[] = {
        {"other mode 0x6051", 0x6051, 3, 1, 1, 1, 1, 15, 15, 2, 0, 0, kCpsrC},
        {"mode below 0x6030", 0x6000, 3, 1, 1, 1, 1, 15, 15, 0, 0, 0, kCpsrN},
        {"mode 0x6030, nothing enabled", 0x6030, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kCpsrZ | kCpsrC},
        {"all colour, no stencil bytes", 0x6030, 15, 0, 0, 1, 0, 0, 15, 2, 0, 15, kCpsrZ | kCpsrC},
        {"colour with s16, depth both", 0x6030, 3, 7, 0, 1, 1, 15, 15, 2, 2, 7, kCpsrC},
        {"no colour, depth read only", 0x6030, 0, 9, 0, 1, 0, 0, 0, 0, 0, 0, kCpsrZ | kCpsrC},
        {"no colour, depth both", 0x6030, 0, 9, 0, 1, 1, 0, 0, 2, 2, 0, kCpsrC},
        {"m's high bits ignored", 0x6030, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kCpsrZ | kCpsrC},
    };
    for (const Case& test : cases) {
        TestMemory bed;
        bed.Put(kRenderState, kList);
        bed.Put(kRenderState + 12, test.mode);
        bed.PutByte(kRenderState + 14, test.m);
        bed.PutByte(kRenderState + 16, test.s16);
        bed.PutByte(kRenderState + 17, test.s17);
        bed.PutByte(kRenderState + 18, test.s18);
        bed.PutByte(kRenderState + 19, test.s19);
        bed.Put(kList + 8, kDestination);
        GuestState state = CallState();
        state.r[0] = kRenderState;
        // A nonzero r12 goes in so that the zero expected afterwards has to come from the
        // function.
        state.r[12] = 0x77;
        // Overflow starts set and must end up clear, because the function replaces the four
        // condition flags. The sticky Q bit and the mode bits are not part of a comparison and
        // must survive.
        state.cpsr = kCpsrV | kCpsrQ | 0x10;
        ASSERT_TRUE(Call(kManualFramebufferAccessWriter, state, bed)) << test.name;
        // Six words are written and a seventh is compared, so a write past the 24 bytes that the
        // list pointer advances would be seen.
        EXPECT_EQ(bed.Words(kDestination, 7),
                  (std::vector<std::uint32_t>{test.colour_read, 0x803F0112, test.colour_write, test.depth_read,
                                              test.depth_write, 0, 0}))
            << test.name;
        EXPECT_EQ(bed.Get(kList + 8), kDestination + 24) << test.name;
        EXPECT_EQ(state.r[0], kList) << test.name;
        EXPECT_EQ(state.r[1], kDestination + 24) << test.name;
        EXPECT_EQ(state.r[2], 0x6030u) << test.name;
        EXPECT_EQ(state.r[3], test.r3) << test.name;
        EXPECT_EQ(state.r[12], 0u) << test.name;
        EXPECT_EQ(state.cpsr, test.flags | kCpsrQ | 0x10) << test.name;
    }

    TestMemory bed;
    bed.Put(kRenderState, kList);
    // Six words starting at 0xFFFFFFE8 would end exactly at 2^32. Starting at 0xFFFFFFF0 they
    // would wrap round to address zero, so the call has to decline.
    bed.Put(kList + 8, 0xFFFFFFF0);
    GuestState state = CallState();
    state.r[0] = kRenderState;
    ExpectDecline(kManualFramebufferAccessWriter, state, bed, "write address past 0xFFFFFFE8");
    state.r[0] = 0x00900000;
    ExpectDecline(kManualFramebufferAccessWriter, state, bed, "render state unmapped");
}

// ---------------------------------------------------------------------------------------------------
// 0x36C174

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Two 12-word input matrices and an output area that do not overlap, passed in r1, r2 and r0. The
// matrices are given as raw bit patterns so that a signalling NaN reaches guest memory without
// passing through a host float, which might quieten it.
struct MatrixBed {
    TestMemory bed;
    static constexpr std::uint32_t kA = kDataBase + 0x400;
    static constexpr std::uint32_t kB = kDataBase + 0x500;
    static constexpr std::uint32_t kOut = kDataBase + 0x600;
    GuestState state = CallState();

    MatrixBed(const std::array<std::uint32_t, 12>& a, const std::array<std::uint32_t, 12>& b, std::uint32_t fpscr) {
        for (std::size_t i = 0; i < 12; ++i) {
            bed.Put(kA + 4 * static_cast<std::uint32_t>(i), a[i]);
            bed.Put(kB + 4 * static_cast<std::uint32_t>(i), b[i]);
        }
        state.r[0] = kOut;
        state.r[1] = kA;
        state.r[2] = kB;
        state.fpscr = fpscr;
    }
};

// Converts float values to their bit patterns in order. At most twelve values may be given, since
// the index is not checked against the array; with fewer, the rest stay zero.
std::array<std::uint32_t, 12> Matrix(std::initializer_list<float> values) {
    std::array<std::uint32_t, 12> bits{};
    std::size_t i = 0;
    for (float value : values) {
        bits[i++] = Bits(value);
    }
    return bits;
}

// Runs the product with inputs and FPSCR settings that select either the host floating-point path
// or the software one, and requires the software result from both. The counters show which path
// ran, so an input sent down the wrong path fails even if the numbers agree.
TEST(ManualCompiledFunctions, MatrixProductPathsAgreeWithSoftFloat) {
    const auto a = Matrix({1.5f, -2.0f, 0.25f, 10.0f, 3.0f, 0.1f, -7.5f, 1.0f, 0.0f, 2.0f, 4.0f, -3.0f});
    const auto b = Matrix({0.5f, 1.0f, 2.0f, 3.0f, -1.0f, 0.3f, 0.7f, 4.0f, 2.5f, -0.2f, 1.1f, 5.0f});
    auto nan_a = a;
    // An exponent field of all ones with a nonzero fraction and the top fraction bit clear is a
    // signalling NaN. Arithmetic on it raises the invalid-operation flag, which the host path
    // would not record in FPSCR.
    nan_a[5] = 0x7F800001;  // signalling NaN
    auto subnormal_b = b;
    // The exponent field is zero and the fraction is not, so this is a subnormal number, whose
    // handling depends on the flush-to-zero setting.
    subnormal_b[2] = 0x00000010;
    // 1e30 times 1e30 is 1e60, far above the single-precision limit of about 3.4e38. The operands
    // themselves are ordinary, so the overflow shows up only in the products.
    const auto huge = Matrix({1e30f, 1e30f, 1e30f, 1e30f, 1, 1, 1, 1, 1, 1, 1, 1});

    struct Case {
        const char* name;
        std::array<std::uint32_t, 12> a, b;
        std::uint32_t fpscr;
        bool host;
    };
    // In FPSCR, 0x03000000 sets flush-to-zero and default-NaN, 0x1F sets the five low cumulative
    // flags, 0x00C00000 selects rounding toward zero, and 0x100 enables the invalid-operation
    // trap. The first two leave the host path usable for ordinary numbers; the last two force the
    // software path.
    const Case cases[] = {
        {"ordinary numbers, default controls", a, b, 0, true},
        {"flush-to-zero and default-NaN do not matter", a, b, 0x03000000, true},
        {"cumulative flags already set stay", a, b, 0x0000001F, true},
        {"a NaN operand", nan_a, b, 0, false},
        {"a subnormal operand", a, subnormal_b, 0, false},
        {"products overflow", huge, huge, 0, false},
        {"round toward zero", a, b, 0x00C00000, false},
        {"an exception trap enabled", a, b, 0x00000100, false},
    };
    for (const Case& test : cases) {
        MatrixBed setup(test.a, test.b, test.fpscr);
        ResetWexorCompiledFunctionStats();
        std::array<std::uint32_t, 12> expected{};
        std::uint32_t flags = 0;
        // The reference is computed under the same FPSCR as the call, because rounding and
        // flushing change the bits of the result.
        ComputeSoftMtx3x4Multiply(test.a, test.b, test.fpscr, &expected, &flags);
        ASSERT_TRUE(Call(kManualMtx3x4Multiply, setup.state, setup.bed)) << test.name;
        const auto written = setup.bed.Words(MatrixBed::kOut, 12);
        EXPECT_EQ(written, std::vector<std::uint32_t>(expected.begin(), expected.end())) << test.name;
        // The twelve results must also be left in s0 to s11, and s12 to s15 must hold the last row
        // of B. Guest code may read these registers after the return, so writing memory alone is
        // not enough.
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(setup.state.vfp[i], expected[i]) << test.name << " s" << i;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(setup.state.vfp[12 + i], test.b[8 + i]) << test.name;
        }
        // r1 no longer points into A: it ends 16 bytes into the output, and r2 ends at the last
        // row of B. Both values are part of what the function must leave behind.
        EXPECT_EQ(setup.state.r[1], MatrixBed::kOut + 16) << test.name;
        EXPECT_EQ(setup.state.r[2], MatrixBed::kB + 32) << test.name;
        const WexorCompiledFunctionStats stats = GetWexorCompiledFunctionStats();
        EXPECT_EQ(stats.mtx3x4_fast_calls, test.host ? 1u : 0u) << test.name;
        EXPECT_EQ(stats.mtx3x4_soft_calls, test.host ? 0u : 1u) << test.name;
        EXPECT_EQ(stats.bytes_processed, 48u) << test.name;
        // The host path leaves FPSCR exactly as it was, even for inexact results. The software
        // path ORs its new flags into the old value, so flags that were already set stay set.
        EXPECT_EQ(setup.state.fpscr, test.host ? test.fpscr : (test.fpscr | flags)) << test.name;
        if (!test.host) {
            // If no flag were raised, the FPSCR check above would pass without showing that the
            // software path stores its flags.
            EXPECT_NE(flags, 0u) << test.name << ": the soft path here raises some flag";
        }
    }
}

// The host path must give the soft arithmetic's exact bits for every ordinary input; profiling turns on
// the built-in validation, which compares the two on each call.
TEST(ManualCompiledFunctions, MatrixHostPathMatchesSoftFloatOnRandomInputs) {
    SetWexorCompiledFunctionProfilingEnabled(true);
    ResetWexorCompiledFunctionStats();
    // A fixed seed keeps the generator's sequence the same from run to run, so the round number in
    // a failure message can be used to find it again.
    std::mt19937 random(1234);
    // Magnitudes stay at or below 2^21 and products at or below 2^42, nowhere near overflow at
    // 2^128. That matters because the counts below require every round to take the host path.
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::uniform_real_distribution<float> mantissa(-2.0f, 2.0f);
    std::uint64_t compared = 0;
    for (int round = 0; round < 600; ++round) {
        std::array<std::uint32_t, 12> a{};
        std::array<std::uint32_t, 12> b{};
        for (std::size_t i = 0; i < 12; ++i) {
            a[i] = Bits(std::ldexp(mantissa(random), exponent(random)));
            b[i] = Bits(std::ldexp(mantissa(random), exponent(random)));
        }
        MatrixBed setup(a, b, 0);
        ASSERT_TRUE(Call(kManualMtx3x4Multiply, setup.state, setup.bed));
        std::array<std::uint32_t, 12> expected{};
        std::uint32_t flags = 0;
        // The test makes its own comparison as well as reading the validation counters, so an
        // error in the built-in validation could not hide a wrong result.
        ComputeSoftMtx3x4Multiply(a, b, 0, &expected, &flags);
        const auto written = setup.bed.Words(MatrixBed::kOut, 12);
        ASSERT_EQ(written, std::vector<std::uint32_t>(expected.begin(), expected.end())) << "round " << round;
        ++compared;
    }
    const WexorCompiledFunctionStats stats = GetWexorCompiledFunctionStats();
    // Both counts must equal the number of rounds: no input fell back to software and none skipped
    // validation.
    EXPECT_EQ(stats.mtx3x4_fast_calls, compared);
    EXPECT_EQ(stats.mtx3x4_validation_calls, compared);
    EXPECT_EQ(stats.mtx3x4_value_mismatches, 0u);
    // Flag differences are counted apart from value differences and are expected here, since the
    // host path does not record inexact results. A count of zero would suggest that the flags were
    // not being compared.
    EXPECT_GT(stats.mtx3x4_flag_mismatches, 0u) << "inexact results raise the soft path's flags";
    // The profiling setting is shared by the whole process, so it has to be switched off again
    // before other tests run.
    SetWexorCompiledFunctionProfilingEnabled(false);
}

TEST(ManualCompiledFunctions, MatrixProductDeclines) {
    const auto a = Matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    MatrixBed setup(a, a, 0);
    GuestState state = setup.state;
    state.r[0] = tier_test::kReadOnlyBase;
    ExpectDecline(kManualMtx3x4Multiply, state, setup.bed, "destination read-only");
    state = setup.state;
    // A matrix takes 48 bytes and only 44 remain, so the first eleven words are readable and the
    // twelfth is not. The whole range must be checked, not just its start.
    state.r[1] = kDataBase + tier_test::kDataSize - 44;
    ExpectDecline(kManualMtx3x4Multiply, state, setup.bed, "matrix A runs off the region");
}

// ---------------------------------------------------------------------------------------------------
// 0x371738 and 0x372224

TEST(ManualCompiledFunctions, AdvancingCopy) {
    constexpr std::uint32_t kSource = kDataBase + 0x1000;
    // One copy request, with the counts expected when it is turned down for overlap. The two
    // counters separate a destination above the source from one below it.
    struct Case {
        const char* name;
        std::uint32_t destination, source, length;
        bool handled;
        std::uint64_t after_source, before_source;
    };
    // Overlap makes the function decline, with one exception: equal pointers are accepted, as
    // there is nothing to move. The last row starts at 0xFFFFFFF0 with a length of 0x20 and would
    // end at 0x100000010, past the 32-bit address space.
    const Case cases[] = {
        {"disjoint copy", kDataBase + 0x2000, kSource, 24, true, 0, 0},
        {"equal pointers copy nothing", kSource, kSource, 16, true, 0, 0},
        {"zero length", kDataBase + 0x2000, kSource, 0, true, 0, 0},
        {"destination after source, overlapping", kSource + 4, kSource, 16, false, 1, 0},
        {"destination before source, overlapping", kSource - 4, kSource, 16, false, 0, 1},
        {"destination read-only", tier_test::kReadOnlyBase, kSource, 8, false, 0, 0},
        {"source unmapped", kDataBase + 0x2000, 0x00900000, 8, false, 0, 0},
        {"range past the address space", 0xFFFFFFF0, kSource, 0x20, false, 0, 0},
    };
    for (const Case& test : cases) {
        TestMemory bed;
        for (std::uint32_t i = 0; i < 16; ++i) {
            bed.Put(kSource + 4 * i, 0x01010101u * (i + 1));
        }
        // A snapshot of the whole data region, so that a declined call can be shown to have
        // written nothing anywhere in it.
        const std::vector<std::uint8_t> before_data = bed.Data();
        GuestState state = CallState();
        state.r[0] = test.destination;
        state.r[1] = test.source;
        state.r[2] = test.length;
        ResetWexorCompiledFunctionStats();
        const GuestState before = state;
        const bool handled = Call(kManualAdvancingCopy, state, bed);
        ASSERT_EQ(handled, test.handled) << test.name;
        const WexorCompiledFunctionStats stats = GetWexorCompiledFunctionStats();
        EXPECT_EQ(stats.memcpy_destination_after_source_fallbacks, test.after_source) << test.name;
        EXPECT_EQ(stats.memcpy_destination_before_source_fallbacks, test.before_source) << test.name;
        EXPECT_EQ(stats.memcpy_overlap_fallbacks, test.after_source + test.before_source) << test.name;
        // The byte counter takes the full requested length and not the shared part. A 16-byte copy
        // moved by four bytes shares 12 bytes but counts 16.
        EXPECT_EQ(stats.memcpy_overlap_bytes, (test.after_source + test.before_source) * test.length) << test.name;
        if (!handled) {
            EXPECT_EQ(std::memcmp(&state, &before, sizeof(GuestState)), 0) << test.name;
            EXPECT_EQ(bed.Data(), before_data) << test.name;
            continue;
        }
        // Both pointers end just past their ranges, including when the pointers are equal and no
        // data moves. The processed byte count likewise shows the requested length in that case.
        EXPECT_EQ(state.r[0], test.destination + test.length) << test.name;
        EXPECT_EQ(state.r[1], test.source + test.length) << test.name;
        EXPECT_EQ(stats.bytes_processed, test.length) << test.name;
        EXPECT_EQ(bed.Words(test.destination, test.length / 4), bed.Words(test.source, test.length / 4)) << test.name;
    }
}

TEST(ManualCompiledFunctions, Copy48) {
    constexpr std::uint32_t kSource = kDataBase + 0x1000;
    // The destinations are disjoint, eight bytes above the source, eight bytes below it, and equal
    // to it. Unlike the advancing copy, this function must handle the overlapping cases itself.
    for (std::uint32_t destination : {kDataBase + 0x2000, kSource + 8, kSource - 8, kSource}) {
        TestMemory bed;
        std::vector<std::uint32_t> words;
        for (std::uint32_t i = 0; i < 16; ++i) {
            bed.Put(kSource - 16 + 4 * i, 0xA0000000u + i);
        }
        // The source words are saved before the call, since an overlapping copy overwrites part of
        // the source and a later read would compare against changed data.
        const std::vector<std::uint32_t> source_words = bed.Words(kSource, 12);
        GuestState state = CallState();
        state.r[0] = destination;
        state.r[1] = kSource;
        ResetWexorCompiledFunctionStats();
        ASSERT_TRUE(Call(kManualCopy48, state, bed));
        // Overlapping ranges copy as if through a buffer.
        EXPECT_EQ(bed.Words(destination, 12), source_words) << std::hex << destination;
        // Copying onto the same address counts no bytes here, whereas the advancing copy counts
        // the full length for equal pointers.
        EXPECT_EQ(GetWexorCompiledFunctionStats().bytes_processed, destination == kSource ? 0u : 48u);
        // This copy leaves both pointers where they were, which is the other difference from the
        // advancing copy.
        EXPECT_EQ(state.r[0], destination);
        EXPECT_EQ(state.r[1], kSource);
    }
    TestMemory bed;
    GuestState state = CallState();
    state.r[0] = tier_test::kReadOnlyBase;
    state.r[1] = kSource;
    ExpectDecline(kManualCopy48, state, bed, "destination read-only");
    state.r[0] = kDataBase;
    state.r[1] = kDataBase + tier_test::kDataSize - 40;
    ExpectDecline(kManualCopy48, state, bed, "source runs off the region");
}

// A write through the direct page path counts as one write of the memory; with the page observed the
// checked path is taken and the observer sees the write.
TEST(ManualCompiledFunctions, CopiesKeepTheMemorysWriteBookkeeping) {
    constexpr std::uint32_t kSource = kDataBase + 0x1000;
    constexpr std::uint32_t kDestination = kDataBase + 0x3000;
    TestMemory bed;
    GuestState state = CallState();
    state.r[0] = kDestination;
    state.r[1] = kSource;
    const std::uint64_t generation = bed.memory->WriteGeneration();
    ASSERT_TRUE(Call(kManualCopy48, state, bed));
    // The 48 bytes must raise the write counter once. Storing the twelve words through separate
    // writes would raise it by more and break this count.
    EXPECT_EQ(bed.memory->WriteGeneration(), generation + 1);
    EXPECT_EQ(bed.memory->RangeWriteGeneration(kDestination, 48), bed.memory->WriteGeneration());

    std::vector<std::pair<std::uint32_t, std::size_t>> observed;
    bed.memory->SetWriteObserver(
        [&](std::uint32_t address, std::size_t length) { observed.emplace_back(address, length); });
    // Observation is switched on after the first copy, so the same destination has now been
    // written both without an observer and with one.
    ASSERT_TRUE(bed.memory->ObserveWrites(kDestination, 48));
    // The source changes between the two copies. Otherwise the destination would already hold the
    // right data and the second copy could do nothing and still pass.
    bed.Put(kSource, 0x5151);
    state = CallState();
    state.r[0] = kDestination;
    state.r[1] = kSource;
    ASSERT_TRUE(Call(kManualCopy48, state, bed));
    EXPECT_EQ(bed.Get(kDestination), 0x5151u);
    ASSERT_FALSE(observed.empty());
    // The last report must start at the destination address, so a copy reported as several
    // ascending pieces would fail here even though the data is right.
    EXPECT_EQ(observed.back().first, kDestination);
}

// With write tracing on, the bodies write through the memory's checked path, so the trace sees exactly
// what an ordinary write of the same bytes would give.
TEST(ManualCompiledFunctions, WritesEnterTheWriteTrace) {
    constexpr std::uint32_t kSource = kDataBase + 0x1000;
    constexpr std::uint32_t kDestination = kDataBase + 0x3000;
    TestMemory traced;
    TestMemory reference;
    for (std::uint32_t i = 0; i < 12; ++i) {
        traced.Put(kSource + 4 * i, 0x0F0F0000u + i);
        reference.Put(kSource + 4 * i, 0x0F0F0000u + i);
    }
    // Tracing starts after both memories have received the same source words, so the fingerprints
    // compare the copy itself and not the preparation.
    traced.memory->EnableWriteTraceFingerprint(true);
    reference.memory->EnableWriteTraceFingerprint(true);
    GuestState state = CallState();
    state.r[0] = kDestination;
    state.r[1] = kSource;
    ASSERT_TRUE(Call(kManualCopy48, state, traced));
    std::vector<std::uint8_t> bytes(48);
    ASSERT_TRUE(reference.memory->ReadBytes(kSource, bytes));
    // An ordinary write of the same 48 bytes at the same address gives the fingerprint that the
    // native copy has to match.
    ASSERT_TRUE(reference.memory->WriteBytes(kDestination, bytes));
    EXPECT_EQ(traced.memory->WriteTraceFingerprint(), reference.memory->WriteTraceFingerprint());
    EXPECT_EQ(traced.Words(kDestination, 12), reference.Words(kDestination, 12));
}

// ---------------------------------------------------------------------------------------------------
// 0x466E2C

TEST(ManualCompiledFunctions, BufferAppend) {
    constexpr std::uint32_t kObject = kDataBase + 0x100;
    constexpr std::uint32_t kP1 = kDataBase + 0x200;
    constexpr std::uint32_t kP2 = kDataBase + 0x210;
    constexpr std::uint32_t kD = kDataBase + 0x1000;
    constexpr std::uint32_t kS = kDataBase + 0x2000;
    // One append request: the byte count, the source address, whether the call is handled, and how
    // many bytes should really be copied.
    struct Case {
        const char* name;
        std::uint32_t n;
        std::uint32_t source;
        bool handled;
        std::uint32_t copied;
    };
    // The copied amount is the count rounded down to a multiple of eight, so 21 copies 16 and 7
    // copies none. When nothing is copied the source is not needed, which is why an unmapped
    // source is accepted with a count of 3 but declined with 16.
    const Case cases[] = {
        {"fewer than eight bytes copy nothing", 7, kS, true, 0},
        {"a multiple of eight", 16, kS, true, 16},
        {"rounded down to eight", 21, kS, true, 16},
        {"source overlaps the destination", 16, kD + 8, false, 0},
        {"source unmapped", 16, 0x00900000, false, 0},
        {"nothing to copy with an unmapped source", 3, 0x00900000, true, 0},
    };
    for (const Case& test : cases) {
        TestMemory bed;
        // The two fixed addresses hold pointers to kP1 and kP2, which hold the destination address
        // and the running total. The function therefore goes through two levels of pointer to
        // reach either value.
        bed.Put(0x2F9E60, kP1);
        bed.Put(0x2F9C9C, kP2);
        bed.Put(kP1, kD);
        bed.Put(kP2, 0x100);  // E
        bed.Put(kObject + 0x10, test.n);
        bed.Put(kObject + 0x14, 1);
        // The source address sits one word past +8, matching the 1 stored at +0x14.
        bed.Put(kObject + 8 + 4, test.source);
        for (std::uint32_t i = 0; i < 8; ++i) {
            bed.Put(kS + 4 * i, 0x5A000000u + i);
            bed.Put(kD + 4 * i, 0xCCCCCCCC);
        }
        GuestState state = CallState();
        state.r[0] = kObject;
        if (!test.handled) {
            ExpectDecline(kManualBufferAppend, state, bed, test.name);
            // A declined call must not advance the total either, or the bytes would be counted
            // twice once the call is handled elsewhere.
            EXPECT_EQ(bed.Get(kP2), 0x100u) << test.name;
            continue;
        }
        ResetWexorCompiledFunctionStats();
        ASSERT_TRUE(Call(kManualBufferAppend, state, bed)) << test.name;
        // The total grows by the full count and not by the rounded one: for 21 bytes it goes from
        // 0x100 to 0x115 although 16 are copied. r0 returns the new total and r2 the old one.
        EXPECT_EQ(bed.Get(kP2), 0x100 + test.n) << test.name;
        EXPECT_EQ(state.r[0], 0x100 + test.n) << test.name;
        EXPECT_EQ(state.r[1], kP2) << test.name;
        EXPECT_EQ(state.r[2], 0x100u) << test.name;
        EXPECT_EQ(GetWexorCompiledFunctionStats().bytes_processed, test.copied) << test.name;
        for (std::uint32_t i = 0; i < 8; ++i) {
            // Words beyond the copied part must keep their fill, which catches a copy that rounds
            // up instead of down.
            EXPECT_EQ(bed.Get(kD + 4 * i), 4 * i < test.copied ? 0x5A000000u + i : 0xCCCCCCCCu) << test.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// 0x4A022C and 0x4A0338

std::int32_t S32(std::int64_t value) {
    // Keeps the low 32 bits and reads them as signed, which is how a 32-bit ARM register wraps.
    // Going through unsigned types gives 0x80000000 the value -2147483648 without signed overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Multiplies by a gain with seven fraction bits, so 128 means 1.0. The rounding follows the sign
// of x: a nonnegative x rounds down, while a negative x is negated, shifted and negated back,
// which rounds up. For x = -3 and k = 50 the product is -150 and the result is -1, where a plain
// shift would give -2.
std::int32_t RefScale(std::int32_t x, std::int32_t k) {
    const std::int32_t p = S32(std::int64_t{x} * k);
    return x >= 0 ? (p >> 7) : S32(-std::int64_t{S32(-std::int64_t{p}) >> 7});
}

// An effect object with up to four channels and their buffers. +0x1C holds the delay line
// pointers, +0x2C the filter states, +0x40 the frame index and +0x3C the number of frames. A frame
// is 160 samples of four bytes, so four frames take 0xA00 bytes and fit the 0x1000 given to each
// channel.
struct DelayBed {
    TestMemory bed;
    static constexpr std::uint32_t kObject = kDataBase + 0x100;
    static constexpr std::uint32_t kArray = kDataBase + 0x180;
    static constexpr std::uint32_t kDelay = kDataBase + 0x4000;  // per channel, 4 frames of 640 bytes
    static constexpr std::uint32_t kOutput = kDataBase + 0x10000;
    GuestState state = CallState();

    DelayBed(std::uint8_t enable, std::uint8_t channels, std::uint32_t index, std::uint32_t length) {
        bed.PutByte(kObject + 0x56, enable);
        bed.PutByte(kObject + 0x55, channels);
        bed.Put(kObject + 0x40, index);
        bed.Put(kObject + 0x3C, length);
        bed.Put(kObject + 0x44, static_cast<std::uint32_t>(-300));
        bed.Put(kObject + 0x48, 90);
        bed.Put(kObject + 0x4C, 40);
        for (std::uint32_t j = 0; j < 4; ++j) {
            bed.Put(kObject + 0x1C + 4 * j, kDelay + 0x1000 * j);
            // The subtraction wraps in unsigned arithmetic, and the stored bits read as -1500,
            // -500, 500 and 1500. The states differ and have both signs, so mixing up two channels
            // shows in the output.
            bed.Put(kObject + 0x2C + 4 * j, static_cast<std::uint32_t>(1000 * j - 1500));
            bed.Put(kArray + 4 * j, kOutput + 0x1000 * j);
        }
        std::mt19937 random(7);
        for (std::uint32_t address = kDelay; address < kDelay + 0x4000; address += 4) {
            bed.Put(address, static_cast<std::uint32_t>(static_cast<std::int32_t>(random() % 200001) - 100000));
        }
        for (std::uint32_t address = kOutput; address < kOutput + 0x4000; address += 4) {
            bed.Put(address, static_cast<std::uint32_t>(static_cast<std::int32_t>(random() % 200001) - 100000));
        }
        state.r[0] = kObject;
        state.r[1] = kArray;
    }
};

TEST(ManualCompiledFunctions, DelayEffect) {
    {
        // A disabled effect is still a handled call, but it must write nothing, not even the frame
        // index.
        DelayBed disabled(0, 2, 0, 4);
        const auto before = disabled.bed.Data();
        ResetWexorCompiledFunctionStats();
        ASSERT_TRUE(Call(kManualDelayEffect, disabled.state, disabled.bed));
        EXPECT_EQ(disabled.bed.Data(), before);
        EXPECT_EQ(GetWexorCompiledFunctionStats().bytes_processed, 0u);
    }
    // The index moves on even with no channels, and returns to zero on reaching the length: 2 of 3
    // becomes 0, and 0 of 3 becomes 1.
    for (auto [index, length, next] : {std::tuple{2u, 3u, 0u}, std::tuple{0u, 3u, 1u}}) {
        DelayBed no_channels(1, 0, index, length);
        auto expected = no_channels.bed.Data();
        const std::uint32_t at = DelayBed::kObject + 0x40 - kDataBase;
        std::memcpy(expected.data() + at, &next, 4);
        ASSERT_TRUE(Call(kManualDelayEffect, no_channels.state, no_channels.bed));
        EXPECT_EQ(no_channels.bed.Data(), expected) << "only the frame index moves";
    }

    DelayBed two(1, 2, 1, 4);
    TestMemory& bed = two.bed;
    // The expected frame, computed from the state before the call.
    std::vector<std::vector<std::int32_t>> outputs(2), delays(2);
    for (std::uint32_t j = 0; j < 2; ++j) {
        // The frame index is 1, so the frame in use begins 640 bytes into the delay line.
        const std::uint32_t delay = DelayBed::kDelay + 0x1000 * j + 640;
        const std::uint32_t output = DelayBed::kOutput + 0x1000 * j;
        std::int32_t state_j = static_cast<std::int32_t>(bed.Get(DelayBed::kObject + 0x2C + 4 * j));
        for (std::uint32_t t = 0; t < 160; ++t) {
            const std::int32_t x = static_cast<std::int32_t>(bed.Get(delay + 4 * t));
            const std::int32_t o = static_cast<std::int32_t>(bed.Get(output + 4 * t));
            // The delayed sample goes to the output, and the new delay sample y mixes the old
            // output with the scaled delay and the previous y. With x = 128, o = 1000 and a state
            // of 0, the scaled delay is -300, so y is 1300 * 90 >> 7 = 914 and the output becomes
            // 128.
            const std::int32_t y =
                S32(std::int64_t{S32(std::int64_t{o} - RefScale(x, -300))} * 90 + std::int64_t{state_j} * 40) >> 7;
            state_j = y;
            delays[j].push_back(y);
            outputs[j].push_back(x);
        }
    }
    ResetWexorCompiledFunctionStats();
    ASSERT_TRUE(Call(kManualDelayEffect, two.state, bed));
    for (std::uint32_t j = 0; j < 2; ++j) {
        for (std::uint32_t t = 0; t < 160; ++t) {
            ASSERT_EQ(static_cast<std::int32_t>(bed.Get(DelayBed::kDelay + 0x1000 * j + 640 + 4 * t)), delays[j][t]);
            ASSERT_EQ(static_cast<std::int32_t>(bed.Get(DelayBed::kOutput + 0x1000 * j + 4 * t)), outputs[j][t]);
        }
        // The last y of the frame is stored as the channel's state, so the filter continues
        // smoothly into the next call.
        EXPECT_EQ(static_cast<std::int32_t>(bed.Get(DelayBed::kObject + 0x2C + 4 * j)), delays[j].back());
    }
    // The index moves once per call and not once per channel, otherwise it would be 3 here.
    EXPECT_EQ(bed.Get(DelayBed::kObject + 0x40), 2u);
    // Two channels of 640 bytes each: one buffer per channel is counted, although both the output
    // and the delay line are written.
    EXPECT_EQ(GetWexorCompiledFunctionStats().bytes_processed, 1280u);

    DelayBed too_many(1, 5, 0, 4);
    // The pointer table at +0x1C has four slots before the filter states begin at +0x2C, so a
    // fifth channel would take a filter state for a buffer address.
    ExpectDecline(kManualDelayEffect, too_many.state, too_many.bed, "five channels");
    DelayBed overlapping(1, 1, 0, 4);
    overlapping.bed.Put(DelayBed::kArray, DelayBed::kObject - 600);
    ExpectDecline(kManualDelayEffect, overlapping.state, overlapping.bed, "output overlaps the object");
    DelayBed unmapped(1, 1, 0, 4);
    unmapped.bed.Put(DelayBed::kObject + 0x1C, 0x00900000);
    ExpectDecline(kManualDelayEffect, unmapped.state, unmapped.bed, "delay line unmapped");
}

TEST(ManualCompiledFunctions, StereoReverb) {
    constexpr std::uint32_t kObject = kDataBase + 0x100;
    constexpr std::uint32_t kArray = kDataBase + 0x300;
    constexpr std::uint32_t kBuffers = kDataBase + 0x1000;  // 12 areas of 0x1000
    TestMemory bed;
    GuestState state = CallState();
    state.r[0] = kObject;
    state.r[1] = kArray;
    // With the enable byte at zero the call must be handled without touching memory. The buffers
    // are not set up yet, so their pointers must not be needed either.
    bed.PutByte(kObject + 0x100, 0);
    const auto untouched = bed.Data();
    ASSERT_TRUE(Call(kManualStereoReverb, state, bed));
    EXPECT_EQ(bed.Data(), untouched);

    // Buffer bases (channel j): O, D1 (+0x38), D2 (+0x48), D3 (+0x58, stride 8), D4 (+0x5C, stride 8), D5 (+0x78).
    const std::uint32_t base_offsets[5][2] = {{0x38, 4}, {0x48, 4}, {0x58, 8}, {0x5C, 8}, {0x78, 4}};
    // Cursors and lengths count samples, not bytes, hence the factor of four when buffer addresses
    // are formed. The third and fourth lines are set to finish exactly at their lengths in this
    // call.
    const std::uint32_t cursors[5] = {0, 160, 320, 0, 160};
    const std::uint32_t cursor_offsets[5] = {0x9C, 0xA4, 0xB0, 0xB4, 0xC4};
    const std::uint32_t length_offsets[5] = {0x98, 0xA0, 0xA8, 0xAC, 0xC0};
    const std::uint32_t lengths[5] = {320, 480, 480, 160, 400};
    std::uint32_t area = kBuffers;
    std::uint32_t buffer[2][6];
    // Gives each channel six areas, one output and five delay lines. The buffer table keeps the
    // address at the current cursor, while the object receives the start of the area.
    for (std::uint32_t j = 0; j < 2; ++j) {
        buffer[j][0] = area;
        bed.Put(kArray + 4 * j, area);
        area += 0x1000;
        for (std::uint32_t f = 0; f < 5; ++f) {
            bed.Put(kObject + base_offsets[f][0] + base_offsets[f][1] * j, area);
            buffer[j][f + 1] = area + 4 * cursors[f];
            area += 0x1000;
        }
    }
    for (std::uint32_t f = 0; f < 5; ++f) {
        bed.Put(kObject + cursor_offsets[f], cursors[f]);
        bed.Put(kObject + length_offsets[f], lengths[f]);
    }
    const std::int32_t k1 = 50, k2 = -70, k3 = 100, g1 = 60, g2 = -30, k4 = 20;
    bed.Put(kObject + 0xB8, k1);
    bed.Put(kObject + 0xBC, static_cast<std::uint32_t>(k2));
    bed.Put(kObject + 0xC8, k3);
    bed.Put(kObject + 0xDC, g1);
    bed.Put(kObject + 0xE0, static_cast<std::uint32_t>(g2));
    bed.Put(kObject + 0xE8, k4);
    bed.Put(kObject + 0xCC, 1234);
    bed.Put(kObject + 0xD0, static_cast<std::uint32_t>(-999));
    bed.PutByte(kObject + 0x100, 1);
    std::mt19937 random(11);
    for (std::uint32_t address = kBuffers; address < area; address += 4) {
        bed.Put(address, static_cast<std::uint32_t>(static_cast<std::int32_t>(random() % 2000001) - 1000000));
    }

    // Reference, on a copy of the buffers.
    std::vector<std::vector<std::int32_t>> frames(12);
    // Copies the 160 samples at each cursor before the call changes them. Entry 6 * j + f belongs
    // to channel j, where f = 0 is the output buffer and 1 to 5 are the delay lines.
    for (std::uint32_t j = 0; j < 2; ++j) {
        for (std::uint32_t f = 0; f < 6; ++f) {
            for (std::uint32_t t = 0; t < 160; ++t) {
                frames[6 * j + f].push_back(static_cast<std::int32_t>(bed.Get(buffer[j][f] + 4 * t)));
            }
        }
    }
    std::int32_t s_state[2] = {1234, -999};
    for (std::uint32_t j = 0; j < 2; ++j) {
        auto& o = frames[6 * j];
        auto& d1 = frames[6 * j + 1];
        auto& d2 = frames[6 * j + 2];
        auto& d3 = frames[6 * j + 3];
        auto& d4 = frames[6 * j + 4];
        auto& d5 = frames[6 * j + 5];
        // Each delay value is read before its slot is overwritten, and the output buffer is also
        // the input, so x must be taken before the last line stores over it. Both first delay
        // lines receive x, and the older sample b feeds the third and fourth.
        for (std::uint32_t t = 0; t < 160; ++t) {
            const std::int32_t x = o[t];
            const std::int32_t a = d1[t];
            d1[t] = x;
            const std::int32_t b = d2[t];
            d2[t] = x;
            const std::int32_t p = d3[t];
            d3[t] = S32(std::int64_t{RefScale(p, k1)} + b);
            const std::int32_t q = d4[t];
            d4[t] = S32(std::int64_t{RefScale(q, k2)} + b);
            const std::int32_t e = d5[t];
            // The difference of p and q passes through the fifth line and then a one-value filter.
            // With p = 256 and q, e, a and the state at 0, f is 256, u is -200, v is -32, the
            // state becomes -168 and the output is 5040 >> 7 = 39. The plain shifts for v and the
            // output round down, unlike RefScale.
            const std::int32_t f = S32(std::int64_t{RefScale(e, k3)} + S32(std::int64_t{p} - q));
            d5[t] = f;
            const std::int32_t u = S32(std::int64_t{e} - RefScale(f, k3));
            const std::int32_t v = S32(std::int64_t{S32(std::int64_t{u} + s_state[j])} * k4) >> 7;
            s_state[j] = S32(std::int64_t{u} - v);
            o[t] = S32(std::int64_t{a} * g1 + std::int64_t{s_state[j]} * g2) >> 7;
        }
    }
    // The disabled call above has already been counted, so the counters are cleared before the run
    // whose bytes are checked.
    ResetWexorCompiledFunctionStats();
    ASSERT_TRUE(Call(kManualStereoReverb, state, bed));
    for (std::uint32_t j = 0; j < 2; ++j) {
        for (std::uint32_t f = 0; f < 6; ++f) {
            for (std::uint32_t t = 0; t < 160; ++t) {
                ASSERT_EQ(static_cast<std::int32_t>(bed.Get(buffer[j][f] + 4 * t)), frames[6 * j + f][t])
                    << "channel " << j << " buffer " << f << " sample " << t;
            }
        }
    }
    EXPECT_EQ(static_cast<std::int32_t>(bed.Get(kObject + 0xCC)), s_state[0]);
    EXPECT_EQ(static_cast<std::int32_t>(bed.Get(kObject + 0xD0)), s_state[1]);
    // Every cursor moves by 160 and returns to zero on reaching its length. The third goes from
    // 320 to 480 and the fourth from 0 to 160, both equal to their lengths, so both become 0.
    const std::uint32_t next_cursors[5] = {160, 320, 0, 0, 320};
    for (std::uint32_t f = 0; f < 5; ++f) {
        EXPECT_EQ(bed.Get(kObject + cursor_offsets[f]), next_cursors[f]) << "cursor " << f;
    }
    // Two channels with six buffers of 640 bytes each. Here the delay lines are counted too,
    // unlike in the delay effect.
    EXPECT_EQ(GetWexorCompiledFunctionStats().bytes_processed, 7680u);

    // A delay line that reaches into the channel array declines.
    bed.Put(kObject + 0x48, kArray - 4 * bed.Get(kObject + 0xA4) - 600);
    ExpectDecline(kManualStereoReverb, state, bed, "buffer overlaps the channel array");
}

}  // namespace
